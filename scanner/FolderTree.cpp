#include "ScaningThread.h"
#include "ConsoleUser.h"
#include "Globals.h"
#include <QElapsedTimer>
#include <QMetaMethod>
#include <QMetaObject>
#include <QPointer>
#include <QSemaphore>
#include <QTimer>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

bool ScaningThread::GetParentId(QString name, unsigned long long parentId, unsigned long long* result)
{
    // find() gives the newest entry of a name first, and the older ones follow it.
    for (auto it = objMapName_FID.constFind(name); it != objMapName_FID.cend() && it.key() == name; ++it) {
        if (objMapFID_PID.value(it.value(), 0) == parentId) {
            *result = it.value();
            return true;
        }
    }
    return false;
}

namespace {

// How long the worker looks out for the window's answer before it sleeps.
constexpr qint64 kLookOutNs = 1000 * 1000;

// Two folder calls this close behind each other count as a run of them.
constexpr qint64 kRunGapNs = 1000 * 1000;

// How long the window's thread, in a run, looks out for the next folder call before it lets its
// event loop turn again.
constexpr qint64 kWindowLooksOutNs = 20 * 1000;

// One folder call on its way to the window's thread, run by whichever way reaches it first: a
// queued event, or the window's own look at the hand-over slot while folder calls come in a run.
struct FolderCall
{
    std::function<void()> run; // holds the worker's answer: dropped unrun, it lets the worker go on
    std::atomic<bool> taken{false};
};

std::mutex g_handOverMutex;
std::shared_ptr<FolderCall> g_handOver;
std::atomic<bool> g_handOverFull{false}; // spares the window's frequent looks the lock
// Set while the window's thread looks at the slot on its own; the worker then posts no event.
std::atomic<bool> g_windowLooks{false};

std::shared_ptr<FolderCall> TakeHandOver()
{
    std::lock_guard<std::mutex> lock(g_handOverMutex);
    g_handOverFull.store(false, std::memory_order_relaxed);
    return std::move(g_handOver);
}

bool RunOnce(const std::shared_ptr<FolderCall>& call)
{
    if (!call || call->taken.exchange(true))
        return false;
    std::function<void()> run = std::move(call->run);
    run();
    return true;
}

bool RunHandedOver()
{
    return g_handOverFull.load(std::memory_order_relaxed) && RunOnce(TakeHandOver());
}

void DropOnce(const std::shared_ptr<FolderCall>& call)
{
    if (call && !call->taken.exchange(true))
        call->run = nullptr;
}

// Stops the window's own looks; a call handed over meanwhile is run now, or dropped with the window.
void StopLooking(bool windowGoes)
{
    g_windowLooks.store(false);
    if (windowGoes)
        DropOnce(TakeHandOver());
    else
        RunOnce(TakeHandOver());
}

// Keeps the window's event loop turning, on its thread, while folder calls come in a run (a store
// of many small mailboxes), and has it look for the next call itself: a thread that has gone to
// sleep took longer to wake than the call itself takes, and the worker waits for each call. The
// loop sleeps again once a run has ended.
void StayAwakeForFolderCalls(QObject* window)
{
    static QPointer<QTimer> turning;
    static QElapsedTimer sinceCall;
    const bool inRun = sinceCall.isValid() && sinceCall.nsecsElapsed() < kRunGapNs;
    sinceCall.start();
    if (!inRun)
        return;
    if (!turning || turning->parent() != window) {
        // Its own tick may be what runs this call, so the old one goes once the tick is over.
        if (QTimer* old = turning.data()) {
            old->stop();
            old->deleteLater();
        }
        turning = new QTimer(window);
        turning->setInterval(0);
        QObject::connect(turning.data(), &QTimer::timeout, [] {
            QElapsedTimer looking;
            looking.start();
            while (!RunHandedOver() && looking.nsecsElapsed() < kWindowLooksOutNs)
                std::this_thread::yield();
            if (turning && turning->isActive() && sinceCall.nsecsElapsed() >= kRunGapNs) {
                turning->stop();
                StopLooking(false);
            }
        });
        // Gone with its window (not replaced by the timer of another one): a call handed to it goes
        // unrun, as a queued one would.
        QObject::connect(turning.data(), &QObject::destroyed, [] {
            if (!turning)
                StopLooking(true);
        });
    }
    if (!turning->isActive()) {
        turning->start();
        g_windowLooks.store(true);
    }
}

// Runs call on the window's thread and returns once it has run, or once it has been dropped with
// the window. Outside a run of folder calls it is queued behind the events posted to the window
// before. The window answers within a fraction of a millisecond as a rule, and a worker put to
// sleep meanwhile is woken late (with thousands of folders the waits were most of the scan), so it
// looks out for the answer first.
void CallOnWindowThread(QObject* window, const std::function<void()>& call)
{
    struct Reply
    {
        QSemaphore done;
        std::atomic<bool> answered{false};
    };
    // Lets the worker go on when the call has run or is dropped unrun.
    struct Answer
    {
        explicit Answer(std::shared_ptr<Reply> r)
            : reply(std::move(r))
        {
        }
        Answer(const Answer&) = delete;
        Answer& operator=(const Answer&) = delete;
        ~Answer()
        {
            reply->answered.store(true, std::memory_order_release);
            reply->done.release();
        }
        std::shared_ptr<Reply> reply;
    };
    // The queued event's hold on the call: when the event goes unrun, so does the call.
    struct EventHold
    {
        explicit EventHold(std::shared_ptr<FolderCall> c)
            : call(std::move(c))
        {
        }
        EventHold(const EventHold&) = delete;
        EventHold& operator=(const EventHold&) = delete;
        ~EventHold() { DropOnce(call); }
        std::shared_ptr<FolderCall> call;
    };
    auto reply = std::make_shared<Reply>();
    std::function<void()> run;
    {
        auto answer = std::make_shared<Answer>(reply);
        run = [window, answer, call]() mutable {
            call();
            answer.reset();
            StayAwakeForFolderCalls(window);
        };
    }
    // The first call after a pause goes behind what was posted to the window before it, even where
    // the window has not turned its loop since the last run and so still looks for calls itself.
    thread_local QElapsedTimer sinceAnswer;
    const bool inRun = sinceAnswer.isValid() && sinceAnswer.nsecsElapsed() < kRunGapNs;
    if (!inRun) {
        QMetaObject::invokeMethod(window, std::move(run), Qt::QueuedConnection);
    } else {
        auto handed = std::make_shared<FolderCall>();
        handed->run = std::move(run);
        {
            std::lock_guard<std::mutex> lock(g_handOverMutex);
            g_handOver = handed;
            g_handOverFull.store(true, std::memory_order_relaxed);
        }
        // Either the window still looks and finds the call, or it has stopped looking and this
        // sees it: the slot's lock orders its look after the stop against this hand-over.
        if (!g_windowLooks.load()) {
            auto hold = std::make_shared<EventHold>(std::move(handed));
            QMetaObject::invokeMethod(
                window, [hold] { RunOnce(hold->call); }, Qt::QueuedConnection);
        }
    }
    QElapsedTimer looking;
    looking.start();
    while (!reply->answered.load(std::memory_order_acquire) && looking.nsecsElapsed() < kLookOutNs)
        std::this_thread::yield();
    reply->done.acquire();
    sinceAnswer.start();
}

// The window's folder call, looked up once for each kind of window rather than by name every time.
QMetaMethod FolderCallOf(QObject* window)
{
    thread_local const QMetaObject* meta = nullptr;
    thread_local QMetaMethod method;
    if (window->metaObject() != meta) {
        meta = window->metaObject();
        method = meta->method(meta->indexOfMethod("LeftTreeView(qulonglong,qulonglong,QString)"));
    }
    return method;
}

} // namespace

void ScaningThread::RunHandedFolderCall()
{
    // Outside a run the call stays queued behind what was posted to the window before it.
    if (g_windowLooks.load(std::memory_order_relaxed))
        RunHandedOver();
}

void ScaningThread::treeCreator(QString path)
{
    if (path.isEmpty())
        return;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    bool first = true;
    for (const QString& part : parts) {
        const quint64 parentId = first ? llRootId : llParentIdRunning;
        first = false;
        unsigned long long found = llParentIdRunning;
        if (GetParentId(part, parentId, &found)) {
            llParentIdRunning = found;
            continue;
        }
        const quint64 id = ++PID;
        objMapName_FID.insert(part, id);
        objMapFID_PID.insert(id, parentId);
        llParentIdRunning = id;
        QObject* window = m_pMainWindow;
        if (!window)
            continue;
        // The next step looks up the record this call appends, so wait for it; when already on
        // the window's thread (no scan thread in between) call it straight away.
        const QMetaMethod method = FolderCallOf(window);
        const auto call = [window, method, parentId, id, part] {
            if (method.isValid())
                method.invoke(window, Qt::DirectConnection, Q_ARG(qulonglong, parentId), Q_ARG(qulonglong, id),
                              Q_ARG(QString, part));
            else // says that the window has no such call
                QMetaObject::invokeMethod(window, "LeftTreeView", Qt::DirectConnection, Q_ARG(qulonglong, parentId),
                                          Q_ARG(qulonglong, id), Q_ARG(QString, part));
        };
        if (QThread::currentThread() == window->thread())
            call();
        else
            CallOnWindowThread(window, call);
    }
}

void ScaningThread::GetUserName()
{
    m_strUserMailPath = DefaultMailStore();
}
