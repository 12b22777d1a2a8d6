/*
 * Builds throwaway folder trees on the real file system, runs the search over them and compares
 * the paths, their order and the two counters with expected values. The name comparison is tested
 * by itself first, since the expected lists further down rely on number-aware order. Results,
 * found or made by hand, then go through the list writer, and the bytes on disk are read back from
 * a cache folder that is set anew before a test and withdrawn after it. Tests that take away
 * permissions give them back before they compare, so that a failed check still leaves a tree that
 * can be removed.
 */
#include "FileSearch.h"
#include "NaturalOrder.h"
#include "SafeFile.h"
#include "ScanLists.h"
#include "TestUtil.h"
#include "WorkingFolder.h"
#include <QtTest>
#include <algorithm>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

// The in-process file search and the list files it writes.
class TstScanSearch : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    // QtTest pairs a function with the one of the same name ending in _data and runs it once per
    // row, so the two names must change together.
    void naturalOrder_data();
    void naturalOrder();
    void walkOrderAndKinds();
    void badNamesSkippedAndCounted();
    void unreadableFoldersCounted();
    void wideAndDeepTreesInWalkOrder_data();
    void wideAndDeepTreesInWalkOrder();
    void awkwardRoots_data();
    void awkwardRoots();
    void rootIsNotFollowedWhenALink();
    void listFilesEncodings();
    void listFilesNeverWrittenThroughALink();

private:
    // One folder serves the whole run, so list files written by one test are still there when the
    // next one starts.
    QTemporaryDir m_tmp;
    QString m_cache;
};

// QtTest calls this before a test function and again before each further data row. The cache path
// is the same each time; it is the override that has to be set again, because cleanup() withdraws
// it.
void TstScanSearch::init()
{
    m_cache = m_tmp.filePath(QStringLiteral("cache"));
    WorkingFolder::setOverride(m_cache, m_tmp.filePath(QStringLiteral("config")));
}

// Runs after a failed test too, so an override set inside a test, as the last one here does,
// cannot leak into the next.
void TstScanSearch::cleanup()
{
    WorkingFolder::setOverride(QString(), QString());
    FileSearch::setFake({});
}

void TstScanSearch::naturalOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::newRow("part numbers") << "12345.2.emlxpart" << "12345.10.emlxpart";
    QTest::newRow("message numbers") << "9.emlx" << "10.emlx";
    // Both numbers are above the largest 64-bit value, about 1.8 * 10^19, so the digits must be
    // compared without converting them to an integer.
    QTest::newRow("big numbers") << "99999999999999999999.emlx" << "100000000000000000000.emlx";
    QTest::newRow("equal value fewer zeros first") << "7.emlx" << "007.emlx";
    QTest::newRow("prefix first") << "Work" << "Work.mbox";
    // Capitals sort by character code: "Z" is 0x5A and "a" is 0x61, so "Zeta" comes first although
    // the alphabet says otherwise.
    QTest::newRow("exact case") << "Zeta" << "alpha";
    QTest::newRow("digits before letters") << "1a" << "a";
    QTest::newRow("V2 before V10") << "V2" << "V10";
}

void TstScanSearch::naturalOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    // The three checks are what a sort needs from its comparison: the pair is ordered, the reverse
    // is not, and a name is never less than itself. Answering true for equal names would make
    // std::sort undefined.
    QVERIFY(NaturalOrder::less(a, b));
    QVERIFY(!NaturalOrder::less(b, a));
    QVERIFY(!NaturalOrder::less(a, a));
}

void TstScanSearch::walkOrderAndKinds()
{
    QTemporaryDir store;
    const QDir d(store.path());
    for (const char* name : {"A.mbox/Messages/10.emlx", "A.mbox/Messages/9.emlx", "A.mbox/Messages/9.partial.emlx",
                             "A.mbox/Attachments/9/2/x.pdf", "A.mbox/Messages/9.10.emlxpart",
                             "A.mbox/Messages/9.2.emlxpart", "B.mbox/1.emlx", "B.mbox/1.EMLX", "top.emlx",
                             "B.mbox/.emlx", "B.mbox/1.emlx.bak"})
        QVERIFY(!TestUtil::writeFile(d, name, "x").isEmpty());
    QVERIFY(d.mkpath("C.mbox/folder.emlx"));                                // a folder, not a message
    QVERIFY(QFile::link(d.filePath("top.emlx"), d.filePath("C.mbox/link.emlx")));
    QVERIFY(QFile::link(d.filePath("A.mbox"), d.filePath("D.mbox")));       // not followed
    QCOMPARE(::mkfifo(QFile::encodeName(d.filePath("C.mbox/fifo.emlx")).constData(), 0600), 0);

    // The tree holds near misses as well: 1.EMLX shows that the ending is matched by exact case,
    // and 1.emlx.bak that it must stand at the end. A name that is nothing but the ending, .emlx,
    // still counts as a message.
    const FileSearch::Result r = FileSearch::search(store.path());
    const QString root = store.path();
    // Within Messages, 9.emlx precedes 9.partial.emlx because "e" sorts before "p", and both
    // precede 10.emlx because 9 is less than 10. In B.mbox the dot (0x2E) sorts before the digit 1
    // (0x31). Had the D.mbox link been followed, the messages of A.mbox would appear a second
    // time.
    QCOMPARE(r.messagePaths, QStringList({root + "/A.mbox/Messages/9.emlx", root + "/A.mbox/Messages/9.partial.emlx",
                                          root + "/A.mbox/Messages/10.emlx", root + "/B.mbox/.emlx",
                                          root + "/B.mbox/1.emlx", root + "/top.emlx"}));
    QCOMPARE(r.partPaths, QStringList({root + "/A.mbox/Messages/9.2.emlxpart", root + "/A.mbox/Messages/9.10.emlxpart"}));
    // Links, the pipe, the folder and files with other endings are passed over without being
    // counted; the counter is for names that cannot be used.
    QCOMPARE(r.skippedNames, 0);
}

void TstScanSearch::badNamesSkippedAndCounted()
{
    QTemporaryDir store;
    const QByteArray root = QFile::encodeName(store.path());
    const QDir d(store.path());
    QVERIFY(!TestUtil::writeFile(d, "W.mbox/1.emlx", "x").isEmpty());
    // Goes through open() with raw bytes, because names that are not valid UTF-8 would not survive
    // a trip through QString.
    auto touch = [&](const QByteArray& rel) {
        const int fd = ::open((root + '/' + rel).constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
    };
    touch("W.mbox/2\n.emlx");
    touch("W.mbox/3\r.emlx");
    touch("W.mbox/4\xff.emlx");
    touch("W.mbox/5\xc0\xaf.emlx");        // overlong "/"
    touch("W.mbox/6\xed\xa0\x80.emlxpart"); // a surrogate
    touch("W.mbox/bad\n.txt");              // not a message: not counted
    QCOMPARE(::mkdir((root + "/Bad\xfe.mbox").constData(), 0700), 0);
    touch("Bad\xfe.mbox/7.emlx");           // below a folder with a bad name
    touch("Bad\xfe.mbox/8.emlxpart");
    touch(QByteArray("W.mbox/") + QString::fromUtf8("R\u00e9sum\u00e9 9.emlx").toUtf8()); // fine

    const FileSearch::Result r = FileSearch::search(store.path());
    QCOMPARE(r.messagePaths, QStringList({store.path() + "/W.mbox/1.emlx",
                                          store.path() + QString::fromUtf8("/W.mbox/R\u00e9sum\u00e9 9.emlx")}));
    QVERIFY(r.partPaths.isEmpty());
    // Five files in W.mbox have bad names themselves, 2 to 6, and two more have good names below
    // the bad folder. The folder adds nothing of its own: 5 + 2 = 7.
    QCOMPARE(r.skippedNames, 7);
    QVERIFY(RemoveTreeNoFollow(store.path())); // names QDir cannot spell
}

void TstScanSearch::unreadableFoldersCounted()
{
    if (::geteuid() == 0)
        QSKIP("every folder is readable for root");
    QTemporaryDir store;
    const QDir d(store.path());
    QVERIFY(!TestUtil::writeFile(d, "A.mbox/1.emlx", "x").isEmpty());
    QVERIFY(!TestUtil::writeFile(d, "Locked.mbox/2.emlx", "x").isEmpty());
    const QByteArray locked = QFile::encodeName(d.filePath("Locked.mbox"));
    QCOMPARE(::chmod(locked.constData(), 0), 0);
    // The mode is given back right after the search. QCOMPARE leaves the function on failure, and
    // a folder with mode 0 that still holds a file would keep QTemporaryDir from removing the
    // tree.
    const FileSearch::Result r = FileSearch::search(store.path());
    ::chmod(locked.constData(), 0700);
    QCOMPARE(r.messagePaths, QStringList({d.filePath("A.mbox/1.emlx")}));
    QCOMPARE(r.unreadableFolders, 1);
    // With the folder readable again the count is back to 0, so it belongs to one search and is
    // not carried over.
    QCOMPARE(FileSearch::search(store.path()).unreadableFolders, 0);
}

void TstScanSearch::wideAndDeepTreesInWalkOrder_data()
{
    // files: every file to make, by its path's bytes below the store; messages and parts: what the
    // walk must find, in walk order; locked: folders made unreadable.
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QByteArrayList>("locked");
    // Counts the messages and parts lost to an unusable name anywhere in their path, not the bad
    // folders.
    QTest::addColumn<int>("skipped");
    QTest::addColumn<int>("unreadable");

    QByteArrayList files;
    QStringList messages;
    QStringList parts;
    // Gives 600 messages and 600 parts. Box2 must come before Box10, and the names in the inner
    // list already stand in walk order, so the expected lists need no sorting. Info.plist goes
    // into the files alone and must not be found.
    for (int box = 1; box <= 300; ++box) {
        const QString mailbox = QStringLiteral("V2/Mailboxes/Box%1.mbox/").arg(box);
        const QString dir = mailbox + QStringLiteral("Messages/");
        files << (mailbox + QStringLiteral("Info.plist")).toUtf8();
        for (const QString& name : {QStringLiteral("9.emlx"), QStringLiteral("9.2.emlxpart"),
                                    QStringLiteral("9.10.emlxpart"), QStringLiteral("10.partial.emlx")}) {
            files << (dir + name).toUtf8();
            (name.endsWith(QLatin1String("part")) ? parts : messages) << dir + name;
        }
    }
    QTest::newRow("many sibling mailboxes") << files << messages << parts << QByteArrayList() << 0 << 0;

    // Each folder's files come where the folder's entries stand, between its siblings' files.
    QTest::newRow("files between folders")
        << QByteArrayList({"a/1.emlx", "a/b/2.emlx", "a/b/c/3.emlx", "a/b/c/d/e/f/4.emlx", "a/b/c.emlxpart",
                           "a/b/d.emlx", "a/b 2/5.emlx", "a/b10/6.emlxpart", "a/b10/7.emlx", "a/c.emlx",
                           "a/d/e/8.emlx", "a/d/f.emlx", "a0.emlx", "b/9.emlx", "z.emlx"})
        << QStringList({"a/1.emlx", "a/b/2.emlx", "a/b/c/3.emlx", "a/b/c/d/e/f/4.emlx", "a/b/d.emlx",
                        "a/b 2/5.emlx", "a/b10/7.emlx", "a/c.emlx", "a/d/e/8.emlx", "a/d/f.emlx", "a0.emlx",
                        "b/9.emlx", "z.emlx"})
        << QStringList({"a/b/c.emlxpart", "a/b10/6.emlxpart"}) << QByteArrayList() << 0 << 0;

    // One bad file name in A.mbox, three files below In\xff at different depths and two below
    // B\r.mbox make 6. Z.mbox, a sibling of the bad folder, must still be searched.
    QTest::newRow("unusable names at every depth")
        << QByteArrayList({"A.mbox/1.emlx", "A.mbox/2\n.emlx", "A.mbox/In\xff/3.emlx", "A.mbox/In\xff/x/4.emlxpart",
                           "A.mbox/In\xff/x/y/5.emlx", "A.mbox/Z.mbox/6.emlx", "B\r.mbox/7.emlx",
                           "B\r.mbox/C.mbox/8.emlx", "C.mbox/9.emlxpart"})
        << QStringList({"A.mbox/1.emlx", "A.mbox/Z.mbox/6.emlx"}) << QStringList({"C.mbox/9.emlxpart"})
        << QByteArrayList() << 6 << 0;

    // L1, L3 and L4 count as unreadable, even L4 below a badly named folder. L2 is not counted,
    // since nothing inside L1 can be seen, and neither is 7.emlx for the same reason. The one
    // skipped name is 8.emlx.
    QTest::newRow("unreadable folders nested")
        << QByteArrayList({"A.mbox/1.emlx", "A.mbox/L1/2.emlx", "A.mbox/L1/L2/3.emlx", "A.mbox/M/4.emlx",
                           "A.mbox/M/L3/5.emlx", "A.mbox/M/N/6.emlx", "Bad\xfe/L4/7.emlx", "Bad\xfe/8.emlx",
                           "Z.mbox/9.emlx"})
        << QStringList({"A.mbox/1.emlx", "A.mbox/M/4.emlx", "A.mbox/M/N/6.emlx", "Z.mbox/9.emlx"})
        << QStringList() << QByteArrayList({"A.mbox/L1", "A.mbox/M/L3", "Bad\xfe/L4"}) << 1 << 3;
}

void TstScanSearch::wideAndDeepTreesInWalkOrder()
{
    QFETCH(QByteArrayList, files);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, parts);
    QFETCH(QByteArrayList, locked);
    QFETCH(int, skipped);
    QFETCH(int, unreadable);
    if (!locked.isEmpty() && ::geteuid() == 0)
        QSKIP("every folder is readable for root");

    QTemporaryDir store;
    const QByteArray root = QFile::encodeName(store.path());
    // Made in a shuffled order, so that no listing order of the file system gives the walk order.
    std::shuffle(files.begin(), files.end(), std::mt19937(7));
    // Parent folders are made from the top down, one per slash. The mkdir result is ignored
    // because a parent often exists already; a real failure shows up when the file is opened.
    // O_EXCL makes a path listed twice in a row of data fail.
    for (const QByteArray& rel : files) {
        for (int slash = rel.indexOf('/'); slash >= 0; slash = rel.indexOf('/', slash + 1))
            ::mkdir((root + '/' + rel.left(slash)).constData(), 0700);
        const int fd = ::open((root + '/' + rel).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY2(fd >= 0, rel.constData());
        ::close(fd);
    }
    // Locking has to wait until the files exist, since nothing can be created inside a folder with
    // mode 0.
    for (const QByteArray& rel : locked)
        QCOMPARE(::chmod((root + '/' + rel).constData(), 0), 0);
    const FileSearch::Result r = FileSearch::search(store.path());
    // Unlocked before the comparisons, which may leave the function early.
    for (const QByteArray& rel : locked)
        ::chmod((root + '/' + rel).constData(), 0700);

    // Takes the list by value, so the fetched data stays relative while the copy gets the store
    // path in front.
    auto full = [&store](QStringList rel) {
        for (QString& path : rel)
            path = store.path() + QLatin1Char('/') + path;
        return rel;
    };
    QCOMPARE(r.messagePaths, full(messages));
    QCOMPARE(r.partPaths, full(parts));
    QCOMPARE(r.skippedNames, skipped);
    QCOMPARE(r.unreadableFolders, unreadable);
    QVERIFY(RemoveTreeNoFollow(store.path())); // names QDir cannot spell
}

void TstScanSearch::awkwardRoots_data()
{
    QTest::addColumn<QString>("name");
    // These names would be taken for options, operators or expansions if the root ever passed
    // through a shell or a find command; here they must come back unchanged.
    QTest::newRow("leading dash") << "-name";
    QTest::newRow("expression chars") << "!(";
    QTest::newRow("blanks quotes semicolon dollar") << "a b 'c' \"d\"; $HOME `x`";
    QTest::newRow("non-ascii") << QString::fromUtf8("Post\u00e4mter \u65e5\u672c");
    QTest::newRow("trailing slash") << "store/";
}

void TstScanSearch::awkwardRoots()
{
    QFETCH(QString, name);
    QTemporaryDir parent;
    // Makes the bare name resolve as a relative root in the first round of the loop below.
    QVERIFY(QDir::setCurrent(parent.path()));
    const QDir d(parent.filePath(name));
    QVERIFY(!TestUtil::writeFile(d, "In.mbox/Messages/1.emlx", "x").isEmpty());
    QVERIFY(!TestUtil::writeFile(d, "In.mbox/Messages/1.3.emlxpart", "x").isEmpty());
    // Relative and absolute roots: lines start with the root exactly as given.
    for (const QString& root : {name, parent.filePath(name)}) {
        const FileSearch::Result r = FileSearch::search(root);
        // A root given as "store/" must not lead to a double slash in the results.
        const QString prefix = root.endsWith('/') ? root : root + '/';
        QCOMPARE(r.messagePaths, QStringList(prefix + "In.mbox/Messages/1.emlx"));
        QCOMPARE(r.partPaths, QStringList(prefix + "In.mbox/Messages/1.3.emlxpart"));
        QVERIFY(ScanLists::write(r));
        // Both rounds write to the same files, and the second expects just its own line, so
        // writing replaces the old list instead of appending to it.
        QCOMPARE(TestUtil::readFile(m_cache + "/CorvaneHalvornEmlx"), (prefix + "In.mbox/Messages/1.emlx\n").toUtf8());
        QCOMPARE(TestUtil::readFile(m_cache + "/CorvaneHalvornEmlxPart"),
                 (prefix + "In.mbox/Messages/1.3.emlxpart\n").toUtf8());
    }
    // Steps out before the temporary folder is removed at the end of the function; later tests
    // would otherwise run in a current folder that no longer exists.
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
}

void TstScanSearch::rootIsNotFollowedWhenALink()
{
    QTemporaryDir store;
    QVERIFY(!TestUtil::writeFile(QDir(store.path()), "real/A.mbox/1.emlx", "x").isEmpty());
    QVERIFY(QFile::link(store.filePath("real"), store.filePath("link")));
    // The target does hold a message, so the empty result comes from refusing the link. A missing
    // root and an empty one also give an empty list.
    QCOMPARE(FileSearch::search(store.filePath("link")).messagePaths, QStringList());
    QCOMPARE(FileSearch::search(store.filePath("missing")).messagePaths, QStringList());
    QCOMPARE(FileSearch::search(QString()).messagePaths, QStringList());
}

void TstScanSearch::listFilesEncodings()
{
    FileSearch::Result r;
    // Covers a letter of two UTF-8 bytes, a blank at the end of a line that must not be trimmed,
    // and a character outside the 16-bit range, which takes two UTF-16 units.
    r.messagePaths = QStringList({QString::fromUtf8("/s/\u00c4rger.mbox/1.emlx"), "/s/B.mbox/2.emlx ",
                                  QString::fromUtf8("/s/\U0001F600.mbox/3.emlx")});
    r.partPaths = QStringList({"/s/B.mbox/2.2.emlxpart"});
    QVERIFY(ScanLists::write(r));
    QCOMPARE(TestUtil::readFile(m_cache + "/CorvaneHalvornEmlx"), (r.messagePaths.join('\n') + '\n').toUtf8());
    QCOMPARE(TestUtil::readFile(m_cache + "/CorvaneHalvornEmlxPart"), QByteArray("/s/B.mbox/2.2.emlxpart\n"));
    // Builds the expected bytes in the machine's own byte order, with the mark in front to tell
    // readers which one it is. size() counts 16-bit units, hence the doubling: an empty list gives
    // one unit, 2 bytes.
    auto utf16 = [](const QStringList& lines) {
        QString text = QChar(QChar::ByteOrderMark);
        for (const QString& l : lines)
            text += l + '\n';
        return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    };
    QCOMPARE(TestUtil::readFile(m_cache + "/CorvaneEmlx"), utf16(r.messagePaths));
    QCOMPARE(TestUtil::readFile(m_cache + "/CorvaneEmlxPart"), utf16(r.partPaths));
    // Empty lists: the UTF-8 files are empty, the UTF-16 ones hold only the byte order mark.
    QVERIFY(ScanLists::write(FileSearch::Result()));
    QCOMPARE(TestUtil::readFile(m_cache + "/CorvaneHalvornEmlx"), QByteArray());
    QCOMPARE(TestUtil::readFile(m_cache + "/CorvaneEmlx"), utf16({}));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(m_cache + "/CorvaneEmlx").constData(), &st), 0);
    // The list must be readable and writable by its owner alone.
    QCOMPARE(int(st.st_mode & 0777), 0600);
}

void TstScanSearch::listFilesNeverWrittenThroughALink()
{
    QVERIFY(!WorkingFolder::path().isEmpty());
    const QString victim = TestUtil::writeFile(QDir(m_tmp.path()), "victim", "keep");
    // A link cannot be created over an existing file, and an earlier test may have left this list
    // behind in the shared folder.
    QFile::remove(m_cache + "/CorvaneEmlx");
    QVERIFY(QFile::link(victim, m_cache + "/CorvaneEmlx"));
    FileSearch::Result r;
    r.messagePaths = QStringList("/s/1.emlx");
    QVERIFY(ScanLists::write(r));
    // The target keeps its text and the link is gone from the list's place, so the writer puts a
    // new file there rather than opening what it finds.
    QCOMPARE(TestUtil::readFile(victim), QByteArray("keep"));
    QVERIFY(!QFileInfo(m_cache + "/CorvaneEmlx").isSymLink());

    // A refused working folder writes nothing.
    WorkingFolder::setOverride(m_tmp.filePath("victim"), QString());
    QString error;
    // The override now names a plain file, which cannot serve as a folder, so writing must fail
    // and give a reason.
    QVERIFY(!ScanLists::write(r, &error));
    QVERIFY(!error.isEmpty());
}

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TstScanSearch)
#include "tst_scansearch.moc"
