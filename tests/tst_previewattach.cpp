// Attachment extraction into the private folder, and the system opener.
#include "AttachmentExtractor.h"
#include "LineReader.h"
#include "Records.h"
#include "ScaningThread.h"
#include "SystemOpener.h"
#include "TestUtil.h"
#include "WorkingFolder.h"
#include <QRandomGenerator>
#include <QtTest>
#include <sys/stat.h>

namespace {

// The fixed seed gives the same bytes on every run, so a failure can be repeated. Values run from
// 0 to 255, so NUL, CR and LF may occur in the data.
QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(gen.bounded(256));
    return b;
}

// Breaks the Base64 text into lines of 76 characters, the longest that MIME allows, and ends the
// last line too. 5000 bytes become 6668 characters: 87 full lines and one of 56. Empty data gives
// no line at all.
QByteArray base64Lines(const QByteArray& data, const QByteArray& lineEnd)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    for (int i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + lineEnd;
    return out;
}

// lstat reports on a link itself and not on its target, so a link in a file's place can't pass for
// a private file. A missing file gives -1, which equals no expected mode and still has the execute
// bits set when masked with 0111.
int fileMode(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// A message whose parts are given as (header, data) pairs; records the data ranges.
struct Builder
{
    // An .emlx file opens with a byte count. It stays at 4096 here whatever the parts add up to,
    // so the tests rest on the recorded offsets and not on this number.
    QByteArray file = "4096    \nContent-Type: multipart/mixed; boundary=\"b\"\n\n";
    // Offsets into the finished file, one pair per part() call in call order: the first byte of
    // the data and the byte just after it.
    QList<QPair<quint64, quint64>> ranges;
    // The header must bring its own line end; the "\n" added after it makes the blank line before
    // the data. The range ends where the next delimiter starts, so it includes the line end in
    // front of that delimiter. Example: the opening text takes 54 bytes, "--b\n" 4 and a header of
    // "\n" 2, so the data "b25l\n" has the range 60 to 65.
    void part(const QByteArray& header, const QByteArray& data)
    {
        file += "--b\n" + header + "\n";
        const quint64 start = quint64(file.size());
        file += data;
        ranges.append({start, quint64(file.size())});
    }
    // Appends the closing delimiter and the property list to a copy. The recorded ranges stay
    // valid because nothing is put in front of the parts.
    QByteArray finish()
    {
        return file + "--b--\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist/>\n";
    }
};

} // namespace

class TstPreviewAttach : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fileNames_data();
    void fileNames();
    void extractsByteForByte();
    void decodingByTransferEncoding_data();
    void decodingByTransferEncoding();
    void quotedPrintable_data();
    void quotedPrintable();
    void uuencoded_data();
    void uuencoded();
    void bytesAsTheyStand_data();
    void bytesAsTheyStand();
    void base64LineLongerThanTheBlock();
    void namesStayInTheFolder();
    void partFiles();
    void offsetsClampedToTheFile();
    void folderRemovalDoesNotFollowLinks();
    void newFilesOnly();
    void partialMessageFixture();
    void opener_data();
    void opener();
    void openerRefusesLinkedOutput();
    void launchedApplicationOutlivesTheOpener();

private:
    // One test object serves all the tests, so the folder is held by pointer: init() makes a new
    // one for each test and data row, and cleanup() deletes it with its contents.
    QTemporaryDir* m_tmp = nullptr;
    QString m_cache;
};

void TstPreviewAttach::init()
{
    m_tmp = new QTemporaryDir;
    // A failed check in init() keeps the test function from running, so no test works with an
    // unusable folder.
    QVERIFY(m_tmp->isValid());
    m_cache = m_tmp->filePath("cache");
    WorkingFolder::setOverride(m_cache, m_tmp->filePath("config"));
}

void TstPreviewAttach::cleanup()
{
    // The override is dropped first, so that it never names a folder that has been deleted.
    WorkingFolder::setOverride(QString(), QString());
    delete m_tmp;
    m_tmp = nullptr;
}

void TstPreviewAttach::fileNames_data()
{
    // The expected file name is the index followed by the last component of the stored name, with
    // control characters taken out. The index keeps equal names apart.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain") << 0 << "report.pdf" << "0report.pdf";
    QTest::newRow("index") << 12 << "photo.jpg" << "12photo.jpg";
    QTest::newRow("dot dot") << 0 << "../../notes.txt" << "0notes.txt";
    // This name has no slash to cut at, so it stays whole. With the index in front, "1.." is an
    // ordinary file name and no longer the parent folder.
    QTest::newRow("only dot dot") << 1 << ".." << "1..";
    QTest::newRow("absolute") << 2 << "/etc/passwd" << "2passwd";
    // Nothing follows the last slash, which leaves the index alone as the name, as for an empty
    // name.
    QTest::newRow("trailing slash") << 3 << "dir/" << "3";
    // The literals are split because a hex escape takes in every hex digit after it: "\x01b" would
    // be the single character 0x1B. The same holds for the d after \x7f. QChar(0x85) adds a
    // control character from above the ASCII range.
    QTest::newRow("control chars") << 0 << QString("a\x01" "b\nc\x7f" "d") + QChar(0x85) + ".txt"
                                   << "0abcd.txt";
    // Without the newline the name reads "x/../y.txt", whose last component is y.txt.
    QTest::newRow("newline hides a slash") << 0 << "x/\n../y.txt" << "0y.txt";
    QTest::newRow("non-ascii kept") << 0 << QString::fromUtf8("\xc3\xa9t\xc3\xa9.doc")
                                    << QString::fromUtf8("0\xc3\xa9t\xc3\xa9.doc");
    QTest::newRow("empty") << 4 << QString() << "4";
}

void TstPreviewAttach::fileNames()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, file);
    QCOMPARE(AttachmentExtractor::fileName(index, name), file);
}

void TstPreviewAttach::extractsByteForByte()
{
    const QByteArray pdf = randomBytes(5000, 1);
    const QByteArray jpg = randomBytes(777, 2);
    Builder b;
    b.part("Content-Type: application/pdf; name=a.pdf\nContent-Transfer-Encoding: base64\n",
           base64Lines(pdf, "\n"));
    // Blank lines before the delimiter, and CR LF line ends, change nothing.
    b.part("Content-Type: image/jpeg\nContent-Transfer-Encoding: base64\n",
           base64Lines(jpg, "\r\n") + "\r\n\r\n");
    // Quoted-printable data is decoded by its own encoding, not as Base64.
    b.part("Content-Type: application/pdf\nContent-Transfer-Encoding: quoted-printable\n",
           "=01=02=\n=FF\n");
    const QString path = TestUtil::writeFile(QDir(m_tmp->path()), "1.emlx", b.finish());

    MailAtrib* mail = NewMailAtrib();
    // No encoding is given here, and the data is expected to come out decoded from Base64. That
    // differs from passing an explicit null QString(), which bytesAsTheyStand expects to be
    // written unchanged.
    TestUtil::addAttachment(mail, "a.pdf", b.ranges[0].first, b.ranges[0].second);
    TestUtil::addAttachment(mail, "b.jpg", b.ranges[1].first, b.ranges[1].second);
    // The name repeats the first attachment's, and the encoding is spelled in mixed case, which
    // must not matter.
    TestUtil::addAttachment(mail, "a.pdf", b.ranges[2].first, b.ranges[2].second, QString(), "Quoted-Printable");
    LineReader reader;
    QVERIFY(reader.open(path));
    const auto items = AttachmentExtractor::extractAll(reader, *mail);
    QCOMPARE(items.size(), 3);
    const QString folder = AttachmentExtractor::folderPath();
    QCOMPARE(folder, m_cache + "/sys_mail_att");
    QCOMPARE(fileMode(folder), 0700);
    QCOMPARE(items[0].name, QString("a.pdf"));
    QCOMPARE(items[1].name, QString("b.jpg"));
    QCOMPARE(items[2].name, QString("a.pdf"));
    // Index 0 here and index 2 below keep the two attachments called a.pdf in separate files.
    QCOMPARE(items[0].filePath, folder + "/0a.pdf");
    QCOMPARE(items[1].filePath, folder + "/1b.jpg");
    QCOMPARE(items[2].filePath, folder + "/2a.pdf");
    QCOMPARE(TestUtil::readFile(items[0].filePath), pdf);
    QCOMPARE(TestUtil::readFile(items[1].filePath), jpg);
    // The last line end belongs to the delimiter line after it.
    QCOMPARE(TestUtil::readFile(items[2].filePath), QByteArray("\x01\x02\xFF"));
    for (const auto& item : items)
        QCOMPARE(fileMode(item.filePath), 0600);
    // Exactly as many files as attachments: extraction leaves no temporary or extra file behind.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 3);
}

void TstPreviewAttach::decodingByTransferEncoding_data()
{
    using D = AttachmentExtractor::Decoding;
    QTest::addColumn<QByteArray>("encoding"); // "<null>": the part declared none
    // The enum travels as int, so it needs no metatype registration to be a test column.
    QTest::addColumn<int>("decoding");
    QTest::newRow("base64") << QByteArray("base64") << int(D::Base64);
    QTest::newRow("BASE64") << QByteArray("BASE64") << int(D::Base64);
    QTest::newRow("quoted-printable") << QByteArray("Quoted-Printable") << int(D::QuotedPrintable);
    QTest::newRow("7bit") << QByteArray("7bit") << int(D::AsItStands);
    QTest::newRow("8bit") << QByteArray("8bit") << int(D::AsItStands);
    QTest::newRow("binary") << QByteArray("binary") << int(D::AsItStands);
    QTest::newRow("x-uuencode") << QByteArray("x-uuencode") << int(D::Uuencode);
    QTest::newRow("uuencode") << QByteArray("UUENCODE") << int(D::Uuencode);
    QTest::newRow("x-uue") << QByteArray("x-uue") << int(D::Uuencode);
    // An encoding without a decoder is not an error; its data is kept unchanged, as for a part
    // that declares none.
    QTest::newRow("unknown") << QByteArray("x-binhex") << int(D::AsItStands);
    QTest::newRow("none") << QByteArray("<null>") << int(D::AsItStands);
}

void TstPreviewAttach::decodingByTransferEncoding()
{
    QFETCH(QByteArray, encoding);
    QFETCH(int, decoding);
    // constData() does not return null even for a null QByteArray, so the marker text has to be
    // turned into a null pointer here. The pointer otherwise points into encoding, which lives
    // until the function ends.
    const char* value = encoding == "<null>" ? nullptr : encoding.constData();
    QCOMPARE(int(AttachmentExtractor::decodingOf(value)), decoding);
}

void TstPreviewAttach::quotedPrintable_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("decoded");
    // "=3D" and "=3d" both stand for the byte 0x3D, the equals sign itself.
    QTest::newRow("escapes in either case") << QByteArray("a=3Db=3db=C3=A9") << QByteArray("a=b=b\xC3\xA9");
    QTest::newRow("soft break") << QByteArray("long li=\nne\n") << QByteArray("long line\n");
    QTest::newRow("soft break, CR LF") << QByteArray("long li=\r\nne\r\n") << QByteArray("long line\r\n");
    // Blanks between the "=" and the line end don't count, so the line still joins the next one.
    QTest::newRow("blanks after a soft break") << QByteArray("a= \t\nb") << QByteArray("ab");
    // Bare blanks before a line end are dropped, and so are those at the very end of the data,
    // where no line end follows.
    QTest::newRow("blanks at a line's end go") << QByteArray("a \t\nb  ") << QByteArray("a\nb");
    // The blank comes from an escape, so the trimming must look at the encoded text: trimming
    // after decoding would lose it.
    QTest::newRow("encoded blank stays") << QByteArray("a=20\n") << QByteArray("a \n");
    QTest::newRow("line ends stand") << QByteArray("a\r\nb\nc") << QByteArray("a\r\nb\nc");
    // G is no hex digit, and "=4" ends after one digit. Both are passed on unchanged, and so is
    // the blank between them, which isn't at a line's end.
    QTest::newRow("bad escapes stand") << QByteArray("=G1 =4") << QByteArray("=G1 =4");
    QTest::newRow("soft break at the end") << QByteArray("end=") << QByteArray("end");
    // The length is given because the constructor would otherwise stop at the NUL and test only
    // the first byte.
    QTest::newRow("8-bit bytes stand") << QByteArray("\xFF\x00x", 3) << QByteArray("\xFF\x00x", 3);
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TstPreviewAttach::quotedPrintable()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, decoded);
    QCOMPARE(ScaningThread::QDecode(data), decoded);
}

void TstPreviewAttach::uuencoded_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("decoded");
    // Each character stands for its code minus 32. "#" is 3, the number of bytes on the line;
    // "0V%T" is 16, 54, 5, 52, whose 24 bits are 43 61 74 in hex, "Cat". The backtick counts as 0
    // and so marks the line without data before "end".
    QTest::newRow("backticks") << QByteArray("begin 644 cat.txt\n#0V%T\n`\nend\n") << QByteArray("Cat");
    // "$" announces 4 bytes. "   !" is 0, 0, 0, 1 and gives 0, 0, 1. Of the second group only " @"
    // is left, 0 and 32, which gives the byte 2; the dropped blanks have to be taken as zeros.
    QTest::newRow("blanks, trailing ones dropped, CR LF")
        << QByteArray("begin 600 x\r\n$   ! @\r\n \r\nend\r\n") << QByteArray("\0\0\1\2", 4);
    // "!" announces 1 byte, and "80" is 24 and 16, whose first eight bits are 0x61, "a". The lines
    // around the begin and end lines must leave no trace in the result.
    QTest::newRow("text before begin, nothing after end")
        << QByteArray("Here it is:\n\nbegin 644 a\n!80``\n`\nend\nbye\n") << QByteArray("a");
    // Without a begin line nothing is decoded, and the data comes back whole.
    QTest::newRow("no begin line") << QByteArray("#0V%T\n`\nend\n") << QByteArray("#0V%T\n`\nend\n");
}

void TstPreviewAttach::uuencoded()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, decoded);
    QCOMPARE(AttachmentExtractor::decodeUuencode(data), decoded);
}

void TstPreviewAttach::bytesAsTheyStand_data()
{
    QTest::addColumn<QByteArray>("before"); // what stands in the file before the data
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("after");  // what stands at the recorded end
    QTest::addColumn<QByteArray>("expected");
    // Of the two line ends only the last goes, since it belongs to the delimiter. The blank line's
    // own end stays in the file.
    QTest::newRow("delimiter takes its line end") << QByteArray("x\n\n") << QByteArray("ab\n\n") << QByteArray("--b--\n")
                                                   << QByteArray("ab\n");
    // CR LF is removed as a pair, once. The lone CR between a and b is data and stays.
    QTest::newRow("delimiter takes its CR LF") << QByteArray("x\r\n\r\n") << QByteArray("a\rb\r\n\r\n")
                                               << QByteArray("--b\r\n") << QByteArray("a\rb\r\n");
    QTest::newRow("data without a line end") << QByteArray("x\n\n") << QByteArray("ab\n") << QByteArray("--b\n")
                                             << QByteArray("ab");
    QTest::newRow("property list takes its CR LF") << QByteArray("x\n\n") << QByteArray("ab\r\n")
                                                   << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")
                                                   << QByteArray("ab");
    // The recorded end is also the end of the file, so no delimiter follows, yet one line end is
    // removed all the same.
    QTest::newRow("file's end takes its line end") << QByteArray("x\n\n") << QByteArray("ab\n\n") << QByteArray()
                                                   << QByteArray("ab\n");
    // Both lengths are explicit because the data holds a NUL, at which a plain literal would be
    // cut.
    QTest::newRow("NUL bytes stand") << QByteArray("x\n\n") << QByteArray("a\0b\n", 4) << QByteArray("--b\n")
                                     << QByteArray("a\0b", 3);
}

// Data of another encoding than base64 is written as it stands between the offsets, CRs and all.
void TstPreviewAttach::bytesAsTheyStand()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, expected);
    const QString path = TestUtil::writeFile(QDir(m_tmp->path()), "4.emlx", before + data + after);
    const QString part = TestUtil::writeFile(QDir(m_tmp->path()), "4.2.emlxpart", data);
    MailAtrib* mail = NewMailAtrib();
    const quint64 start = quint64(before.size());
    TestUtil::addAttachment(mail, "a.txt", start, start + quint64(data.size()), QString(), "8bit");
    // The offsets are 0 and 0, so the data can only come from the part file.
    TestUtil::addAttachment(mail, "b.txt", 0, 0, part, "7bit");
    // No encoding at all has to give the same bytes as the "8bit" attachment over the same range.
    TestUtil::addAttachment(mail, "c.txt", start, start + quint64(data.size()), QString(), QString());
    LineReader reader;
    QVERIFY(reader.open(path));
    const auto items = AttachmentExtractor::extractAll(reader, *mail);
    QCOMPARE(items.size(), 3);
    QCOMPARE(TestUtil::readFile(items[0].filePath), expected);
    QCOMPARE(TestUtil::readFile(items[1].filePath), data); // a part file holds only the data
    QCOMPARE(TestUtil::readFile(items[2].filePath), expected);
}

// Base64 written as one line longer than the reader's block: read whole, and cut at its first NUL
// as any line, though the reader hands it over in pieces.
void TstPreviewAttach::base64LineLongerThanTheBlock()
{
    const QByteArray data = randomBytes(LineReader::kLineMax, 7); // 4/3 of the block in base64
    QByteArray line = data.toBase64();
    // This guards the test itself: a line that fitted the block would never be handed over in
    // pieces.
    QVERIFY(line.size() > LineReader::kLineMax + 1);
    QDir dir(m_tmp->path());
    const QString part = TestUtil::writeFile(dir, "5.2.emlxpart", line + "\n");
    QByteArray cut = line;
    // Writing to cut detaches it from line, which stays whole for the part file's contents and the
    // comparison at the end. The NUL at index 8 leaves 8 characters, two full Base64 groups, so 6
    // bytes are expected.
    cut[8] = '\0';
    Builder b;
    b.part("Content-Transfer-Encoding: base64\n", cut + "\n");
    const QString path = TestUtil::writeFile(dir, "5.partial.emlx", b.finish());
    MailAtrib* mail = NewMailAtrib();
    TestUtil::addAttachment(mail, "whole.bin", 0, 0, part);
    TestUtil::addAttachment(mail, "cut.bin", b.ranges[0].first, b.ranges[0].second);
    LineReader reader;
    QVERIFY(reader.open(path));
    const auto items = AttachmentExtractor::extractAll(reader, *mail);
    QCOMPARE(items.size(), 2);
    QVERIFY(TestUtil::readFile(items[0].filePath) == data);
    QCOMPARE(TestUtil::readFile(items[1].filePath), QByteArray::fromBase64(line.left(8)));
}

void TstPreviewAttach::namesStayInTheFolder()
{
    Builder b;
    b.part("\n", QByteArray("one").toBase64() + "\n");
    b.part("\n", QByteArray("two").toBase64() + "\n");
    b.part("\n", QByteArray("three").toBase64() + "\n");
    const QString path = TestUtil::writeFile(QDir(m_tmp->path()), "2.emlx", b.finish());
    MailAtrib* mail = NewMailAtrib();
    TestUtil::addAttachment(mail, "../../notes.txt", b.ranges[0].first, b.ranges[0].second);
    TestUtil::addAttachment(mail, "..", b.ranges[1].first, b.ranges[1].second);
    // Without its control characters this is "evil/../../x.sh", so only x.sh is left for the file
    // name.
    TestUtil::addAttachment(mail, "evil\n/../../x\x01.sh", b.ranges[2].first, b.ranges[2].second);
    LineReader reader;
    QVERIFY(reader.open(path));
    const auto items = AttachmentExtractor::extractAll(reader, *mail);
    const QString folder = AttachmentExtractor::folderPath();
    QCOMPARE(items[0].filePath, folder + "/0notes.txt");
    QCOMPARE(items[1].filePath, folder + "/1..");
    QCOMPARE(items[2].filePath, folder + "/2x.sh");
    QCOMPARE(items[2].name, QString("evil\n/../../x\x01.sh")); // the row shows the name as stored
    QCOMPARE(TestUtil::readFile(items[1].filePath), QByteArray("two"));
    // The Hidden and System filters bring in dot files and special entries too, so nothing under
    // an unexpected name escapes the count.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3);
    // Two steps up from the attachment folder lead to m_tmp, where "../../notes.txt" would have
    // landed. The next check covers one step up.
    QVERIFY(!QFile::exists(m_tmp->filePath("notes.txt")));
    QVERIFY(!QFile::exists(m_cache + "/notes.txt"));
    // A name ending in .sh gets no execute permission. A missing file would also fail here, since
    // -1 keeps all the bits of 0111.
    QCOMPARE(fileMode(items[2].filePath) & 0111, 0);
}

void TstPreviewAttach::partFiles()
{
    const QByteArray big = randomBytes(20000, 4);
    const QByteArray inline1 = randomBytes(100, 5);
    QDir dir(m_tmp->path());
    const QString part1 = TestUtil::writeFile(dir, "9.2.emlxpart", base64Lines(big, "\n"));
    Builder b;
    // The first two parts carry no data in the message itself, and their ranges go unused. They
    // put the inline part at index 2 of b.ranges.
    b.part("X-Apple-Content-Length: 1\n", "\n");
    b.part("X-Apple-Content-Length: 1\n", "\n");
    b.part("Content-Transfer-Encoding: base64\n", base64Lines(inline1, "\n"));
    const QString path = TestUtil::writeFile(dir, "9.partial.emlx", b.finish());
    MailAtrib* mail = NewMailAtrib();
    TestUtil::addAttachment(mail, "big.bin", 0, 0, part1);
    // This part file is never written.
    TestUtil::addAttachment(mail, "gone.bin", 0, 0, dir.filePath("9.3.emlxpart"));
    TestUtil::addAttachment(mail, "inline.bin", b.ranges[2].first, b.ranges[2].second);
    // An empty range and no part file: this is an attachment without content, which gets a file of
    // 0 bytes, unlike the missing part file above.
    TestUtil::addAttachment(mail, "empty.bin", 0, 0);
    LineReader reader;
    QVERIFY(reader.open(path));
    const auto items = AttachmentExtractor::extractAll(reader, *mail);
    // The missing part file is listed without a file; the ones after it still come.
    QCOMPARE(items.size(), 4);
    QCOMPARE(items[1].name, QString("gone.bin"));
    // An empty filePath is how a caller tells a failed attachment from an empty one.
    QVERIFY(items[1].filePath.isEmpty());
    const QString folder = AttachmentExtractor::folderPath();
    QVERIFY(!QFile::exists(folder + "/1gone.bin"));
    QCOMPARE(TestUtil::readFile(items[0].filePath), big);
    QCOMPARE(TestUtil::readFile(items[2].filePath), inline1);
    // The prefix is 3, so the failed attachment has used up its index and the later names don't
    // move.
    QCOMPARE(items[3].filePath, folder + "/3empty.bin");
    QCOMPARE(QFileInfo(items[3].filePath).size(), 0);
}

void TstPreviewAttach::offsetsClampedToTheFile()
{
    const QByteArray data = randomBytes(300, 6);
    // The two lines in front take 3 bytes, so the data starts at offset 3. 300 bytes make 400
    // Base64 characters on 6 lines, and the file has 409 bytes.
    const QByteArray file = "1\n\n" + base64Lines(data, "\n");
    const QString path = TestUtil::writeFile(QDir(m_tmp->path()), "3.emlx", file);
    MailAtrib* mail = NewMailAtrib();
    // An end far past the file is cut back to the file's end, so the whole data still comes out.
    TestUtil::addAttachment(mail, "past-end.bin", 3, 1u << 30);
    TestUtil::addAttachment(mail, "beyond.bin", 1u << 30, (1u << 30) + 10);
    // Both offsets lie inside the file, so clamping to its size is not enough. Unsigned, 10 - 50
    // would wrap round to a huge length; the range has to count as empty.
    TestUtil::addAttachment(mail, "reversed.bin", 50, 10);
    LineReader reader;
    QVERIFY(reader.open(path));
    const auto items = AttachmentExtractor::extractAll(reader, *mail);
    QCOMPARE(items.size(), 3);
    QCOMPARE(TestUtil::readFile(items[0].filePath), data);
    QCOMPARE(QFileInfo(items[1].filePath).size(), 0);
    QCOMPARE(QFileInfo(items[2].filePath).size(), 0);
}

void TstPreviewAttach::folderRemovalDoesNotFollowLinks()
{
    QDir dir(m_tmp->path());
    const QString outside = TestUtil::writeFile(dir, "outside/keep.txt", "keep");
    // path() creates the working folder, which must exist before a link or a folder can be made in
    // it below.
    QVERIFY(!WorkingFolder::path().isEmpty());
    const QString folder = AttachmentExtractor::folderPath();
    // A link in the folder's place is removed as a link.
    QVERIFY(QFile::link(dir.filePath("outside"), folder));
    QVERIFY(AttachmentExtractor::removeFolder());
    // exists() follows links and is false for one whose target is gone, so it alone could not show
    // that the link went. Both checks are needed.
    QVERIFY(!QFileInfo(folder).isSymLink());
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(TestUtil::readFile(outside), QByteArray("keep"));
    // A link inside the folder is removed, not what it points at.
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(QFile::link(dir.filePath("outside"), folder + "/0a.pdf"));
    TestUtil::writeFile(QDir(folder), "1b.jpg", "old");
    QVERIFY(AttachmentExtractor::removeFolder());
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(TestUtil::readFile(outside), QByteArray("keep"));
    // Removing a folder that is not there is no failure.
    QVERIFY(AttachmentExtractor::removeFolder());
}

void TstPreviewAttach::newFilesOnly()
{
    QDir dir(m_tmp->path());
    const QString target = TestUtil::writeFile(dir, "target.txt", "untouched");
    const QString link = dir.filePath("link.pdf");
    QVERIFY(QFile::link(target, link));
    QVERIFY(!AttachmentExtractor::writeNewFile(link, "evil"));
    QCOMPARE(TestUtil::readFile(target), QByteArray("untouched"));
    // A plain existing file is refused as well as a link, so writeNewFile never overwrites. This
    // is why the old folder has to be removed before a new extraction.
    QVERIFY(!AttachmentExtractor::writeNewFile(target, "evil"));
    QCOMPARE(TestUtil::readFile(target), QByteArray("untouched"));
    QVERIFY(AttachmentExtractor::writeNewFile(dir.filePath("new.bin"), "new"));
    QCOMPARE(fileMode(dir.filePath("new.bin")), 0600);
    // Listed without files when the old folder could not be removed.
    MailAtrib* mail = NewMailAtrib();
    TestUtil::addAttachment(mail, "x.txt", 0, 0);
    LineReader reader;
    // extractAll needs an open reader, but the attachment has no range to read from it, so any
    // file will do.
    QVERIFY(reader.open(target));
    const auto items = AttachmentExtractor::extractAll(reader, *mail, false);
    QCOMPARE(items.size(), 1);
    QVERIFY(items[0].filePath.isEmpty());
}

void TstPreviewAttach::partialMessageFixture()
{
    const QString messages = TestUtil::fixturesDir()
        + "/hoover-testdata/data/lists.mbox/F2D0D67E-7B19-4C30-B2E9-B58FE4789D51/Data/1/Messages";
    const QString part = messages + "/1498.3.emlxpart";
    // The fixtures are optional, so their absence skips the test and does not fail it.
    if (!QFile::exists(part))
        QSKIP("hoover-testdata fixtures are absent");
    MailAtrib* mail = NewMailAtrib();
    TestUtil::addAttachment(mail, "document.pdf", 0, 0, part);
    LineReader reader;
    QVERIFY(reader.open(messages + "/1498.partial.emlx"));
    const auto items = AttachmentExtractor::extractAll(reader, *mail);
    QCOMPARE(items.size(), 1);
    const QByteArray pdf = TestUtil::readFile(items[0].filePath);
    // This is the size after decoding. Base64 text would be about a third longer and would not
    // begin with "%PDF".
    QCOMPARE(pdf.size(), 55904);
    QVERIFY(pdf.startsWith("%PDF"));
}

void TstPreviewAttach::opener_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("onPath");
    // True when the output must begin with the sentence that no application was found.
    QTest::addColumn<bool>("sentence");
    QTest::newRow("opened") << 0 << true << false;
    QTest::newRow("no application") << 4 << true << true;
    // The exit code has no part in this row, since the script is not found and never runs.
    QTest::newRow("no opener at all") << 0 << false << true;
}

void TstPreviewAttach::opener()
{
    QFETCH(int, exitCode);
    QFETCH(bool, onPath);
    QFETCH(bool, sentence);
    QDir dir(m_tmp->path());
    const QString bin = dir.filePath("bin");
    const QString argsFile = dir.filePath("args.txt");
    const QString script = TestUtil::writeFile(dir, "bin/gio",
        "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + argsFile.toUtf8() + "'\n"
        "echo 'opener out'\necho 'opener err' >&2\nexit " + QByteArray::number(exitCode) + "\n");
    // A file without the execute bit would be passed over in the PATH search.
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray oldPath = qgetenv("PATH");
    // Putting bin first makes the script win over an installed gio. The other rows' PATH names
    // only a folder that does not exist, which hides an installed one too.
    qputenv("PATH", onPath ? (bin.toUtf8() + ":" + oldPath) : dir.filePath("nowhere").toUtf8());

    // The blanks and the $(x) would be split or run by a shell. They must arrive as part of a
    // single argument.
    const QString target = TestUtil::writeFile(dir, "folder with blanks/0-rf $(x).pdf", "%PDF");
    const QString out = TestUtil::writeFile(dir, "out/sys_mail_att", "old content that must go\n");
    const bool ok = SystemOpener::open(target, out);
    // PATH is restored before the first check, because a failed QVERIFY returns at once and would
    // leave the changed value to later tests.
    qputenv("PATH", oldPath);
    QVERIFY(ok);
    const QList<QByteArray> lines = TestUtil::readFile(out).split('\n');
    QCOMPARE(lines.first().startsWith("No application knows how to open " + target.toUtf8()), sentence);
    QVERIFY(!TestUtil::readFile(out).contains("old content"));
    if (onPath) {
        // Two arguments, the word open and the unaltered path, each on its own line.
        QCOMPARE(TestUtil::readFile(argsFile), "2\nopen\n" + target.toUtf8() + "\n");
        QVERIFY(lines.contains("opener out"));
        QVERIFY(lines.contains("opener err"));
    }
}

void TstPreviewAttach::openerRefusesLinkedOutput()
{
    QDir dir(m_tmp->path());
    const QString target = TestUtil::writeFile(dir, "precious.txt", "precious");
    const QString out = dir.filePath("sys_mail_att");
    // Opening the output for writing through this link would truncate precious.txt. The open has
    // to fail, and the file must keep its text.
    QVERIFY(QFile::link(target, out));
    QVERIFY(!SystemOpener::open(dir.filePath("x.pdf"), out));
    QCOMPARE(TestUtil::readFile(target), QByteArray("precious"));
}

void TstPreviewAttach::launchedApplicationOutlivesTheOpener()
{
    // The desktop's opener starts the application with its own outputs and returns at once; the
    // application keeps writing there after the opener has ended and must not be killed for it.
    QDir dir(m_tmp->path());
    const QString marker = dir.filePath("alive");
    // The background part outlives the script and writes its line before it creates the marker, so
    // once the marker exists the output is complete. If its error stream were a pipe whose reader
    // had gone, the write would raise SIGPIPE and no marker would appear.
    const QString script = TestUtil::writeFile(dir, "bin/gio",
        "#!/bin/sh\n( sleep 0.3; echo 'late line' >&2; echo alive > '" + marker.toUtf8() + "' ) &\n"
        "echo launched\nexit 0\n");
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", dir.filePath("bin").toUtf8() + ":" + oldPath);
    const QString out = dir.filePath("out");
    const bool ok = SystemOpener::open(TestUtil::writeFile(dir, "0a.pdf", "%PDF"), out);
    qputenv("PATH", oldPath);
    QVERIFY(ok);
    // open() has returned long before the marker is due, so this polls for up to 5 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 5000);
    // The late line follows the first one, so the application still wrote to the same file and
    // neither output replaced the other.
    QCOMPARE(TestUtil::readFile(out), QByteArray("launched\nlate line\n"));
}

QTEST_MAIN(TstPreviewAttach)
#include "tst_previewattach.moc"
