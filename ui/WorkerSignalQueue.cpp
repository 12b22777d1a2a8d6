#include "WorkerSignalQueue.h"
#include <QMetaObject>
#include <QThread>

WorkerSignalQueue::WorkerSignalQueue(QObject* parent)
    : QObject(parent)
{
}

void WorkerSignalQueue::post(std::function<void()> call)
{
    bool wake = false;
    {
        QMutexLocker lock(&m_mutex);
        m_calls.push_back(std::move(call));
        if (!m_takeInPosted) {
            m_takeInPosted = true;
            wake = true;
        }
    }
    if (QThread::currentThread() == thread())
        takeIn();
    else if (wake)
        QMetaObject::invokeMethod(this, [this] { takeIn(); }, Qt::QueuedConnection);
}

void WorkerSignalQueue::takeIn()
{
    size_t count;
    {
        QMutexLocker lock(&m_mutex);
        m_takeInPosted = false;
        count = m_calls.size();
    }
    // Only the calls queued before this run: the event loop turns between runs, so that what was
    // posted to the window beside them (the worker's pace markers, its folder calls) and the paint
    // are not held back while the worker keeps sending.
    for (; count > 0; --count) {
        std::function<void()> call;
        bool wake = false;
        {
            QMutexLocker lock(&m_mutex);
            if (m_calls.empty())
                return;
            call = std::move(m_calls.front());
            m_calls.pop_front();
            // A call may open a nested event loop (a message box): a take-in posted now lets that
            // loop take in the calls behind it, in order, while this run waits.
            if (!m_calls.empty() && !m_takeInPosted) {
                m_takeInPosted = true;
                wake = true;
            }
        }
        if (wake)
            QMetaObject::invokeMethod(this, [this] { takeIn(); }, Qt::QueuedConnection);
        call();
    }
}
