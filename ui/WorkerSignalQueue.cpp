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
    {
        // Calls queued from here on post a take-in of their own: a call below may open a nested
        // event loop (a message box), which then takes them in, in order, while this one waits.
        QMutexLocker lock(&m_mutex);
        m_takeInPosted = false;
    }
    for (;;) {
        std::function<void()> call;
        {
            QMutexLocker lock(&m_mutex);
            if (m_calls.empty())
                return;
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        call();
    }
}
