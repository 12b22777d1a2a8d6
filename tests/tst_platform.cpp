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
    void removeTreeDoesNotFollowLinks();
};

void TstPlatform::workingFolderIsPrivate()
{
    QTemporaryDir tmp;
    const QString cache = tmp.filePath("a/b/cache");
    WorkingFolder::setOverride(cache, tmp.filePath("config"));
    QString error;
    QCOMPARE(WorkingFolder::path(&error), cache);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(cache).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
    QCOMPARE(WorkingFolder::filePath("CorvaneEmlx"), cache + "/CorvaneEmlx");
    QCOMPARE(WorkingFolder::configPath(), tmp.filePath("config"));
}

void TstPlatform::workingFolderRefusesLinkAndOpenFolder()
{
    QTemporaryDir tmp;
    QDir(tmp.path()).mkdir("real");
    QVERIFY(QFile::link(tmp.filePath("real"), tmp.filePath("link")));
    WorkingFolder::setOverride(tmp.filePath("link"), QString());
    QString error;
    QVERIFY(WorkingFolder::path(&error).isEmpty());
    QVERIFY(error.contains("symbolic link"));
    QVERIFY(WorkingFolder::filePath("x").isEmpty());

    QDir(tmp.path()).mkdir("open");
    ::chmod(QFile::encodeName(tmp.filePath("open")).constData(), 0755);
    WorkingFolder::setOverride(tmp.filePath("open"), QString());
    QVERIFY(WorkingFolder::path(&error).isEmpty());
    QVERIFY(error.contains("others"));

    QVERIFY(TestFile(tmp.filePath("file")));
    WorkingFolder::setOverride(tmp.filePath("file"), QString());
    QVERIFY(WorkingFolder::path(&error).isEmpty());
}

void TstPlatform::defaultLocationsAreTheTestsOwn()
{
    // CTest points the cache at the test's own folder; the default location must follow it.
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty())
        QSKIP("not run under CTest");
    QVERIFY(WorkingFolder::path().startsWith(cache + "/"));
}



void TstPlatform::koreanCodec_data()
{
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
    QCOMPARE(codec->toUnicode("\xC7\xD1"), QString(QChar(0xD55C)));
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
    QVERIFY(pw && pw->pw_dir);
    QString home = QFile::decodeName(pw->pw_dir);
    while (home.endsWith('/'))
        home.chop(1);
    QVERIFY(QDir::homePath() != home);
    QCOMPARE(DefaultMailStore(), home + "/Library/Mail");
    QCOMPARE(DefaultMailStore(), MailStoreOfUser(ConsoleUserName()));
}

void TstPlatform::openNoFollowRefusesLink()
{
    QTemporaryDir tmp;
    QVERIFY(TestFile(tmp.filePath("target")));
    QVERIFY(QFile::link(tmp.filePath("target"), tmp.filePath("link")));
    QCOMPARE(OpenNoFollow(tmp.filePath("link"), O_WRONLY | O_CREAT, 0600), -1);
    const int fd = OpenNoFollow(tmp.filePath("new"), O_WRONLY | O_CREAT | O_EXCL, 0600);
    QVERIFY(fd >= 0);
    ::close(fd);
}

void TstPlatform::removeTreeDoesNotFollowLinks()
{
    QTemporaryDir tmp;
    QDir root(tmp.path());
    root.mkpath("keep/inner");
    QVERIFY(TestFile(root.filePath("keep/inner/precious")));
    root.mkpath("gone/sub");
    QVERIFY(TestFile(root.filePath("gone/sub/f")));
    QVERIFY(QFile::link(root.filePath("keep"), root.filePath("gone/link-to-keep")));
    QString error;
    QVERIFY2(RemoveTreeNoFollow(root.filePath("gone"), &error), qPrintable(error));
    QVERIFY(!QFileInfo::exists(root.filePath("gone")));
    QVERIFY(QFileInfo::exists(root.filePath("keep/inner/precious")));
    // A link in the place of the folder goes as a link.
    QVERIFY(QFile::link(root.filePath("keep"), root.filePath("linked")));
    QVERIFY(RemoveTreeNoFollow(root.filePath("linked")));
    QVERIFY(QFileInfo::exists(root.filePath("keep/inner/precious")));
    QVERIFY(RemoveTreeNoFollow(root.filePath("missing")));
}

bool TestFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

QTEST_GUILESS_MAIN(TstPlatform)
#include "tst_platform.moc"
