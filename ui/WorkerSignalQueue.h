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

    // Runs call on this object's thread after every call queued before it, and before what the
    // sender posts to that thread after it. From that thread itself it runs at once, once those
    // before it have run.
    void post(std::function<void()> call);
    // The same for a call that comes many times a second: while they keep coming, this object's
    // thread looks for them every millisecond instead of being woken for each, so such a call may
    // run after events posted to that thread behind it.
    void postFrequent(std::function<void()> call);
    // Runs on this object's thread after each call taken in (something that must not wait for a
    // whole run of them).
    void setBetweenCalls(std::function<void()> between);

private:
    void queue(std::function<void()> call, bool frequent);
    void takeIn();
    void lookAgain();

    QMutex m_mutex;
    std::deque<std::function<void()>> m_calls;
    bool m_takeInPosted = false;
    // Set while a take-in is posted or the queue's thread looks again soon: a frequent call posts
    // nothing then.
    bool m_takeInDue = false;
    QTimer m_lookAgain;
    std::function<void()> m_betweenCalls;
};
