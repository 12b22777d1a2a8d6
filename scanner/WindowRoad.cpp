#include "WindowRoad.h"
#include <QObject>
#include <QThread>
#include <algorithm>

namespace {

// A batch is due this long after the last due one; one that holds this many calls is handed over
// before, so that the window never takes in more at once.
constexpr qint64 kBatchMs = 40;
constexpr size_t kBatchCalls = 500;
// Batches on their way to the window at most; the worker waits for room beyond that.
constexpr int kBatchesOnTheirWay = 3;

} // namespace

WindowRoad::~WindowRoad()
{
    QObject::disconnect(m_windowWatch);
}

void WindowRoad::setReceiver(QObject* receiver, std::function<void(Batch&, bool)> takeIn)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    QObject* const gone = m_receiver;
    Batch unsent = std::move(m_gathering);
    m_gathering.clear();
    if (receiver || m_receiver)
        m_receiversWindow = receiver ? receiver->parent() : m_receiversWindow;
    // A receiver goes only with its window.
    m_receiversWindowGone = !receiver;
    m_receiver = receiver;
    m_takeIn = std::move(takeIn);
    m_taken.notify_all();
    // The batches on their way to a receiver that goes are dropped with it, once it is no longer the
    // receiver: a worker that their drop lets go sends its next call to the new one, or nowhere.
    drop(gone, lock);
    lock.unlock();
    unsent.clear();
}

void WindowRoad::send(std::function<void()> call)
{
    append(std::move(call), false);
}

void WindowRoad::sendNow(std::function<void()> call)
{
    append(std::move(call), true);
}

void WindowRoad::append(std::function<void()> call, bool now)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_receiver)
        return;
    m_gathering.push_back(std::move(call));
    const bool due = now || !m_sinceDue.isValid() || m_sinceDue.elapsed() >= kBatchMs;
    if (due || m_gathering.size() >= kBatchCalls)
        handOver(lock, due);
}

int WindowRoad::onTheirWay() const
{
    return int(std::count_if(m_handed.begin(), m_handed.end(), [this](const Handed& h) { return h.to == m_receiver; }));
}

void WindowRoad::handOver(std::unique_lock<std::mutex>& lock, bool due)
{
    // Only another thread waits: the receiver's own would wait for itself.
    m_taken.wait(lock, [this] {
        return !m_receiver || onTheirWay() < kBatchesOnTheirWay || QThread::currentThread() == m_receiver->thread();
    });
    if (!m_receiver) {
        m_gathering.clear();
        return;
    }
    due = due || !m_sinceDue.isValid() || m_sinceDue.elapsed() >= kBatchMs;
    if (due)
        m_sinceDue.start();
    Batch calls = std::move(m_gathering);
    m_gathering.clear();
    post(m_receiver, std::move(calls), due);
}

void WindowRoad::post(QObject* to, Batch calls, bool due)
{
    // Under the lock: a receiver or window that goes takes the lock first, so nothing is posted to
    // it after. The event only says that something waits here.
    m_handed.push_back({to, std::move(calls), due});
    std::shared_ptr<WindowRoad> road = shared_from_this();
    QMetaObject::invokeMethod(to, [road, to] { road->take(to); }, Qt::QueuedConnection);
}

void WindowRoad::take(QObject* to)
{
    Handed handed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = std::find_if(m_handed.begin(), m_handed.end(), [to](const Handed& h) { return h.to == to; });
        if (it == m_handed.end())
            return;
        handed = std::move(*it);
        m_handed.erase(it);
        m_taken.notify_all();
    }
    if (to == m_receiver && m_takeIn) {
        m_takeIn(handed.calls, handed.due);
        return;
    }
    for (const std::function<void()>& call : handed.calls)
        call();
}

void WindowRoad::drop(QObject* to, std::unique_lock<std::mutex>& lock)
{
    if (!to)
        return;
    std::vector<Handed> dropped;
    for (auto it = m_handed.begin(); it != m_handed.end();) {
        if (it->to == to) {
            dropped.push_back(std::move(*it));
            it = m_handed.erase(it);
        } else {
            ++it;
        }
    }
    // Unrun calls go without the lock: a folder call's answer lets its worker go on.
    lock.unlock();
    dropped.clear();
    lock.lock();
}

void WindowRoad::watch(QObject* window)
{
    if (window == m_window)
        return;
    QObject::disconnect(m_windowWatch);
    m_window = window;
    m_windowGone = false;
    m_windowWatch = QObject::connect(window, &QObject::destroyed, [this, window] {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_windowGone = true;
        drop(window, lock);
    });
}

void WindowRoad::callAndWait(QObject* window, const std::function<void()>& call)
{
    // Lets the worker go on once the call has run, or once it is dropped unrun (as a blocking
    // queued call does).
    struct Reply
    {
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
    };
    struct Answer
    {
        std::shared_ptr<Reply> reply;
        ~Answer()
        {
            std::lock_guard<std::mutex> lock(reply->mutex);
            reply->done = true;
            reply->answered.notify_all();
        }
    };
    auto reply = std::make_shared<Reply>();
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The window of the receiver is known to be there while the receiver is; any other is watched.
        const bool receiversWindow = window == m_receiversWindow;
        if (receiversWindow && m_receiversWindowGone)
            return;
        if (!receiversWindow) {
            watch(window);
            if (m_windowGone)
                return;
        }
        if (QThread::currentThread() == window->thread()) {
            lock.unlock();
            call();
            return;
        }
        std::shared_ptr<Answer> answer(new Answer{reply});
        std::function<void()> answered = [answer, call] { call(); };
        answer.reset();
        // A receiver that goes with the window takes the call as the last of the batch being
        // gathered, in the same event; else the batch goes first and the call is posted behind it.
        if (receiversWindow) {
            m_gathering.push_back(std::move(answered));
            handOver(lock, false);
        } else {
            if (!m_gathering.empty())
                handOver(lock, false);
            if (m_windowGone)
                return;
            Batch calls;
            calls.push_back(std::move(answered));
            post(window, std::move(calls), false);
        }
    }
    std::unique_lock<std::mutex> lock(reply->mutex);
    reply->answered.wait(lock, [&reply] { return reply->done; });
}
