// The window's end of the worker's road: batches in order, one event and one paint each, nested
// loops, a worker held back by a window that takes nothing in, and an inbox that goes.
#include "AnnouncementInbox.h"
#include "WindowRoad.h"
#include <QEventLoop>
#include <QSemaphore>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

class TstAnnouncementInbox : public QObject
{
    Q_OBJECT
private slots:
    void callsFromAThreadRunInOrderInBatches();
    void aNestedLoopRunsTheRestOfItsBatchFirst();
    void aWorkerFarAheadWaitsForTheWindow();
    void anInboxThatGoesLetsTheWorkerGo();
};

namespace {

// Sends from a thread of its own, and is waited for while this thread's loop turns. (Threads of the
// standard library, whose end the thread checker sees.)
void RunSender(const std::function<void()>& send)
{
    std::atomic<bool> done{false};
    std::thread sender([&] {
        send();
        done = true;
    });
    QTest::qWaitFor([&] { return done.load(); }, 20000);
    sender.join();
}

} // namespace

void TstAnnouncementInbox::callsFromAThreadRunInOrderInBatches()
{
    // Each call changes the trees; in a job the changes wait for a batch that is due, and are all
    // made, in order, before its paint.
    QObject window;
    auto road = std::make_shared<WindowRoad>();
    int paints = 0;
    bool changesBeforePaint = true;
    std::vector<int> seen, changed;
    bool offThread = false;
    AnnouncementInbox* inbox = nullptr;
    AnnouncementInbox own(&window, road, {}, [&] {
        ++paints;
        changesBeforePaint = changesBeforePaint && changed.size() == seen.size();
    });
    inbox = &own;
    inbox->jobStarts();
    constexpr int kCalls = 20000;
    RunSender([&] {
        for (int i = 0; i < kCalls; ++i) {
            auto call = [&, i] {
                offThread = offThread || QThread::currentThread() != window.thread();
                seen.push_back(i);
                inbox->change([&, i] { changed.push_back(i); });
            };
            // Mostly gathered calls, as a scan sends them, with a once-a-job one among them.
            if (i % 5000 == 0)
                road->sendNow(call);
            else
                road->send(call);
        }
        road->sendNow([] {});
    });
    QTRY_COMPARE(int(changed.size()), kCalls);
    QVERIFY(!offThread);
    for (int i = 0; i < kCalls; ++i) {
        QCOMPARE(seen[size_t(i)], i);
        QCOMPARE(changed[size_t(i)], i);
    }
    // Far fewer paints than calls, each after every change before it.
    QVERIFY2(paints > 0 && paints <= kCalls / 10, qPrintable(QString::number(paints)));
    QVERIFY(changesBeforePaint);
}

void TstAnnouncementInbox::aNestedLoopRunsTheRestOfItsBatchFirst()
{
    // A call that shows a message box runs a loop of its own: the calls after it, in its batch and
    // in the batches behind it, run there in their order, and none waits for the box.
    QObject window;
    auto road = std::make_shared<WindowRoad>();
    AnnouncementInbox inbox(&window, road, {}, {});
    QStringList seen;
    QEventLoop box;
    QSemaphore boxOpen;
    RunSender([&] {
        road->send([&] {
            seen << "box opens";
            boxOpen.release();
            box.exec();
            seen << "box closes";
        });
        road->sendNow([&] { seen << "rest of its batch"; });
        boxOpen.acquire();
        road->sendNow([&] {
            seen << "next batch";
            box.quit();
        });
    });
    QTRY_COMPARE(seen.size(), 4);
    QCOMPARE(seen, QStringList({"box opens", "rest of its batch", "next batch", "box closes"}));
}

void TstAnnouncementInbox::aWorkerFarAheadWaitsForTheWindow()
{
    QObject window;
    auto road = std::make_shared<WindowRoad>();
    AnnouncementInbox inbox(&window, road, {}, {});
    constexpr int kBatches = 20;
    std::atomic<int> handed{0};
    int ran = 0;
    std::thread sender([&] {
        for (int i = 0; i < kBatches; ++i) {
            road->sendNow([&] { ++ran; });
            ++handed;
        }
    });
    // The window takes nothing in for a while: the worker goes only a few batches ahead, then waits.
    QThread::msleep(200);
    QVERIFY2(handed.load() < kBatches / 2, qPrintable(QString::number(handed.load())));
    QCOMPARE(ran, 0);
    QTRY_COMPARE(ran, kBatches);
    sender.join();
}

void TstAnnouncementInbox::anInboxThatGoesLetsTheWorkerGo()
{
    // A worker that waits for room, or for a folder call, is let go when the window goes; what it
    // sends afterwards is dropped, and nothing that was on its way runs.
    auto window = std::make_unique<QObject>();
    auto road = std::make_shared<WindowRoad>();
    auto inbox = std::make_unique<AnnouncementInbox>(window.get(), road, nullptr, nullptr);
    QObject* folderWindow = window.get();
    std::atomic<bool> ran{false};
    std::atomic<bool> folderCallRan{false};
    QSemaphore pastRoom;
    std::thread sender([&] {
        for (int i = 0; i < 20; ++i)
            road->sendNow([&] { ran = true; });
        pastRoom.release();
        road->callAndWait(folderWindow, [&] { folderCallRan = true; });
        road->sendNow([&] { ran = true; });
    });
    // This thread takes nothing in: the worker waits for room until the inbox goes.
    QThread::msleep(100);
    inbox.reset();
    QVERIFY(pastRoom.tryAcquire(1, 5000));
    // Then for its folder call, until the window goes.
    QThread::msleep(50);
    window.reset();
    sender.join();
    QCoreApplication::processEvents();
    QVERIFY(!ran.load());
    QVERIFY(!folderCallRan.load());
}

QTEST_MAIN(TstAnnouncementInbox)
#include "tst_announcementinbox.moc"
