/*
 * Drives a real preview window through saving, with scripted answers in place of message boxes and
 * folder choosers. Each test checks tree items, queues answers and calls the save slot, which runs
 * through its questions and returns once the worker has started or the save was given up. The
 * answerers record what was asked, so tests can compare texts, icons and parents afterwards. Much
 * of the state is global, so init resets it before building the window, and cleanup waits for the
 * worker before ending the window.
 */
#include "Globals.h"
#include "PreviewWindow.h"
#include "QImportWindow.h"
#include "QProgressInfo.h"
#include "Records.h"
#include "ScaningThread.h"
#include "TestUtil.h"
#include "UserPrompt.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

// The save flow from Save to the export on the worker, through scripted message boxes and choosers.
class TstSaveFlow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void nothingToSave_data();
    void nothingToSave();
    void chooserCancelled();
    void unwritableChoice_data();
    void unwritableChoice();
    void newBundle();
    void existingBundleYes();
    void existingBundleNoThenAnotherFolder();
    void existingBundleNoThenCancel();
    void symlinkedBundleKeepsItsTarget();
    void danglingLinkCountsAsExisting();
    void removalFailureWritesNothing();
    void heldWhileWorkerBusy();
    void stoppedExportReport();
    void endedExportReport();

private:
    // A copy of what a message box showed, taken while it was being answered, so that the checks
    // do not depend on the box still existing.
    struct Box
    {
        QString title, text;
        QMessageBox::Icon icon;
        QObject* parent;
        QMessageBox::StandardButtons buttons;
        bool hasDefault;
        Qt::TextFormat format;
    };
    struct Choice
    {
        QString caption, dir;
        QWidget* parent;
    };

    void checkBox(const QString& name);
    void answerBoxes(const QList<int>& answers);
    // Each answer is a folder; "+bundle" after it first puts an old bundle there.
    void answerFolders(const QStringList& answers);
    void save();
    void waitForWorker();
    // Depends on strTime, which a save sets before it opens the chooser. The path is therefore
    // right inside the answerers and after a save, but not before one.
    QString bundleIn(const QString& dir) const { return dir + QStringLiteral("/Main Identity_") + strTime + QStringLiteral(".rge"); }
    QImportWindow* lastResult() const;
    QTreeWidgetItem* item(const QString& name) const;

    PreviewWindow* m_w = nullptr;
    QScopedPointer<QTemporaryDir> m_tmp;
    QList<Box> m_boxes;
    QList<Choice> m_choices;
    // Both answer lists are used up from the front, one entry per question.
    QList<int> m_boxAnswers;
    QStringList m_folderAnswers;
    // Called with the path of the coming bundle just before the chooser's answer is returned, the
    // moment at which a test can put something in the way.
    std::function<void(const QString&)> m_beforeChoice;
};

void TstSaveFlow::init()
{
    m_tmp.reset(new QTemporaryDir);
    QVERIFY(m_tmp->isValid());
    m_boxes.clear();
    m_choices.clear();
    m_beforeChoice = nullptr;
    // These globals outlive the window, so a save in one test would otherwise show in the next.
    // They are reset before the window is made.
    bProcessRunning = false;
    bStopFlag = false;
    IsPreview = true;
    saveDir.clear();
    mainIdentity.clear();
    strTime.clear();
    HelpFilePath = m_tmp->path();
    strPlistPath = m_tmp->path() + QStringLiteral("/none.plist");
    m_w = new PreviewWindow;
    // The first number is the parent's id and the second the folder's own: A (502) and B (505) lie
    // under 501, A1 (503) and A2 (504) under A. Tests use these ids to find the records behind the
    // items.
    m_w->LeftTreeView(501, 502, QStringLiteral("A"));
    m_w->LeftTreeView(502, 503, QStringLiteral("A1"));
    m_w->LeftTreeView(502, 504, QStringLiteral("A2"));
    m_w->LeftTreeView(501, 505, QStringLiteral("B"));
    // Switched on here so that a test can see a started save switch them off and an ended or
    // refused one leave them on.
    for (QAction* a : {m_w->m_pSaveAction, m_w->m_pSaveFileAction, m_w->m_pOpenFileAction, m_pOpenFile})
        a->setEnabled(true);

    UserPrompt::setBoxAnswerer([this](QMessageBox* b) {
        m_boxes << Box{b->windowTitle(), b->text(), b->icon(), b->parent(), b->standardButtons(),
                       b->defaultButton() != nullptr, b->textFormat()};
        // With no answer queued the box is closed with Ok, which suits plain notices. A test that
        // expects a question has to queue its answer.
        return m_boxAnswers.isEmpty() ? int(QMessageBox::Ok) : m_boxAnswers.takeFirst();
    });
    UserPrompt::setFolderAnswerer([this](QWidget* parent, const QString& caption, const QString& dir) {
        m_choices << Choice{caption, dir, parent};
        // An empty string is what a cancelled chooser returns, so running out of answers counts as
        // cancelling and a flow that asks again comes to an end.
        QString answer = m_folderAnswers.isEmpty() ? QString() : m_folderAnswers.takeFirst();
        if (answer.endsWith(QLatin1String("+bundle"))) {
            // Removes the seven characters of the suffix: "/tmp/x+bundle" becomes "/tmp/x", and
            // the hook gets the bundle's path inside that folder.
            answer.chop(7);
            if (m_beforeChoice)
                m_beforeChoice(bundleIn(answer));
        }
        return answer;
    });
}

void TstSaveFlow::cleanup()
{
    // The worker must have ended before the window goes, since the thread belongs to the window.
    waitForWorker();
    TestUtil::endWindowTest(m_w);
}

QTreeWidgetItem* TstSaveFlow::item(const QString& name) const
{
    // Matching by the start of the text means that "A" also finds A1 and A2. The callers rely on
    // the parent coming before its children in the result, so that the first match is A itself.
    const QList<QTreeWidgetItem*> found =
        m_w->m_pLeftTreeWidget->findItems(name, Qt::MatchStartsWith | Qt::MatchRecursive, 0);
    return found.isEmpty() ? nullptr : found.first();
}

void TstSaveFlow::checkBox(const QString& name)
{
    QTreeWidgetItem* it = item(name);
    QVERIFY(it);
    // Changing the state from code is not a click, so the slot is called by hand afterwards, when
    // the item already has its new state.
    it->setCheckState(0, it->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    m_w->ShowindivisualMailItemsInfo(it, 0);
}

void TstSaveFlow::answerBoxes(const QList<int>& answers) { m_boxAnswers = answers; }
void TstSaveFlow::answerFolders(const QStringList& answers) { m_folderAnswers = answers; }

void TstSaveFlow::save()
{
    m_w->OnSavingFiles();
}

void TstSaveFlow::waitForWorker()
{
    if (!m_w)
        return;
    // The macro runs the event loop while it waits, so messages queued from the worker reach the
    // window and can clear the busy flag. Both conditions are needed: the flag belongs to the
    // window, the other to the thread. The call after it handles events that are still queued.
    QTRY_VERIFY_WITH_TIMEOUT(!m_w->m_bWorkerBusy && !m_w->m_pScaningThread->isRunning(), 20000);
    QCoreApplication::processEvents();
}

QImportWindow* TstSaveFlow::lastResult() const
{
    QImportWindow* last = nullptr;
    // Result windows are looked for among all top-level widgets, as an export that ends by itself
    // leaves the test no pointer to its window. Hidden ones are passed over.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QImportWindow*>(w))
            if (d->isVisible())
                last = d;
    return last;
}

void TstSaveFlow::nothingToSave_data()
{
    // The states are those of a folder record's check mark: 3 stands for unchecked and 0 for one
    // that was not set. Both must be refused like a missing tree.
    QTest::addColumn<int>("rootState");   // -1: no scan data at all
    QTest::newRow("no scan data") << -1;
    QTest::newRow("root unchecked") << 3;
    QTest::newRow("root never set") << 0;
}

void TstSaveFlow::nothingToSave()
{
    QFETCH(int, rootState);
    if (rootState < 0) {
        // Empties the tree as well as the records behind it, so that there is no root record left
        // to look at.
        m_w->m_pLeftTreeWidget->clear();
        m_w->CleanListAndHash();
    } else {
        StartFldrAtrib.load()->ucCheckState = quint8(rootState);
    }
    save();
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].text, QStringLiteral("Select a folder to save."));
    QCOMPARE(m_boxes[0].title, QStringLiteral("Corvane Tessalind"));
    QCOMPARE(m_boxes[0].icon, QMessageBox::Information);
    QCOMPARE(m_boxes[0].parent, nullptr);
    QCOMPARE(m_boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The refusal has to come before the chooser opens and before the worker or the actions are
    // touched.
    QVERIFY(m_choices.isEmpty());
    QVERIFY(!m_w->m_bWorkerBusy);
    QVERIFY(m_w->m_pSaveAction->isEnabled() && m_w->m_pSaveFileAction->isEnabled());
}

void TstSaveFlow::chooserCancelled()
{
    checkBox(QStringLiteral("A1"));
    QCOMPARE(StartFldrAtrib.load()->ucCheckState, quint8(2));   // partly checked root is enough
    answerFolders({QString()});
    save();
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(m_choices.size(), 1);
    QCOMPARE(m_choices[0].caption, QStringLiteral("Open Directory"));
    QCOMPARE(m_choices[0].dir, QDir::homePath());
    QCOMPARE(m_choices[0].parent, m_w);
    // A cancelled chooser leaves no folder behind, although the time text below has been set by
    // then.
    QVERIFY(saveDir.isEmpty());
    // Accepts a text such as "(1 Jan 2020,10-00-00)". The month may be any run of characters
    // without blanks, so the test does not depend on the language of the month names.
    QVERIFY(QRegularExpression(QStringLiteral("^\\(\\d{1,2} \\S+ \\d{4},\\d\\d-\\d\\d-\\d\\d\\)$")).match(strTime).hasMatch());
    QVERIFY(!m_w->m_bWorkerBusy);
    QVERIFY(m_w->m_pSaveAction->isEnabled() && m_pOpenFile->isEnabled());
}

void TstSaveFlow::unwritableChoice_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing folder") << "missing";
    QTest::newRow("a file") << "file";
    QTest::newRow("read-only folder") << "readonly";
}

void TstSaveFlow::unwritableChoice()
{
    QFETCH(QString, kind);
    // For the missing kind nothing is created, so the path simply does not exist.
    QString choice = m_tmp->path() + QStringLiteral("/choice");
    if (kind == QLatin1String("file")) {
        TestUtil::writeFile(QDir(m_tmp->path()), QStringLiteral("choice"), "x");
    } else if (kind == QLatin1String("readonly")) {
        // The mode bits do not stop root from writing, so the folder would count as writable and
        // the row would test nothing.
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QDir().mkpath(choice);
        QFile::setPermissions(choice, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    checkBox(QStringLiteral("B"));
    // One answer is queued, so if the chooser opened again after the notice it would count as
    // cancelled.
    answerFolders({choice});
    save();
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].text, QStringLiteral("No write permission for selected destination. Choose another "
                                             "location to save converted file."));
    QCOMPARE(m_boxes[0].title, QStringLiteral("Corvane Tessalind"));
    QCOMPARE(m_boxes[0].icon, QMessageBox::Information);
    QCOMPARE(m_boxes[0].parent, m_w);
    QVERIFY(!m_w->m_bWorkerBusy);
    QVERIFY(!QFileInfo::exists(bundleIn(choice)));
}

void TstSaveFlow::newBundle()
{
    checkBox(QStringLiteral("A"));
    answerFolders({m_tmp->path()});
    save();
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(saveDir, m_tmp->path());
    // The name starts with a slash because the full path is made by joining it directly to the
    // chosen folder.
    QCOMPARE(mainIdentity, QStringLiteral("/Main Identity_") + strTime + QStringLiteral(".rge"));
    // Started: the actions are off until the export has ended.
    QVERIFY(m_w->m_bWorkerBusy);
    QVERIFY(!m_w->m_pSaveAction->isEnabled() && !m_w->m_pSaveFileAction->isEnabled());
    QVERIFY(!m_pOpenFile->isEnabled() && !m_w->m_pOpenFileAction->isEnabled());
    waitForWorker();
    QVERIFY(QFileInfo(bundleIn(m_tmp->path()) + QStringLiteral("/Contents/PkgInfo")).isFile());
}

void TstSaveFlow::existingBundleYes()
{
    // The old file lies in a subfolder of the bundle, so replacing it means removing a tree that
    // is not empty.
    m_beforeChoice = [](const QString& bundle) { TestUtil::writeFile(QDir(bundle), QStringLiteral("Mail/old.mbox"), "old"); };
    checkBox(QStringLiteral("B"));
    answerFolders({m_tmp->path() + QStringLiteral("+bundle")});
    answerBoxes({QMessageBox::Yes});
    save();
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].text, QStringLiteral("MBOX file already exists at this location, Do you want to replace it?"));
    QCOMPARE(m_boxes[0].title, QStringLiteral("Corvane Tessalind"));
    QCOMPARE(m_boxes[0].icon, QMessageBox::Warning);
    QCOMPARE(m_boxes[0].parent, m_w);
    QCOMPARE(m_boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY(!m_boxes[0].hasDefault);
    waitForWorker();
    const QString bundle = bundleIn(m_tmp->path());
    // Replacing is not merging: what the old bundle held must be gone, not lie beside the new
    // contents.
    QVERIFY(!QFileInfo::exists(bundle + QStringLiteral("/Mail/old.mbox")));
    QVERIFY(QFileInfo(bundle + QStringLiteral("/Contents/PkgInfo")).isFile());
}

void TstSaveFlow::existingBundleNoThenAnotherFolder()
{
    const QString other = m_tmp->path() + QStringLiteral("/other");
    QVERIFY(QDir().mkpath(other));
    m_beforeChoice = [](const QString& bundle) { TestUtil::writeFile(QDir(bundle), QStringLiteral("keep"), "old"); };
    checkBox(QStringLiteral("A2"));
    // Just the first folder gets an old bundle. The second is free, so the save goes on there
    // without another question, which the single box confirms.
    answerFolders({m_tmp->path() + QStringLiteral("+bundle"), other});
    answerBoxes({QMessageBox::No});
    save();
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_choices.size(), 2);
    QCOMPARE(m_choices[1].caption, QStringLiteral("Open Directory"));
    // The second chooser starts in the home folder again and not in the one just refused.
    QCOMPARE(m_choices[1].dir, QDir::homePath());
    QCOMPARE(saveDir, other);
    QVERIFY(m_w->m_bWorkerBusy);
    waitForWorker();
    QCOMPARE(TestUtil::readFile(bundleIn(m_tmp->path()) + QStringLiteral("/keep")), QByteArray("old"));
    // Nothing of the new export may have reached the bundle that the user wanted to keep.
    QVERIFY(!QFileInfo::exists(bundleIn(m_tmp->path()) + QStringLiteral("/Contents")));
    QVERIFY(QFileInfo(bundleIn(other) + QStringLiteral("/Contents/PkgInfo")).isFile());
}

void TstSaveFlow::existingBundleNoThenCancel()
{
    m_beforeChoice = [](const QString& bundle) { TestUtil::writeFile(QDir(bundle), QStringLiteral("keep"), "old"); };
    checkBox(QStringLiteral("A2"));
    answerFolders({m_tmp->path() + QStringLiteral("+bundle"), QString()});
    answerBoxes({QMessageBox::No});
    save();
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_choices.size(), 2);
    // The folder whose bundle was not to be replaced must not stay behind as the save folder once
    // the next chooser is cancelled.
    QVERIFY(saveDir.isEmpty());
    QVERIFY(!m_w->m_bWorkerBusy);
    QCOMPARE(TestUtil::readFile(bundleIn(m_tmp->path()) + QStringLiteral("/keep")), QByteArray("old"));
}

void TstSaveFlow::symlinkedBundleKeepsItsTarget()
{
    const QString target = m_tmp->path() + QStringLiteral("/precious");
    TestUtil::writeFile(QDir(target), QStringLiteral("Mail/letter.mbox"), "precious");
    // The bundle's name is taken by a link to a folder outside it. Answering Yes must remove the
    // link itself, since following it would delete the files in the target.
    m_beforeChoice = [target](const QString& bundle) { QVERIFY(QFile::link(target, bundle)); };
    checkBox(QStringLiteral("A"));
    answerFolders({m_tmp->path() + QStringLiteral("+bundle")});
    answerBoxes({QMessageBox::Yes});
    save();
    QCOMPARE(m_boxes.size(), 1);
    waitForWorker();
    const QFileInfo bundle(bundleIn(m_tmp->path()));
    QVERIFY(!bundle.isSymLink());
    QVERIFY(bundle.isDir());
    QCOMPARE(TestUtil::readFile(target + QStringLiteral("/Mail/letter.mbox")), QByteArray("precious"));
    // Shows that the export did not write through the link either.
    QVERIFY(!QFileInfo::exists(target + QStringLiteral("/Contents")));
}

void TstSaveFlow::danglingLinkCountsAsExisting()
{
    m_beforeChoice = [this](const QString& bundle) {
        // QFileInfo::exists follows links and says no for one without a target, so a plain
        // existence test would miss this name. The question must be asked all the same.
        QVERIFY(QFile::link(m_tmp->path() + QStringLiteral("/nowhere"), bundle));
    };
    checkBox(QStringLiteral("A"));
    answerFolders({m_tmp->path() + QStringLiteral("+bundle")});
    answerBoxes({QMessageBox::Yes});
    save();
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].icon, QMessageBox::Warning);
    waitForWorker();
    // Writing through the link would have created its target, so the target's absence shows that
    // the link was removed first.
    QVERIFY(!QFileInfo::exists(m_tmp->path() + QStringLiteral("/nowhere")));
    QVERIFY(QFileInfo(bundleIn(m_tmp->path())).isDir());
    QVERIFY(!QFileInfo(bundleIn(m_tmp->path())).isSymLink());
}

// Makes a folder that nobody can empty: immutable where the file system allows it, else read-only
// for a user who is not root.
static bool makeUnremovable(const QString& dir, bool on)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        int flags = 0;
        // Reads the current flags first, so that setting or clearing the immutable bit keeps the
        // others as they are.
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        if (ok)
            return true;
    }
    // For root the permission bits are no obstacle, so without the immutable flag there is no way
    // to lock the folder and the caller is told so.
    if (::geteuid() == 0)
        return false;
    // Entries cannot be removed from a directory without write permission on it. Turning the lock
    // off gives the owner that right back.
    return QFile::setPermissions(dir, on ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                         : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TstSaveFlow::removalFailureWritesNothing()
{
    // Filled by the hook when the chooser is answered and read by the box answerer afterwards, so
    // both capture it by reference.
    QString stuck;
    m_beforeChoice = [&stuck](const QString& bundle) {
        TestUtil::writeFile(QDir(bundle), QStringLiteral("Mail/stuck/old.mbox"), "old");
        stuck = bundle + QStringLiteral("/Mail/stuck");
    };
    // Learn the bundle's name first, so that the folder can be locked before the answer.
    checkBox(QStringLiteral("A"));
    answerFolders({m_tmp->path() + QStringLiteral("+bundle")});
    // Takes the place of the answerer from init, because the folder must be locked between two
    // steps of the same save: after the old bundle was noticed and before its removal starts.
    UserPrompt::setBoxAnswerer([&](QMessageBox* b) {
        m_boxes << Box{b->windowTitle(), b->text(), b->icon(), b->parent(), b->standardButtons(),
                       b->defaultButton() != nullptr, b->textFormat()};
        // If locking fails the answer is No. The chooser then opens again, finds no answer queued
        // and counts as cancelled, so the save ends after one box.
        if (m_boxes.size() == 1 && !makeUnremovable(stuck, true))
            return int(QMessageBox::No);
        return int(m_boxes.size() == 1 ? QMessageBox::Yes : QMessageBox::Ok);
    });
    save();
    // A second box appears only after a Yes, and Yes is given only when the lock took hold, so the
    // number of boxes tells whether there is something to test.
    const bool locked = m_boxes.size() > 1;
    // Unlocked before any check can end the function, as the temporary directory could not be
    // deleted otherwise.
    makeUnremovable(stuck, false);
    if (!locked)
        QSKIP("cannot make a folder unremovable here");
    QCOMPARE(m_boxes.size(), 2);
    QCOMPARE(m_boxes[1].icon, QMessageBox::Warning);
    QCOMPARE(m_boxes[1].parent, m_w);
    // As plain text, characters such as < or & in the message are shown as they are and not read
    // as markup.
    QCOMPARE(m_boxes[1].format, Qt::PlainText);
    QVERIFY(m_boxes[1].text.startsWith(QLatin1String("The existing file could not be replaced, so nothing was saved.")));
    QVERIFY(!m_w->m_bWorkerBusy);
    QVERIFY(m_w->m_pSaveAction->isEnabled() && m_pOpenFile->isEnabled());
    // The locked file is still there, and the check below shows that no new contents were added to
    // the half-removed bundle.
    QCOMPARE(TestUtil::readFile(stuck + QStringLiteral("/old.mbox")), QByteArray("old"));
    QVERIFY(!QFileInfo::exists(bundleIn(m_tmp->path()) + QStringLiteral("/Contents")));
}

void TstSaveFlow::heldWhileWorkerBusy()
{
    checkBox(QStringLiteral("A"));
    m_w->m_bWorkerBusy = true;
    // A marker value: if it is unchanged afterwards, the save turned back before it even took the
    // time for the bundle's name.
    strTime = QStringLiteral("before");
    save();
    // Taken back before the checks, so that a failing one does not leave cleanup waiting for a
    // worker that was never started.
    m_w->m_bWorkerBusy = false;
    QCOMPARE(int(m_w->m_heldRequest), int(PreviewWindow::HeldRequest::Save));
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(m_choices.isEmpty());
    QCOMPARE(strTime, QStringLiteral("before"));
    // The request was noted for later. It is dropped here so that cleanup does not set off a save.
    m_w->m_heldRequest = PreviewWindow::HeldRequest::None;
}

void TstSaveFlow::stoppedExportReport()
{
    checkBox(QStringLiteral("A1"));
    // No export runs in this test. The folder, the name, the disabled actions and the flags are
    // set by hand to the state that a started save leaves.
    saveDir = m_tmp->path();
    mainIdentity = QStringLiteral("/Main Identity_(1 Jan 2020,10-00-00).rge");
    QVERIFY(QDir().mkpath(saveDir + mainIdentity));
    for (QAction* a : {m_w->m_pSaveAction, m_w->m_pSaveFileAction, m_w->m_pOpenFileAction, m_pOpenFile})
        a->setEnabled(false);
    IsPreview = false;
    bProcessRunning = true;   // the export is still running when Stop is pressed
    auto* sheet = new QProgressInfo(m_w);
    // Connected by name as the progress sheet has to reach the window's slot, which switches the
    // actions on again when the sheet reports the end.
    connect(sheet, SIGNAL(EnableToOpenFind()), m_w, SLOT(OnEnableToOpenFind()));
    sheet->show();
    // Answers the question that OnStop asks before it gives up the export.
    answerBoxes({QMessageBox::Yes});
    sheet->OnStop();
    // Both flags are global, so they are put back before the checks, which might end the function.
    bProcessRunning = false;
    bStopFlag = false;
    QVERIFY(IsPreview.load());
    QVERIFY(m_w->m_pSaveAction->isEnabled() && m_w->m_pSaveFileAction->isEnabled());
    QVERIFY(m_pOpenFile->isEnabled() && m_w->m_pOpenFileAction->isEnabled());
    QVERIFY(sheet->m_pImportWindow);
    QVERIFY(sheet->m_pImportWindow->isVisible());
    QCOMPARE(sheet->m_pImportWindow->InfoLabels->text(),
             QStringLiteral("\nProcess aborted. File saved partially at location ") + saveDir + mainIdentity);
    // The check marks stay for another save at once.
    QCOMPARE(item(QStringLiteral("A1"))->checkState(0), Qt::Checked);
    // The record agrees with the tree item: 1 stands for checked, and 503 is the id of A1.
    QCOMPARE(FindFolderRecord(503)->ucCheckState, quint8(1));
}

void TstSaveFlow::endedExportReport()
{
    // One readable message and one whose file is gone: the report must not say "successfully".
    const QDir store(m_tmp->path() + QStringLiteral("/store"));
    const QByteArray msg = "Subject: one\n\nbody\n";
    // An .emlx file starts with a line giving the message's length in bytes, here 19, followed by
    // the message itself.
    const QString good = TestUtil::writeFile(store, QStringLiteral("B.mbox/Messages/1.emlx"),
                                             QByteArray::number(msg.size()) + "\n" + msg);
    m_strInputfilepath = store.path();
    FldrAtrib* b = FindFolderRecord(505);
    // The second path is given to a record but no file is written for it, so the export meets one
    // message it can read and one it cannot.
    for (const QString& path : {good, store.path() + QStringLiteral("/B.mbox/Messages/2.emlx")}) {
        MailAtrib* m = NewMailAtrib();
        StoreUtf16(m->pPath, m->nPathBytes, path, true);
        AppendMailRecord(b, m);
    }
    checkBox(QStringLiteral("B"));
    const QString out = m_tmp->path() + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(out));
    answerFolders({out});
    save();
    waitForWorker();
    QImportWindow* result = lastResult();
    QVERIFY(result);
    QCOMPARE(result->InfoLabels->textFormat(), Qt::PlainText);
    // One of the two messages failed, so the count comes first and the location still follows, as
    // the bundle was written with the other.
    QCOMPARE(result->InfoLabels->text(), QStringLiteral("\n1 message could not be saved whole.\nFile saved at location ")
                                             + bundleIn(out));
    // Every check mark is cleared, mirrors included, and the next Save finds nothing checked.
    for (QTreeWidgetItemIterator it(m_w->m_pLeftTreeWidget); *it; ++it) {
        QCOMPARE((*it)->checkState(0), Qt::Unchecked);
        // Column 7 repeats the check state of the folder record as text, so it has to read 3, like
        // the records checked below.
        QCOMPARE((*it)->text(7), QStringLiteral("3"));
    }
    for (FldrAtrib* r = StartFldrAtrib.load(); r; r = r->pNext.load())
        QCOMPARE(r->ucCheckState, quint8(3));
    QVERIFY(IsPreview.load());
    QVERIFY(m_w->m_pSaveAction->isEnabled() && m_pOpenFile->isEnabled());
    // Emptied so that index 0 is the box of the second save.
    m_boxes.clear();
    save();
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].text, QStringLiteral("Select a folder to save."));
}

// The window and its dialogs are widgets, so this test needs a full QApplication, unlike one for
// the records alone.
QTEST_MAIN(TstSaveFlow)
#include "tst_save_flow.moc"
