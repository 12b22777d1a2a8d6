#include "WorkerSignalQueue.h"
#include <QMetaObject>
#include <QThread>

namespace {

// While calls keep coming, the queue's thread looks for them this often instead of being woken
// for each: a post and a wake-up cost the sender more than the call costs the window.
constexpr int kLookAgainMs = 1;

} // namespace

WorkerSignalQueue::WorkerSignalQueue(QObject* parent)
    : QObject(parent)
{
    m_lookAgain.setSingleShot(true);
    m_lookAgain.setInterval(kLookAgainMs);
    connect(&m_lookAgain, &QTimer::timeout, this, &WorkerSignalQueue::lookAgain);
}

void WorkerSignalQueue::post(std::function<void()> call)
{
    queue(std::move(call), false);
}

void WorkerSignalQueue::postFrequent(std::function<void()> call)
{
    queue(std::move(call), true);
}

void WorkerSignalQueue::queue(std::function<void()> call, bool frequent)
{
    bool wake = false;
    {
        QMutexLocker lock(&m_mutex);
        m_calls.push_back(std::move(call));
        if (frequent ? !m_takeInDue : !m_takeInPosted) {
            m_takeInPosted = true;
            m_takeInDue = true;
            wake = true;
        }
    }
    if (QThread::currentThread() == thread())
        takeIn();
    else if (wake)
        QMetaObject::invokeMethod(this, [this] { takeIn(); }, Qt::QueuedConnection);
}

void WorkerSignalQueue::setBetweenCalls(std::function<void()> between)
{
    m_betweenCalls = std::move(between);
}

void WorkerSignalQueue::lookAgain()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_calls.empty()) {
            m_takeInDue = false; // the next call wakes this thread again
            return;
        }
    }
    takeIn();
}

void WorkerSignalQueue::takeIn()
{
    // Looks again after this run, or from a nested event loop that a call opens (a message box),
    // which then takes in the calls behind that one, in order, while this run waits.
    m_lookAgain.start();
    size_t count;
    {
        QMutexLocker lock(&m_mutex);
        m_takeInPosted = false; // what is queued from now on needs a take-in of its own
        count = m_calls.size();
    }
    // Only the calls queued before this run: the event loop turns between runs, so that what was
    // posted to the window beside them (the worker's pace markers) and the paint are not held back
    // while the worker keeps sending.
    for (; count > 0; --count) {
        std::function<void()> call;
        {
            QMutexLocker lock(&m_mutex);
            if (m_calls.empty())
                return;
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        call();
        if (m_betweenCalls)
            m_betweenCalls();
    }
}
