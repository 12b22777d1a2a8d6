/*
 * Runs the export job on folder and mail records built in memory and checks the bundle it leaves
 * on disk. init() gives each test row a new store and destination folder and sets the global state
 * the job reads: paths, bundle name, part file list, stop flag and failure count. A test then adds
 * records and message files, calls EMLXConverter() directly in its own thread, and looks at the
 * mailbox files, the signals and the counters. Some tests call a single step instead, such as
 * CreateRGEWraper, PathExtractor or MboxLocationOf. Records must be added after init(), which
 * frees all earlier ones.
 */
#include "BundleFiles.h"
#include "FinderInfo.h"
#include "Globals.h"
#include "MboxEntry.h"
#include "MboxPath.h"
#include "PartFileIndex.h"
#include "PartFiles.h"
#include "Records.h"
#include "SafeFile.h"
#include "ScaningThread.h"
#include "TestUtil.h"
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

// The export job over records made here: bundle skeleton, mailbox files, the walk, stop and failures.
class TstExportJob : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() before and cleanup() after each test slot, and again for each data row,
    // so rows do not see each other's files or records.
    void init();
    void cleanup();
    void skeletonBytes();
    void skeletonEdges();
    void mboxLocation_data();
    void mboxLocation();
    void partFileSelection_data();
    void partFileSelection();
    void pathExtractorTypesNewFilesOnly();
    void pathExtractorStaysInBundle();
    void exportWalk();
    void stopAfterMessage_data();
    void stopAfterMessage();
    void unreadableMessageInTheMiddle();
    void partialMessagesThroughTheJob();
    void linkInTheBundleIsRefused();
    void specialFilesBeforeTheExport_data();
    void specialFilesBeforeTheExport();
    void skeletonNotWrittenIsCounted();
    void fullDestination();
    void pythonMailboxReadsEveryMessage();

private:
    // State 1 has the folder's mails exported and state 3 leaves them out, as exportWalk shows.
    FldrAtrib* addFolder(quint8 state);
    MailAtrib* addMail(FldrAtrib* folder, const QString& path);
    QString writeMessage(const QString& relPath, const QByteArray& message);
    // mainIdentity begins with a slash, so the two strings join without a separator.
    QString bundle() const { return saveDir + mainIdentity; }
    QByteArray mbox(const QString& rel) const { return TestUtil::readFile(bundle() + rel); }

    QScopedPointer<QTemporaryDir> m_tmp;
    QString m_store;
    // Not reset by init(), so folder ids stay different over the whole run.
    quint64 m_nextId = 501;
};

static const QByteArray kPlist = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n<dict/>\n</plist>\n");

void TstExportJob::init()
{
    // The records are global, so any left by an earlier test would be exported along with this
    // one's.
    FreeAllRecords();
    // Replacing the old object deletes its folder with everything in it.
    m_tmp.reset(new QTemporaryDir);
    QVERIFY(m_tmp->isValid());
    QDir(m_tmp->path()).mkpath(QStringLiteral("store"));
    QDir(m_tmp->path()).mkpath(QStringLiteral("dest"));
    m_store = m_tmp->filePath(QStringLiteral("store"));
    m_strInputfilepath = m_store;
    saveDir = m_tmp->filePath(QStringLiteral("dest"));
    // A fixed text instead of the clock, so that the bundle path is the same each time a test asks
    // for it.
    strTime = QStringLiteral("(4 Mar 2014,17-01-02)");
    mainIdentity = QStringLiteral("/Main Identity_") + strTime + QStringLiteral(".rge");
    listOfPathOfEmlxPart.clear();
    bStopFlag = false;
    // g_nUnwrittenBundleFiles is not set here, because EMLXConverter() starts that count itself.
    g_nUnsavedMessages = 0;
}

void TstExportJob::cleanup() { FreeAllRecords(); }

FldrAtrib* TstExportJob::addFolder(quint8 state)
{
    // The returned pointer is good until the next FreeAllRecords(); no test frees a record on its
    // own.
    FldrAtrib* f = NewFldrAtrib();
    f->ucCheckState = state;
    f->ullFolderId = m_nextId++;
    AppendFolderRecord(f);
    return f;
}

MailAtrib* TstExportJob::addMail(FldrAtrib* folder, const QString& path)
{
    MailAtrib* m = NewMailAtrib();
    // The path need not name an existing file and may even be empty; several tests rely on that to
    // stand for messages that cannot be read.
    StoreUtf16(m->pPath, m->nPathBytes, path, true);
    AppendMailRecord(folder, m);
    return m;
}

QString TstExportJob::writeMessage(const QString& relPath, const QByteArray& message)
{
    // The count is right here, since these tests are about the job and not about finding the end
    // of a message.
    return TestUtil::writeFile(QDir(m_store), relPath, QByteArray::number(message.size()) + "\n" + message + kPlist);
}

void TstExportJob::skeletonBytes()
{
    ScaningThread worker;
    worker.CreateRGEWraper(saveDir);
    // Both property lists of the skeleton share this opening, which uses version 1.1, unlike the
    // 1.0 lists at the end of message files.
    const QByteArray head =
        "<?xml version=\"1.1\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.1//EN\" \"http://www.apple.com/DTDs/PropertyList-1.1.dtd\">\n"
        "<plist version=\"1.1\">\n"
        "<dict>\n";
    const QByteArray info = head +
        "\t<key>CFBundleDevelopmentRegion</key>\n\t<string>English</string>\n"
        "\t<key>CFBundleInfoDictionaryVersion</key>\n\t<string>6.0</string>\n"
        "\t<key>CFBundlePackageType</key>\n\t<string>rge </string>\n"
        "\t<key>CFBundleSignature</key>\n\t<string>OPIM</string>\n"
        "</dict>\n</plist>\n";
    const QByteArray archive = head +
        "\t<key>Type</key>\n\t<string>All</string>\n\t<key>Version</key>\n\t<integer>1</integer>\n</dict>\n</plist>\n";
    // The DTD address is taken out of the two sizes below, so they check the rest of the text by
    // itself.
    const int idLen = int(qstrlen("http://www.apple.com/DTDs/PropertyList-1.1.dtd"));
    // The type is padded with a space to four characters. Together with the four of the signature
    // this makes the 8 bytes of PkgInfo, and Info.plist must hold the same two values.
    QCOMPARE(mbox(QStringLiteral("/Contents/PkgInfo")), QByteArray("rge OPIM"));
    QCOMPARE(mbox(QStringLiteral("/Contents/Info.plist")), info);
    QCOMPARE(mbox(QStringLiteral("/Archive.xml")), archive);
    QCOMPARE(info.size() - idLen, 387);
    QCOMPARE(archive.size() - idLen, 232);
    QCOMPARE(info.count('\n'), 14);
    QCOMPARE(archive.count('\n'), 10);
    // The skeleton stops short of the mail folder, which comes with the first mailbox file.
    QVERIFY(!QFileInfo::exists(bundle() + QStringLiteral("/Mail")));
}

void TstExportJob::skeletonEdges()
{
    ScaningThread worker;
    const QStringList before = QDir(m_tmp->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // An empty destination must leave the test folder as it was.
    worker.CreateRGEWraper(QString());
    QCOMPARE(QDir(m_tmp->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);

    // A destination that does not exist: no folder on the way is made.
    const QString missing = m_tmp->filePath(QStringLiteral("nowhere/deeper"));
    worker.CreateRGEWraper(missing);
    // Checking the upper folder is enough: if it is absent, nothing below it can have been made.
    QVERIFY(!QFileInfo::exists(m_tmp->filePath(QStringLiteral("nowhere"))));

    // A second run into the same bundle appends.
    worker.CreateRGEWraper(saveDir);
    worker.CreateRGEWraper(saveDir);
    // The file is opened for appending, so 8 bytes become 16. An export repeated with the same
    // bundle name adds to the bundle and does not replace it.
    QCOMPARE(mbox(QStringLiteral("/Contents/PkgInfo")), QByteArray("rge OPIMrge OPIM"));

    // A non-ASCII destination reaches the file system as UTF-8.
    const QString uni = m_tmp->filePath(QString::fromUtf8("D\xc3\xa9st \xe2\x82\xac"));
    QVERIFY(QDir().mkpath(uni));
    worker.CreateRGEWraper(uni);
    QVERIFY(QFileInfo::exists(uni + mainIdentity + QStringLiteral("/Archive.xml")));
}

void TstExportJob::mboxLocation_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected"); // below the bundle; empty: refused
    const QString R = QStringLiteral("/Users/u/Library/Mail");
    // The suffix is cut from folder names, the message folder is dropped, and the file takes the
    // name of the innermost mailbox: Work.mbox becomes the folder Work holding Work.mbox.
    QTest::newRow("mbox") << R << R + "/Mailboxes/Work.mbox/Messages/1.emlx" << "/Mail/Mailboxes/Work/Work.mbox";
    QTest::newRow("nested") << R << R + "/Mailboxes/Work.mbox/Sub.mbox/Messages/2.emlx" << "/Mail/Mailboxes/Work/Sub/Sub.mbox";
    QTest::newRow("imap") << R << R + "/IMAP-acct/INBOX.imapmbox/Messages/3.emlx" << "/Mail/IMAP-acct/INBOX/INBOX.mbox";
    QTest::newRow("feed") << R << R + "/RSS/News.rssmbox/Messages/3.emlx" << "/Mail/RSS/News/News.mbox";
    // The folders below the mailbox, here an id and Data, leave no trace in the result.
    QTest::newRow("V2 uuid") << R << R + "/V2/IMAP-acct/INBOX.mbox/1F2E-77/Data/Messages/4.emlx"
                             << "/Mail/V2/IMAP-acct/INBOX/INBOX.mbox";
    // An .ewsmbox folder settles the name even with an .mbox folder below it, so messages of Sub
    // land in the file for Inbox.
    QTest::newRow("ews wins") << R << R + "/EWS-acct/Inbox.ewsmbox/Sub.mbox/Messages/5.emlx" << "/Mail/EWS-acct/Inbox/Inbox.mbox";
    const QString W = QStringLiteral("/Users/u/Library/Mail/V2/Mailboxes/Work.mbox");
    // Here the chosen root is itself the mailbox, and no mailbox folder follows it. The name then
    // comes from the root; in the next row Sub.mbox lies below it and Work disappears from the
    // path.
    QTest::newRow("root inside, case A") << W << W + "/Messages/6.emlx" << "/Mail/Work/Work.mbox";
    QTest::newRow("root inside, case B") << W << W + "/Sub.mbox/Messages/7.emlx" << "/Mail/Sub/Sub.mbox";
    // With no mailbox folder on the path the name is empty. The result keeps the doubled slash and
    // a file called just ".mbox".
    QTest::newRow("no suffix") << "/Users/u/Desktop/mails" << "/Users/u/Desktop/mails/8.emlx" << "/Mail/Users/u/Desktop/mails//.mbox";
    // Foo.imapmbox gives the same file as Foo.mbox would, so two such folders write into one
    // mailbox file.
    QTest::newRow("side by side share a file") << R << R + "/Foo.imapmbox/Messages/9.emlx" << "/Mail/Foo/Foo.mbox";
    // The folder name loses each ".mbox" in it, giving A.old, while the file name loses just the
    // last one before its own suffix is added.
    QTest::newRow("name holding .mbox") << R << R + "/A.mbox.old.mbox/Messages/1.emlx" << "/Mail/A.old/A.mbox.old.mbox";
    // The root's text is removed wherever it occurs, not just at the front: "/m/x/m/Box.mbox"
    // becomes "/x/Box.mbox".
    QTest::newRow("root met again") << "/m" << "/m/x/m/Box.mbox/Messages/1.emlx" << "/Mail/x/Box/Box.mbox";
    QTest::newRow("outside the root keeps its folders") << R << "/elsewhere/Box.mbox/Messages/1.emlx"
                                                        << "/Mail/elsewhere/Box/Box.mbox";
    // Folder names that become "." or ".." once ".mbox" is cut.
    QTest::newRow("...mbox") << R << R + "/...mbox/Messages/1.emlx" << "/Mail/_../...mbox";
    QTest::newRow(".mbox..") << R << R + "/.mbox../In.mbox/Messages/1.emlx" << "/Mail/_../In/In.mbox";
    QTest::newRow("..mbox") << R << R + "/..mbox/Messages/1.emlx" << "/Mail/_./..mbox";
    // Three folder names each shrink to "..". Without the underscore they would lead from Mail up
    // past the bundle and its parent folder.
    QTest::newRow("deep climb") << R << R + "/...mbox/.mbox../...mbox/Messages/1.emlx" << "/Mail/_../_../_../...mbox";
}

void TstExportJob::mboxLocation()
{
    QFETCH(QString, root);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    // A destination inside a mailbox folder: the bundle path keeps its ".mbox".
    const QString B = QStringLiteral("/dest/Old.mbox/Main Identity_(x).rge");
    const MboxLocation loc = MboxLocationOf(B, root, path);
    QVERIFY(loc.inside);
    QCOMPARE(loc.relativeFolder + loc.fileName, expected);
    // Cutting ".mbox" from the joined path would turn Old.mbox into Old and send the file to
    // another folder, so the bundle path has to stay out of that step.
    QCOMPARE(loc.filePath(B), B + expected);
}

// The list searched as one text selects exactly the entries that contain the key, in list order.
void TstExportJob::partFileSelection_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("expected");
    const QString m = QStringLiteral("/s/Box.mbox/Messages/12.partial.emlx");
    const QString d = QStringLiteral("/s/Box.mbox/Messages/");
    // The key is the message path up to "partial.emlx", here ending in "/12.". The slash keeps out
    // 112 and the dot keeps out 123.
    QTest::newRow("out of order, neighbours left out")
        << m << QStringList{d + "12.3.emlxpart", d + "123.2.emlxpart", d + "112.2.emlxpart", d + "12.2.emlxpart"}
        << QStringList{d + "12.3.emlxpart", d + "12.2.emlxpart"};
    // The key may stand anywhere in an entry, so a longer path that contains it is selected too.
    QTest::newRow("key inside another folder's path") << m << QStringList{"/x" + d + "12.2.emlxpart", d + "12.2.emlxpart"}
                                                      << QStringList{"/x" + d + "12.2.emlxpart", d + "12.2.emlxpart"};
    // Two hits in the same entry must give it once, or its data would be paired with two markers.
    QTest::newRow("key twice in one entry") << m << QStringList{d + "12./s/Box.mbox/Messages/12.2.emlxpart"}
                                            << QStringList{d + "12./s/Box.mbox/Messages/12.2.emlxpart"};
    QTest::newRow("key at the very end") << m << QStringList{QStringLiteral("a"), d + "12."} << QStringList{d + "12."};
    // Joined without a separator, "1" and "2.x" would form the key. A match may not run from one
    // entry into the next.
    QTest::newRow("key across two entries") << m << QStringList{d + "1", "2.x"} << QStringList();
    // A file name may contain a line feed, so one inside an entry must not split it in two.
    QTest::newRow("entry with a line feed") << m << QStringList{d + "12.\n2", d + "12.3.emlxpart"}
                                            << QStringList{d + "12.\n2", d + "12.3.emlxpart"};
    // The key ends in "1.2.", which also fits 1.2.emlxpart. The match is by text alone and does
    // not read the part number.
    QTest::newRow("message name with dots") << d + "1.2.partial.emlx"
                                            << QStringList{d + "1.3.emlxpart", d + "1.2.3.emlxpart", d + "1.2.emlxpart"}
                                            << QStringList{d + "1.2.3.emlxpart", d + "1.2.emlxpart"};
    // Without a folder the key is just "7.", which even "x17.2" contains.
    QTest::newRow("key without a folder") << QStringLiteral("7.partial.emlx")
                                          << QStringList{QStringLiteral("7.2.emlxpart"), QStringLiteral("/a/7.3.emlxpart"), QStringLiteral("x17.2")}
                                          << QStringList{QStringLiteral("7.2.emlxpart"), QStringLiteral("/a/7.3.emlxpart"), QStringLiteral("x17.2")};
    QTest::newRow("empty list") << m << QStringList() << QStringList();
    // A message path without "partial.emlx" gives no key and therefore no parts.
    QTest::newRow("not partial") << QStringLiteral("/s/1.emlx") << QStringList{QStringLiteral("/s/1.2.emlxpart")} << QStringList();
}

void TstExportJob::partFileSelection()
{
    QFETCH(QString, message);
    QFETCH(QStringList, list);
    QFETCH(QStringList, expected);
    QCOMPARE(PartFilesOfMessage(message, list), expected);
    // The index and the plain search must agree row by row, including the order, because parts are
    // paired with markers by position.
    QCOMPARE(PartFileIndex(list).partFilesOf(message), expected);
}

void TstExportJob::pathExtractorTypesNewFilesOnly()
{
    ScaningThread worker;
    worker.CreateRGEWraper(saveDir);
    const QString msg = m_store + QStringLiteral("/Work.mbox/Messages/1.emlx");
    // Besides working out the path, the call makes the folders and an empty file, as the next
    // checks show.
    const QString path = worker.PathExtractor(bundle(), msg);
    QCOMPARE(path, bundle() + QStringLiteral("/Mail/Work/Work.mbox"));
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(QFileInfo(path).size(), 0);
    const QByteArray info = FinderInfo::get(path);
    // Ends the test here, so the check of an existing file below runs just where extended
    // attributes work.
    if (info.isEmpty())
        QSKIP("no extended attributes on this file system");
    // Finder info is 32 bytes long: four for the type MBOX, four for the creator OPIM, and 24 that
    // stay zero.
    QCOMPARE(info, QByteArray("MBOXOPIM") + QByteArray(24, '\0'));

    // An existing file keeps its content and gets no Finder info.
    const QString other = bundle() + QStringLiteral("/Mail/Old/Old.mbox");
    QVERIFY(QDir().mkpath(QFileInfo(other).path()));
    TestUtil::writeFile(QDir(), other, "kept");
    QCOMPARE(worker.PathExtractor(bundle(), m_store + QStringLiteral("/Old.mbox/Messages/2.emlx")), other);
    QCOMPARE(TestUtil::readFile(other), QByteArray("kept"));
    QVERIFY(FinderInfo::get(other).isEmpty());
}

void TstExportJob::pathExtractorStaysInBundle()
{
    ScaningThread worker;
    worker.CreateRGEWraper(saveDir);
    // Both folder names shrink to "..", which would climb from Mail to the folder that holds the
    // bundle.
    const QString path = worker.PathExtractor(bundle(), m_store + QStringLiteral("/...mbox/.mbox../In.mbox/Messages/1.emlx"));
    QCOMPARE(path, bundle() + QStringLiteral("/Mail/_../_../In/In.mbox"));
    QVERIFY(QFileInfo(path).isFile());
    // Nothing appeared beside the bundle or above it.
    QCOMPARE(QDir(saveDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QFileInfo(bundle()).fileName()});
}

void TstExportJob::exportWalk()
{
    const QByteArray a = "Subject: a\n\nFrom the start\n";
    const QByteArray b = "Subject: b\n\nbody b";
    const QByteArray c = "Subject: c\n\nc\n";
    // The root has state 2 and no mails, and one folder is empty. Neither may add to the total or
    // break the walk.
    FldrAtrib* root = addFolder(2);
    FldrAtrib* work = addFolder(1);
    FldrAtrib* off = addFolder(3);
    FldrAtrib* side = addFolder(1);
    FldrAtrib* empty = addFolder(1);
    Q_UNUSED(root);
    Q_UNUSED(empty);
    addMail(work, writeMessage(QStringLiteral("Work.mbox/Messages/1.emlx"), a));
    // The empty path and the .rssmbox message after it have no file. They still take a progress
    // step, but they leave nothing in the bundle and are not counted as unsaved.
    addMail(work, QString());
    addMail(work, m_store + QStringLiteral("/RSS/Apple Hot News.rssmbox/Messages/9.emlx"));
    addMail(work, writeMessage(QStringLiteral("Work.mbox/Messages/2.emlx"), b));
    addMail(off, writeMessage(QStringLiteral("Off.mbox/Messages/3.emlx"), c));
    // This folder differs from the first just by its suffix, so its message joins the same
    // Work.mbox, after the two of the first folder.
    addMail(side, writeMessage(QStringLiteral("Work.imapmbox/Messages/4.emlx"), c));

    ScaningThread worker;
    QSignalSpy shown(&worker, &ScaningThread::OnShowingScanProgBar);
    QSignalSpy settings(&worker, &ScaningThread::OnSettingsForPrgBar);
    QSignalSpy steps(&worker, &ScaningThread::CurrentValue);
    QSignalSpy finish(&worker, &ScaningThread::FinishScaning);
    worker.EMLXConverter();
    QCOMPARE(shown.count(), 1);
    QCOMPARE(settings.count(), 1);
    // Four mails in work and one in side make 5. The mail in the folder with state 3 is not part
    // of the total.
    QCOMPARE(settings.at(0).at(0).value<ulong>(), ulong(5));
    QCOMPARE(settings.at(0).at(1).toString(), QStringLiteral("Saving .rge file. Please Wait..."));
    QCOMPARE(worker.m_ulProgressMax, quint64(5));
    QCOMPARE(steps.count(), 5);
    // EMLXConverter() does not send this signal itself, so a caller cannot wait for it after a
    // direct call.
    QCOMPARE(finish.count(), 0);
    QCOMPARE(g_nUnsavedMessages.load(), 0);
    QCOMPARE(mbox(QStringLiteral("/Mail/Work/Work.mbox")),
             kMboxSeparator + "Subject: a\n\n>From the start\n" + kMboxSeparator + "Subject: b\n\nbody b\n" + kMboxSeparator + c);
    QVERIFY(!QFileInfo::exists(bundle() + QStringLiteral("/Mail/Off")));
    QVERIFY(!QFileInfo::exists(bundle() + QStringLiteral("/Mail/RSS")));
}

void TstExportJob::stopAfterMessage_data()
{
    QTest::addColumn<int>("k");
    QTest::newRow("after the first") << 1;
    QTest::newRow("after the third") << 3;
}

void TstExportJob::stopAfterMessage()
{
    QFETCH(int, k);
    FldrAtrib* f = addFolder(1);
    for (int i = 1; i <= 5; ++i)
        addMail(f, writeMessage(QStringLiteral("Box.mbox/Messages/%1.emlx").arg(i), "Subject: " + QByteArray::number(i) + "\n\nx\n"));
    ScaningThread worker;
    int steps = 0;
    // The direct connection runs the lambda inside the signal call, so the flag is set before the
    // job goes on to the next message.
    connect(&worker, &ScaningThread::CurrentValue, this, [&] {
        if (++steps == k)
            bStopFlag = true;
    }, Qt::DirectConnection);
    worker.EMLXConverter();
    QCOMPARE(steps, k);
    // Each entry starts with one separator, so counting them counts the messages written. With k =
    // 3, messages 4 and 5 must be missing.
    QCOMPARE(mbox(QStringLiteral("/Mail/Box/Box.mbox")).count(kMboxSeparator), k);

    // A stop that is pending before the first message writes the skeleton only.
    FreeAllRecords();
    // FreeAllRecords() has released the folder f pointed to, so a new one is needed before mail
    // can be added.
    f = addFolder(1);
    addMail(f, writeMessage(QStringLiteral("Two.mbox/Messages/1.emlx"), "S\n"));
    // The job must not clear the flag when it starts, or a stop asked for just before would be
    // lost.
    bStopFlag = true;
    steps = 0;
    worker.EMLXConverter();
    QCOMPARE(steps, 0);
    QVERIFY(!QFileInfo::exists(bundle() + QStringLiteral("/Mail/Two")));
    QVERIFY(QFileInfo::exists(bundle() + QStringLiteral("/Archive.xml")));
}

void TstExportJob::unreadableMessageInTheMiddle()
{
    FldrAtrib* f = addFolder(1);
    addMail(f, writeMessage(QStringLiteral("Box.mbox/Messages/1.emlx"), "Subject: 1\n\none\n"));
    addMail(f, m_store + QStringLiteral("/Box.mbox/Messages/2.emlx")); // gone since the scan
    const QString locked = writeMessage(QStringLiteral("Box.mbox/Messages/3.emlx"), "Subject: 3\n\nthree\n");
    addMail(f, locked);
    addMail(f, writeMessage(QStringLiteral("Box.mbox/Messages/4.emlx"), "Subject: 4\n\nfour\n"));
    // Root can read the file whatever its permissions say, so the test tries to open it and adapts
    // what it expects.
    const bool canLock = QFile::setPermissions(locked, QFileDevice::WriteOwner) && !QFile(locked).open(QIODevice::ReadOnly);
    ScaningThread worker;
    QSignalSpy steps(&worker, &ScaningThread::CurrentValue);
    worker.EMLXConverter();
    // A message that fails still takes its progress step, otherwise the bar would not reach its
    // end.
    QCOMPARE(steps.count(), 4);
    QByteArray expected = kMboxSeparator + "Subject: 1\n\none\n";
    if (!canLock)
        expected += kMboxSeparator + "Subject: 3\n\nthree\n";
    expected += kMboxSeparator + "Subject: 4\n\nfour\n";
    QCOMPARE(mbox(QStringLiteral("/Mail/Box/Box.mbox")), expected);
    // The missing file counts as one failure, and the locked file adds a second where locking
    // works.
    QCOMPARE(g_nUnsavedMessages.load(), canLock ? 2 : 1);
}

void TstExportJob::partialMessagesThroughTheJob()
{
    // A folder whose name holds "partial.emlx" must not lose the parts of its messages.
    const QString rel = QStringLiteral("partial.emlx notes.mbox/Messages/");
    const QByteArray part = "--B\nContent-Type: application/pdf; name=\"a.pdf\"\nX-Apple-Content-Length: 4\n\n";
    const QByteArray msg = "Content-Type: multipart/mixed; boundary=\"B\"\n\n" + part + part + "--B--\n";
    FldrAtrib* f = addFolder(1);
    // The key has to be cut at the last "partial.emlx" of the path. Cut at the first, it would end
    // inside the folder name and lose the message number.
    addMail(f, writeMessage(rel + "12.partial.emlx", msg));
    const QDir store(m_store);
    // Listed out of order: the pairing follows the list.
    listOfPathOfEmlxPart << TestUtil::writeFile(store, rel + "12.3.emlxpart", "THREE\n")
                         << TestUtil::writeFile(store, rel + "123.2.emlxpart", "OTHER\n")
                         << TestUtil::writeFile(store, rel + "12.2.emlxpart", "TWO\n");
    ScaningThread worker;
    worker.EMLXConverter();
    const QByteArray kept = "--B\nContent-Type: application/pdf; name=\"a.pdf\"\n";
    // The first marker takes 12.3 and the second 12.2, as listed. 123.2 belongs to another message
    // and must not use up a marker.
    QCOMPARE(mbox(QStringLiteral("/Mail/partial.emlx notes/partial.emlx notes.mbox")),
             kMboxSeparator + "Content-Type: multipart/mixed; boundary=\"B\"\n\n" + kept + "\nTHREE\n\n\n" + kept
                 + "\nTWO\n\n\n--B--\n");
    QCOMPARE(g_nUnsavedMessages.load(), 0);

    // The same message with one of its part files missing is written and counted.
    QFile::remove(listOfPathOfEmlxPart.at(0));
    worker.EMLXConverter();
    // The counter is 1 for this run alone, as each export starts it again. The mailbox file is the
    // same one as before and grows by a second entry.
    QCOMPARE(g_nUnsavedMessages.load(), 1);
}

void TstExportJob::linkInTheBundleIsRefused()
{
    ScaningThread worker;
    // The bundle folder has to exist before a link can be placed in it.
    worker.CreateRGEWraper(saveDir);
    const QString outside = m_tmp->filePath(QStringLiteral("outside"));
    // The link's target already holds the mailbox's folder, so only the link check keeps it clean.
    QVERIFY(QDir().mkpath(outside + QStringLiteral("/Box")));
    QVERIFY(QFile::link(outside, bundle() + QStringLiteral("/Mail")));
    FldrAtrib* f = addFolder(1);
    addMail(f, writeMessage(QStringLiteral("Box.mbox/Messages/1.emlx"), "Subject: 1\n\none\n"));
    worker.EMLXConverter();
    QCOMPARE(g_nUnsavedMessages.load(), 1);
    QVERIFY(QDir(outside + QStringLiteral("/Box")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // A link standing at the bundle's own name: neither the skeleton nor any mail goes through it.
    const QString elsewhere = m_tmp->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere + QStringLiteral("/Mail/Box")));
    // The link is to take the bundle's own name, so the real bundle, with its Mail link, has to go
    // first.
    QVERIFY(RemoveTreeNoFollow(bundle()));
    QVERIFY(QFile::link(elsewhere, bundle()));
    worker.EMLXConverter();
    QCOMPARE(g_nUnsavedMessages.load(), 1);
    // Mail was made by this test; Contents or Archive.xml beside it would mean that the skeleton
    // followed the link.
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("Mail")});
    QVERIFY(QDir(elsewhere + QStringLiteral("/Mail/Box")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// What stands in a message or part file's place since the scan is read only when it is a plain file
// of the store: a FIFO, a link out of the store or to a device is counted, never waited on or copied.
void TstExportJob::specialFilesBeforeTheExport_data()
{
    TestUtil::addSpecialFileRows();
}

void TstExportJob::specialFilesBeforeTheExport()
{
    QFETCH(QString, kind);
    QFETCH(bool, asPart);
    const QString rel = QStringLiteral("Box.mbox/Messages/");
    FldrAtrib* f = addFolder(1);
    addMail(f, writeMessage(rel + "1.emlx", "Subject: 1\n\none\n"));
    const QByteArray part = "--B\nContent-Type: application/pdf; name=\"a.pdf\"\nX-Apple-Content-Length: 4\n\n";
    // The file is first written as an ordinary one, so the record or list entry looks as it would
    // after a scan. It is swapped for the special file later.
    const QString victim = asPart ? TestUtil::writeFile(QDir(m_store), rel + "2.2.emlxpart", "DATA\n")
                                  : writeMessage(rel + "2.emlx", "Subject: 2\n\ntwo\n");
    if (asPart) {
        addMail(f, writeMessage(rel + "2.partial.emlx",
                                "Content-Type: multipart/mixed; boundary=\"B\"\n\n" + part + "--B--\n"));
        listOfPathOfEmlxPart << victim;
    } else {
        addMail(f, victim);
    }
    addMail(f, writeMessage(rel + "3.emlx", "Subject: 3\n\nthree\n"));
    const QString outside = TestUtil::writeFile(QDir(m_tmp->path()), QStringLiteral("secret"), "SECRET\n");
    QVERIFY(QFile::remove(victim));
    QVERIFY(TestUtil::makeSpecialFile(victim, kind, outside));
    ScaningThread worker;
    worker.EMLXConverter();
    // One failure in both cases: either message 2 cannot be read, or it is written without its
    // part.
    QCOMPARE(g_nUnsavedMessages.load(), 1);
    const QByteArray written = mbox(QStringLiteral("/Mail/Box/Box.mbox"));
    // Just the start and the end are fixed, because entry 2 is absent in one case and present
    // without its data in the other.
    QVERIFY(written.startsWith(kMboxSeparator + "Subject: 1\n\none\n"));
    QVERIFY(written.endsWith(kMboxSeparator + "Subject: 3\n\nthree\n"));
    QVERIFY(!written.contains("SECRET"));
    // No message here contains a NUL, so one in the output would have come from a device.
    QVERIFY(!written.contains('\0'));
}

// A skeleton file that cannot be made is counted for the report, and the export goes on.
void TstExportJob::skeletonNotWrittenIsCounted()
{
    // A folder stands where the file Archive.xml should go, so opening it for writing fails.
    QVERIFY(QDir().mkpath(bundle() + QStringLiteral("/Archive.xml")));
    // Contents as a plain file blocks both PkgInfo and Info.plist below it. With Archive.xml that
    // makes the 3 unwritten files expected later.
    QVERIFY(!TestUtil::writeFile(QDir(bundle()), QStringLiteral("Contents"), "not a folder").isEmpty());
    FldrAtrib* f = addFolder(1);
    addMail(f, writeMessage(QStringLiteral("Box.mbox/Messages/1.emlx"), "Subject: 1\n\none\n"));
    ScaningThread worker;
    worker.EMLXConverter();
    QCOMPARE(g_nUnwrittenBundleFiles.load(), 3);
    QCOMPARE(g_nUnsavedMessages.load(), 0);
    QCOMPARE(mbox(QStringLiteral("/Mail/Box/Box.mbox")), kMboxSeparator + "Subject: 1\n\none\n");

    // The next export starts its count afresh.
    QVERIFY(QDir(bundle()).removeRecursively());
    worker.EMLXConverter();
    QCOMPARE(g_nUnwrittenBundleFiles.load(), 0);
}

// A destination that takes no more bytes (as a full disk; the file size limit holds for root too):
// nothing of the archive is written, and the counts say so.
void TstExportJob::fullDestination()
{
    FldrAtrib* f = addFolder(1);
    // The message files have to be written before the limit is set, since the limit holds for the
    // whole process.
    addMail(f, writeMessage(QStringLiteral("Box.mbox/Messages/1.emlx"), "Subject: 1\n\none\n"));
    addMail(f, writeMessage(QStringLiteral("Box.mbox/Messages/2.emlx"), "Subject: 2\n\ntwo\n"));
    struct rlimit before;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Writing past the limit raises this signal, which ends the process by default. Once it is
    // ignored, the write fails with an error the job can count.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit full = before;
    // Just the soft limit is lowered. The hard one stays, so the old value can be set again
    // without special rights.
    full.rlim_cur = 0;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &full), 0);
    ScaningThread worker;
    worker.EMLXConverter();
    ::setrlimit(RLIMIT_FSIZE, &before);
    // The limit and the handler are put back before any result is compared, because a failed
    // QCOMPARE leaves the function at once and later tests could write nothing.
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(g_nUnwrittenBundleFiles.load(), 3);
    QCOMPARE(g_nUnsavedMessages.load(), 2);
    // The limit stops bytes in files but not new folders, so the bundle folder is still made.
    QVERIFY(QFileInfo(bundle()).isDir());
    QCOMPARE(mbox(QStringLiteral("/Archive.xml")), QByteArray());
    QCOMPARE(mbox(QStringLiteral("/Mail/Box/Box.mbox")), QByteArray());
}

void TstExportJob::pythonMailboxReadsEveryMessage()
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("python3 not found");
    // The messages cover a "From " line, an already quoted one, CR LF with Latin-1 and no final
    // LF, a NUL byte, and an XML declaration in the body.
    const QList<QByteArray> messages = {
        "From: a@b.c\nSubject: one\n\nFrom the first line\n>From quoted\n",
        "Subject: two\r\nContent-Type: text/plain; charset=ISO-8859-1\r\n\r\ncaf\xe9\r\nno final LF",
        "Subject: three\nContent-Type: text/plain; charset=UTF-8\n\ncaf\xc3\xa9 " + QByteArray("\0nul\n", 5),
        "Subject: four\n\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\nstill the body\n",
    };
    FldrAtrib* f = addFolder(1);
    for (int i = 0; i < messages.size(); ++i)
        addMail(f, writeMessage(QStringLiteral("Py.mbox/Messages/%1.emlx").arg(i + 1), messages[i]));
    ScaningThread worker;
    worker.EMLXConverter();
    QCOMPARE(g_nUnsavedMessages.load(), 0);

    // create=False makes the script fail if the mailbox file is absent. The bytes are printed as
    // hex, one message to a line, so that NULs and line feeds inside a message cannot disturb the
    // split below.
    const QString script = QStringLiteral(
        "import mailbox, sys\n"
        "box = mailbox.mbox(sys.argv[1], create=False)\n"
        "for key in box.keys():\n"
        "    sys.stdout.write(box.get_bytes(key).hex() + '\\n')\n");
    QProcess p;
    p.start(python, {QStringLiteral("-c"), script, bundle() + QStringLiteral("/Mail/Py/Py.mbox")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    const QList<QByteArray> got = p.readAllStandardOutput().trimmed().split('\n');
    // A body line wrongly taken for a separator would show here as a fifth message.
    QCOMPARE(got.size(), messages.size());
    for (int i = 0; i < messages.size(); ++i) {
        // What an mbox reader sees: LF line ends, "From " quoted, every message ending in LF.
        QByteArray want = messages[i];
        want.replace("\r\n", "\n");
        if (want.startsWith("From "))
            want.prepend('>');
        want.replace("\nFrom ", "\n>From ");
        if (!want.endsWith('\n'))
            want += '\n';
        QCOMPARE(QByteArray::fromHex(got[i]), want);
    }
}

// No event loop has to run: the job is called directly, and the spies and the lambda are reached
// within the signal calls.
QTEST_GUILESS_MAIN(TstExportJob)
#include "tst_export_job.moc"
