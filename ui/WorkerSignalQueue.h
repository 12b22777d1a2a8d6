#pragma once
// The worker's signals to the main window, taken in on the worker's thread and handed to the
// window in the order they were sent. A queued connection would post one event per signal (a
// wake-up of the GUI thread and a copy of every argument each); here a run of signals costs one.
#include <QMutex>
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>

class WorkerSignalQueue : public QObject
{
public:
    explicit WorkerSignalQueue(QObject* parent);

    // Runs call on this object's thread after every call queued before it. From that thread
    // itself it runs at once, once those before it have run.
    void post(std::function<void()> call);

private:
    void takeIn();
    void lookAgain();

    QMutex m_mutex;
    std::deque<std::function<void()>> m_calls;
    // Set while a take-in is posted or the queue's thread looks again soon: the sender posts nothing.
    bool m_takeInDue = false;
    QTimer m_lookAgain;
};
