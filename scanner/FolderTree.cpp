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

// Keeps the window's event loop turning, on its thread, while folder calls come in a run (a store
// of many small mailboxes): a thread that has gone to sleep took longer to wake than the call
// itself takes, and the worker waits for each call. The loop sleeps again once a run has ended.
void StayAwakeForFolderCalls(QObject* window)
{
    static QPointer<QTimer> turning;
    static QElapsedTimer sinceCall;
    const bool inRun = sinceCall.isValid() && sinceCall.nsecsElapsed() < kRunGapNs;
    sinceCall.start();
    if (!inRun)
        return;
    if (!turning || turning->parent() != window) {
        delete turning.data();
        turning = new QTimer(window);
        turning->setInterval(0);
        QObject::connect(turning.data(), &QTimer::timeout, [] {
            if (sinceCall.nsecsElapsed() >= kRunGapNs)
                turning->stop();
        });
    }
    if (!turning->isActive())
        turning->start();
}

// Runs call on the window's thread, queued behind the events posted to the window before, and
// returns once it has run, or once it has been dropped with the window. The window answers within
// a fraction of a millisecond as a rule, and a worker put to sleep meanwhile is woken late (with
// thousands of folders the waits were most of the scan), so it looks out for the answer first.
void CallOnWindowThread(QObject* window, const std::function<void()>& call)
{
    struct Reply
    {
        QSemaphore done;
        std::atomic<bool> answered{false};
    };
    // Lets the worker go on when the queued call has run or is dropped unrun.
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
    auto reply = std::make_shared<Reply>();
    auto answer = std::make_shared<Answer>(reply);
    QMetaObject::invokeMethod(
        window,
        [window, answer, call]() mutable {
            call();
            answer.reset();
            StayAwakeForFolderCalls(window);
        },
        Qt::QueuedConnection);
    answer.reset();
    QElapsedTimer looking;
    looking.start();
    while (!reply->answered.load(std::memory_order_acquire) && looking.nsecsElapsed() < kLookOutNs)
        std::this_thread::yield();
    reply->done.acquire();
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
