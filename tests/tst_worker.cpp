#include "Globals.h"
#include "ScaningThread.h"
#include "SafeFile.h"
#include "TestUtil.h"
#include <QSemaphore>
#include <QtTest>

// The job protocol of the worker thread, with the jobs as they stand (a scan of an empty root).
class TstWorker : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void stopPendingRunsNoJob();
    void normalEndEmitsFinishOnceAfterFlagsClear();
    void startWhileRunningOnlyRequestsStop();
    void manyJobsInARow();
    void startDuringAnExportStopsIt();

private:
    QTemporaryDir m_root;
};

void TstWorker::init()
{
    bStopFlag = false;
    bProcessRunning = false;
    IsPreview = true;
    m_strInputfilepath = m_root.path();
    saveDir = m_root.path();
    strTime = QStringLiteral("(1 Jan 2026,00-00-00)");
    mainIdentity = QStringLiteral("/Main Identity_") + strTime + QStringLiteral(".rge");
}

static QList<QSignalSpy*> spyAll(ScaningThread* t)
{
    return {new QSignalSpy(t, &ScaningThread::NewItem),        new QSignalSpy(t, &ScaningThread::ClearLeftTree),
            new QSignalSpy(t, &ScaningThread::FinishScaning),  new QSignalSpy(t, &ScaningThread::CurrentValue),
            new QSignalSpy(t, &ScaningThread::OnShowingScanProgBar),
            new QSignalSpy(t, &ScaningThread::OnSettingsForPrgBar)};
}

void TstWorker::stopPendingRunsNoJob()
{
    ScaningThread worker;
    const QList<QSignalSpy*> spies = spyAll(&worker);
    bStopFlag = true; // a stop that arrives after the start request, before the job begins
    worker.start(QThread::LowPriority);
    QVERIFY(worker.wait(10000));
    QCoreApplication::processEvents();
    for (QSignalSpy* s : spies)
        QCOMPARE(s->count(), 0);
    QVERIFY(!bStopFlag.load());
    QVERIFY(!bProcessRunning.load());
    qDeleteAll(spies);
}

void TstWorker::normalEndEmitsFinishOnceAfterFlagsClear()
{
    ScaningThread worker;
    int finishes = 0;
    bool flagsClear = false;
    connect(&worker, &ScaningThread::FinishScaning, this, [&] {
        ++finishes;
        flagsClear = !bStopFlag.load() && !bProcessRunning.load();
    }, Qt::DirectConnection);
    worker.SetInitialSettings();
    QVERIFY(worker.wait(10000));
    QCOMPARE(finishes, 1);
    QVERIFY(flagsClear);
}

void TstWorker::startWhileRunningOnlyRequestsStop()
{
    ScaningThread worker;
    QSemaphore inJob, release;
    int finishes = 0;
    std::atomic<bool> hold{true};
    // Hold the worker thread inside run() so that it is still running.
    connect(&worker, &ScaningThread::FinishScaning, this, [&] {
        ++finishes;
        if (hold.load()) {
            inJob.release();
            release.acquire();
        }
    }, Qt::DirectConnection);
    worker.SetInitialSettings();
    QVERIFY(inJob.tryAcquire(1, 10000));
    QVERIFY(worker.isRunning());
    worker.SetInitialSettings(); // must not start a second job
    QVERIFY(bStopFlag.load());
    release.release();
    QVERIFY(worker.wait(10000));
    QCOMPARE(finishes, 1);

    // The stop request left standing is cleared by the next start, which runs its job.
    hold = false;
    worker.SetInitialSettings();
    QVERIFY(worker.wait(10000));
    QCOMPARE(finishes, 2);
}

void TstWorker::manyJobsInARow()
{
    ScaningThread worker;
    QSignalSpy finish(&worker, &ScaningThread::FinishScaning);
    for (int i = 0; i < 25; ++i) {
        IsPreview = (i % 2 == 0);
        worker.SetInitialSettings();
        QVERIFY(worker.wait(10000));
    }
    QTRY_COMPARE(finish.count(), 25);
    QVERIFY(!bProcessRunning.load());
}

void TstWorker::startDuringAnExportStopsIt()
{
    // Records as a scan leaves them: the root and one checked folder with three messages.
    FreeAllRecords();
    QTemporaryDir dest;
    saveDir = dest.path();
    FldrAtrib* root = NewFldrAtrib();
    root->ullFolderId = 501;
    root->ucCheckState = 2;
    AppendFolderRecord(root);
    FldrAtrib* box = NewFldrAtrib();
    box->ullParentId = 501;
    box->ullFolderId = 502;
    box->ucCheckState = 1;
    AppendFolderRecord(box);
    for (int i = 1; i <= 3; ++i) {
        const QByteArray message = "Subject: m" + QByteArray::number(i) + "\n\nbody\n";
        const QString path = TestUtil::writeFile(QDir(m_root.path()), QStringLiteral("Box.mbox/Messages/%1.emlx").arg(i),
                                                 QByteArray::number(message.size()) + "\n" + message);
        QVERIFY(!path.isEmpty());
        MailAtrib* mail = NewMailAtrib();
        StoreUtf16(mail->pPath, mail->nPathBytes, path, true);
        AppendMailRecord(box, mail);
    }

    ScaningThread worker;
    QSemaphore inJob, release;
    std::atomic<int> steps{0};
    std::atomic<bool> hold{true};
    // The export sits in its first message's progress step while the window asks for a new job.
    connect(&worker, &ScaningThread::CurrentValue, this, [&] {
        if (++steps == 1 && hold.load()) {
            inJob.release();
            release.acquire();
        }
    }, Qt::DirectConnection);
    QSignalSpy finish(&worker, &ScaningThread::FinishScaning);
    IsPreview = false;
    worker.SetInitialSettings();
    QVERIFY(inJob.tryAcquire(1, 10000));
    worker.SetInitialSettings();
    QVERIFY(bStopFlag.load());
    QVERIFY(bProcessRunning.load());
    release.release();
    QVERIFY(worker.wait(10000));
    QCoreApplication::processEvents();
    // The export ended at its next test of the flag, without a FinishScaning.
    QCOMPARE(steps.load(), 1);
    QCOMPARE(finish.count(), 0);
    QVERIFY(!bStopFlag.load());
    QVERIFY(!bProcessRunning.load());
    const QByteArray mbox = TestUtil::readFile(saveDir + mainIdentity + "/Mail/Box/Box.mbox");
    QVERIFY(mbox.contains("Subject: m1"));
    QVERIFY(!mbox.contains("Subject: m2"));

    // The next start runs the whole export and ends with one FinishScaning.
    hold = false;
    steps = 0;
    QVERIFY(RemoveTreeNoFollow(saveDir + mainIdentity));
    worker.SetInitialSettings();
    QVERIFY(worker.wait(10000));
    QTRY_COMPARE(finish.count(), 1);
    QCOMPARE(steps.load(), 3);
    QVERIFY(TestUtil::readFile(saveDir + mainIdentity + "/Mail/Box/Box.mbox").contains("Subject: m3"));
    FreeAllRecords();
}

QTEST_GUILESS_MAIN(TstWorker)
#include "tst_worker.moc"
