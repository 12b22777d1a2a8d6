#include "FakeTreeWindow.h"
#include "ScaningThread.h"
#include "WindowRoad.h"
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <pwd.h>
#include <unistd.h>

// Folder ids, the folder maps and the hand-over of new folders to the window's thread.
class TstFolderTree : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void idsOfTheExample();
    void idsAcrossTwoScans();
    void emptyAndOddPaths_data();
    void emptyAndOddPaths();
    void getParentIdNewestFirst();
    void handOverWhileGuiInNestedLoop_data();
    void handOverWhileGuiInNestedLoop();
    void directCallOnGuiThread();
    void aRunOfNewFolders_data();
    void aRunOfNewFolders();
    void aFolderCallWaitsBehindWhatWasSentBefore();
    void windowGoneWhileAFolderCallWaits();
    void userMailPath();

private:
    void newScan(); // what the scan's set-up does to the maps
    FakeTreeWindow m_window;
};

void TstFolderTree::init()
{
    m_window.reset();
    pMainWindow = &m_window; // each test's worker takes it
    newScan();
}

void TstFolderTree::cleanup()
{
    m_window.reset();
    pMainWindow = nullptr;
}

void TstFolderTree::newScan()
{
    objMapName_FID.clear();
    objMapFID_PID.clear();
}

// Runs the walks on a thread of their own, as the scan does, while the GUI thread serves them.
static void walkOnThread(ScaningThread& t, const QStringList& paths, QList<quint64>* reached)
{
    QThread* thread = QThread::create([&] {
        for (const QString& p : paths) {
            t.treeCreator(p);
            reached->append(llParentIdRunning);
            // The record is there as soon as the walk returns.
            if (!FindFolderRecord(llParentIdRunning))
                reached->append(0);
        }
    });
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
    delete thread;
}

void TstFolderTree::idsOfTheExample()
{
    PID = 501;
    llParentIdRunning = 0;
    ScaningThread t;
    QList<quint64> reached;
    walkOnThread(t, {"Mailboxes/Work/Sub", "Mailboxes/Work", "Archive/Work", "Archive/Work"}, &reached);
    QCOMPARE(reached, QList<quint64>({504, 503, 506, 506}));
    QCOMPARE(m_window.calls.size(), 5);
    const QList<QPair<quint64, quint64>> expected = {{501, 502}, {502, 503}, {503, 504}, {501, 505}, {505, 506}};
    const QStringList names = {"Mailboxes", "Work", "Sub", "Archive", "Work"};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(m_window.calls[i].parentId, expected[i].first);
        QCOMPARE(m_window.calls[i].newId, expected[i].second);
        QCOMPARE(m_window.calls[i].name, names[i]);
        QVERIFY(m_window.calls[i].onGuiThread);
    }
    // The root came first, then one record per folder, in creation order.
    FldrAtrib* f = StartFldrAtrib.load();
    QCOMPARE(f->ullFolderId, quint64(501));
    QCOMPARE(f->ullParentId, quint64(0));
    QCOMPARE(int(f->ucCheckState), 3);
    QList<quint64> ids;
    for (f = f->pNext.load(); f; f = f->pNext.load())
        ids.append(f->ullFolderId);
    QCOMPARE(ids, QList<quint64>({502, 503, 504, 505, 506}));
    QCOMPARE(objMapName_FID.values("Work"), QList<quint64>({506, 503}));
    QCOMPARE(objMapFID_PID.value(506), quint64(505));
    QCOMPARE(PID, quint64(506));
}

void TstFolderTree::idsAcrossTwoScans()
{
    ScaningThread t;
    const quint64 before = PID;
    QList<quint64> reached;
    walkOnThread(t, {"INBOX", "Inbox", "INBOX"}, &reached);
    QCOMPARE(reached, QList<quint64>({before + 1, before + 2, before + 1}));

    // Next scan: the window has dropped its tree and records, the maps are emptied, ids go on.
    m_window.reset();
    newScan();
    reached.clear();
    walkOnThread(t, {"INBOX"}, &reached);
    QCOMPARE(reached, QList<quint64>({before + 3}));
    QCOMPARE(StartFldrAtrib.load()->ullFolderId, quint64(501));
    QCOMPARE(m_window.calls.first().parentId, quint64(501));
}

void TstFolderTree::emptyAndOddPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("created"); // names of the new folders, in order
    QTest::addColumn<QList<int>>("parents");  // index into created of each parent, -1 for the root
    QTest::newRow("empty") << "" << QStringList() << QList<int>();
    QTest::newRow("a//b") << "a//b" << QStringList({"a", "", "b"}) << QList<int>({-1, 0, 1});
    QTest::newRow("/a") << "/a" << QStringList({"", "a"}) << QList<int>({-1, 0});
    QTest::newRow("a/") << "a/" << QStringList({"a", ""}) << QList<int>({-1, 0});
    QTest::newRow("same name nested") << "x/x/x" << QStringList({"x", "x", "x"}) << QList<int>({-1, 0, 1});
}

void TstFolderTree::emptyAndOddPaths()
{
    QFETCH(QString, path);
    QFETCH(QStringList, created);
    QFETCH(QList<int>, parents);
    ScaningThread t;
    llParentIdRunning = 4242;
    const quint64 base = PID;
    QList<quint64> reached;
    walkOnThread(t, {path}, &reached);
    QCOMPARE(m_window.calls.size(), created.size());
    for (int i = 0; i < created.size(); ++i) {
        QCOMPARE(m_window.calls[i].name, created[i]);
        QCOMPARE(m_window.calls[i].newId, base + 1 + i);
        QCOMPARE(m_window.calls[i].parentId, parents[i] < 0 ? llRootId : base + 1 + parents[i]);
    }
    if (created.isEmpty()) {
        QCOMPARE(llParentIdRunning, quint64(4242)); // an empty path changes nothing
        QVERIFY(StartFldrAtrib.load() == nullptr);
    } else {
        QCOMPARE(llParentIdRunning, PID);
        // Walking it again finds every folder.
        walkOnThread(t, {path}, &reached);
        QCOMPARE(m_window.calls.size(), created.size());
    }
}

void TstFolderTree::getParentIdNewestFirst()
{
    ScaningThread t;
    objMapName_FID.insert("Work", 10);
    objMapFID_PID.insert(10, 501);
    objMapName_FID.insert("Work", 11);
    objMapFID_PID.insert(11, 9);
    objMapName_FID.insert("Work", 12);
    objMapFID_PID.insert(12, 501);
    objMapName_FID.insert("Lost", 13); // no parent entry: reads as parent 0
    unsigned long long id = 77;
    QVERIFY(t.GetParentId("Work", 501, &id));
    QCOMPARE(id, 12ULL);
    QVERIFY(t.GetParentId("Work", 9, &id));
    QCOMPARE(id, 11ULL);
    id = 77;
    QVERIFY(!t.GetParentId("Work", 1, &id));
    QVERIFY(!t.GetParentId("work", 501, &id));
    QVERIFY(!t.GetParentId("Nothing", 501, &id));
    QCOMPARE(id, 77ULL);
    QVERIFY(t.GetParentId("Lost", 0, &id));
    QCOMPARE(id, 13ULL);
}

void TstFolderTree::handOverWhileGuiInNestedLoop_data()
{
    QTest::addColumn<bool>("messageBox");
    QTest::newRow("nested event loop") << false;
    QTest::newRow("message box") << true;
}

void TstFolderTree::handOverWhileGuiInNestedLoop()
{
    QFETCH(bool, messageBox);
    ScaningThread t;
    const quint64 base = PID;
    std::atomic<bool> recordsSeen{false};
    QThread* worker = QThread::create([&] {
        t.treeCreator("Deep/Er/Still");
        recordsSeen = FindFolderRecord(llParentIdRunning) && llParentIdRunning == base + 3;
    });
    bool ranNested = false;
    QEventLoop outer;
    // The GUI thread is deep inside a modal loop when the worker asks for its folders.
    QTimer::singleShot(0, [&] {
        ranNested = true;
        if (messageBox) {
            QMessageBox box(QMessageBox::Information, "Corvane", "busy");
            QObject::connect(worker, &QThread::finished, &box, [&box] { box.done(0); });
            worker->start();
            box.exec();
        } else {
            QEventLoop inner;
            QObject::connect(worker, &QThread::finished, &inner, &QEventLoop::quit);
            worker->start();
            inner.exec();
        }
        outer.quit();
    });
    QTimer::singleShot(20000, &outer, &QEventLoop::quit);
    outer.exec();
    QVERIFY(ranNested);
    QVERIFY(worker->wait(1000));
    delete worker;
    QVERIFY(recordsSeen.load());
    QCOMPARE(m_window.calls.size(), 3);
    for (const FakeTreeWindow::Call& c : m_window.calls)
        QVERIFY(c.onGuiThread);
}

void TstFolderTree::directCallOnGuiThread()
{
    ScaningThread t;
    t.treeCreator("Here/Now");
    QCOMPARE(m_window.calls.size(), 2);
    QVERIFY(m_window.calls[0].onGuiThread);
    QVERIFY(FindFolderRecord(llParentIdRunning));
    QCOMPARE(FindFolderRecord(llParentIdRunning)->ullParentId, m_window.calls[0].newId);

    // Without a window the ids are still handed out; no record appears.
    t.m_pMainWindow = nullptr;
    const quint64 base = PID;
    t.treeCreator("Alone");
    QCOMPARE(llParentIdRunning, base + 1);
    QVERIFY(!FindFolderRecord(base + 1));
}

void TstFolderTree::aRunOfNewFolders_data()
{
    QTest::addColumn<bool>("callOpensALoop");
    QTest::newRow("one folder after another") << false;
    QTest::newRow("a call opens an event loop of its own") << true;
}

void TstFolderTree::aRunOfNewFolders()
{
    // Thousands of mailboxes: the folder calls come close behind each other, and the window's
    // thread serves them as a run.
    QFETCH(bool, callOpensALoop);
    constexpr int kFolders = 3000;
    QStringList paths;
    for (int i = 0; i < kFolders; ++i)
        paths << QStringLiteral("Box%1").arg(i);
    if (callOpensALoop) {
        m_window.onCall = [](const QString& name) {
            if (name != QLatin1String("Box1500"))
                return;
            QEventLoop loop;
            QTimer::singleShot(30, &loop, &QEventLoop::quit);
            loop.exec();
        };
    }
    ScaningThread t;
    const quint64 base = PID;
    QList<quint64> reached;
    walkOnThread(t, paths, &reached);
    m_window.onCall = nullptr;
    QCOMPARE(reached.size(), kFolders); // no walk returned before its record was there
    QCOMPARE(m_window.calls.size(), kFolders);
    for (int i = 0; i < kFolders; ++i) {
        QCOMPARE(reached[i], base + 1 + quint64(i));
        QCOMPARE(m_window.calls[i].name, paths[i]);
        QVERIFY(m_window.calls[i].onGuiThread);
    }
}

void TstFolderTree::aFolderCallWaitsBehindWhatWasSentBefore()
{
    // After a run of folders the window is kept busy by a call sent before two more, the last still
    // being gathered, when a new folder is met: that folder comes after all three.
    ScaningThread t;
    QObject inbox;
    t.road()->setReceiver(&inbox, [](WindowRoad::Batch& batch, bool) {
        for (const auto& call : batch)
            call();
    });
    QStringList seen;
    m_window.onCall = [&seen](const QString& name) { seen << name; };
    QStringList paths;
    for (int i = 0; i < 50; ++i)
        paths << QStringLiteral("Box%1").arg(i);
    QThread* worker = QThread::create([&] {
        for (const QString& p : qAsConst(paths))
            t.treeCreator(p);
        t.road()->sendNow([&seen] {
            seen << "busy";
            QThread::msleep(30);
        });
        QThread::msleep(5);
        t.road()->sendNow([&seen] { seen << "first"; });
        t.road()->send([&seen] { seen << "second"; });
        t.treeCreator(QStringLiteral("After"));
    });
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    QVERIFY(worker->wait(5000));
    delete worker;
    m_window.onCall = nullptr;
    t.road()->setReceiver(nullptr, {});
    QCOMPARE(seen.size(), 54);
    QCOMPARE(seen.mid(50), QStringList({"busy", "first", "second", "After"}));
}

void TstFolderTree::windowGoneWhileAFolderCallWaits()
{
    // The window goes while the worker waits for its first folder: the worker is let go, and the
    // folders after it still get their ids, with no call to a window that is gone.
    auto* window = new FakeTreeWindow;
    pMainWindow = window;
    ScaningThread t;
    const quint64 base = PID;
    QThread* worker = QThread::create([&] { t.treeCreator(QStringLiteral("Gone/With/It")); });
    worker->start();
    // This thread does not turn its loop, so the first folder call waits until the window is gone.
    QThread::msleep(50);
    delete window;
    pMainWindow = nullptr;
    QVERIFY(worker->wait(10000));
    delete worker;
    QCOMPARE(llParentIdRunning, base + 3);
    QVERIFY(!StartFldrAtrib.load());
}

void TstFolderTree::userMailPath()
{
    ScaningThread t;
    t.GetUserName();
    struct passwd* pw = ::getpwuid(::geteuid());
    QVERIFY(pw);
    // The home folder of the passwd entry, as the location dialog proposes it.
    QCOMPARE(t.m_strUserMailPath, QFile::decodeName(pw->pw_dir) + "/Library/Mail");
}

QTEST_MAIN(TstFolderTree)
#include "tst_foldertree.moc"
#include "moc_FakeTreeWindow.cpp"
