/*
 * Runs the folder, charset, mail-store and file-opening helpers against trees built afresh in a
 * temporary folder, or against the machine's passwd entries. The folder override is state shared
 * by the whole process: a test sets it before its first WorkingFolder call, and cleanup() clears
 * it again. Table-driven tests take their rows from the matching _data function, and the store
 * rows go through both OpenStoreFile and the walk. TestFile supplies the one-byte files whose
 * presence or size the checks rely on.
 */
#include "Codecs.h"
#include "ConsoleUser.h"
#include "SafeFile.h"
#include "WorkingFolder.h"
#include <QTextCodec>
#include <QtTest>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

bool TestFile(const QString& path);

class TstPlatform : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and each data row, also when one has failed.
    // Without it an override would outlive its QTemporaryDir, and defaultLocationsAreTheTestsOwn
    // would see that path and not the default.
    void cleanup() { WorkingFolder::setOverride(QString(), QString()); }
    void workingFolderIsPrivate();
    void workingFolderRefusesLinkAndOpenFolder();
    void defaultLocationsAreTheTestsOwn();
    void koreanCodec_data();
    void koreanCodec();
    void consoleUser();
    void mailStoreOfUser_data();
    void mailStoreOfUser();
    void defaultMailStoreFromPasswd();
    void openNoFollowRefusesLink();
    void openStoreFile_data();
    void openStoreFile();
    void removeTreeDoesNotFollowLinks();
};

void TstPlatform::workingFolderIsPrivate()
{
    QTemporaryDir tmp;
    // Neither a nor b exists yet, so path() has to create the parents as well as the folder
    // itself.
    const QString cache = tmp.filePath("a/b/cache");
    WorkingFolder::setOverride(cache, tmp.filePath("config"));
    QString error;
    QCOMPARE(WorkingFolder::path(&error), cache);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(cache).constData(), &st), 0);
    // The mask leaves the nine permission bits, which must be exactly 0700: a folder open to the
    // group fails just like one open to others.
    QCOMPARE(int(st.st_mode & 0777), 0700);
    QCOMPARE(WorkingFolder::filePath("CorvaneEmlx"), cache + "/CorvaneEmlx");
    QCOMPARE(WorkingFolder::configPath(), tmp.filePath("config"));
}

void TstPlatform::workingFolderRefusesLinkAndOpenFolder()
{
    QTemporaryDir tmp;
    // The link leads to a real folder, so a check that followed it would find a directory. The
    // error text then shows that the link itself was the reason.
    QDir(tmp.path()).mkdir("real");
    QVERIFY(QFile::link(tmp.filePath("real"), tmp.filePath("link")));
    WorkingFolder::setOverride(tmp.filePath("link"), QString());
    QString error;
    QVERIFY(WorkingFolder::path(&error).isEmpty());
    QVERIFY(error.contains("symbolic link"));
    // The failure must carry through to filePath(). Joining an empty folder with "/x" would give
    // "/x", a path in the root of the file system.
    QVERIFY(WorkingFolder::filePath("x").isEmpty());

    // The mode mkdir gives depends on the umask, so chmod sets it outright: 0755 lets group and
    // others read and enter.
    QDir(tmp.path()).mkdir("open");
    ::chmod(QFile::encodeName(tmp.filePath("open")).constData(), 0755);
    WorkingFolder::setOverride(tmp.filePath("open"), QString());
    QVERIFY(WorkingFolder::path(&error).isEmpty());
    QVERIFY(error.contains("others"));

    // A plain file in the folder's place is refused too. The wording of its error is not fixed
    // here.
    QVERIFY(TestFile(tmp.filePath("file")));
    WorkingFolder::setOverride(tmp.filePath("file"), QString());
    QVERIFY(WorkingFolder::path(&error).isEmpty());
}

void TstPlatform::defaultLocationsAreTheTestsOwn()
{
    // CTest points the cache at the test's own folder; the default location must follow it.
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // With an empty value the check below would shrink to startsWith("/"), which any absolute path
    // meets.
    if (cache.isEmpty())
        QSKIP("not run under CTest");
    QVERIFY(WorkingFolder::path().startsWith(cache + "/"));
}



void TstPlatform::koreanCodec_data()
{
    // The first two rows differ only in case, so the charset lookup must ignore it.
    QTest::addColumn<QByteArray>("charset");
    QTest::newRow("ks_c") << QByteArray("ks_c_5601-1987");
    QTest::newRow("KS_C") << QByteArray("KS_C_5601-1987");
    QTest::newRow("cp949") << QByteArray("cp949");
}

void TstPlatform::koreanCodec()
{
    QFETCH(QByteArray, charset);
    QTextCodec* codec = CodecForCharset(charset);
    QVERIFY(codec);
    // The two bytes are one Korean character, U+D55C. A single-byte codec would return two
    // characters and fail the comparison.
    QCOMPARE(codec->toUnicode("\xC7\xD1"), QString(QChar(0xD55C)));
    // An unknown or empty charset yields null and no fallback codec, so a caller has to test the
    // pointer before using it.
    QVERIFY(CodecForCharset("x-no-such-charset") == nullptr);
    QVERIFY(CodecForCharset("") == nullptr);
}

void TstPlatform::consoleUser()
{
    QVERIFY(!ConsoleUserName().isEmpty());
}

void TstPlatform::mailStoreOfUser_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("store");
    // Debian's own entries: root's home is /root; nobody's home does not exist, and is proposed all
    // the same.
    QTest::newRow("root") << "root" << "/root/Library/Mail";
    QTest::newRow("ordinary user") << "nobody" << "/nonexistent/Library/Mail";
    // User names are matched by exact case. A name without an entry contributes no home, which
    // leaves just "/Library/Mail".
    QTest::newRow("case matters") << "Root" << "/Library/Mail";
    QTest::newRow("no such user") << "no-such-user-corvane" << "/Library/Mail";
    QTest::newRow("no name") << "" << "/Library/Mail";
}

void TstPlatform::mailStoreOfUser()
{
    QFETCH(QString, name);
    QFETCH(QString, store);
    QCOMPARE(MailStoreOfUser(name), store);
}

void TstPlatform::defaultMailStoreFromPasswd()
{
    // The passwd entry counts, not $HOME (which every test process has of its own).
    const struct passwd* pw = ::getpwuid(::geteuid());
    // getpwuid returns null when the user id has no entry, so this must come before pw_dir is
    // read.
    QVERIFY(pw && pw->pw_dir);
    // The entry lies in static storage that a later passwd lookup may overwrite. Converting it to
    // a QString here takes a copy before DefaultMailStore() is called.
    QString home = QFile::decodeName(pw->pw_dir);
    // A home of "/" shrinks to an empty string and gives "/Library/Mail"; "/home/a/" gives
    // "/home/a/Library/Mail" without a double slash.
    while (home.endsWith('/'))
        home.chop(1);
    // This is a precondition. If $HOME named the same folder, the next comparison would also pass
    // for code that reads $HOME.
    QVERIFY(QDir::homePath() != home);
    QCOMPARE(DefaultMailStore(), home + "/Library/Mail");
    QCOMPARE(DefaultMailStore(), MailStoreOfUser(ConsoleUserName()));
}

void TstPlatform::openNoFollowRefusesLink()
{
    QTemporaryDir tmp;
    QVERIFY(TestFile(tmp.filePath("target")));
    QVERIFY(QFile::link(tmp.filePath("target"), tmp.filePath("link")));
    // O_CREAT on a link to an existing file would normally open the target for writing. The result
    // must be -1.
    QCOMPARE(OpenNoFollow(tmp.filePath("link"), O_WRONLY | O_CREAT, 0600), -1);
    const int fd = OpenNoFollow(tmp.filePath("new"), O_WRONLY | O_CREAT | O_EXCL, 0600);
    QVERIFY(fd >= 0);
    ::close(fd);
}

void TstPlatform::openStoreFile_data()
{
    QTest::addColumn<QString>("root"); // "" for none
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("opens");
    QTest::newRow("file below the store") << "store" << "store/A.mbox/Messages/1.emlx" << true;
    // The scan resolves a store folder chosen through a link before anything is opened below it.
    QTest::newRow("store folder is a link") << "storelink" << "storelink/A.mbox/Messages/1.emlx" << false;
    QTest::newRow("file is a link") << "store" << "store/A.mbox/Messages/2.emlx" << false;
    QTest::newRow("Messages folder is a link") << "store" << "store/C.mbox/Messages/1.emlx" << false;
    QTest::newRow("mailbox folder is a link") << "store" << "store/B.mbox/Messages/1.emlx" << false;
    // From store/A.mbox two steps up lead to the temporary folder, and outside/Messages/1.emlx
    // exists there. The refusal therefore can't come from a missing file.
    QTest::newRow("climbs out") << "store" << "store/A.mbox/../../outside/Messages/1.emlx" << false;
    QTest::newRow("climbs out first") << "store" << "store/../store/A.mbox/Messages/1.emlx" << false;
    // This path never leaves the store and ends at the same file as the first row, yet it is
    // refused because of the "..".
    QTest::newRow("climbs and comes back") << "store" << "store/A.mbox/Messages/../Messages/1.emlx" << false;
    // Opening a FIFO for reading normally waits for a writer, so an opener that took no care of
    // this would hang here.
    QTest::newRow("fifo") << "store" << "store/A.mbox/Messages/3.emlx" << false;
    QTest::newRow("folder") << "store" << "store/A.mbox/Messages" << false;
    QTest::newRow("no store, no link") << "" << "store/A.mbox/Messages/1.emlx" << true;
    QTest::newRow("no store, link on the way") << "" << "storelink/A.mbox/Messages/1.emlx" << false;
    QTest::newRow("not below the store, link on the way") << "outside" << "storelink/A.mbox/Messages/1.emlx" << false;
}

// No link below the store folder is followed, by openat2 and by the walk that stands in for it.
void TstPlatform::openStoreFile()
{
    QFETCH(QString, root);
    QFETCH(QString, path);
    QFETCH(bool, opens);
    QTemporaryDir tmp;
    // The temporary folder may itself be reached through a link. The rows without a store refuse
    // links anywhere on the way, so the test has to start from the resolved path.
    const QDir dir(QFileInfo(tmp.path()).canonicalFilePath());
    QVERIFY(dir.mkpath("store/A.mbox/Messages") && dir.mkpath("store/C.mbox") && dir.mkpath("outside/Messages"));
    QVERIFY(TestFile(dir.filePath("store/A.mbox/Messages/1.emlx")));
    QVERIFY(TestFile(dir.filePath("outside/Messages/1.emlx")));
    QVERIFY(QFile::link(dir.filePath("store/A.mbox/Messages/1.emlx"), dir.filePath("store/A.mbox/Messages/2.emlx")));
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("store/A.mbox/Messages/3.emlx")).constData(), 0600) == 0);
    QVERIFY(QFile::link(dir.filePath("outside"), dir.filePath("store/B.mbox")));
    QVERIFY(QFile::link(dir.filePath("outside/Messages"), dir.filePath("store/C.mbox/Messages")));
    QVERIFY(QFile::link(dir.filePath("store"), dir.filePath("storelink")));

    // dir.filePath("") would return the temporary folder itself, turning "no store" into a store.
    const QString rootPath = root.isEmpty() ? QString() : dir.filePath(root);
    struct stat st;
    const int fd = OpenStoreFile(rootPath, dir.filePath(path), &st);
    QCOMPARE(fd >= 0, opens);
    if (fd >= 0) {
        // TestFile writes one byte, so a size of 1 shows that st was filled in for the opened
        // file.
        QCOMPARE(qint64(st.st_size), qint64(1));
        ::close(fd);
    }
    // The walk starts at an open store folder and takes a path relative to it, so rows without
    // such a pair end here.
    if (root.isEmpty() || !path.startsWith(root + '/'))
        return;
    // O_PATH with O_NOFOLLOW alone would hand back a descriptor for the link itself. O_DIRECTORY
    // makes the open fail instead, which is how the "store folder is a link" row reaches the
    // branch below.
    const int rootFd = ::open(QFile::encodeName(rootPath).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (rootFd < 0) {
        QVERIFY(!opens);
        return;
    }
    // The +1 skips the slash: with root "store", "store/A.mbox/Messages/1.emlx" becomes
    // "A.mbox/Messages/1.emlx".
    const int walked = SafeFileDetail::OpenBeneathByWalk(rootFd, QFile::encodeName(path.mid(root.size() + 1)), O_RDONLY);
    ::close(rootFd);
    if (walked >= 0) {
        struct stat wst;
        QVERIFY(::fstat(walked, &wst) == 0);
        ::close(walked);
        // The walk opens what it meets; the caller takes only a regular file.
        QCOMPARE(S_ISREG(wst.st_mode), opens);
    } else {
        QVERIFY(!opens);
    }
}

void TstPlatform::removeTreeDoesNotFollowLinks()
{
    QTemporaryDir tmp;
    QDir root(tmp.path());
    root.mkpath("keep/inner");
    QVERIFY(TestFile(root.filePath("keep/inner/precious")));
    root.mkpath("gone/sub");
    QVERIFY(TestFile(root.filePath("gone/sub/f")));
    // Following this link during the removal would empty keep, which lies beside the folder being
    // removed.
    QVERIFY(QFile::link(root.filePath("keep"), root.filePath("gone/link-to-keep")));
    QString error;
    QVERIFY2(RemoveTreeNoFollow(root.filePath("gone"), &error), qPrintable(error));
    QVERIFY(!QFileInfo::exists(root.filePath("gone")));
    QVERIFY(QFileInfo::exists(root.filePath("keep/inner/precious")));
    // A link in the place of the folder goes as a link.
    QVERIFY(QFile::link(root.filePath("keep"), root.filePath("linked")));
    QVERIFY(RemoveTreeNoFollow(root.filePath("linked")));
    QVERIFY(QFileInfo::exists(root.filePath("keep/inner/precious")));
    // A missing folder counts as removed, so callers need not check for it first.
    QVERIFY(RemoveTreeNoFollow(root.filePath("missing")));
}

bool TestFile(const QString& path)
{
    // The parent folder must exist already, since QFile does not create it. The byte reaches the
    // disk at the latest when f is destroyed on return.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

QTEST_GUILESS_MAIN(TstPlatform)
#include "tst_platform.moc"
