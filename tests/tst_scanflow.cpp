/*
 * Writes small message stores to temporary folders, starts scans from one PreviewWindow kept for
 * the whole run, and compares the boxes, buttons, trees and records left behind. scan() sets the
 * global path and returns while the worker runs; waitIdle() spins the event loop until the window
 * has taken in the job's end. Boxes go through an answerer that logs them in m_boxes, which
 * texts() reads back. Tests that act in mid-scan connect to a worker signal and disconnect once
 * they have acted. Folder records, stop flag and result flags are globals, so a test can start
 * with what the one before it left.
 */
#include "Globals.h"
#include "PreviewWindow.h"
#include "QInitialProcessInfo.h"
#include "QProgressInfo.h"
#include "Records.h"
#include "ScaningThread.h"
#include "SelectData.h"
#include "TestUtil.h"
#include "TextBrowser.h"
#include "UserPrompt.h"
#include "WorkingFolder.h"

#include <QAction>
#include <QMovie>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

// The window's side of a scan, with the real worker: end reports, stop, and the requests held while a
// stopped worker winds down. Every box is answered by a script.
class TstScanFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void endReports_data();
    void endReports();
    void emptyPathStartsNothing();
    void secondScanMakesNewDialogs();
    void progressSteps();
    void stopHoldsRequestsUntilWorkerEnds_data();
    void stopHoldsRequestsUntilWorkerEnds();
    void stopBeforeAnyFolder();
    void jobEndsWhileStopQuestionOpen_data();
    void jobEndsWhileStopQuestionOpen();
    void stopConfirmedAfterJobDone();
    void waitDialogHiddenWhenScanEndsEarly();
    void stoppedSheetDoesNotSilenceNextJob();
    void refusedWorkingFolderIsReported();
    void scanStartForgetsHeaderTexts();

private:
    // Copies of a box's words, taken as it is answered, so the log stays readable after the box is
    // gone.
    struct Box { QString title, text; };
    void answerWith(int stopAnswer, std::function<void()> whileAsking = {});
    void writeStore(const QString& root, int folders, int perFolder);
    void scan(const QString& root);
    bool waitIdle();
    // True only when the button and its menu action are both on. Its negation therefore also holds
    // when just one of them is off, which is why openMixed() exists beside it.
    bool openEnabled() const { return m_pOpenFile->isEnabled() && m_w->m_pOpenFileAction->isEnabled(); }
    bool saveEnabled() const { return m_w->m_pSaveAction->isEnabled() && m_w->m_pSaveFileAction->isEnabled(); }
    // Catches a pair that was switched halfway: a button on with its action off, or the reverse.
    // Such a state would pass as "not enabled" in openEnabled().
    bool openMixed() const { return m_pOpenFile->isEnabled() != m_w->m_pOpenFileAction->isEnabled(); }
    bool saveMixed() const { return m_w->m_pSaveAction->isEnabled() != m_w->m_pSaveFileAction->isEnabled(); }
    QStringList texts() const;
    static const QString kQuestion;

    // Shared by all tests, so dialogs, trees and button states carry over from one test to the
    // next; a test that needs a certain starting state has to set it up itself.
    PreviewWindow* m_w = nullptr;
    QList<Box> m_boxes;
    QTemporaryDir m_tmp;
};

// The answerers compare a box's whole text with this to tell the stop question from other boxes.
// If the window's wording changes, the question is answered like a plain report and the stop tests
// fail.
const QString TstScanFlow::kQuestion = QStringLiteral("Process can't be resumed from the current stage.");

void TstScanFlow::initTestCase()
{
    m_w = new PreviewWindow(nullptr);
    m_w->m_pSelectData->hide();
    // Qt counts a child widget as visible only while its ancestors are shown, and several tests
    // ask isVisible().
    m_w->show();
}

void TstScanFlow::init()
{
    m_boxes.clear();
    // Declining is the default, so a stop question that a test did not plan for does not end its
    // job; tests that want the stop install Yes afterwards.
    answerWith(QMessageBox::No);
}

void TstScanFlow::cleanup()
{
    // A test's queued handlers of the worker's signals capture its locals; calls still on their way
    // when it returned (the window may take in the worker's end before them) must not run later.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    // Comes after the removal above because waitIdle() runs the event loop, which would deliver
    // those very calls.
    QVERIFY(waitIdle());
    // Taken away only after the wait: a job still running may yet put up its end report, and that
    // box needs an answer or it would block the run.
    UserPrompt::setBoxAnswerer({});
    // A held Open request leaves this dialog on screen, and the next test expects it hidden.
    m_w->m_pSelectData->hide();
}

void TstScanFlow::cleanupTestCase()
{
    waitIdle();
    // An idle window only means that the job's end has been handled; the thread function may still
    // be returning. wait() makes sure that it has, before the window is deleted.
    m_w->m_pScaningThread->wait();
    delete m_w;
}

void TstScanFlow::answerWith(int stopAnswer, std::function<void()> whileAsking)
{
    // Captures by value, since the answerer is called long after answerWith() has returned. It
    // stays installed until a later call or cleanup() replaces it.
    UserPrompt::setBoxAnswerer([this, stopAnswer, whileAsking](QMessageBox* box) {
        // Logged before any branch, so m_boxes holds the boxes in the order they came up, stop
        // question included.
        m_boxes << Box{box->windowTitle(), box->text()};
        if (box->text() != kQuestion)
            return int(QMessageBox::Ok);
        // Runs while the question is still unanswered, so a test can let the job move on before
        // the answer takes effect.
        if (whileAsking)
            whileAsking();
        return stopAnswer;
    });
}

QStringList TstScanFlow::texts() const
{
    QStringList t;
    for (const Box& b : m_boxes)
        t << b.text;
    return t;
}

void TstScanFlow::writeStore(const QString& root, int folders, int perFolder)
{
    // Counts on across folders, so that a message number occurs once in the whole store. With 3
    // folders of 2, F00.mbox gets 1 and 2, F01.mbox 3 and 4, F02.mbox 5 and 6. With 0 folders
    // nothing is written.
    int n = 1;
    for (int f = 0; f < folders; ++f)
        for (int m = 0; m < perFolder; ++m, ++n)
            TestUtil::writeFile(QDir(root), QStringLiteral("F%1.mbox/Messages/%2.emlx").arg(f, 2, 10, QLatin1Char('0')).arg(n),
                                "40\nFrom: a@example.org\nSubject: Note " + QByteArray::number(n) + "\n\nbody\n");
}

void TstScanFlow::scan(const QString& root)
{
    // The path travels through a global, not an argument, so it must be set before the call. The
    // call returns with the job still running; callers wait with waitIdle().
    m_strInputfilepath = root;
    m_w->OnStartScanning();
}

bool TstScanFlow::waitIdle()
{
    // qWaitFor() processes events while it waits. A plain sleep would never end well here, because
    // the worker's queued signals clear the busy flag only when this thread delivers them. Gives
    // false after 30 seconds.
    return QTest::qWaitFor([this] { return !m_w->m_bWorkerBusy; }, 30000);
}

void TstScanFlow::endReports_data()
{
    QTest::addColumn<int>("folders");
    QTest::addColumn<int>("perFolder");
    QTest::addColumn<QStringList>("badNames");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("save");
    // Remarks on files that were not read are appended to this text after a line break, so even
    // those rows expect a single box.
    const QString done = QStringLiteral("File scan completed successfully.");
    const QString invalid = QStringLiteral("Scanned file is either an invalid file or heavily damaged.");
    QTest::newRow("messages") << 3 << 2 << QStringList() << QString() << "Corvane" << done << true;
    // Enough that the window takes most announcements in while the job still runs.
    QTest::newRow("many messages") << 3 << 150 << QStringList() << QString() << "Corvane" << done << true;
    // A scan that lists no message gets the failure text under an empty title and leaves Save off,
    // even if it found nothing wrong with the store.
    QTest::newRow("empty store") << 0 << 0 << QStringList() << QString() << "" << invalid << false;
    QTest::newRow("two names unreadable")
        << 2 << 1 << QStringList{"F00.mbox/Messages/7\n.emlx", "F01.mbox/Messages/8\r.emlx"} << QString() << "Corvane"
        << done + "\n2 message files could not be read." << true;
    QTest::newRow("only one unreadable") << 0 << 0 << QStringList{"F00.mbox/Messages/9\n.emlx"} << QString() << ""
                                         << invalid + "\n1 message file could not be read." << false;
    QTest::newRow("files outside any mailbox")
        << 2 << 1 << QStringList{"7.emlx", "Dragged/8.emlx", "Dragged/9.partial.emlx"} << QString() << "Corvane"
        << done + "\n3 message files lie outside any mailbox and were not read." << true;
    QTest::newRow("only one outside any mailbox") << 0 << 0 << QStringList{"7.emlx"} << QString() << ""
                                                  << invalid + "\n1 message file lies outside any mailbox and was not read."
                                                  << false;
    // Its folder "emlx-4-missing-part" is no mailbox.
    QTest::newRow("real store") << 0 << 0 << QStringList() << "hoover-testdata" << "Corvane"
                                << done + "\n1 message file lies outside any mailbox and was not read." << true;
}

void TstScanFlow::endReports()
{
    QFETCH(int, folders);
    QFETCH(int, perFolder);
    QFETCH(QStringList, badNames);
    QFETCH(QString, fixture);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, save);

    QTemporaryDir store;
    QString root = store.path();
    if (!fixture.isEmpty()) {
        root = TestUtil::fixturesDir() + QLatin1Char('/') + fixture;
        if (!QFileInfo(root).isDir())
            QSKIP("fixtures not present");
    }
    // With a fixture the root handed over is empty, which would mean the current directory; this
    // is harmless because the fixture row asks for 0 folders, so nothing is written there or in
    // the fixture.
    writeStore(root == store.path() ? root : QString(), folders, perFolder);
    // writeFile() gives an empty path on failure. Checking it matters on file systems that refuse
    // a line break in a name, where the row would otherwise test an ordinary store.
    for (const QString& name : badNames)
        QVERIFY(!TestUtil::writeFile(QDir(root), name, "40\nFrom: b@example.org\n\nbody\n").isEmpty());

    scan(root);
    // Looked at before this test runs the event loop again, so the job's end cannot yet have been
    // handled by the wait below.
    QVERIFY(m_w->m_bWorkerBusy);
    QVERIFY(!openEnabled() && !saveEnabled());
    QVERIFY(m_w->m_pInitialProcessInfo && m_w->m_pInitialProcessInfo->isVisible());
    QVERIFY(waitIdle());

    // One report per job: a second box, or a stop question nobody asked for, fails here before the
    // texts are compared.
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].title, title);
    QCOMPARE(m_boxes[0].text, text);
    QVERIFY(openEnabled());
    QCOMPARE(saveEnabled(), save);
    // Needed beside the two checks above, since a half-switched Save pair would also satisfy an
    // expected false.
    QVERIFY(!openMixed() && !saveMixed());
    QVERIFY(m_w->m_pInitialProcessInfo->isHidden());
    QVERIFY(m_w->m_pProgressInfo && m_w->m_pProgressInfo->isHidden());
    // The bar has to end full even where files were stepped over or could not be read, so those
    // count as steps too.
    QCOMPARE(m_w->m_pProgressInfo->progressBar->value(), m_w->m_pProgressInfo->progressBar->maximum());
    // Names that cannot stand in the list are not listed; files outside any mailbox are, and are
    // stepped over.
    int listedBadNames = 0;
    // For the row with 7.emlx, Dragged/8.emlx and Dragged/9.partial.emlx this gives 3, and the
    // maximum is 2 * 1 + 3 = 5. For the row with two broken names it gives 0, and the maximum
    // stays 2.
    for (const QString& name : badNames)
        listedBadNames += name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r')) ? 0 : 1;
    if (fixture.isEmpty())
        QCOMPARE(m_w->m_pProgressInfo->progressBar->maximum(), folders * perFolder + listedBadNames);

    // Read only now that the window is idle; while the worker runs it still appends to this list.
    FldrAtrib* last = EndFldrAtrib.load();
    // Without a listed message there is no folder to select, so the tree must be empty and the
    // checks on the last record do not apply.
    if (!save) {
        QCOMPARE(m_w->m_pLeftTreeWidget->topLevelItemCount(), 0);
        return;
    }
    // The folder created last is listed, its first message selected.
    QVERIFY(last && last->pLastMail.load());
    QCOMPARE(m_w->m_pLeftTreeWidget->currentItem(), last->pTreeItem);
    QCOMPARE(quint64(m_w->m_pCenterTreeWidget->topLevelItemCount()), last->ullMsgCount);
    // Counts held back while the job ran have all reached their labels.
    for (FldrAtrib* f = StartFldrAtrib.load(); f; f = f->pNext.load())
        if (f->pTreeItem && f->ullMsgCount > 0)
            QVERIFY2(f->pTreeItem->text(0).endsWith('(' + QString::number(f->ullMsgCount) + ')'),
                     qPrintable(f->pTreeItem->text(0)));
}

// Runs a good scan first, so that there are dialogs, records and a tree to lose, then checks by
// pointer that the scan without a path replaced none of them.
void TstScanFlow::emptyPathStartsNothing()
{
    QTemporaryDir store;
    writeStore(store.path(), 1, 1);
    scan(store.path());
    QVERIFY(waitIdle());
    // Kept to compare addresses: a scan that really starts makes a new wait dialog, so an
    // unchanged pointer shows that none did.
    QInitialProcessInfo* wait = m_w->m_pInitialProcessInfo;
    FldrAtrib* first = StartFldrAtrib.load();
    QVERIFY(first);
    // Drops the report of the first scan, so the final check speaks for the empty path alone.
    m_boxes.clear();

    scan(QString());
    QVERIFY(!m_w->m_bWorkerBusy);
    QCOMPARE(m_w->m_pInitialProcessInfo, wait);
    QCOMPARE(StartFldrAtrib.load(), first);
    QCOMPARE(m_w->m_pLeftTreeWidget->topLevelItemCount(), 1);
    QVERIFY(openEnabled() && saveEnabled());
    QVERIFY(m_boxes.isEmpty());
}

void TstScanFlow::secondScanMakesNewDialogs()
{
    QTemporaryDir store;
    writeStore(store.path(), 1, 1);
    scan(store.path());
    QVERIFY(waitIdle());
    // A QPointer turns null if the sheet is deleted, so the check below can tell a sheet that is
    // merely hidden from one that is gone.
    QPointer<QProgressInfo> firstSheet = m_w->m_pProgressInfo;
    QInitialProcessInfo* firstWait = m_w->m_pInitialProcessInfo;
    scan(store.path());
    QVERIFY(waitIdle());
    QVERIFY(m_w->m_pInitialProcessInfo != firstWait);
    QVERIFY(m_w->m_pProgressInfo != firstSheet);
    QVERIFY(firstSheet && firstSheet->isHidden());
    QCOMPARE(texts(), (QStringList{"File scan completed successfully.", "File scan completed successfully."}));
}

// Calls the window's slots directly with no worker running, so the timing of the steps is this
// test's own.
void TstScanFlow::progressSteps()
{
    m_w->ShowScanningProgBar();
    QProgressInfo* sheet = m_w->m_pProgressInfo;
    QVERIFY(sheet->isVisible());
    QVERIFY(sheet->InfoMovi->isHidden());
    QVERIFY(sheet->stopButton->isVisible() && sheet->label_6->isVisible() && sheet->progressBar->isVisible());

    m_w->SetInitialSettings(2, QStringLiteral("Scanning Database. Please Wait..."));
    QCOMPARE(sheet->label_4->text(), QStringLiteral("Scanning Database. Please Wait..."));
    QVERIFY(sheet->InfoMovi->isVisible());
    QCOMPARE(sheet->InfoMovi->movie(), sheet->m_pMovie);
    QCOMPARE(sheet->m_pMovie->state(), QMovie::Running);
    QCOMPARE(sheet->progressBar->minimum(), 0);
    QCOMPARE(sheet->progressBar->maximum(), 2);
    QCOMPARE(sheet->progressBar->value(), 0);
    // Three steps against a maximum of 2. The value is compared with no event loop in between, so
    // the step that fills the bar has to show at once and not wait like the ones further down.
    for (int i = 0; i < 3; ++i)
        m_w->SetProgressValue();
    QCOMPARE(sheet->progressBar->value(), 2); // a step beyond the maximum leaves the bar full

    // Steps short of the maximum reach the bar a moment later, every one of them; a new maximum
    // forgets the steps still on their way.
    m_w->SetInitialSettings(5, QStringLiteral("Scanning Database. Please Wait..."));
    for (int i = 0; i < 3; ++i)
        m_w->SetProgressValue();
    // Retries while events are processed, which is what lets the delayed steps arrive; a plain
    // comparison could still see 0.
    QTRY_COMPARE(sheet->progressBar->value(), 3);
    m_w->SetProgressValue();
    m_w->SetInitialSettings(5, QStringLiteral("Scanning Database. Please Wait..."));
    // Long enough for the fourth step to turn up if it had survived the new maximum; the bar would
    // then show 1 or more.
    QTest::qWait(100);
    QCOMPARE(sheet->progressBar->value(), 0);

    // An empty list: the bar shows a busy indicator and no step moves it.
    m_w->SetInitialSettings(0, QStringLiteral("Saving .rge file. Please Wait..."));
    // With minimum and maximum both 0, QProgressBar shows its busy indicator; the value must stay
    // 0 all the same.
    m_w->SetProgressValue();
    QCOMPARE(sheet->progressBar->maximum(), 0);
    QCOMPARE(sheet->progressBar->value(), 0);
    QCOMPARE(sheet->label_4->text(), QStringLiteral("Saving .rge file. Please Wait..."));
    sheet->hide();
}

// Carried as int, so the enum needs no metatype registration for QFETCH; the test casts it back.
void TstScanFlow::stopHoldsRequestsUntilWorkerEnds_data()
{
    QTest::addColumn<int>("held");
    QTest::newRow("nothing held") << int(PreviewWindow::HeldRequest::None);
    QTest::newRow("Open") << int(PreviewWindow::HeldRequest::Open);
    QTest::newRow("scan") << int(PreviewWindow::HeldRequest::Scan);
    QTest::newRow("save") << int(PreviewWindow::HeldRequest::Save);
}

void TstScanFlow::stopHoldsRequestsUntilWorkerEnds()
{
    QFETCH(int, held);
    const auto request = PreviewWindow::HeldRequest(held);
    // One message per folder: each new folder waits for the window, so the scan cannot outrun the stop.
    QTemporaryDir store;
    writeStore(store.path(), 40, 1);
    answerWith(QMessageBox::Yes);

    bool stopped = false;
    FldrAtrib* recordsAtStop = nullptr;
    QInitialProcessInfo* waitAtStop = nullptr;
    QStringList seenAtStop;
    // The receiver lives in the GUI thread and the signal comes from the worker, so this runs as a
    // queued call in the event loop, where clicking buttons is allowed.
    connect(m_w->m_pScaningThread, &ScaningThread::CurrentValue, this, [&] {
        // Further steps may already be queued when the first is handled; they must not press Stop
        // again or repeat the request.
        if (stopped)
            return;
        // Set before the checks: a failing QVERIFY leaves only this lambda, and the wait outside
        // must still end.
        stopped = true;
        // A real click goes through the question, which the answerer answers with Yes before this
        // call returns, so the results can be checked right below.
        QTest::mouseClick(m_w->m_pProgressInfo->stopButton, Qt::LeftButton);
        QVERIFY(bStopFlag.load());
        QVERIFY(m_w->m_pProgressInfo->isHidden());
        QVERIFY(openEnabled() && saveEnabled()); // a folder exists
        QVERIFY(m_w->m_bWorkerBusy);
        QVERIFY(m_w->m_bPendingListing);
        // Snapshots taken after the stop and before the request. If the request ran at once
        // instead of being held, it would change at least one of them.
        recordsAtStop = StartFldrAtrib.load();
        waitAtStop = m_w->m_pInitialProcessInfo;
        seenAtStop = texts();
        switch (request) {
        case PreviewWindow::HeldRequest::Open:
            m_pOpenFile->trigger();
            break;
        case PreviewWindow::HeldRequest::Scan:
            m_w->OnStartScanning();
            break;
        case PreviewWindow::HeldRequest::Save:
            m_w->m_pSaveAction->trigger();
            break;
        case PreviewWindow::HeldRequest::None:
            break;
        }
        // Held: nothing moves until the worker has ended.
        QCOMPARE(m_w->m_heldRequest, request);
        // An Open that ran would have reset this path to the default store, as the check after the
        // worker's end shows.
        QCOMPARE(m_strInputfilepath, store.path());
        QVERIFY(m_w->m_pSelectData->isHidden());
        QCOMPARE(StartFldrAtrib.load(), recordsAtStop);
        QCOMPARE(m_w->m_pInitialProcessInfo, waitAtStop);
        QCOMPARE(texts(), seenAtStop);
    });

    scan(store.path());
    QVERIFY(QTest::qWaitFor([&] { return stopped; }, 20000));
    // The lambda holds references to this function's locals, and a held scan may be sending the
    // same signal already.
    disconnect(m_w->m_pScaningThread, &ScaningThread::CurrentValue, this, nullptr);
    QCOMPARE(seenAtStop, (QStringList{kQuestion, "Process aborted."}));
    QCOMPARE(m_boxes[1].title, QStringLiteral("Corvane"));

    // Waits for three things together, since they need not come true at the same moment: the
    // thread has ended, the window has noticed, and the held request has been taken up.
    QVERIFY(QTest::qWaitFor([this] { return !m_w->m_pScaningThread->isRunning() && !m_w->m_bWorkerBusy
                                            && m_w->m_heldRequest == PreviewWindow::HeldRequest::None; }, 20000));
    QVERIFY(!m_w->m_bPendingListing);
    if (request == PreviewWindow::HeldRequest::Scan) {
        // The held scan ran in full: new wait dialog, its own end report.
        QVERIFY(m_w->m_pInitialProcessInfo != waitAtStop);
        QVERIFY(waitIdle());
        QCOMPARE(texts(), (QStringList{kQuestion, "Process aborted.", "File scan completed successfully."}));
        // The store itself is the top item and its 40 mailboxes are the children, so a full second
        // scan shows all 40; the stopped one must show fewer.
        QCOMPARE(m_w->m_pLeftTreeWidget->topLevelItem(0)->childCount(), 40);
        return;
    }
    // The scan stopped early: no end report, and the last folder is listed now.
    QCOMPARE(texts().mid(0, 2), seenAtStop);
    QVERIFY(!texts().contains("File scan completed successfully."));
    QVERIFY(m_w->m_pLeftTreeWidget->topLevelItem(0)->childCount() < 40);
    FldrAtrib* last = EndFldrAtrib.load();
    QVERIFY(last && last->pLastMail.load());
    QCOMPARE(m_w->m_pLeftTreeWidget->currentItem(), last->pTreeItem);
    // One message per folder was written, so the last folder lists exactly one.
    QCOMPARE(m_w->m_pCenterTreeWidget->topLevelItemCount(), 1);
    if (request == PreviewWindow::HeldRequest::Open) {
        QVERIFY(m_w->m_pSelectData->isVisible());
        QVERIFY(m_strInputfilepath != store.path()); // reset to the default store
    }
    if (request == PreviewWindow::HeldRequest::Save) // ran now: nothing is checked
        QCOMPARE(texts().value(2), QStringLiteral("Select a folder to save."));
    else
        QCOMPARE(texts().size(), 2);
    QVERIFY(openEnabled() && saveEnabled());
}

void TstScanFlow::stopBeforeAnyFolder()
{
    QTemporaryDir store;
    writeStore(store.path(), 5, 1);
    answerWith(QMessageBox::Yes);
    bool stopped = false;
    // The caption arrives before the first folder is made, and that folder waits for this thread.
    connect(m_w->m_pScaningThread, &ScaningThread::OnSettingsForPrgBar, this, [&] {
        // Comes first, as in the other handlers, so that a failed check below does not leave the
        // wait running to its limit.
        stopped = true;
        QVERIFY(!StartFldrAtrib.load());
        m_w->m_pProgressInfo->OnStop();
        QVERIFY(openEnabled());
        // There is no record yet to save, so a stop this early gives back Open alone; compare the
        // stop after a folder exists, where both return.
        QVERIFY(!saveEnabled());
    });
    scan(store.path());
    QVERIFY(QTest::qWaitFor([&] { return stopped; }, 20000));
    disconnect(m_w->m_pScaningThread, &ScaningThread::OnSettingsForPrgBar, this, nullptr);
    QVERIFY(waitIdle());
    QCOMPARE(texts(), (QStringList{kQuestion, "Process aborted."}));
    QVERIFY(openEnabled());
    QVERIFY(!saveEnabled());
}

void TstScanFlow::jobEndsWhileStopQuestionOpen_data()
{
    QTest::addColumn<bool>("leftOpen");
    // Yes, given only once the worker has ended and its end report was given, changes nothing.
    QTest::newRow("Yes after the end") << false;
    // Left open, as by a person who answers nothing: the job's end closes it before its report.
    QTest::newRow("left open") << true;
}

void TstScanFlow::jobEndsWhileStopQuestionOpen()
{
    QFETCH(bool, leftOpen);
    QTemporaryDir store;
    writeStore(store.path(), 2, 2);
    QPointer<QMessageBox> question;
    int answer = -1;
    bool questionShownAtReport = false;
    // Installs its own answerer in place of answerWith(), because the box has to be kept and, in
    // one row, really run.
    UserPrompt::setBoxAnswerer([&](QMessageBox* box) {
        m_boxes << Box{box->windowTitle(), box->text()};
        if (box->text() != kQuestion) {
            questionShownAtReport = question && question->isVisible();
            return int(QMessageBox::Ok);
        }
        if (!leftOpen) {
            // Waits inside the answer: a nested event loop takes in the job's end and its report
            // while the question is still pending, so the Yes comes too late.
            waitIdle();
            return int(QMessageBox::Yes);
        }
        question = box;
        // Should the job's end not close it, this timer does, so that the test fails, not hangs.
        QTimer::singleShot(15000, box, [box] { box->done(QMessageBox::Cancel); });
        // Runs the real modal box. Its event loop delivers the worker's signals, and the handler
        // of the job's end is what should close it.
        answer = box->exec();
        return answer;
    });
    bool asked = false;
    connect(m_w->m_pScaningThread, &ScaningThread::OnSettingsForPrgBar, this, [&] {
        asked = true;
        m_w->m_pProgressInfo->OnStop();
    });
    scan(store.path());
    QVERIFY(QTest::qWaitFor([&] { return asked; }, 20000));
    disconnect(m_w->m_pScaningThread, &ScaningThread::OnSettingsForPrgBar, this, nullptr);
    QVERIFY(waitIdle());

    // No is the answer of a box closed by the job's end; Cancel would mean the timer had to do it,
    // and -1 that the question was never run.
    if (leftOpen)
        QCOMPARE(answer, int(QMessageBox::No));
    QVERIFY(!questionShownAtReport);
    QCOMPARE(texts(), (QStringList{kQuestion, "File scan completed successfully."}));
    // A late Yes must not leave the flag set, nor the sheet marked as stopped; either would carry
    // over to what runs next.
    QVERIFY(!bStopFlag.load());
    QVERIFY(!m_w->m_pProgressInfo->StopConfirmed());
    QVERIFY(openEnabled() && saveEnabled());
    QCOMPARE(m_w->m_pLeftTreeWidget->currentItem(), EndFldrAtrib.load()->pTreeItem);
    QCOMPARE(m_w->m_pCenterTreeWidget->topLevelItemCount(), 2);
}

// Builds this moment by hand, since real threads would hit it by chance only: buttons off as
// during a job, result flags as after a finished one, then the end handler called directly.
void TstScanFlow::stopConfirmedAfterJobDone()
{
    // Yes came after the worker's last check of the flag but before its end report was handled.
    m_pOpenFile->setEnabled(false);
    m_w->m_pOpenFileAction->setEnabled(false);
    m_w->m_pSaveAction->setEnabled(false);
    m_w->m_pSaveFileAction->setEnabled(false);
    IsPreview = true;
    IsConverted = true;
    bStopFlag = true;
    m_w->OnFinishScaning();
    // The flag is shared by the process, so it is put back before the checks, which may leave the
    // function early.
    bStopFlag = false;
    // The user has already been told of the stop, so the completion report is left out, although
    // IsConverted says the job was done.
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(openEnabled());
    QVERIFY(!saveEnabled());
}

// Calls the end handler directly, with a wait dialog put up by hand, so no worker takes part and
// the outcome is there when the call returns.
void TstScanFlow::waitDialogHiddenWhenScanEndsEarly()
{
    // The scan gave up before it announced its sheet (e.g. its list file could not be opened).
    m_w->m_pInitialProcessInfo = new QInitialProcessInfo(nullptr);
    m_w->m_pInitialProcessInfo->show();
    IsPreview = true;
    IsConverted = false;
    m_w->OnFinishScaning();
    QVERIFY(m_w->m_pInitialProcessInfo->isHidden());
    QCOMPARE(texts(), QStringList{"Scanned file is either an invalid file or heavily damaged."});
}

void TstScanFlow::stoppedSheetDoesNotSilenceNextJob()
{
    QTemporaryDir store;
    writeStore(store.path(), 2, 1);
    answerWith(QMessageBox::Yes);
    bool stopped = false;
    connect(m_w->m_pScaningThread, &ScaningThread::OnSettingsForPrgBar, this, [&] {
        stopped = true;
        m_w->m_pProgressInfo->OnStop();
    });
    scan(store.path());
    QVERIFY(QTest::qWaitFor([&] { return stopped; }, 20000));
    disconnect(m_w->m_pScaningThread, &ScaningThread::OnSettingsForPrgBar, this, nullptr);
    QVERIFY(waitIdle());
    // Confirms the premise: the old sheet still says stopped after its job has ended, which is
    // what could mislead the next end handler.
    QVERIFY(m_w->m_pProgressInfo->StopConfirmed());
    m_boxes.clear();

    // The next job ended before it put up a sheet of its own: the stopped sheet of before must not
    // pass for this job's stop.
    m_pOpenFile->setEnabled(false);
    m_w->m_pOpenFileAction->setEnabled(false);
    IsPreview = true;
    IsConverted = false;
    m_w->OnFinishScaning();
    QCOMPARE(texts(), QStringList{"Scanned file is either an invalid file or heavily damaged."});
    QVERIFY(openEnabled());
    QVERIFY(!saveEnabled());
}

void TstScanFlow::refusedWorkingFolderIsReported()
{
    QTemporaryDir store;
    writeStore(store.path(), 1, 1);
    scan(store.path());
    QVERIFY(waitIdle());
    // Records and wait dialog of a good scan, kept to prove by address that the refused one left
    // them alone.
    FldrAtrib* records = StartFldrAtrib.load();
    QInitialProcessInfo* wait = m_w->m_pInitialProcessInfo;
    m_boxes.clear();

    QTemporaryDir elsewhere;
    // The link leads to an existing, usable folder, so a refusal can only be due to its being a
    // link.
    const QString link = elsewhere.path() + QStringLiteral("/cache");
    QVERIFY(QFile::link(store.path(), link));
    WorkingFolder::setOverride(link, QString());
    scan(store.path());
    // Undone before the checks, because a failing QVERIFY returns at once and would leave later
    // tests with the refused folder.
    WorkingFolder::setOverride(QString(), QString());

    // Said plainly, and nothing of the last scan is touched.
    QVERIFY(!m_w->m_bWorkerBusy);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].title, QStringLiteral("Corvane Tessalind"));
    QVERIFY(m_boxes[0].text.contains(link));
    QVERIFY(m_boxes[0].text.contains(QStringLiteral("symbolic link")));
    QCOMPARE(StartFldrAtrib.load(), records);
    QCOMPARE(m_w->m_pInitialProcessInfo, wait);
    QCOMPARE(m_w->m_pLeftTreeWidget->topLevelItemCount(), 1);
    QVERIFY(openEnabled() && saveEnabled());
}

void TstScanFlow::scanStartForgetsHeaderTexts()
{
    QTemporaryDir store;
    writeStore(store.path(), 1, 1);
    m_w->m_strFrom = QStringLiteral("From: old@example.org");
    m_w->m_strTo = QStringLiteral("To: old@example.org");
    m_w->m_strSubject = QStringLiteral("Old subject");
    scan(store.path());
    QVERIFY(m_w->m_strFrom.isEmpty() && m_w->m_strTo.isEmpty() && m_w->m_strSubject.isEmpty());
    // A resize while the scan runs shows nothing of the message before.
    m_w->resize(m_w->width() + 20, m_w->height());
    QResizeEvent resize(m_w->size(), m_w->size());
    // Sent by hand because the event of the resize above may arrive later; this one is handled
    // before the browsers are read.
    QCoreApplication::sendEvent(m_w, &resize);
    QVERIFY(m_w->m_pTextBrowser->subjBrowser->toPlainText().isEmpty());
    QVERIFY(m_w->m_pTextBrowser->fromBrowser->toPlainText().isEmpty());
    QVERIFY(m_w->m_pTextBrowser->toBrowser->toPlainText().isEmpty());
    // The job has to end while the store still exists; the temporary folder is removed when this
    // function returns.
    QVERIFY(waitIdle());
}

QTEST_MAIN(TstScanFlow)
#include "tst_scanflow.moc"
