#include "LineReader.h"
#include "MimeText.h"
#include "PartFiles.h"
#include "TestUtil.h"
#include <QtTest>

class TstTextUtil : public QObject
{
    Q_OBJECT
private slots:
    void lineReaderPositions();
    void lineReaderAcrossBlocks();
    void lineReaderSeesChangedFile();
    void mimeParameter_data();
    void mimeParameter();
    void partFiles();
};

void TstTextUtil::lineReaderPositions()
{
    QTemporaryDir tmp;
    const QString path = TestUtil::writeFile(QDir(tmp.path()), "m.emlx", QByteArray("12\r\nab\ncd\0e\nlast", 16));
    LineReader r;
    QVERIFY(r.open(path));
    QCOMPARE(r.readLine(), QByteArray("12\n"));
    QCOMPARE(r.lineStart(), quint64(0));
    QCOMPARE(r.pos(), quint64(4)); // the dropped CR still counts
    QCOMPARE(r.rawLength(), quint32(4));
    QCOMPARE(r.readLine(), QByteArray("ab\n"));
    const QByteArray withNul = r.readLine();
    QCOMPARE(withNul, QByteArray("cd\0e\n", 5));
    QCOMPARE(LineReader::decode(withNul), QStringLiteral("cd"));
    QCOMPARE(r.readLine(), QByteArray("last"));
    QVERIFY(r.atEnd());
    QCOMPARE(r.readLine(), QByteArray());
    QCOMPARE(r.pos(), quint64(16));
    QVERIFY(r.seek(4));
    QCOMPARE(r.readLine(), QByteArray("ab\n"));
    LineReader missing;
    QVERIFY(!missing.open(tmp.filePath("nope")));
}

void TstTextUtil::lineReaderAcrossBlocks()
{
    QTemporaryDir tmp;
    QByteArray big(3 * 1024 * 1024 + 7, 'x');
    big[1024 * 1024 - 1] = '\r';
    big[1024 * 1024] = '\n'; // CR LF split over the first block edge
    big.append("\ntail\n");
    const QString path = TestUtil::writeFile(QDir(tmp.path()), "big", big);
    LineReader r;
    QVERIFY(r.open(path));
    const QByteArray first = r.readLine();
    QCOMPARE(first.size(), 1024 * 1024); // CR dropped
    QVERIFY(first.endsWith("x\n"));
    QCOMPARE(r.pos(), quint64(1024 * 1024 + 1));
    r.readLine();
    QCOMPARE(r.readLine(), QByteArray("tail\n"));
    QCOMPARE(r.pos(), quint64(big.size()));
}

// The passes of one message take the bytes its readability check read; a new message, or a reader
// outside a message's passes, sees the file as it is now.
void TstTextUtil::lineReaderSeesChangedFile()
{
    QTemporaryDir tmp;
    const QString path = TestUtil::writeFile(QDir(tmp.path()), "1.emlx", "a\nb\n");
    const auto setOldTime = [&] {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    };
    QVERIFY(LineReader::preloadRegularFile(path));
    LineReader first;
    QVERIFY(first.open(path));
    QCOMPARE(first.readLine(), QByteArray("a\n"));

    // Same size, other bytes, another modification time: within the message, its bytes as read.
    TestUtil::writeFile(QDir(tmp.path()), "1.emlx", "c\nd\n");
    setOldTime();
    LineReader samePass;
    QVERIFY(samePass.open(path));
    QCOMPARE(samePass.readLine(), QByteArray("a\n"));
    QCOMPARE(first.readLine(), QByteArray("b\n")); // a reader keeps what it has read

    // The next message with the same path reads anew.
    QVERIFY(LineReader::preloadRegularFile(path));
    LineReader second;
    QVERIFY(second.open(path));
    QCOMPARE(second.readLine(), QByteArray("c\n"));

    // After the message, kept bytes are checked against the file.
    LineReader::endMessage();
    TestUtil::writeFile(QDir(tmp.path()), "1.emlx", "e\nf\n");
    setOldTime();
    LineReader third;
    QVERIFY(third.open(path));
    QCOMPARE(third.readLine(), QByteArray("e\n"));
    TestUtil::writeFile(QDir(tmp.path()), "1.emlx", "xyz\n");
    LineReader fourth;
    QVERIFY(fourth.open(path));
    QCOMPARE(fourth.readLine(), QByteArray("xyz\n"));
    QVERIFY(QFile::remove(path));
    LineReader gone;
    QVERIFY(!gone.open(path));

    // A file removed during its own message's passes is still parsed from the bytes read.
    TestUtil::writeFile(QDir(tmp.path()), "1.emlx", "g\n");
    QVERIFY(LineReader::preloadRegularFile(path));
    QVERIFY(QFile::remove(path));
    LineReader removed;
    QVERIFY(removed.open(path));
    QCOMPARE(removed.readLine(), QByteArray("g\n"));
    // Another path in between reads its own file.
    const QString other = TestUtil::writeFile(QDir(tmp.path()), "2.emlx", "h\n");
    LineReader otherReader;
    QVERIFY(otherReader.open(other));
    QCOMPARE(otherReader.readLine(), QByteArray("h\n"));

    QVERIFY(!LineReader::preloadRegularFile(path));
    QVERIFY(!gone.open(path));
    QVERIFY(!gone.open(tmp.path())); // a folder is no message file
    QVERIFY(!LineReader::preloadRegularFile(tmp.path()));
}

void TstTextUtil::mimeParameter_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("quoted then more") << QByteArray("Content-Type: multipart/signed; boundary=\"S1\"; protocol=\"application/pgp-signature\"\n")
                                      << QByteArray("boundary") << QByteArray("S1");
    QTest::newRow("unquoted") << QByteArray("Content-Type: text/plain; charset=utf-8; format=flowed\n") << QByteArray("charset") << QByteArray("utf-8");
    QTest::newRow("any case") << QByteArray("Content-Type: text/plain; CharSet=ISO-8859-1\n") << QByteArray("charset") << QByteArray("ISO-8859-1");
    QTest::newRow("folded") << QByteArray("Content-Type: multipart/mixed;\n\tboundary=\"Apple-Mail=_1\"\n") << QByteArray("boundary") << QByteArray("Apple-Mail=_1");
    QTest::newRow("name not filename") << QByteArray("Content-Disposition: attachment; filename=\"b.pdf\"\n") << QByteArray("name") << QByteArray();
    QTest::newRow("name with mode") << QByteArray("Content-Type: application/pdf; name=\"a.pdf\"; x-unix-mode=0644\n") << QByteArray("name") << QByteArray("a.pdf");
    QTest::newRow("absent") << QByteArray("Content-Type: text/plain\n") << QByteArray("charset") << QByteArray();
    QTest::newRow("quoted with semicolon") << QByteArray("X: a; name=\"x;y.txt\"\n") << QByteArray("name") << QByteArray("x;y.txt");
}

void TstTextUtil::mimeParameter()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, expected);
    const QByteArray got = MimeParameter(header, name);
    QCOMPARE(got, expected);
    QCOMPARE(got.isNull(), expected.isNull());
}

void TstTextUtil::partFiles()
{
    const QString msg = "/s/INBOX.mbox/Messages/12345.partial.emlx";
    QCOMPARE(PartFileKey(msg), QString("/s/INBOX.mbox/Messages/12345."));
    QVERIFY(IsPartialMessagePath(msg));
    QVERIFY(!IsPartialMessagePath("/s/1.emlx"));
    const QStringList parts = {"/s/INBOX.mbox/Messages/1234.2.emlxpart", "/s/INBOX.mbox/Messages/12345.2.emlxpart",
                               "/s/INBOX.mbox/Messages/12345.10.emlxpart", "/s/Other.mbox/Messages/12345.2.emlxpart"};
    QCOMPARE(PartFilesOfMessage(msg, parts), QStringList({parts[1], parts[2]}));
    // A folder named with "partial.emlx" keeps its parts.
    const QString odd = "/s/old.partial.emlx.mbox/Messages/7.partial.emlx";
    QCOMPARE(PartFilesOfMessage(odd, {"/s/old.partial.emlx.mbox/Messages/7.3.emlxpart"}).size(), 1);
    QVERIFY(PartFilesOfMessage("/s/7.emlx", parts).isEmpty());
}

QTEST_GUILESS_MAIN(TstTextUtil)
#include "tst_textutil.moc"
