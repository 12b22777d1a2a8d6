/*
 * Checks the readers and parsers that work on mail files and their headers: LineReader,
 * MessagePrefetch, Utf16ListReader, the MIME parameter functions and the part-file helpers. The
 * file-based tests write exact bytes to a temporary folder, read them back and compare text and
 * byte positions apart, because a position counts raw bytes that the returned text may leave out.
 * The prefetch test hands the descriptors it is given on to a LineReader, so it covers the two
 * working together. The MIME tests also hold HasMimeParameter to the answers of the two functions
 * that fetch values. No test keeps state for another, so each can run alone.
 */
#include "LineReader.h"
#include "MessagePrefetch.h"
#include "MimeText.h"
#include "PartFiles.h"
#include "TestUtil.h"
#include "Utf16ListReader.h"
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Qt Test runs the private slots; one ending in _data fills the table for the slot of the same
// name, which then runs once per row. A new test must be declared here as a slot or it will not
// run. Since Q_OBJECT stands in a .cpp file, the generated .moc must be included after the class.
class TstTextUtil : public QObject
{
    Q_OBJECT
private slots:
    void lineReaderPositions();
    void lineReaderAcrossBlocks();
    void lineReaderLongLine_data();
    void lineReaderLongLine();
    void lineReaderKeepsItsFile();
    void lineReaderMarks_data();
    void lineReaderMarks();
    void prefetchInListOrder();
    void lineReaderAtAnyOffset();
    void mimeParameter_data();
    void mimeParameter();
    void mimeExtendedParameter_data();
    void mimeExtendedParameter();
    void partFiles();
    void utf16List_data();
    void utf16List();
};

void TstTextUtil::lineReaderPositions()
{
    QTemporaryDir tmp;
    // The length 16 is given because the text holds a NUL, where a plain C string would end. The
    // lines start at 0, 4, 7 and 12: "12" with CR LF takes 4 bytes, "ab" with LF 3, the line with
    // the NUL 5, and "last" 4 with no line end.
    const QString path = TestUtil::writeFile(QDir(tmp.path()), "m.emlx", QByteArray("12\r\nab\ncd\0e\nlast", 16));
    LineReader r;
    QVERIFY(r.open(path));
    QCOMPARE(r.readPiece(), QByteArray("12\n"));
    QCOMPARE(r.lineStart(), quint64(0));
    QCOMPARE(r.pos(), quint64(4)); // the dropped CR still counts
    QCOMPARE(r.rawLength(), quint32(4));
    QCOMPARE(r.readPiece(), QByteArray("ab\n"));
    const QByteArray withNul = r.readPiece();
    QCOMPARE(withNul, QByteArray("cd\0e\n", 5));
    // readPiece keeps all five bytes, NUL included; it is decode that ends the text at the NUL.
    // Both are checked, so that moving the cut into the reader would show.
    QCOMPARE(LineReader::decode(withNul), QStringLiteral("cd"));
    QCOMPARE(r.readPiece(), QByteArray("last"));
    QVERIFY(r.atEnd());
    // Reading at the end gives an empty piece and leaves the position at the file's size. A blank
    // line still brings its LF, so an empty result can only mean that nothing is left.
    QCOMPARE(r.readPiece(), QByteArray());
    QCOMPARE(r.pos(), quint64(16));
    // Seeking back after the end was reached must work: offset 4 is the start of the second line.
    QVERIFY(r.seek(4));
    QCOMPARE(r.readPiece(), QByteArray("ab\n"));
    LineReader missing;
    QVERIFY(!missing.open(tmp.filePath("nope")));
}

void TstTextUtil::lineReaderAcrossBlocks()
{
    QTemporaryDir tmp;
    // Three blocks and 7 bytes. The first line takes 1024 * 1024 + 1 raw bytes, which leaves 2 *
    // 1024 * 1024 + 6 for the second: two full pieces and the six x's with the LF expected below.
    QByteArray big(3 * 1024 * 1024 + 7, 'x');
    big[1024 * 1024 - 1] = '\r';
    big[1024 * 1024] = '\n'; // CR LF split over the first block edge
    big.append("\ntail\n");
    const QString path = TestUtil::writeFile(QDir(tmp.path()), "big", big);
    LineReader r;
    QVERIFY(r.open(path));
    const QByteArray first = r.readPiece();
    // There are 1024 * 1024 - 1 x's before the CR, and the LF makes up the size. The CR is the
    // last byte of one block and its LF the first of the next, so the reader cannot decide about
    // the CR from the first block alone.
    QCOMPARE(first.size(), 1024 * 1024); // CR dropped
    QVERIFY(first.endsWith("x\n"));
    QCOMPARE(r.pos(), quint64(1024 * 1024 + 1));
    // The next line is longer than a block: it comes in pieces of one block at most.
    QCOMPARE(r.readPiece(), QByteArray(LineReader::kLineMax, 'x'));
    QCOMPARE(r.readPiece(), QByteArray(LineReader::kLineMax, 'x'));
    QCOMPARE(r.readPiece(), QByteArray("xxxxxx\n"));
    QCOMPARE(r.readPiece(), QByteArray("tail\n"));
    QCOMPARE(r.pos(), quint64(big.size()));
}

// A line far longer than a block: the passes see its start with the positions of the whole line; read
// in pieces it comes whole, never more than a block at a time.
void TstTextUtil::lineReaderLongLine_data()
{
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("no line end") << QByteArray();
}

void TstTextUtil::lineReaderLongLine()
{
    QFETCH(QByteArray, lineEnd);
    const int length = 64 * 1024 * 1024;
    QByteArray body(length, 'y');
    body[LineReader::kLineMax - 1] = '\r'; // a lone CR at a piece's edge stays
    QByteArray bytes = "head\n" + body + lineEnd;
    // Without a line end nothing may follow, or "next" would become part of the long line. The row
    // then covers a long line that ends with the file.
    if (!lineEnd.isEmpty())
        bytes += "next\n";
    QTemporaryDir tmp;
    const QString path = TestUtil::writeFile(QDir(tmp.path()), "long", bytes);
    bytes.clear();
    // The 5 is the length of "head" and its LF, so the long line starts at 5 and its raw end
    // includes a CR if there is one.
    const quint64 lineEndPos = quint64(5 + length + lineEnd.size());

    LineReader r;
    QVERIFY(r.open(path));
    QCOMPARE(QByteArray::fromStdString(std::string(r.readCutLine())), QByteArray("head\n"));
    // readCutLine gives a view, not a copy, so its bytes are checked before the next line is read.
    const std::string_view start = r.readCutLine();
    QCOMPARE(int(start.size()), LineReader::kLineMax);
    QVERIFY(QByteArray(start.data(), int(start.size())) == body.left(LineReader::kLineMax));
    QCOMPARE(r.lineStart(), quint64(5));
    // The text is cut at kLineMax, yet pos() must already be past the whole line. If it stood at
    // the cut, the next call would return the middle of the long line instead of "next".
    QCOMPARE(r.pos(), lineEndPos);
    QCOMPARE(r.rawLength(), quint32(length + lineEnd.size()));
    QCOMPARE(QByteArray::fromStdString(std::string(r.readCutLine())), lineEnd.isEmpty() ? QByteArray() : QByteArray("next\n"));

    QVERIFY(r.seek(5));
    QByteArray joined;
    int pieces = 0;
    for (;;) {
        const QByteArray piece = r.readPiece();
        // A failed check returns from the test, so this also keeps the loop from running for ever
        // if the reader stops giving bytes.
        QVERIFY(!piece.isEmpty());
        QVERIFY(piece.size() <= LineReader::kLineMax + 1);
        // joined does not hold this piece yet, so the sum is the line's start, the earlier pieces
        // and this one. Only the last piece can end in LF; for CR LF it adds 2 - 1 = 1 for the CR
        // that was dropped, for a bare LF 1 - 1 = 0.
        QCOMPARE(r.pos(), 5 + quint64(joined.size()) + quint64(piece.size())
                              + (piece.endsWith('\n') ? quint64(lineEnd.size() - 1) : 0));
        joined += piece;
        ++pieces;
        if (piece.endsWith('\n') || r.atEnd())
            break;
    }
    QVERIFY(pieces >= 64);
    // Either line end comes back as a single LF, so CR LF also adds just one byte to the joined
    // size.
    QCOMPARE(joined.size(), length + (lineEnd.isEmpty() ? 0 : 1));
    QVERIFY(joined.left(length) == body);
    QCOMPARE(r.pos(), lineEndPos);
}

// A reader reads the file it opened from its one descriptor: a file removed or replaced after the
// open is read as it was; what is no regular file is not opened.
void TstTextUtil::lineReaderKeepsItsFile()
{
    QTemporaryDir tmp;
    const QString path = TestUtil::writeFile(QDir(tmp.path()), "1.emlx", "a\nb\n");
    LineReader reader;
    QVERIFY(reader.open(path));
    QVERIFY(QFile::remove(path));
    // With the name removed, the data stays reachable through the open descriptor alone. The FIFO
    // takes over the same path, so a reader that opened the path again would not find "a" and "b".
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    QCOMPARE(reader.readPiece(), QByteArray("a\n"));
    QCOMPARE(reader.readPiece(), QByteArray("b\n"));
    QVERIFY(reader.atEnd());
    LineReader other;
    // A plain blocking open of a FIFO waits until a writer comes, and there is none here; the
    // refusal has to come without such a wait.
    QVERIFY(!other.open(path)); // the FIFO now in its place
    QVERIFY(!other.open(tmp.path())); // a folder is no message file
    QVERIFY(!other.open(tmp.filePath("missing.emlx")));
}

// Whether a line may hold a NUL or the property-list declaration is known without searching each
// line; a line that holds one is always told, wherever it stands against the blocks, and the lines
// passed in one run are those that start with no mark and hold no declaration.
void TstTextUtil::lineReaderMarks_data()
{
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<int>("at"); // where the mark starts
    const QByteArray decl(LineReader::kXmlDeclaration.data(), int(LineReader::kXmlDeclaration.size()));
    for (const QByteArray& mark : {QByteArray(1, '\0'), decl}) {
        const char* what = mark.size() == 1 ? "NUL" : "declaration";
        // The offsets put the mark at the file's start, inside the first line, shortly before the
        // block edge and after it. From kBlock - 3, a mark longer than three bytes runs over the
        // edge.
        for (int at : {0, 5, LineReader::kBlock - 20, LineReader::kBlock - 3, LineReader::kBlock + 40})
            QTest::addRow("%s at %d", what, at) << mark << at;
    }
}

void TstTextUtil::lineReaderMarks()
{
    QFETCH(QByteArray, mark);
    QFETCH(int, at);
    QByteArray file;
    // Every seventh line starts with a dash, the others with a letter. The 200 bytes past the
    // block leave room for the mark placed at kBlock + 40.
    for (int i = 0; file.size() < LineReader::kBlock + 200; ++i)
        file += (i % 7 == 0 ? "-- line " : "a line ") + QByteArray::number(i) + "\n";
    // As many bytes are replaced as are put in, so the file keeps its size. The mark may overwrite
    // a line end and join two lines, which does no harm, since the expected answer is worked out
    // below from the changed bytes.
    file.replace(at, mark.size(), mark);
    QTemporaryDir tmp;
    const QString path = TestUtil::writeFile(QDir(tmp.path()), "m.emlx", file);
    // Read line by line, each line says whether it holds the mark.
    LineReader r;
    QVERIFY(r.open(path));
    QList<quint64> marked; // starts of the lines a run may not pass
    for (;;) {
        const std::string_view line = r.readCutLine();
        if (line.empty())
            break;
        // The raw bytes are taken from the test's own copy by the reader's positions, so the
        // expected answer does not rest on the text the reader returned.
        const QByteArray bytes = file.mid(int(r.lineStart()), int(r.pos() - r.lineStart()));
        const bool holds = bytes.contains(mark);
        // Despite the "may" in the names, the answer must be exact here both ways: a false alarm
        // on a line without the mark fails as well as a miss.
        QCOMPARE(mark.size() == 1 ? r.lineMayHoldNul() : r.lineMayHoldDeclaration(), holds);
        // A line with a NUL does not end a run, so it counts only if it starts with a dash. A line
        // with the declaration counts whatever it starts with.
        if (line[0] == '-' || (holds && mark.size() > 1))
            marked << r.lineStart();
    }
    QCOMPARE(r.pos(), quint64(file.size()));
    // Read with runs: every such line is still read.
    QVERIFY(r.open(path));
    QList<quint64> read;
    for (;;) {
        // The skip comes before each read and may go as far as the end of the file; the read after
        // it then returns an empty line and ends the loop.
        r.skipLinesOfNoMark();
        if (r.readCutLine().empty())
            break;
        read << r.lineStart();
    }
    for (const quint64 start : marked)
        QVERIFY2(read.contains(start), qPrintable(QString::number(start)));
    // Proves that lines really are skipped. With no skipping about seven lines would be read for
    // each marked one, for example 70 against 10, far over the limit of 20.
    QVERIFY(read.size() < marked.size() * 2);
}

namespace {

// The message-path list as the scan writes it: UTF-16 in the machine's order after a mark.
int OpenUtf16List(const QDir& dir, const QStringList& lines)
{
    // Each line, the last included, gets an LF of two bytes, and lengths are doubled because
    // size() counts UTF-16 units. The result is an open descriptor, or -1 if the open failed,
    // which goes straight to the MessagePrefetch constructor.
    QByteArray bytes;
    const ushort bom = 0xFEFF;
    bytes.append(reinterpret_cast<const char*>(&bom), 2);
    for (const QString& line : lines) {
        bytes.append(reinterpret_cast<const char*>(line.utf16()), line.size() * 2);
        const ushort lf = '\n';
        bytes.append(reinterpret_cast<const char*>(&lf), 2);
    }
    const QString path = TestUtil::writeFile(dir, "list", bytes);
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
}

} // namespace

// The prefetch opens each accepted line's file in list order, as the scan would, whatever the file
// is; more files than it holds ahead come too; a scan out of step with it opens the rest itself.
void TstTextUtil::prefetchInListOrder()
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    const QString small = TestUtil::writeFile(dir, "1.emlx", "one\n");
    const QString fifo = tmp.filePath("3.emlx");
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    // The empty line and the "skip" line are refused by the filter below, so take() is never asked
    // for them and must step over them. The FIFO, the missing 4.emlx and the folder pass the
    // filter but give nothing to read.
    QStringList lines{small, QString(), tmp.filePath("skip.emlx"), fifo, tmp.filePath("4.emlx"), tmp.path()};
    QStringList many;
    for (int i = 0; i < 80; ++i)
        many << TestUtil::writeFile(dir, QStringLiteral("m%1.emlx").arg(i), QByteArray::number(i) + "\n");
    lines << many;
    const auto accepted = [](const QString& line) { return !line.isEmpty() && !line.contains("skip"); };
    {
        MessagePrefetch ahead(OpenUtf16List(dir, lines), accepted);
        MessagePrefetch::Opened file;
        QVERIFY(ahead.take(small, &file));
        QVERIFY(file.fd >= 0);
        QCOMPARE(file.size, quint64(4));
        QVERIFY(QFile::remove(small)); // read from the descriptor opened
        LineReader reader;
        reader.adopt(file.fd, file.size);
        QCOMPARE(reader.readPiece(), QByteArray("one\n"));
        for (const QString& path : {fifo, tmp.filePath("4.emlx"), tmp.path()}) {
            // True with a descriptor of -1 means the prefetch reached this line and found no
            // readable file. That differs from false, which says that the prefetch has no answer
            // for the path.
            QVERIFY(ahead.take(path, &file));
            QCOMPARE(file.fd, -1);
        }
        for (int i = 0; i < 80; ++i) {
            QVERIFY(ahead.take(many[i], &file));
            reader.adopt(file.fd, file.size);
            QCOMPARE(reader.readPiece(), QByteArray::number(i) + "\n");
        }
        QVERIFY(!ahead.take(many.last(), &file)); // past the list's end
    }
    MessagePrefetch ahead(OpenUtf16List(dir, many), accepted);
    MessagePrefetch::Opened file;
    // The list starts with many[0], so asking for many[1] first is out of step. The next call
    // shows that the prefetch does not fall back into step by itself: many[2] is refused too.
    QVERIFY(!ahead.take(many[1], &file));
    QVERIFY(!ahead.take(many[2], &file));
    // A list that could not be opened arrives as -1; the prefetch must accept that and simply
    // refuse each path.
    MessagePrefetch unreadable(-1, accepted);
    QVERIFY(!unreadable.take(many[0], &file));
}

// The bytes of a block from any offset, as the export reads them: across block edges, up to the
// file's end, and a file that shrank after it was opened as a read error.
void TstTextUtil::lineReaderAtAnyOffset()
{
    QTemporaryDir tmp;
    QByteArray bytes(2 * LineReader::kBlock + 500, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + i % 23);
    const QString path = TestUtil::writeFile(QDir(tmp.path()), "m.emlx", bytes);
    LineReader r;
    QVERIFY(r.open(path, QString()));
    qint64 avail = 0;
    for (const quint64 offset : {quint64(0), quint64(LineReader::kBlock - 10), quint64(bytes.size() - 5), quint64(7)}) {
        const char* p = r.at(offset, &avail, 100);
        QVERIFY(p);
        // The caller asks for 100 bytes and may get more, but gets fewer only when the file ends
        // first: 5 bytes before the end it is 5. The last offset, 7, goes back to the start after
        // a read near the end.
        QCOMPARE(avail >= qMin(qint64(100), qint64(bytes.size()) - qint64(offset)), true);
        QVERIFY(QByteArray(p, int(qMin(avail, qint64(100)))) == bytes.mid(int(offset), 100));
    }
    // The end of the file gives null just as a read error does; failed() is what tells the two
    // apart.
    QVERIFY(!r.at(quint64(bytes.size()), &avail));
    QCOMPARE(avail, qint64(0));
    QVERIFY(!r.failed());
    QVERIFY(::truncate(QFile::encodeName(path).constData(), LineReader::kBlock) == 0);
    // The offset lies inside the size the file had when opened, but past the kBlock bytes now
    // left, so it must count as a failure and not as the end.
    QVERIFY(!r.at(quint64(LineReader::kBlock + 100), &avail));
    QVERIFY(r.failed());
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
    QTest::newRow("asked in capitals") << QByteArray("Content-Type: text/plain; charset=utf-8\n") << QByteArray("CharSet") << QByteArray("utf-8");
    QTest::newRow("folded") << QByteArray("Content-Type: multipart/mixed;\n\tboundary=\"Apple-Mail=_1\"\n") << QByteArray("boundary") << QByteArray("Apple-Mail=_1");
    // The asked name must match a whole parameter name: "name" is also the tail of "filename", and
    // a plain text search would wrongly return b.pdf.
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
    // QCOMPARE takes a null and an empty array as equal, so an absent parameter is told from an
    // empty value by this separate check.
    QCOMPARE(got.isNull(), expected.isNull());
    // HasMimeParameter has to say yes if either form, plain or extended, is there. No row has a
    // parameter called "other", so the two-name call must find the second name by itself.
    const bool named = !got.isNull() || !MimeExtendedParameter(header, name).isNull();
    QCOMPARE(HasMimeParameter(header, name), named);
    QCOMPARE(HasMimeParameter(header, "other", name), named);
}

void TstTextUtil::mimeExtendedParameter_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("expected"); // null: absent

    auto row = [](const char* tag, const QByteArray& header, const QByteArray& name, const QString& expected) {
        QTest::newRow(tag) << header << name << expected;
    };
    const QString absent;
    // The extended form is charset, language and value parted by single quotes, with the value's
    // bytes percent-encoded: %C3%9C is the UTF-8 for the first letter. The escapes are undone
    // first and the charset applied to the resulting bytes.
    row("utf-8, folded", "Content-Disposition: attachment;\n\tfilename*=utf-8''%C3%9Cbersicht%202009.pdf\n",
        "filename", QString::fromUtf8("Übersicht 2009.pdf"));
    row("charset in capitals, language", "Content-Type: text/plain;\n name*=UTF-8'de'Gr%C3%BC%C3%9Fe.txt\n", "name",
        QString::fromUtf8("Grüße.txt"));
    row("latin-1", "X: a; filename*=iso-8859-1'en'%A3%20rates.txt\n", "filename", QString::fromUtf8("£ rates.txt"));
    row("shift_jis", "X: a; filename*=Shift_JIS''%93%FA%96%7B.txt\n", "filename", QString::fromUtf8("日本.txt"));
    row("empty charset is utf-8", "X: a; filename*=''%C3%A9.txt\n", "filename", QString::fromUtf8("é.txt"));
    row("unknown charset is utf-8", "X: a; filename*=x-nonesuch''%C3%A9.txt\n", "filename", QString::fromUtf8("é.txt"));
    row("no charset part", "X: a; filename*=%C3%A9.txt\n", "filename", QString::fromUtf8("é.txt"));
    row("quoted value", "X: a; filename*=\"utf-8''%C3%A9.txt\"\n", "filename", QString::fromUtf8("é.txt"));
    row("encoded pieces over lines", "Content-Disposition: attachment;\n filename*0*=utf-8''%E6%97%A5%E6%9C%AC;\n"
        " filename*1*=%E8%AA%9E.pdf\n", "filename", QString::fromUtf8("日本語.pdf"));
    row("pieces out of order", "X: a; name*1*=%E8%AA%9E.pdf; name*0*=utf-8''%E6%97%A5%E6%9C%AC\n", "name",
        QString::fromUtf8("日本語.pdf"));
    row("plain pieces", "X: a;\n\tname*0=\"a very long \";\n\tname*1=\"name.pdf\"\n", "name", "a very long name.pdf");
    // Only a piece whose name ends in a star is percent-decoded. The second piece has none, so its
    // %20 stays as written.
    row("encoded and plain pieces", "X: a; filename*0*=utf-8''%C3%A9t%C3%A9; filename*1=\"%20report.pdf\"\n",
        "filename", QString::fromUtf8("été%20report.pdf"));
    QByteArray eleven = "X: a";
    // The pieces are written from 10 down to 0, holding k down to a. Sorted as text, 10 would come
    // between 1 and 2 and give "abkcdefghij", so the numbers must be compared as numbers.
    for (int i = 10; i >= 0; --i)
        eleven += "; name*" + QByteArray::number(i) + "=" + char('a' + i);
    row("pieces in number order past 9", eleven + "\n", "name", "abcdefghijk");
    row("unnumbered form over pieces", "X: a; name*0=x; name*=utf-8''y.pdf\n", "name", "y.pdf");
    // %25 becomes a percent sign, while %zz and "%4." are not two hex digits and stay as they are.
    row("bad escapes stay", "X: a; filename*=utf-8''100%25%zz%4.txt\n", "filename", "100%%zz%4.txt");
    row("NUL dropped", "X: a; filename*=utf-8''a%00b.txt\n", "filename", "ab.txt");
    row("empty value", "X: a; filename*=utf-8''\n", "filename", QLatin1String(""));
    row("plain parameter only", "X: a; name=\"a.pdf\"\n", "name", absent);
    row("filename* is not name*", "X: a; filename*=utf-8''a.pdf\n", "name", absent);
    row("other suffix", "X: a; name*x=a.pdf; name**=b.pdf\n", "name", absent);
}

void TstTextUtil::mimeExtendedParameter()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, name);
    QFETCH(QString, expected);
    const QString got = MimeExtendedParameter(header, name);
    QCOMPARE(got, expected);
    QCOMPARE(got.isNull(), expected.isNull());
    // Rows that expect no extended value may still have a plain one, as with name="a.pdf", and
    // HasMimeParameter must then say yes. The asked name stands first of the two here, where
    // mimeParameter puts it second.
    const bool named = !got.isNull() || !MimeParameter(header, name).isNull();
    QCOMPARE(HasMimeParameter(header, name), named);
    QCOMPARE(HasMimeParameter(header, name, "other"), named);
}

void TstTextUtil::partFiles()
{
    const QString msg = "/s/INBOX.mbox/Messages/12345.partial.emlx";
    QCOMPARE(PartFileKey(msg), QString("/s/INBOX.mbox/Messages/12345."));
    QVERIFY(IsPartialMessagePath(msg));
    QVERIFY(!IsPartialMessagePath("/s/1.emlx"));
    const QStringList parts = {"/s/INBOX.mbox/Messages/1234.2.emlxpart", "/s/INBOX.mbox/Messages/12345.2.emlxpart",
                               "/s/INBOX.mbox/Messages/12345.10.emlxpart", "/s/Other.mbox/Messages/12345.2.emlxpart"};
    // The message's number is matched whole and within its own folder: 1234 is only the start of
    // 12345, and the last path has the right number in another mailbox. The parts found keep the
    // order of the list given.
    QCOMPARE(PartFilesOfMessage(msg, parts), QStringList({parts[1], parts[2]}));
    // A folder named with "partial.emlx" keeps its parts.
    const QString odd = "/s/old.partial.emlx.mbox/Messages/7.partial.emlx";
    // Only the ending of the file name may be cut. Cutting it from the folder as well would give
    // the key "/s/old..mbox/Messages/7.", which matches no part.
    QCOMPARE(PartFilesOfMessage(odd, {"/s/old.partial.emlx.mbox/Messages/7.3.emlxpart"}).size(), 1);
    QVERIFY(PartFilesOfMessage("/s/7.emlx", parts).isEmpty());
}

QTEST_GUILESS_MAIN(TstTextUtil)
void TstTextUtil::utf16List_data()
{
    QTest::addColumn<bool>("bigEndian");
    // The flag gives the byte order written, so on a little-endian machine false is the machine's
    // own order and true the swapped one.
    QTest::newRow("machine order") << false;
    QTest::newRow("swapped") << true;
}

// Units whose one byte is an LF's (U+0A41, U+010A) are no line end in either order; a CR before
// the LF is dropped; the last line may lack its LF.
void TstTextUtil::utf16List()
{
    QFETCH(bool, bigEndian);
    const QStringList lines{QString::fromUtf8("/a/\u0A41\u010A.emlx"), QString(), QStringLiteral("/b\r"),
                            QString::fromUtf8("/c/\u0A0A")};
    QByteArray bytes;
    const auto add = [&](ushort u) {
        // The bytes are put down one at a time, so the test's own order does not depend on the
        // machine. U+0A41 becomes 41 0A in little-endian order and 0A 41 in big-endian.
        bytes.append(char(bigEndian ? u >> 8 : u & 0xFF));
        bytes.append(char(bigEndian ? u & 0xFF : u >> 8));
    };
    add(0xFEFF);
    for (int i = 0; i < lines.size(); ++i) {
        for (const QChar c : lines.at(i))
            add(c.unicode());
        // The last line gets no LF, so the reader must return it because the file ends there. It
        // ends in U+0A0A, whose two bytes both equal an LF's.
        if (i + 1 < lines.size())
            add('\n');
    }
    QTemporaryDir tmp;
    QFile file(TestUtil::writeFile(QDir(tmp.path()), "list", bytes));
    QVERIFY(file.open(QIODevice::ReadOnly));
    Utf16ListReader in(file);
    QStringList read;
    while (!in.atEnd())
        read << in.readLine();
    // The empty second line must come back as a line of its own, which is why the loop asks
    // atEnd() instead of stopping at an empty result.
    QCOMPARE(read, (QStringList{lines.at(0), QString(), QStringLiteral("/b"), lines.at(3)}));
}

#include "tst_textutil.moc"
