#include "Globals.h"
#include "ScaningThread.h"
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

QTEST_GUILESS_MAIN(TstWorker)
#include "tst_worker.moc"
