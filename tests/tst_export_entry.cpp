/*
 * Checks the exact bytes AppendMboxEntry adds to an mbox file for one message file, and where
 * FindMessageBounds sees the message end. Rows build a message file from a count line, the message
 * and a property list, write it into a shared temporary folder, append it to a new mbox file and
 * compare the result with a separator plus the expected text. The counter m_n names inputs and
 * outputs, so input names must be built before freshMbox() moves it on. The failure tests also
 * check the result's written and whole flags, which can differ: a damaged message may be written
 * yet not be whole.
 */
#include "LineReader.h"
#include "MboxEntry.h"
#include "MessageBounds.h"
#include "TestUtil.h"
#include <QtTest>

// One mbox entry per message file, byte for byte.
class TstExportEntry : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order declared, and a slot ending in _data supplies the rows
    // for the slot named the same without it. A new pair must be spelled alike, or QFETCH finds no
    // data.
    void entry_data();
    void entry();
    void blockEdges_data();
    void blockEdges();
    void boundsInLargeFiles_data();
    void boundsInLargeFiles();
    void partial_data();
    void partial();
    void cutShort_data();
    void cutShort();
    void unreadableMessageWritesNothing();
    void mboxLinkIsRefused();
    void entriesFollowEachOther();
    void stopTakesTheEntryBack_data();
    void stopTakesTheEntryBack();

private:
    // Qt Test uses one object for all slots, so files of earlier rows stay here until the whole
    // run ends. That is why output names carry a counter.
    QTemporaryDir m_dir;
    int m_n = 0;
    // Gives a path but makes no file: the first call returns out1.mbox, the next out2.mbox.
    // AppendMboxEntry adds to what is there, so a name used twice would put an older entry before
    // the expected bytes.
    QString freshMbox() { return m_dir.filePath(QStringLiteral("out%1.mbox").arg(++m_n)); }
};

// The first two lines matter to the bounds search: a declaration without the DOCTYPE line after it
// is not taken as the start of a property list, as rows below show.
static const QByteArray kPlist = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n<dict>\n\t<key>flags</key>\n\t<integer>8590195713</integer>\n</dict>\n</plist>\n");

// A message file as the mail store writes it: byte count, message, property list.
static QByteArray emlx(const QByteArray& message, const QByteArray& countLine = QByteArray())
{
    // A null countLine asks for the true size; any other text, even a wrong one such as "12a", is
    // used as it stands. The size counts the stored bytes, before CR LF becomes LF.
    const QByteArray line1 = countLine.isNull() ? QByteArray::number(message.size()) : countLine;
    return line1 + "\n" + message + kPlist;
}

static QByteArray sep() { return kMboxSeparator; }

void TstExportEntry::entry_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray plain = "From: a@b.c\nSubject: hi\n\nHello\n";
    QTest::newRow("plain") << emlx(plain) << sep() + plain;
    // Only "From" plus a space at the start of a line gets a ">". "From:x", a bare "From" and an
    // already quoted ">From" stay as they are, while "From  two" matches because its fifth byte is
    // a space.
    QTest::newRow("From lines") << emlx("Subject: x\n\nFrom here on\nfrom lower\n>From quoted\nFrom:x\nFrom\nFrom  two\n")
                                << sep() + "Subject: x\n\n>From here on\nfrom lower\n>From quoted\nFrom:x\nFrom\n>From  two\n";
    QTest::newRow("CR LF") << emlx("Subject: x\r\n\r\nbody\r\nlone\rcr\r\n")
                           << sep() + "Subject: x\n\nbody\nlone\rcr\n";
    // A lone CR does not end a line, so "From b" after it is not at a line start and stays
    // unquoted. The first line of the message is quoted too, although no LF comes before it.
    QTest::newRow("From after CR LF") << emlx("From x\r\nSubject: x\r\n\r\nFrom a\r\n\rFrom b\r\n\r\nFrom \r\n")
                                      << sep() + ">From x\nSubject: x\n\n>From a\n\rFrom b\n\n>From \n";
    // The length 27 is given because a plain literal would end at its first NUL: 12 bytes of
    // header and blank line, 8 for "abc\0def\n" and 7 for "\0start\n".
    QTest::newRow("NUL") << emlx(QByteArray("Subject: x\n\nabc\0def\n\0start\n", 27))
                         << sep() + QByteArray("Subject: x\n\nabc\0def\n\0start\n", 27);
    // This row and the next two hold UTF-8, Latin-1 and invalid bytes. All must come out
    // unchanged, so the text may not be decoded by its charset header.
    QTest::newRow("8-bit UTF-8") << emlx("Content-Type: text/plain; charset=UTF-8\n\ncaf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\n")
                                 << sep() + "Content-Type: text/plain; charset=UTF-8\n\ncaf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\n";
    QTest::newRow("Latin-1") << emlx("Content-Type: text/plain; charset=ISO-8859-1\n\ncaf\xe9 \xff\n")
                             << sep() + "Content-Type: text/plain; charset=ISO-8859-1\n\ncaf\xe9 \xff\n";
    QTest::newRow("invalid UTF-8") << emlx("Subject: x\n\n\xc3\x28 \x80\x80\n") << sep() + "Subject: x\n\n\xc3\x28 \x80\x80\n";
    QTest::newRow("no final LF") << emlx("Subject: x\n\nlast line") << sep() + "Subject: x\n\nlast line\n";
    QTest::newRow("no final LF, count not a number")
        << emlx("Subject: x\n\nlast line", "abc") << sep() + "Subject: x\n\nlast line\n";
    // The body holds its own declaration and DOCTYPE pair. With a good count the message runs past
    // it; with the count "x" the later, real property list has to win, so a search from the start
    // would cut the body short.
    const QByteArray inner = "Subject: x\n\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"x\">\n<plist/>\nmore\n";
    QTest::newRow("property list inside the body") << emlx(inner) << sep() + inner;
    QTest::newRow("property list inside, count not a number") << emlx(inner, "x") << sep() + inner;
    const QByteArray declOnly = "Subject: x\n\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\nend\n";
    QTest::newRow("declaration inside the body, count not a number") << emlx(declOnly, " ") << sep() + declOnly;
    QTest::newRow("count not a number") << emlx(plain, "12a") << sep() + plain;
    QTest::newRow("count with spaces") << emlx(plain, "  " + QByteArray::number(plain.size()) + " \r") << sep() + plain;
    // A count that points past the start of the property list is overruled by it, and the entry is
    // still whole.
    QTest::newRow("count past the property list") << emlx(plain, "99999") << sep() + plain;
    QTest::newRow("count inside the message") << emlx(plain, "11") << sep() + "From: a@b.c\n";
    QTest::newRow("count cuts a line") << emlx(plain, "8") << sep() + "From: a@\n";
    QTest::newRow("count zero") << emlx(plain, "0") << sep();
    QTest::newRow("no property list") << QByteArray::number(plain.size()) + "\n" + plain << sep() + plain;
    QTest::newRow("no property list, count not a number")
        << "?\n" + plain + "tail" << sep() + plain + "tail\n";
    // Without a property list a smaller count does not cut: it says 11, yet all 31 bytes are
    // expected, as the message then runs to the end of the file.
    QTest::newRow("no property list, count inside the message")
        << QByteArray::number(11) + "\n" + plain << sep() + plain;
    QTest::newRow("no property list, no final LF") << QByteArray("x\nSubject: y\n\nz") << sep() + "Subject: y\n\nz\n";
    QTest::newRow("only line 1") << QByteArray("0") << sep();
    // The CR is the last byte of the message and has no LF after it. It must not survive as a lone
    // CR: the line ends in one LF.
    QTest::newRow("CR before the property list") << emlx("Subject: x\n\nend\r", "x") << sep() + "Subject: x\n\nend\n";
    QTest::newRow("property list without DOCTYPE line") << QByteArray("x\nSubject: x\n\nb\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist/>\n")
                                                      << sep() + "Subject: x\n\nb\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist/>\n";
    QTest::newRow("blank lines kept") << emlx("Subject: x\n\n\n\nend\n\n") << sep() + "Subject: x\n\n\n\nend\n\n";
    // The marker means nothing in a message that is not partial.
    QTest::newRow("marker in a whole message") << emlx("Subject: x\n\nX-Apple-Content-Length: 5\nbody\n")
                                              << sep() + "Subject: x\n\nX-Apple-Content-Length: 5\nbody\n";
}

void TstExportEntry::entry()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, expected);
    // The name uses m_n before freshMbox() raises it, so each row writes its own message file.
    const QString msg = TestUtil::writeFile(QDir(m_dir.path()), QStringLiteral("m%1.emlx").arg(m_n), file);
    const QString mbox = freshMbox();
    const MboxEntryResult r = AppendMboxEntry(msg, mbox, false, {});
    QVERIFY2(r.whole, qPrintable(r.error));
    QCOMPARE(TestUtil::readFile(mbox), expected);
}

// Lines that cross the reader's block edges: a CR LF split, a "From " line split, a line longer
// than a block.
void TstExportEntry::blockEdges_data()
{
    QTest::addColumn<int>("offset"); // where the interesting byte falls in the file
    QTest::addColumn<QByteArray>("what");
    // The rows are built from the reader's own block size, so they stay on the edge when that
    // constant changes.
    const int b = int(LineReader::kBlock);
    for (int d : {-3, -2, -1, 0, 1, 2}) {
        QTest::addRow("CR at block%+d", d) << b + d << QByteArray("\r\n");
        QTest::addRow("From at block%+d", d) << b + d << QByteArray("From x\n");
    }
    QTest::newRow("line of three blocks") << 3 * b + 17 << QByteArray("\r\nFrom y\r\n");
}

void TstExportEntry::blockEdges()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, what);
    const QByteArray head = "Subject: x\n\n";
    // This count lies far past the property list, so the end of the message comes from the
    // backward search and the count needs no adjusting for each row.
    const QByteArray line1 = "9999999\n";
    // line1 takes 8 bytes and head 12. For an offset equal to the block size, fill is the block
    // size less 20, and the first byte of what lands exactly on the edge.
    const int fill = offset - line1.size() - head.size();
    QVERIFY(fill > 0);
    QByteArray body(fill, 'a');
    for (int i = 80; i < fill; i += 81)
        body[i] = '\n'; // ordinary lines, ending so that the interesting line starts at offset
    // "From " is quoted only at a line start, so the byte before it has to be an LF whatever the
    // filler put there.
    if (what.startsWith("From"))
        body[fill - 1] = '\n';
    QByteArray msg = head + body + what + "tail\n";
    QByteArray expected = msg;
    expected.replace("\r\n", "\n");
    // This replace needs an LF before "From ". That is enough here, because head opens the message
    // with "Subject".
    expected.replace("\nFrom ", "\n>From ");
    const QString path = TestUtil::writeFile(QDir(m_dir.path()), QStringLiteral("edge.emlx"), line1 + msg + kPlist);
    const QString mbox = freshMbox();
    QVERIFY(AppendMboxEntry(path, mbox, false, {}).whole);
    const QByteArray got = TestUtil::readFile(mbox);
    // Comparing sizes first gives a readable failure for a lost or doubled byte at an edge.
    QCOMPARE(got.size(), sep().size() + expected.size());
    QVERIFY(got == sep() + expected);
}

// The property list is searched from the end, window by window.
void TstExportEntry::boundsInLargeFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    // An offset in the file, not in the message, so the 2 bytes of the line "x\n" are part of it.
    QTest::addColumn<qint64>("end");
    QTest::addColumn<bool>("hasPlist");
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const QByteArray fakePlist = decl + "\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\">\n";
    const int b = int(LineReader::kBlock);
    QByteArray big(3 * b, 'x');
    for (int i = 70; i < big.size(); i += 71)
        big[i] = '\n';
    QTest::newRow("plist far past a fake one")
        << "x\n" + fakePlist + big + kPlist << qint64(2 + fakePlist.size() + big.size()) << true;
    QTest::newRow("only a fake one, far from the end")
        << "x\n" + fakePlist + big << qint64(2) << true;
    QTest::newRow("none in a large file") << "x\n" + big << qint64(2 + big.size()) << false;
    // The declaration is 38 bytes long. At d = -38 its last byte lies just before the window edge,
    // at -20 and -1 it straddles the edge, and at 0 it starts on it. A search whose windows did
    // not overlap would miss the straddling ones.
    const int window = b - decl.size();
    for (int d : {-40, -38, -20, -1, 0, 1, 2}) {
        // The declaration starts d bytes after the edge of the backward search's first window.
        const QByteArray pre = QByteArray(999, 'y') + "\n";
        // The property list and pad together fill window - d bytes up to the end of the file,
        // which puts the declaration d bytes after the edge.
        const QByteArray pad(window - d - kPlist.size(), 'p');
        QTest::addRow("declaration at window edge%+d", d) << "x\n" + pre + kPlist + pad << qint64(2 + pre.size()) << true;
    }
    // The line after the declaration is longer than two blocks and has the DOCTYPE text at its
    // very end, without a closing bracket. It still counts, so the search for it may not stop at
    // one block.
    QByteArray longLine(2 * b, 'z');
    QTest::newRow("DOCTYPE at the end of a long line")
        << "x\nS\n" + decl + "\n" + longLine + "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0" << qint64(4) << true;
}

void TstExportEntry::boundsInLargeFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(qint64, end);
    QFETCH(bool, hasPlist);
    const QString path = TestUtil::writeFile(QDir(m_dir.path()), QStringLiteral("big.emlx"), file);
    LineReader f;
    QVERIFY(f.open(path, QString()));
    MessageBounds b;
    QVERIFY(FindMessageBounds(f, &b));
    QCOMPARE(b.hasPropertyList, hasPlist);
    QCOMPARE(qint64(b.end), end);
}

void TstExportEntry::partial_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QList<QByteArray>>("parts"); // null entry: listed but missing
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("whole");

    const QByteArray head = "Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\nContent-Type: text/plain\n\nhi\n";
    // The marker is followed by one more header line. Both are missing from kept, since the marker
    // line and what follows it in the header are dropped.
    const QByteArray part = "--B\nContent-Type: application/pdf; name=\"a.pdf\"\nContent-Transfer-Encoding: base64\n"
                            "X-Apple-Content-Length: 10\nContent-Disposition: attachment\n\n";
    const QByteArray kept = "--B\nContent-Type: application/pdf; name=\"a.pdf\"\nContent-Transfer-Encoding: base64\n";
    // The output is the kept header, a blank line, the part's data with LF line ends, then two
    // more LFs. The data already ends in an LF, hence the three in a row.
    QTest::newRow("one marker, one part")
        << head + part + "--B--\n" << QList<QByteArray>{"QUJD\r\nREVG\r\n"}
        << sep() + head + kept + "\nQUJD\nREVG\n\n\n--B--\n" << true;
    QTest::newRow("two markers, two parts in list order")
        << head + part + part + "--B--\n" << QList<QByteArray>{"ONE\n", "TWO\n"}
        << sep() + head + kept + "\nONE\n\n\n" + kept + "\nTWO\n\n\n--B--\n" << true;
    // The second marker finds no part file. Its header still ends in a blank line and the rest of
    // the message follows, but whole is false.
    QTest::newRow("two markers, one part")
        << head + part + part + "--B--\n" << QList<QByteArray>{"ONE\n"}
        << sep() + head + kept + "\nONE\n\n\n" + kept + "\n--B--\n" << false;
    // A missing file keeps its place in the list: the first marker gets nothing and the second
    // still gets "TWO", not the first part that can be read.
    QTest::newRow("missing part file")
        << head + part + part + "--B--\n" << QList<QByteArray>{QByteArray(), "TWO\n"}
        << sep() + head + kept + "\n" + kept + "\nTWO\n\n\n--B--\n" << false;
    QTest::newRow("From lines of a part are quoted")
        << head + part + "--B--\n" << QList<QByteArray>{"From me\nFrom: x\nend"}
        << sep() + head + kept + "\n>From me\nFrom: x\nend\n\n--B--\n" << true;
    // No blank line ends this header, so the data is written at the end of the file, followed by
    // one LF instead of two.
    QTest::newRow("file ends inside the part header")
        << head + "--B\nX-Apple-Content-Length: 3\nContent-Type: x" << QList<QByteArray>{"DATA\n"}
        << sep() + head + "--B\n\nDATA\n\n" << true;
    QTest::newRow("lower-case marker is a header line")
        << head + "--B\nx-apple-content-length: 3\n\n--B--\n" << QList<QByteArray>{"DATA\n"}
        << sep() + head + "--B\nx-apple-content-length: 3\n\n--B--\n" << true;
    // The scan pairs a part with the k-th part file by the last marker line of its header.
    QTest::newRow("two marker lines in one part header")
        << head + kept + "X-Apple-Content-Length: 10\nX-Apple-Content-Length: 10\n\n" + part + "--B--\n"
        << QList<QByteArray>{"ONE\n", "TWO\n", "THREE\n"}
        << sep() + head + kept + "\nTWO\n\n\n" + kept + "\nTHREE\n\n\n--B--\n" << true;
    // A part file left over does not make the entry incomplete; "TWO" is simply not used.
    QTest::newRow("more parts than markers")
        << head + part + "--B--" << QList<QByteArray>{"ONE", "TWO"}
        << sep() + head + kept + "\nONE\n\n--B--\n" << true;
}

void TstExportEntry::partial()
{
    QFETCH(QByteArray, message);
    QFETCH(QList<QByteArray>, parts);
    QFETCH(QByteArray, expected);
    QFETCH(bool, whole);
    const QDir dir(m_dir.path());
    const QString msg = TestUtil::writeFile(dir, QStringLiteral("p%1/7.partial.emlx").arg(m_n), emlx(message));
    QStringList partPaths;
    for (int i = 0; i < parts.size(); ++i) {
        // Part numbers start at 2, so the first list entry becomes 7.2.emlxpart beside
        // 7.partial.emlx.
        const QString name = QStringLiteral("p%1/7.%2.emlxpart").arg(m_n).arg(i + 2);
        // isNull() tells a missing part from an empty one: a null entry is listed by path, but no
        // file is written for it.
        partPaths << (parts[i].isNull() ? dir.filePath(name) : TestUtil::writeFile(dir, name, parts[i]));
    }
    const QString mbox = freshMbox();
    const MboxEntryResult r = AppendMboxEntry(msg, mbox, true, partPaths);
    QCOMPARE(r.whole, whole);
    QVERIFY(r.written);
    QCOMPARE(TestUtil::readFile(mbox), expected);
}

// A file that ends before its byte count says: what it holds goes in, and the entry is not whole.
void TstExportEntry::cutShort_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("partial");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray plain = "From: a@b.c\nSubject: hi\n\nHello\n";
    QTest::newRow("cut inside the message") << emlx(plain).left(20) << false << sep() + plain.left(17) + "\n";
    QTest::newRow("cut inside line 1") << QByteArray("3") << false << sep();
    QTest::newRow("empty file") << QByteArray() << false << sep();
    QTest::newRow("partial message cut inside") << emlx(plain).left(20) << true << sep() + plain.left(17) + "\n";
}

void TstExportEntry::cutShort()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, partial);
    QFETCH(QByteArray, expected);
    const QString msg = TestUtil::writeFile(QDir(m_dir.path()), QStringLiteral("c%1.partial.emlx").arg(m_n), file);
    const QString mbox = freshMbox();
    const MboxEntryResult r = AppendMboxEntry(msg, mbox, partial, {});
    QVERIFY(r.written);
    QVERIFY(!r.whole);
    QVERIFY(!r.error.isEmpty());
    QCOMPARE(TestUtil::readFile(mbox), expected);
}

void TstExportEntry::unreadableMessageWritesNothing()
{
    const QString mbox = freshMbox();
    const MboxEntryResult r = AppendMboxEntry(m_dir.filePath(QStringLiteral("absent.emlx")), mbox, false, {});
    QVERIFY(!r.written);
    QVERIFY(!r.whole);
    QVERIFY(!r.error.isEmpty());
    // The message must be opened before the mbox file is created, or a failed entry would leave an
    // empty file behind.
    QVERIFY(!QFile::exists(mbox));
}

void TstExportEntry::mboxLinkIsRefused()
{
    const QDir dir(m_dir.path());
    const QString msg = TestUtil::writeFile(dir, QStringLiteral("link.emlx"), emlx("Subject: x\n\nb\n"));
    const QString target = TestUtil::writeFile(dir, QStringLiteral("victim"), "keep");
    const QString link = dir.filePath(QStringLiteral("link.mbox"));
    QVERIFY(QFile::link(target, link));
    const MboxEntryResult r = AppendMboxEntry(msg, link, false, {});
    QVERIFY(!r.whole);
    QCOMPARE(TestUtil::readFile(target), QByteArray("keep"));
}

void TstExportEntry::entriesFollowEachOther()
{
    const QDir dir(m_dir.path());
    const QString a = TestUtil::writeFile(dir, QStringLiteral("a.emlx"), emlx("Subject: a\n\nno LF"));
    const QString b = TestUtil::writeFile(dir, QStringLiteral("b.emlx"), emlx("Subject: b\n\nb\n"));
    const QString mbox = freshMbox();
    QVERIFY(AppendMboxEntry(a, mbox, false, {}).whole);
    QVERIFY(AppendMboxEntry(b, mbox, false, {}).whole);
    // The first message has no final LF. Without the added one, the second separator would run on
    // from its last line and a reader would not see a new entry.
    QCOMPARE(TestUtil::readFile(mbox), sep() + "Subject: a\n\nno LF\n" + sep() + "Subject: b\n\nb\n");
}

void TstExportEntry::stopTakesTheEntryBack_data()
{
    QTest::addColumn<bool>("partial");
    QTest::newRow("message") << false;
    QTest::newRow("partial message") << true;
}

// A stop seen inside a message leaves the mbox file as it was before the entry.
void TstExportEntry::stopTakesTheEntryBack()
{
    QFETCH(bool, partial);
    const QDir dir(m_dir.path());
    const QString first = TestUtil::writeFile(dir, QStringLiteral("s%1/1.emlx").arg(m_n), emlx("Subject: a\n\na\n"));
    QByteArray body = "Subject: large\nContent-Type: multipart/mixed; boundary=\"B\"\n\n--B\n"
                      "Content-Type: application/pdf\nX-Apple-Content-Length: 10\n\n--B\n";
    // The shift binds before the comparison, so the loop fills the body to at least 3 MiB.
    while (body.size() < 3 << 20)
        body += "a line of a large message, longer than a block of the export's reader\n";
    const QString name = partial ? QStringLiteral("s%1/2.partial.emlx") : QStringLiteral("s%1/2.emlx");
    const QString large = TestUtil::writeFile(dir, name.arg(m_n), emlx(body));
    const QString part = TestUtil::writeFile(dir, QStringLiteral("s%1/2.2.emlxpart").arg(m_n), "PART\n");
    const QString mbox = freshMbox();
    QVERIFY(AppendMboxEntry(first, mbox, false, {}).whole);
    const QByteArray before = TestUtil::readFile(mbox);
    // The flag is set before the call, so the result does not depend on timing between threads.
    const std::atomic<bool> stop{true};
    const MboxEntryResult r = AppendMboxEntry(large, mbox, partial, {part}, &stop);
    QVERIFY(!r.written);
    QVERIFY(!r.whole);
    QVERIFY(!r.error.isEmpty());
    QCOMPARE(TestUtil::readFile(mbox), before);
    // Without a stop the same message goes in whole.
    const std::atomic<bool> go{false};
    QVERIFY(AppendMboxEntry(large, mbox, partial, {part}, &go).whole);
    // The body alone is at least 3 MiB and a separator comes on top, so the file must grow by more
    // than that.
    QVERIFY(TestUtil::readFile(mbox).size() > before.size() + (3 << 20));
}

// Needs no display, as only a core application is made. The class is declared in this source file,
// so the moc output has to be included after it.
QTEST_GUILESS_MAIN(TstExportEntry)
#include "tst_export_entry.moc"
