// The queue that carries the worker's signals to the main window: order, thread, nested loops.
#include "WorkerSignalQueue.h"
#include <QEventLoop>
#include <QSemaphore>
#include <QThread>
#include <QtTest>
#include <vector>

class TstSignalQueue : public QObject
{
    Q_OBJECT
private slots:
    void callsFromAThreadRunInOrderOnTheQueuesThread();
    void aNestedLoopTakesInTheCallsBehindIt();
    void aNestedLoopTakesInTheCallsQueuedWithIt();
    void aCallFromTheQueuesThreadRunsAtOnceBehindThoseWaiting();
    void aCallAfterTheQueueWentQuietIsTakenIn();
    void aCallRunsBeforeWhatTheSenderPostsAfterIt();
};

void TstSignalQueue::callsFromAThreadRunInOrderOnTheQueuesThread()
{
    WorkerSignalQueue queue(nullptr);
    std::vector<int> seen;
    bool offThread = false;
    constexpr int kCalls = 20000;
    QThread* sender = QThread::create([&] {
        for (int i = 0; i < kCalls; ++i) {
            auto call = [&, i] {
                offThread = offThread || QThread::currentThread() != queue.thread();
                seen.push_back(i);
            };
            // Mostly frequent calls, as a scan sends them, with the others among them.
            if (i % 7 == 0)
                queue.post(call);
            else
                queue.postFrequent(call);
        }
    });
    sender->start();
    QTRY_COMPARE_WITH_TIMEOUT(int(seen.size()), kCalls, 20000);
    QVERIFY(sender->wait(5000));
    delete sender;
    QVERIFY(!offThread);
    for (int i = 0; i < kCalls; ++i)
        QCOMPARE(seen[size_t(i)], i);
}

void TstSignalQueue::aNestedLoopTakesInTheCallsBehindIt()
{
    // A slot that shows a message box runs a loop of its own; the calls sent after it must not
    // wait for the box, nor overtake each other.
    WorkerSignalQueue queue(nullptr);
    QStringList seen;
    QSemaphore inLoop;
    QEventLoop loop;
    QThread* sender = QThread::create([&] {
        queue.post([&] {
            seen << "box opens";
            inLoop.release();
            loop.exec();
            seen << "box closes";
        });
        inLoop.acquire();
        queue.post([&] { seen << "second"; });
        queue.post([&] {
            seen << "third";
            loop.quit();
        });
        queue.post([&] { seen << "fourth"; });
    });
    sender->start();
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 5, 10000);
    QVERIFY(sender->wait(5000));
    delete sender;
    const QStringList expected{"box opens", "second", "third", "box closes", "fourth"};
    // "fourth" may be taken in by the nested loop or after it, but always after "third".
    const QStringList other{"box opens", "second", "third", "fourth", "box closes"};
    QVERIFY2(seen == expected || seen == other, qPrintable(seen.join(", ")));
}

void TstSignalQueue::aNestedLoopTakesInTheCallsQueuedWithIt()
{
    // The end report and the worker's end come together: the report's loop must take in the end.
    WorkerSignalQueue queue(nullptr);
    QStringList seen;
    QEventLoop loop;
    QThread* sender = QThread::create([&] {
        queue.post([&] {
            seen << "report opens";
            loop.exec();
            seen << "report closes";
        });
        queue.post([&] {
            seen << "worker ended";
            loop.quit();
        });
    });
    sender->start();
    QVERIFY(sender->wait(5000));
    delete sender;
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 3, 10000);
    QCOMPARE(seen, QStringList({"report opens", "worker ended", "report closes"}));
}

void TstSignalQueue::aCallFromTheQueuesThreadRunsAtOnceBehindThoseWaiting()
{
    WorkerSignalQueue queue(nullptr);
    QStringList seen;
    QThread* sender = QThread::create([&] { queue.post([&] { seen << "from the worker"; }); });
    sender->start();
    QVERIFY(sender->wait(5000));
    delete sender;
    QVERIFY(seen.isEmpty()); // waits for the event loop
    queue.post([&] { seen << "from the window"; });
    QCOMPARE(seen, QStringList({"from the worker", "from the window"}));
    QCoreApplication::processEvents(); // the take-in posted by the worker finds nothing left
    QCOMPARE(seen.size(), 2);
}

void TstSignalQueue::aCallAfterTheQueueWentQuietIsTakenIn()
{
    // The window stops looking once it finds the queue empty; the next call must wake it again.
    WorkerSignalQueue queue(nullptr);
    QStringList seen;
    QSemaphore again;
    QThread* sender = QThread::create([&] {
        queue.postFrequent([&] { seen << "first"; });
        again.acquire();
        queue.postFrequent([&] { seen << "after the pause"; });
    });
    sender->start();
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 1, 10000);
    QTest::qWait(50);
    again.release();
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, 10000);
    QVERIFY(sender->wait(5000));
    delete sender;
    QCOMPARE(seen, QStringList({"first", "after the pause"}));
}

void TstSignalQueue::aCallRunsBeforeWhatTheSenderPostsAfterIt()
{
    // A frequent call has the window look again shortly; a call sent then must not wait for that
    // look behind an event that the sender queues to the window after it.
    WorkerSignalQueue queue(nullptr);
    QObject window;
    QStringList seen;
    QSemaphore again;
    QThread* sender = QThread::create([&] {
        queue.postFrequent([&] {
            seen << "frequent";
            again.release(); // the window looks again only a millisecond from now
        });
        again.acquire();
        queue.post([&] { seen << "caption"; });
        QMetaObject::invokeMethod(&window, [&] { seen << "posted after it"; }, Qt::QueuedConnection);
    });
    sender->start();
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 3, 10000);
    QVERIFY(sender->wait(5000));
    delete sender;
    QCOMPARE(seen, QStringList({"frequent", "caption", "posted after it"}));
}

QTEST_MAIN(TstSignalQueue)
#include "tst_signalqueue.moc"
