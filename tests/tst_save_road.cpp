/*
 * Drives a real PreviewWindow from a store on disk to a saved bundle and reads the result back
 * with Python's mailbox module. Each test writes a store below a temporary folder, then calls
 * scan(), check() and save() in that order, since folders can be ticked only once the scan has
 * filled the tree. Scan and save run on a worker, so the helpers wait until it is idle before
 * results are read. Input and output paths travel through globals, which is why init() resets the
 * shared state before every row.
 */
#include "Globals.h"
#include "MboxEntry.h"
#include "PreviewWindow.h"
#include "QImportWindow.h"
#include "Records.h"
#include "ScaningThread.h"
#include "TestUtil.h"
#include "UserPrompt.h"

#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

// The whole road: scan a mail store, check folders, save, and read the bundle with an mbox reader that
// is not ours.
class TstSaveRoad : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void checkedFoldersReachTheBundle_data();
    void checkedFoldersReachTheBundle();
    void fixtureStore_data();
    void fixtureStore();
    void filesOutsideMailboxesStayOut();
    void shortMessageFiles_data();
    void shortMessageFiles();
    void foldersSwappedForLinks_data();
    void foldersSwappedForLinks();

private:
    void scan(const QString& store, const QString& note = QString());
    void check(const QString& folder);
    QString save();
    QStringList subjectsIn(const QString& bundle);
    QString lastReport() const;

    PreviewWindow* m_w = nullptr;
    // Replaced by init(), which deletes the previous row's folder with its store and bundle.
    QScopedPointer<QTemporaryDir> m_tmp;
    // Texts of the message boxes answered since the last scan() began.
    QStringList m_boxTexts;
};

void TstSaveRoad::init()
{
    m_tmp.reset(new QTemporaryDir);
    QVERIFY(m_tmp->isValid());
    bProcessRunning = false;
    bStopFlag = false;
    IsPreview = true;
    HelpFilePath = m_tmp->path();
    // No such file is created, so the result dialog has no import link to show.
    strPlistPath = m_tmp->path() + QStringLiteral("/none.plist");
    // Answers each message box with OK, so none waits for a user, and keeps its text for scan() to
    // compare.
    UserPrompt::setBoxAnswerer([this](QMessageBox* b) {
        m_boxTexts << b->text();
        return int(QMessageBox::Ok);
    });
    m_w = new PreviewWindow;
}

// Runs after a failed test as well, when the worker may still be busy; the window must not be
// taken down while its thread is running.
void TstSaveRoad::cleanup()
{
    QTRY_VERIFY_WITH_TIMEOUT(!m_w->m_bWorkerBusy && !m_w->m_pScaningThread->isRunning(), 30000);
    TestUtil::endWindowTest(m_w);
}

// Scans the store and requires exactly one message box. The note is what must follow the usual
// sentence, such as the line about files outside any mailbox.
void TstSaveRoad::scan(const QString& store, const QString& note)
{
    m_strInputfilepath = store;
    m_boxTexts.clear();
    m_w->OnStartScanning();
    // The busy flag has to be up as soon as the call returns; otherwise the wait below could
    // succeed before the work had begun.
    QVERIFY(m_w->m_bWorkerBusy);
    QTRY_VERIFY_WITH_TIMEOUT(!m_w->m_bWorkerBusy && !m_w->m_pScaningThread->isRunning(), 30000);
    // Handles what the worker left in the event queue, so a late second box would be noticed by
    // the comparison.
    QCoreApplication::processEvents();
    QCOMPARE(m_boxTexts, QStringList{QStringLiteral("File scan completed successfully.") + note});
}

// Folders are named by their label without the count, "A1" for "A1(1)".
void TstSaveRoad::check(const QString& folder)
{
    QTreeWidgetItem* found = nullptr;
    // The loop runs to the end, so if two folders share a name the last one in tree order is
    // taken.
    for (QTreeWidgetItemIterator it(m_w->m_pLeftTreeWidget); *it; ++it)
        if ((*it)->text(0).section(QLatin1Char('('), 0, 0) == folder)
            found = *it;
    QVERIFY2(found, qPrintable(folder));
    found->setCheckState(0, Qt::Checked);
    // Setting the state in code is not a click, so the window's handler is called directly with
    // the item and its column.
    m_w->ShowindivisualMailItemsInfo(found, 0);
}

// Saves the ticked folders below "out" and returns the bundle's path, or an empty string if no
// save was started. Callers check for the empty string before they read the bundle.
QString TstSaveRoad::save()
{
    const QString out = m_tmp->path() + QStringLiteral("/out");
    QDir().mkpath(out);
    // The path is captured by value because the answerer stays installed after this function has
    // returned.
    UserPrompt::setFolderAnswerer([out](QWidget*, const QString&, const QString&) { return out; });
    m_w->OnSavingFiles();
    if (!m_w->m_bWorkerBusy)
        return QString();
    // The macro leaves its function with a plain return, which a function returning QString cannot
    // contain, hence the lambda. A timeout is recorded as a failure, but save() itself carries on.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!m_w->m_bWorkerBusy && !m_w->m_pScaningThread->isRunning(), 30000); }();
    QCoreApplication::processEvents();
    // Both globals are read only after the save; mainIdentity supplies the slash between them.
    return saveDir + mainIdentity;
}

// Returns the first word of each message's subject, sorted because the folder walk has no fixed
// order. Expected lists must be sorted as well, and subjects must not contain spaces. If Python is
// missing or fails, the list holds one line saying so, which then appears in the comparison's
// output.
QStringList TstSaveRoad::subjectsIn(const QString& bundle)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return {QStringLiteral("python3 not found")};
    // With create=False a missing mailbox raises an error instead of being made. Printing the
    // length forces every message to be read in full, not just its headers.
    const QString script = QStringLiteral(
        "import mailbox, os, sys\n"
        "for top, dirs, files in os.walk(os.path.join(sys.argv[1], 'Mail')):\n"
        "    for name in files:\n"
        "        box = mailbox.mbox(os.path.join(top, name), create=False)\n"
        "        for m in box:\n"
        "            print(m['Subject'], len(m.as_bytes()))\n");
    QProcess p;
    p.start(python, {QStringLiteral("-c"), script, bundle});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {QString::fromLocal8Bit(p.readAllStandardError())};
    QStringList out;
    // A line such as "a-1 46" is cut at the first space, leaving "a-1".
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            out << QString::fromUtf8(line).section(QLatin1Char(' '), 0, 0);
    out.sort();
    return out;
}

// Finds the dialog among the top-level windows, where it appears because it has no parent. Returns
// an empty string if none is visible.
QString TstSaveRoad::lastReport() const
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QImportWindow*>(w))
            if (d->isVisible())
                return d->InfoLabels->text();
    return QString();
}

void TstSaveRoad::checkedFoldersReachTheBundle_data()
{
    QTest::addColumn<QStringList>("checked");
    // With A1 and B ticked, A is only partly checked because A2 is not, so a-1 and a-2 are absent.
    QTest::addColumn<QStringList>("subjects");
    // A partly checked folder's own messages stay out; a checked one brings everything below it.
    QTest::newRow("two leaves") << QStringList{"A1", "B"} << QStringList{"a1-3", "b-5"};
    QTest::newRow("a folder and below") << QStringList{"A"} << QStringList{"a-1", "a-2", "a1-3", "a2-4"};
    // Ticking both children turns the parent fully checked, and its own messages come along.
    QTest::newRow("both children check the parent")
        << QStringList{"A1", "A2"} << QStringList{"a-1", "a-2", "a1-3", "a2-4"};
    QTest::newRow("everything") << QStringList{"Mailbox"} << QStringList{"a-1", "a-2", "a1-3", "a2-4", "b-5"};
}

void TstSaveRoad::checkedFoldersReachTheBundle()
{
    QFETCH(QStringList, checked);
    QFETCH(QStringList, subjects);
    const QDir store(m_tmp->path() + QStringLiteral("/store"));
    const QList<QPair<QString, QByteArray>> messages = {
        {"A.mbox/Messages/1.emlx", "a-1"},       {"A.mbox/Messages/2.emlx", "a-2"},
        {"A.mbox/A1.mbox/Messages/3.emlx", "a1-3"}, {"A.mbox/A2.mbox/Messages/4.emlx", "a2-4"},
        {"B.mbox/Messages/5.emlx", "b-5"},
    };
    for (const auto& m : messages) {
        const QByteArray body = "From: x@example.com\nSubject: " + m.second + "\n\nbody of " + m.second + "\n";
        // A message file is a byte count on its own line, that many bytes of mail, then a plist.
        // For "a-1" the mail is 46 bytes long, so the file starts with "46".
        TestUtil::writeFile(store, m.first, QByteArray::number(body.size()) + "\n" + body
                                                + "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict/></plist>\n");
    }
    scan(store.path());
    QVERIFY(StartFldrAtrib.load());
    for (const QString& folder : checked)
        check(folder);
    const QString bundle = save();
    QVERIFY(!bundle.isEmpty());
    QCOMPARE(subjectsIn(bundle), subjects);
    QCOMPARE(lastReport(), QStringLiteral("\nFile saved successfully at location ") + bundle);
}

void TstSaveRoad::fixtureStore_data()
{
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<int>("messages");
    QTest::addColumn<QString>("head");
    // An empty head stands for the plain success report; otherwise it is the line expected before
    // the location.
    QTest::newRow("partial message with its part") << QStringList{"lists"} << 1 << QString();
    // The incomplete message is still written, so the bundle holds two messages while the report
    // counts one as not whole.
    QTest::newRow("one message without its part file")
        << QStringList{"lists", "emlx-4-missing-part"} << 2 << "\n1 message could not be saved whole.";
}

void TstSaveRoad::fixtureStore()
{
    QFETCH(QStringList, checked);
    QFETCH(int, messages);
    QFETCH(QString, head);
    const QString fixture = TestUtil::fixturesDir() + QStringLiteral("/hoover-testdata");
    if (!QFileInfo::exists(fixture))
        QSKIP("shared fixtures not present");
    // The message without its part file lies in a plain folder there; here it gets a mailbox of its own.
    const QString root = m_tmp->path() + QStringLiteral("/store");
    QDirIterator it(fixture + QStringLiteral("/data"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        // Keeps the part from "/data" onwards, so the copy has the same layout below the new root.
        QString rel = from.mid(fixture.size());
        // Only folders ending in .mbox are read as mailboxes. The tree label drops the ending, so
        // the row still ticks "emlx-4-missing-part".
        rel.replace(QStringLiteral("/emlx-4-missing-part/"), QStringLiteral("/emlx-4-missing-part.mbox/"));
        // QFile::copy() does not create folders, so the target's folder has to exist first.
        QVERIFY(QDir().mkpath(QFileInfo(root + rel).path()));
        QVERIFY(QFile::copy(from, root + rel));
    }
    scan(root);
    for (const QString& folder : checked)
        check(folder);
    const QString bundle = save();
    QVERIFY(!bundle.isEmpty());
    QCOMPARE(subjectsIn(bundle).size(), messages);
    const QString report = lastReport();
    if (head.isEmpty())
        QCOMPARE(report, QStringLiteral("\nFile saved successfully at location ") + bundle);
    else
        QCOMPARE(report, head + QStringLiteral("\nFile saved at location ") + bundle);
}

// One message lies in a mailbox, one at the store's root and one in a plain folder. The scan
// mentions the last two, and the save neither writes them nor counts them as damaged.
void TstSaveRoad::filesOutsideMailboxesStayOut()
{
    const QDir store(m_tmp->path() + QStringLiteral("/store"));
    for (const QString& rel : {QStringLiteral("A.mbox/Messages/1.emlx"), QStringLiteral("2.emlx"),
                               QStringLiteral("Dragged/3.partial.emlx")}) {
        // The subject takes the first letter of the path, so the three are s-A, s-2 and s-D and a
        // stray one can be told apart.
        const QByteArray body = "From: x@example.com\nSubject: s-" + rel.toUtf8().left(1) + "\n\nbody\n";
        QVERIFY(!TestUtil::writeFile(store, rel, QByteArray::number(body.size()) + "\n" + body).isEmpty());
    }
    scan(store.path(), QStringLiteral("\n2 message files lie outside any mailbox and were not read."));
    check(QStringLiteral("Mailbox"));
    const QString bundle = save();
    QVERIFY(!bundle.isEmpty());
    QCOMPARE(subjectsIn(bundle), QStringList{QStringLiteral("s-A")});
    // A mailbox with an empty name would become a file called just ".mbox". Its leading dot hides
    // it from a normal listing, hence the Hidden filter.
    QDirIterator files(bundle, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        QVERIFY2(!files.next().endsWith(QLatin1String("/.mbox")), qPrintable(files.filePath()));
    QCOMPARE(lastReport(), QStringLiteral("\nFile saved successfully at location ") + bundle);
}

void TstSaveRoad::shortMessageFiles_data()
{
    QTest::addColumn<int>("keep"); // bytes of the file left, -1 for half of them
    QTest::addColumn<bool>("beforeScan");
    QTest::newRow("cut to half after the scan") << -1 << false;
    QTest::newRow("cut to 10 bytes after the scan") << 10 << false;
    QTest::newRow("cut to 0 after the scan") << 0 << false;
    QTest::newRow("short before the scan") << -1 << true;
}

// A message file that ends before its byte count is saved as far as it goes and counted, never
// reported as saved.
void TstSaveRoad::shortMessageFiles()
{
    QFETCH(int, keep);
    QFETCH(bool, beforeScan);
    const QDir store(m_tmp->path() + QStringLiteral("/store"));
    const QByteArray plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"x\">\n<plist version=\"1.0\"><dict/></plist>\n";
    QByteArray body = "From: x@example.com\nSubject: cut\n\n";
    // The loop stops at 4002 bytes, 34 of headers and 124 lines of 32, so half of the file still
    // ends well inside the body.
    while (body.size() < 4000)
        body += "a line of the body that runs on\n";
    const QByteArray file = QByteArray::number(body.size()) + "\n" + body + plist;
    const QString path = TestUtil::writeFile(store, QStringLiteral("A.mbox/Messages/1.emlx"), file);
    const QByteArray other = "From: x@example.com\nSubject: kept\n\nbody\n";
    TestUtil::writeFile(store, QStringLiteral("A.mbox/Messages/2.emlx"),
                        QByteArray::number(other.size()) + "\n" + other + plist);
    const QByteArray left = file.left(keep < 0 ? file.size() / 2 : keep);
    // The same cut is made before or after the scan: in the first case the scan already meets the
    // short file, in the second the file shrinks behind its back.
    if (beforeScan)
        QVERIFY(QFile::resize(path, left.size()));
    scan(store.path());
    if (!beforeScan)
        QVERIFY(QFile::resize(path, left.size()));
    check(QStringLiteral("Mailbox"));
    const QString bundle = save();
    QVERIFY(!bundle.isEmpty());
    QCOMPARE(lastReport(), QStringLiteral("\n1 message could not be saved whole.\nFile saved at location ") + bundle);
    // Drops the count line and keeps what is left of the mail. Ten bytes, "4002", a line break and
    // "From:", leave "From:"; with 0 bytes indexOf() gives -1, so mid(0) is empty.
    QByteArray entry = left.mid(left.indexOf('\n') + 1);
    // A cut entry gets a closing line break so that the next separator starts on its own line. An
    // empty one gets none, but its separator is still written.
    if (!entry.isEmpty() && !entry.endsWith('\n'))
        entry += '\n';
    QDirIterator mboxes(bundle + QStringLiteral("/Mail"), QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(mboxes.hasNext());
    // Compares the whole file byte for byte, which also shows that the intact second message is
    // unaffected by the short one before it.
    QCOMPARE(TestUtil::readFile(mboxes.next()), kMboxSeparator + entry + kMboxSeparator + other);
    QVERIFY(!mboxes.hasNext());
}

void TstSaveRoad::foldersSwappedForLinks_data()
{
    QTest::addColumn<QString>("swapped"); // below the store, swapped for a link to a look-alike outside it
    QTest::newRow("Messages folder") << "A.mbox/Messages";
    QTest::newRow("mailbox folder") << "A.mbox";
}

// A folder of the store swapped between the scan and the save for a link to a look-alike outside the
// store: nothing of the look-alike reaches the archive, and its message is counted.
void TstSaveRoad::foldersSwappedForLinks()
{
    QFETCH(QString, swapped);
    QDir store(m_tmp->path() + QStringLiteral("/store"));
    const QDir outside(m_tmp->path() + QStringLiteral("/outside"));
    auto message = [](const QByteArray& subject) {
        const QByteArray body = "From: x@example.com\nSubject: " + subject + "\n\nbody\n";
        return QByteArray::number(body.size()) + "\n" + body;
    };
    TestUtil::writeFile(store, QStringLiteral("A.mbox/Messages/1.emlx"), message("a-1"));
    TestUtil::writeFile(store, QStringLiteral("B.mbox/Messages/2.emlx"), message("b-2"));
    // Has the same relative path as the real message, so opening the remembered path through the
    // link would find a readable file.
    TestUtil::writeFile(outside, QStringLiteral("A.mbox/Messages/1.emlx"), message("look-alike"));
    scan(store.path());
    check(QStringLiteral("Mailbox"));
    // The original stays in the store under another name, which frees its path for the link.
    QVERIFY(store.rename(swapped, swapped + QStringLiteral(".away")));
    QVERIFY(QFile::link(outside.filePath(swapped), store.filePath(swapped)));
    const QString bundle = save();
    QVERIFY(!bundle.isEmpty());
    // The other mailbox must still be saved; one swapped folder does not end the save.
    QCOMPARE(subjectsIn(bundle), QStringList{QStringLiteral("b-2")});
    QCOMPARE(lastReport(), QStringLiteral("\n1 message could not be saved whole.\nFile saved at location ") + bundle);
}

QTEST_MAIN(TstSaveRoad)
#include "tst_save_road.moc"
