/*
 * Tests the wait dialog and the progress sheet without the main window and without a worker
 * thread. Two tests compare the forms with fixed positions, texts and images; the others follow a
 * request to stop from button, key or close event through the question to its effects. Those
 * effects are read from the global flags, from the sheet's visibility and from its two signals. A
 * function set with UserPrompt::setBoxAnswerer plays the user, and it may also change the job's
 * state while the question is open. The flags and folder records are shared by the process, so
 * init sets the flags before each test and cleanup resets both.
 */
#include "Globals.h"
#include "QInitialProcessInfo.h"
#include "QProgressInfo.h"
#include "Records.h"
#include "UserPrompt.h"

#include <QKeyEvent>
#include <QMovie>
#include <QSignalSpy>
#include <QtTest>

// The wait dialog and the progress sheet on their own: forms, images and the stop question.
class TstProgress : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void waitDialogForm();
    void progressSheetForm();
    void imagesAreAnimated();
    void stopQuestionAndAnswers_data();
    void stopQuestionAndAnswers();
    void escapeAndCloseAskToStop_data();
    void escapeAndCloseAskToStop();
    void jobEndedWhileAsking_data();
    void jobEndedWhileAsking();
    void stopDuringExportKeepsNoScanReport();
};

// A copy of a message box's looks, taken while the box exists. Buttons are kept as a list, so the
// tests also check their order; the parent pointer serves only for comparison.
struct Box
{
    QString title, text, informative;
    QMessageBox::Icon icon;
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton defaultButton;
    QObject* parent;
};

// Has to be called from within the answering function, as long as the box is there. A box without
// a default button keeps NoButton in the copy.
static Box describe(QMessageBox* b)
{
    // The values are assigned by position, so their order must follow the members of Box.
    Box d{b->windowTitle(), b->text(), b->informativeText(), b->icon(), {}, QMessageBox::NoButton, b->parent()};
    for (QAbstractButton* button : b->buttons())
        d.buttons << b->standardButton(button);
    if (b->defaultButton())
        d.defaultButton = b->standardButton(b->defaultButton());
    return d;
}

void TstProgress::init()
{
    bStopFlag = false;
    bProcessRunning = true;   // the sheet is only up while a job runs
    IsPreview = true;
}

void TstProgress::cleanup()
{
    // The answering functions hold references to local variables of the test that set them, so
    // they must not stay in place once it has returned.
    UserPrompt::setBoxAnswerer({});
    FreeAllRecords();
    bStopFlag = false;
    bProcessRunning = false;
    IsPreview = true;
}

void TstProgress::waitDialogForm()
{
    QInitialProcessInfo dlg(nullptr);
    QCOMPARE(dlg.objectName(), QStringLiteral("InitialDlg"));
    QCOMPARE(dlg.windowModality(), Qt::ApplicationModal);
    // Size, minimum and maximum are equal, which means that the user cannot resize the dialog.
    QCOMPARE(dlg.size(), QSize(400, 99));
    QCOMPARE(dlg.minimumSize(), QSize(400, 99));
    QCOMPARE(dlg.maximumSize(), QSize(400, 99));
    QCOMPARE(dlg.windowTitle(), QString());
    QCOMPARE(dlg.MovieLabel->geometry(), QRect(180, 50, 34, 34));
    QCOMPARE(dlg.label_2->geometry(), QRect(70, 10, 330, 40));
    QCOMPARE(dlg.label_2->text(), QStringLiteral("Please wait while selected Mailbox is analysed..."));
    QCOMPARE(dlg.label_2->font().pointSize(), 12);
    QVERIFY(dlg.label_2->wordWrap());
    QCOMPARE(dlg.label->geometry(), QRect(10, 10, 48, 48));
    QVERIFY(dlg.label->hasScaledContents());
    QVERIFY(!dlg.label->pixmap(Qt::ReturnByValue).isNull());
    // The movie has no QObject parent, so Qt does not delete it together with the dialog.
    QVERIFY(dlg.m_pMovie && !dlg.m_pMovie->parent());
    QCOMPARE(dlg.m_pMovie->fileName(), QStringLiteral(":/images/img_Scan.gif"));
}

void TstProgress::progressSheetForm()
{
    QWidget owner;
    QProgressInfo sheet(&owner);
    QCOMPARE(sheet.objectName(), QStringLiteral("ProgressDialog"));
    QCOMPARE(sheet.parentWidget(), &owner);
    QCOMPARE(sheet.windowType(), Qt::Sheet);
    // Unlike the wait dialog, which blocks the whole application, the sheet is not modal.
    QVERIFY(!sheet.isModal());
    QCOMPARE(sheet.size(), QSize(424, 130));
    QCOMPARE(sheet.minimumSize(), QSize(424, 130));
    QCOMPARE(sheet.maximumSize(), QSize(424, 130));
    QVERIFY(!sheet.autoFillBackground());
    QCOMPARE(sheet.windowTitle(), QStringLiteral("Status"));

    QCOMPARE(sheet.stopButton->geometry(), QRect(385, 90, 32, 32));
    QCOMPARE(sheet.stopButton->toolTip(), QStringLiteral("Stop"));
    QCOMPARE(sheet.stopButton->text(), QString());
    QVERIFY(sheet.stopButton->isFlat());
    QCOMPARE(sheet.stopButton->iconSize(), QSize(32, 32));
    QCOMPARE(sheet.stopButton->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(sheet.stopButton->font().pointSize(), 13);
    // Compared as plain text: even an added space fails this check, though it would not change the
    // look.
    QCOMPARE(sheet.stopButton->styleSheet(),
             QStringLiteral("QPushButton:enabled {border-image: url(:/images/img_Stop.png);height: 32px;width: 32px}"
                            "QPushButton:pressed { border-image: url(:/images/img_StopPressed.png);height: 32px;"
                            "width: 32px}"));
    QVERIFY(!sheet.stopButton->icon().isNull());

    // All six labels start without text; only their places are fixed by the form.
    const struct { QLabel* l; QRect r; } labels[] = {
        {sheet.SearchLabel, QRect(40, 110, 330, 31)}, {sheet.FileFolderLabel, QRect(10, 120, 340, 30)},
        {sheet.label, QRect(13, 11, 48, 48)},         {sheet.label_6, QRect(80, 75, 330, 14)},
        {sheet.label_4, QRect(80, 29, 330, 14)},      {sheet.InfoMovi, QRect(404, 45, 16, 16)}};
    for (const auto& e : labels) {
        QCOMPARE(e.l->geometry(), e.r);
        QCOMPARE(e.l->text(), QString());
    }
    QCOMPARE(sheet.label_4->font().pointSize(), 11);
    QCOMPARE(sheet.SearchLabel->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    QCOMPARE(sheet.FileFolderLabel->alignment(), Qt::AlignLeft | Qt::AlignTop);
    QVERIFY(!sheet.InfoMovi->hasScaledContents());
    QCOMPARE(sheet.progressBar->geometry(), QRect(80, 47, 320, 12));
    // With the bar's default minimum of 0, a maximum of 0 makes it a busy indicator that shows no
    // percentage.
    QCOMPARE(sheet.progressBar->maximum(), 0);
    QCOMPARE(sheet.m_pMovie->fileName(), QStringLiteral(":/images/img_Save.gif"));
    QVERIFY(!sheet.m_pMovie->parent());
    // Not set by the constructor. The stop tests below run with this pointer null, so stopping
    // must work without it.
    QVERIFY(!sheet.m_pImportWindow);
}

void TstProgress::imagesAreAnimated()
{
    QInitialProcessInfo dlg(nullptr); // loads the resources
    const struct { const char* name; QSize size; bool animated; } images[] = {
        {":/images/img_Scan.gif", QSize(32, 32), true},
        {":/images/img_Save.gif", QSize(16, 16), true},
        {":/images/img_logo_progressbar.png", QSize(48, 48), false},
        {":/images/img_Stop.png", QSize(32, 32), false},
        {":/images/img_StopPressed.png", QSize(32, 32), false}};
    for (const auto& i : images) {
        QImageReader reader(QString::fromLatin1(i.name));
        QVERIFY2(reader.canRead(), i.name);
        QCOMPARE(reader.size(), i.size);
        if (i.animated) {
            QVERIFY2(reader.supportsAnimation(), i.name);
            // Support for animation is a property of the format, so a GIF with a single picture
            // would pass the line above; only the count shows that something moves.
            QVERIFY(reader.imageCount() > 1);
        }
    }
}

// Only Yes may stop the job, and a closed box counts like No. The last column matters after a Yes:
// without any folder record there is no partial result to announce.
void TstProgress::stopQuestionAndAnswers_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("No") << int(QMessageBox::No) << true;
    QTest::newRow("box closed") << int(QMessageBox::Escape) << true;
    QTest::newRow("Yes, folders exist") << int(QMessageBox::Yes) << true;
    QTest::newRow("Yes, no folder yet") << int(QMessageBox::Yes) << false;
}

void TstProgress::stopQuestionAndAnswers()
{
    QFETCH(int, answer);
    QFETCH(bool, folderExists);
    if (folderExists)
        AppendFolderRecord(NewFldrAtrib());

    QWidget owner;
    QProgressInfo sheet(&owner);
    sheet.show();
    // Signals and box texts go into the same list, because the order between them is part of what
    // is checked.
    QStringList events;
    connect(&sheet, &QProgressInfo::DisableToSave, this, [&] { events << "DisableToSave"; });
    connect(&sheet, &QProgressInfo::EnableToOpenFind, this, [&] { events << "EnableToOpenFind"; });
    QList<Box> boxes;
    UserPrompt::setBoxAnswerer([&](QMessageBox* b) {
        boxes << describe(b);
        events << b->text();
        // The first box is the question and gets the row's answer; any later one is a message and
        // gets OK.
        return boxes.size() == 1 ? answer : int(QMessageBox::Ok);
    });

    // The boxes are answered within the click, so everything has already happened when it returns.
    QTest::mouseClick(sheet.stopButton, Qt::LeftButton);

    QVERIFY(!boxes.isEmpty());
    const Box& q = boxes.first();
    // The question belongs to the sheet, while the closing message has no parent, as the sheet is
    // hidden by then.
    QCOMPARE(q.parent, &sheet);
    QCOMPARE(q.icon, QMessageBox::Warning);
    QCOMPARE(q.title, QString());
    QCOMPARE(q.text, QStringLiteral("Process can't be resumed from the current stage."));
    QCOMPARE(q.informative, QStringLiteral("Do you want to abort the current process?"));
    QCOMPARE(q.buttons, (QList<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::No}));
    QCOMPARE(q.defaultButton, QMessageBox::No);

    // After any other answer there is no second box and no signal: the question is the single
    // event, and the sheet stays up for the running job.
    if (answer != QMessageBox::Yes) {
        QCOMPARE(boxes.size(), 1);
        QVERIFY(!bStopFlag.load());
        QVERIFY(sheet.isVisible());
        QVERIFY(!sheet.StopConfirmed());
        QCOMPARE(events.size(), 1);
        return;
    }
    QVERIFY(bStopFlag.load());
    QVERIFY(bProcessRunning.load()); // only the worker clears it
    QVERIFY(sheet.isHidden());
    QVERIFY(sheet.StopConfirmed());
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes[1].parent, nullptr);
    QCOMPARE(boxes[1].icon, QMessageBox::Information);
    QCOMPARE(boxes[1].title, QStringLiteral("Corvane"));
    QCOMPARE(boxes[1].buttons, (QList<QMessageBox::StandardButton>{QMessageBox::Ok}));
    // With a folder the list has four entries: the question, DisableToSave, "Process aborted." and
    // EnableToOpenFind. Without one, DisableToSave drops out and three remain.
    QStringList expected{q.text};
    if (folderExists)
        expected << "DisableToSave";
    expected << "Process aborted." << "EnableToOpenFind";
    QCOMPARE(events, expected);
}

void TstProgress::escapeAndCloseAskToStop_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::addColumn<int>("answer");
    QTest::newRow("Escape, No") << true << int(QMessageBox::No);
    QTest::newRow("Escape, Yes") << true << int(QMessageBox::Yes);
    QTest::newRow("close, No") << false << int(QMessageBox::No);
    QTest::newRow("close, Yes") << false << int(QMessageBox::Yes);
}

// Escape and close would normally just hide a dialog and leave the job running unseen. Here both
// have to lead to the same question as the stop button.
void TstProgress::escapeAndCloseAskToStop()
{
    QFETCH(bool, byEscape);
    QFETCH(int, answer);
    QWidget owner;
    QProgressInfo sheet(&owner);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QStringList texts;
    UserPrompt::setBoxAnswerer([&](QMessageBox* b) {
        texts << b->text();
        return texts.size() == 1 ? answer : int(QMessageBox::Ok);
    });
    if (byEscape)
        QTest::keyClick(&sheet, Qt::Key_Escape);
    else
        sheet.close();

    // value(0) gives an empty string if no box appeared, so the comparison fails instead of
    // reading past the end of the list.
    QCOMPARE(texts.value(0), QStringLiteral("Process can't be resumed from the current stage."));
    // After No the sheet must still be visible, so the close event has to be refused.
    QCOMPARE(sheet.isVisible(), answer != QMessageBox::Yes);
    QCOMPARE(bStopFlag.load(), answer == QMessageBox::Yes);
    QCOMPARE(texts.size(), answer == QMessageBox::Yes ? 2 : 1);
}

// The job has ended in both rows; they differ in whether the sheet has already been hidden by the
// end report.
void TstProgress::jobEndedWhileAsking_data()
{
    QTest::addColumn<bool>("sheetHidden");
    QTest::addColumn<bool>("workerEnded");
    QTest::newRow("end report hid the sheet") << true << true;
    QTest::newRow("worker done, report still queued") << false << true;
}

// A Yes can arrive too late, because the job may end while the question is open. The state
// therefore has to be checked again after the answer: a stop flag set now would have no job left
// to stop.
void TstProgress::jobEndedWhileAsking()
{
    QFETCH(bool, sheetHidden);
    QFETCH(bool, workerEnded);
    AppendFolderRecord(NewFldrAtrib());
    QWidget owner;
    QProgressInfo sheet(&owner);
    sheet.show();
    QSignalSpy save(&sheet, &QProgressInfo::DisableToSave);
    QSignalSpy open(&sheet, &QProgressInfo::EnableToOpenFind);
    int boxes = 0;
    UserPrompt::setBoxAnswerer([&](QMessageBox*) {
        ++boxes;
        // the job ends while the question is open
        if (workerEnded)
            bProcessRunning = false;
        if (sheetHidden)
            sheet.hide();
        return int(QMessageBox::Yes);
    });
    sheet.OnStop();
    // A single box means that "Process aborted." was not shown for a job that had come to its own
    // end.
    QCOMPARE(boxes, 1);
    QVERIFY(!bStopFlag.load());
    QVERIFY(!sheet.StopConfirmed());
    QCOMPARE(save.count(), 0);
    QCOMPARE(open.count(), 0);
}

void TstProgress::stopDuringExportKeepsNoScanReport()
{
    // false stands for an export in this test; init had set it to true.
    IsPreview = false;
    AppendFolderRecord(NewFldrAtrib());
    QWidget owner;
    QProgressInfo sheet(&owner);
    sheet.show();
    QSignalSpy save(&sheet, &QProgressInfo::DisableToSave);
    QSignalSpy open(&sheet, &QProgressInfo::EnableToOpenFind);
    QStringList texts;
    UserPrompt::setBoxAnswerer([&](QMessageBox* b) {
        texts << b->text();
        return int(QMessageBox::Yes);
    });
    sheet.OnStop();
    QVERIFY(bStopFlag.load());
    QVERIFY(sheet.isHidden());
    // The folder record would lead to DisableToSave and the closing message after a stopped scan.
    // During an export neither may appear, while EnableToOpenFind is still sent once.
    QVERIFY(!texts.contains(QStringLiteral("Process aborted.")));
    QCOMPARE(save.count(), 0);
    QCOMPARE(open.count(), 1);
    // Stopping also puts the flag back, so that the next job does not start out as an export.
    QVERIFY(IsPreview.load());
}

QTEST_MAIN(TstProgress)
#include "tst_progress.moc"
