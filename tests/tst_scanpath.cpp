/*
 * Checks, as data-driven Qt tests, how a message path is split into a folder path, a message
 * number and the two mailbox answers. Each slot ending in _data fills a table, and Qt Test then
 * runs the slot of the same name once per row, fetching the columns by name, so names and types
 * must agree on both sides. The rows are plain strings and no file is created, so the paths need
 * not exist on the machine.
 */
#include "FolderPath.h"
#include <QtTest>

// Message path -> folder path and message number, with the store of the console user anna.
class TstScanPath : public QObject
{
    Q_OBJECT
private slots:
    void folderPath_data();
    void folderPath();
    void messageNumber_data();
    void messageNumber();
    void inMailbox_data();
    void inMailbox();
};

// Passed as the home store in every FolderPathOfMessage call, also for rows whose root lies on
// another volume. Some rows spell the same path out, so a change here would split them from the
// store.
static const QString kAnna = QStringLiteral("/Users/anna/Library/Mail");

void TstScanPath::folderPath_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");

    // The store root and V2 go at the front, everything after the mailbox folder goes at the back,
    // and the .mbox suffix is dropped: IMAP-anna/INBOX.mbox leaves IMAP-anna/INBOX.
    QTest::newRow("home V2 imap uuid") << kAnna
        << kAnna + "/V2/IMAP-anna/INBOX.mbox/9C1F0E2A-5B3D-4C7E-8F60-1A2B3C4D5E6F/Data/1/Messages/4711.emlx"
        << "IMAP-anna/INBOX";
    // The cut comes after the last .mbox folder, not the first, and each level loses its suffix.
    QTest::newRow("home nested mbox partial") << kAnna
        << kAnna + "/V2/Mailboxes/Projects.mbox/Archive.mbox/0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9/Data/Messages/88.partial.emlx"
        << "Mailboxes/Projects/Archive";
    QTest::newRow("home no version") << kAnna << kAnna + "/Mailboxes/Work.mbox/Messages/17.emlx" << "Mailboxes/Work";
    // The suffix .imapmbox is not .mbox, so nothing is cut behind it: only the file name goes and
    // Messages stays.
    QTest::newRow("imapmbox stays") << kAnna << kAnna + "/IMAP-anna/INBOX.imapmbox/Messages/23.emlx"
                                    << "IMAP-anna/INBOX.imapmbox/Messages";
    // The root ends above Mail, yet Mail and V2 are still dropped because the path lies in the
    // home store.
    QTest::newRow("root above store") << "/Users/anna/Library" << kAnna + "/V2/POP-anna/INBOX.mbox/Messages/5.emlx"
                                      << "POP-anna/INBOX";
    // The home store is also found further down, below the root of a backup volume.
    QTest::newRow("home store on backup") << "/Volumes/Backup"
        << "/Volumes/Backup/Users/anna/Library/Mail/V2/Mailboxes/Work.mbox/Messages/5.emlx" << "Mailboxes/Work";
    QTest::newRow("chosen root Mail level") << "/Volumes/Backup/Library"
        << "/Volumes/Backup/Library/Mail/Mailboxes/Work.mbox/Messages/17.emlx" << "Mailboxes/Work";
    QTest::newRow("chosen root V") << "/Volumes/Backup/Library/Mail"
        << "/Volumes/Backup/Library/Mail/V/Mailboxes/Work.mbox/Messages/12.emlx" << "Mailboxes/Work";
    QTest::newRow("message in store root") << kAnna << kAnna + "/42.emlx" << "";
    QTest::newRow("non-numeric name") << kAnna << kAnna + "/V2/Mailboxes/Notes.mbox/Messages/reply.emlx"
                                      << "Mailboxes/Notes";

    // Only "V" or "V" with digits is a version folder, in both branches.
    QTest::newRow("Vacation keeps its name") << kAnna << kAnna + "/Vacation.mbox/Messages/3.emlx" << "Vacation";
    QTest::newRow("home V10") << kAnna << kAnna + "/V10/Mailboxes/Work.mbox/Messages/1.emlx" << "Mailboxes/Work";
    QTest::newRow("home V2x is a mailbox level") << kAnna << kAnna + "/V2x/Work.mbox/Messages/1.emlx" << "V2x/Work";
    QTest::newRow("home V alone") << kAnna << kAnna + "/V/1.emlx" << "";
    QTest::newRow("chosen root V2") << "/Volumes/Backup/Library/Mail"
        << "/Volumes/Backup/Library/Mail/V2/Mailboxes/Work.mbox/Messages/12.emlx" << "Mailboxes/Work";
    QTest::newRow("chosen root Vacation") << "/Volumes/Backup/Library/Mail"
        << "/Volumes/Backup/Library/Mail/Vacation.mbox/Messages/12.emlx" << "Vacation";
    QTest::newRow("chosen root Mail then V3") << "/Volumes/Backup/Library"
        << "/Volumes/Backup/Library/Mail/V3/Mailboxes/Work.mbox/Messages/1.emlx" << "Mailboxes/Work";

    // The root is cut only at the start; its trailing "/" does not count.
    QTest::newRow("root slash") << "/" << "/Mail/V2/Mailboxes/Work.mbox/Messages/1.emlx" << "Mailboxes/Work";
    QTest::newRow("root trailing slash") << "/Volumes/Backup/" << "/Volumes/Backup/Mail/V2/Work.mbox/Messages/1.emlx"
                                         << "Work";
    QTest::newRow("root recurs deeper") << "/data" << "/data/Work.mbox/data/Messages/1.emlx" << "Work";
    // Removing each "/x" instead of just the leading one would give a/b.
    QTest::newRow("root name recurs as folder") << "/x" << "/x/a/x/b.mbox/Messages/1.emlx" << "a/x/b";
    // The root has to end at a folder border. A plain prefix cut would leave base/Work.
    QTest::newRow("root prefix of a folder name") << "/data" << "/database/Work.mbox/Messages/1.emlx"
                                                  << "database/Work";

    // The home-store branch needs the whole folder names.
    QTest::newRow("Mailbackup is not the home store") << "/Users/anna/Library"
        << "/Users/anna/Library/Mailbackup/Work.mbox/Messages/1.emlx" << "Mailbackup/Work";
    QTest::newRow("home store followed by end") << "/Users/anna" << kAnna + "/1.emlx" << "";
    // The first hit, Library/Mailx, is no whole folder name, so the search has to go on to the
    // second one.
    QTest::newRow("home store after a non-matching one") << "/Volumes"
        << "/Volumes/Users/anna/Library/Mailx/Users/anna/Library/Mail/V2/Work.mbox/Messages/1.emlx" << "Work";
    // "/users" does not match the home store, so only the root is cut, and V2 is kept because it
    // does not directly follow the root or a leading Mail.
    QTest::newRow("case matters") << "/users" << "/users/anna/Library/Mail/V2/Work.mbox/Messages/1.emlx"
                                  << "anna/Library/Mail/V2/Work";
    QTest::newRow("no slash at all") << "/x" << "1.emlx" << ".emlx";
}

void TstScanPath::folderPath()
{
    QFETCH(QString, root);
    QFETCH(QString, path);
    QFETCH(QString, folder);
    // The argument order is path, home store, root, which differs from the column order; all are
    // strings, so the compiler would not notice a swap.
    QCOMPARE(FolderPathOfMessage(path, kAnna, root), folder);
}

void TstScanPath::messageNumber_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint64>("value");
    QTest::newRow("plain") << "/a/b.mbox/Messages/4711.emlx" << "4711" << quint64(4711);
    // The text ends at the first dot of the file name, so "partial" is no part of it.
    QTest::newRow("partial") << "/a/12345.partial.emlx" << "12345" << quint64(12345);
    QTest::newRow("word") << "/a/reply.emlx" << "reply" << quint64(0);
    // Only dots after the last slash count; the one in a.b must not end the text.
    QTest::newRow("dot in folder") << "/a.b/7.emlx" << "7" << quint64(7);
    // The largest value 64 bits can hold. The next row is one higher and has to give 0 rather than
    // wrap or saturate.
    QTest::newRow("max") << "/a/18446744073709551615.emlx" << "18446744073709551615" << quint64(18446744073709551615ULL);
    QTest::newRow("too big") << "/a/18446744073709551616.emlx" << "18446744073709551616" << quint64(0);
    // A lenient number parser would read "+5" and " 5" as 5; here anything but plain digits gives
    // 0, while the text is still returned unchanged.
    QTest::newRow("sign") << "/a/+5.emlx" << "+5" << quint64(0);
    QTest::newRow("blank") << "/a/ 5.emlx" << " 5" << quint64(0);
    QTest::newRow("no name") << "/a/.emlx" << "" << quint64(0);
    // These characters are decimal digits in Unicode, so a check with QChar::isDigit would let
    // them through.
    QTest::newRow("arabic digits") << QString::fromUtf8("/a/\u0661\u0662.emlx") << QString::fromUtf8("\u0661\u0662")
                                   << quint64(0);
}

void TstScanPath::messageNumber()
{
    QFETCH(QString, path);
    QFETCH(QString, text);
    QFETCH(quint64, value);
    QCOMPARE(MessageNumberText(path), text);
    // The value is computed from the text function's own result, so this line tests the two in
    // sequence.
    QCOMPARE(MessageNumberValue(MessageNumberText(path)), value);
}

// Whether a message file lies in a mailbox folder, and whether in the one feed passed over.
void TstScanPath::inMailbox_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("inMailbox");
    QTest::addColumn<bool>("passedOver");
    QTest::newRow("mbox") << kAnna + "/Mailboxes/Work.mbox/Messages/1.emlx" << true << false;
    // The mailbox folder may be several levels above the file.
    QTest::newRow("imap, deep") << kAnna + "/V2/IMAP-a/INBOX.imapmbox/UUID/Data/Messages/2.emlx" << true << false;
    QTest::newRow("ews") << "/m/EWS-a/Inbox.ewsmbox/Messages/3.emlx" << true << false;
    QTest::newRow("feed") << "/m/RSS/News.rssmbox/Messages/4.emlx" << true << false;
    QTest::newRow("passed-over feed") << "/m/RSS/Apple Hot News.rssmbox/Messages/5.emlx" << true << true;
    // The feed name is compared with its case, so this row is an ordinary mailbox that is not
    // passed over.
    QTest::newRow("passed-over feed in other case") << "/m/rss/apple hot news.rssmbox/6.emlx" << true << false;
    QTest::newRow("loose at the root") << "/m/7.emlx" << false << false;
    QTest::newRow("folder of another kind") << "/m/Dragged/Messages/8.emlx" << false << false;
    QTest::newRow("mbox/ without its dot") << "/m/Xmbox/Messages/9.emlx" << false << false;
    QTest::newRow("suffix in other case") << "/m/Work.MBOX/Messages/10.emlx" << false << false;
    // A match needs the slash after mbox, which a file name cannot have.
    QTest::newRow("mbox only in the file name") << "/m/Box/11.mbox.emlx" << false << false;
    // Xmbox/ contains "mbox/" without a suffix dot; stopping at that first hit would miss
    // In.mbox/.
    QTest::newRow("first mbox/ no suffix, a later one is") << "/m/Xmbox/In.mbox/12.emlx" << true << false;
}

void TstScanPath::inMailbox()
{
    QFETCH(QString, path);
    QFETCH(bool, inMailbox);
    QFETCH(bool, passedOver);
    QCOMPARE(LiesInMailbox(path), inMailbox);
    QCOMPARE(InPassedOverFeed(path), passedOver);
}

// String functions need no application object or event loop. The moc output is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_APPLESS_MAIN(TstScanPath)
#include "tst_scanpath.moc"
