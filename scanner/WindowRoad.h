#pragma once
// The one road from the worker to the window. The worker's announcements are gathered on its thread
// and handed to the window's thread a batch at a time, as one event each; the call the worker waits
// for (a new folder's node) goes the same road, behind everything sent before it, so the batch being
// gathered is handed over first. A batch that is due (one every few tens of milliseconds, or one
// that a once-a-job call closes) is marked for the window to paint; one handed over early, for a
// folder call or because it has grown long, is not. At most a few batches are on their way at
// once: a worker further ahead waits until the window has taken one in. What is handed over waits
// in the road, under its lock, until the event that announces it is handled.
#include <QElapsedTimer>
#include <QMetaObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;

class WindowRoad : public std::enable_shared_from_this<WindowRoad>
{
public:
    using Batch = std::vector<std::function<void()>>;

    WindowRoad() = default;
    ~WindowRoad();
    WindowRoad(const WindowRoad&) = delete;
    WindowRoad& operator=(const WindowRoad&) = delete;

    // On the receiver's thread: batches go to receiver and are run there by takeIn, with whether
    // the batch is due. Without one (null), what is sent is dropped and the batches on their way go
    // unrun.
    void setReceiver(QObject* receiver, std::function<void(Batch&, bool due)> takeIn);

    // Joins call to the batch being gathered, which is handed over once it is due or long enough.
    void send(std::function<void()> call);
    // The same, and the batch is handed over at once (a call that comes once a job).
    void sendNow(std::function<void()> call);
    // Runs call on window's thread behind everything sent before it and returns once it has run, or
    // once it was dropped because window went. On window's own thread it runs at once.
    void callAndWait(QObject* window, const std::function<void()>& call);

private:
    struct Handed
    {
        QObject* to;
        Batch calls;
        bool due;
    };
    void append(std::function<void()> call, bool now);
    void handOver(std::unique_lock<std::mutex>& lock, bool due);
    void post(QObject* to, Batch calls, bool due);
    void take(QObject* to);
    void drop(QObject* to, std::unique_lock<std::mutex>& lock);
    void watch(QObject* window);
    int onTheirWay() const;

    std::mutex m_mutex;
    std::condition_variable m_taken;
    QObject* m_receiver = nullptr;
    std::function<void(Batch&, bool)> m_takeIn; // read on the receiver's thread only
    Batch m_gathering;
    QElapsedTimer m_sinceDue; // since the last due batch was handed over
    std::deque<Handed> m_handed;
    // The receiver's parent (the window it goes with), and whether it has gone.
    QObject* m_receiversWindow = nullptr;
    bool m_receiversWindowGone = false;
    // Another window the folder calls go to, and whether it is gone.
    QObject* m_window = nullptr;
    bool m_windowGone = false;
    QMetaObject::Connection m_windowWatch;
};
