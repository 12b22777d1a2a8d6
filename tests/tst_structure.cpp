// Structure scan (boundaries and delimiter lists) and text-body location.
#include "MessageParts.h"
#include "MessagePasses.h"
#include "MessageReader.h"
#include "Records.h"
#include "TestUtil.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Begins the property list that follows the message data. The strings built from it are
// initialized from top to bottom, so this has to stay above kPlist, and kPlist above the messages
// that end in it.
const QByteArray kXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const QByteArray kPlist = kXml + "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n"
                                 "<dict/>\n</plist>\n";

// Takes its argument by value because replace() edits in place. The input must have bare LF line
// ends: a CR LF already in it would become CR CR LF.
QByteArray crlf(QByteArray lf)
{
    return lf.replace("\n", "\r\n");
}

// An offset in the LF form of a file, moved to where it lies in the CR LF form.
quint64 moved(const QByteArray& lf, quint64 offset, bool isCrlf)
{
    // Adds one CR for each line break in front of the offset. In kAlternative, offset 76 has six
    // line breaks before it and moves to 82; an offset right behind a line break counts that break
    // too.
    return isCrlf ? offset + quint64(lf.left(int(offset)).count('\n')) : offset;
}

using Mail = TestUtil::Mail;

QByteArray text(const char* p)
{
    // A null string becomes an empty array, so a comparison through text() cannot tell an unset
    // field from an empty one; tests that need a null check the pointer itself.
    return p ? QByteArray(p) : QByteArray();
}

// The multipart/alternative message whose byte positions the structure tests rely on.
const QByteArray kAlternative = "180\n"
                                "Subject: Test\n"
                                "Content-Type: multipart/alternative;\n"
                                "\tboundary=\"XY\"\n"
                                "\n"
                                "--XY\n"
                                "Content-Type: text/plain; charset=us-ascii\n"
                                "\n"
                                "Hello\n"
                                "--XY\n"
                                "Content-Type: text/html; charset=us-ascii\n"
                                "\n"
                                "Hi\n"
                                "--XY--\n"
                                + kPlist;

// The same without boundaries: a quoted-printable text/plain message.
const QByteArray kSinglePart = "111\n"
                               "Subject: Hi\n"
                               "Content-Transfer-Encoding: quoted-printable\n"
                               "Content-Type: text/plain; charset=utf-8\n"
                               "\n"
                               "Hello, world!\n"
                               + kPlist;

} // namespace

// Writes small mail files, runs MessageReader::read() and then LocateTextBodies() on them, and
// compares byte offsets. For each boundary found, in file order, the reader fills one level of two
// parallel lists: listOfDelimPos holds the offset just past a delimiter line and listOfDelimLen
// that line's length, so position minus length is the line's start. An entry for the end of the
// file has length 0. Body offsets in the mail record come from these lists. Many inputs begin with
// a count line of 1 that does not match their data, so the expected results do not rest on that
// number.
class TestStructure : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_n = 0;

    QString write(const QByteArray& bytes) { return TestUtil::writeNumbered(m_dir, &m_n, bytes); }

    // Structure scan then text-body step of one message.
    Mail scan(MessageParts& t, const QByteArray& bytes)
    {
        const QString path = write(bytes);
        Mail mail(NewMailAtrib());
        // A failed read returns an empty Mail, so callers check it before use. The caller passes
        // the MessageParts in to look at the lists afterwards, and reading has to come first
        // because LocateTextBodies() works from those lists.
        if (!MessageReader::read(path, &t))
            return Mail();
        LocateTextBodies(t, mail.get());
        return mail;
    }

private slots:
    // singlePartExample, largeMessage and levelWithoutClosing use these rows too, so the column
    // name isCrlf is shared by four tests.
    void workedExample_data()
    {
        QTest::addColumn<bool>("isCrlf");
        QTest::newRow("LF") << false;
        QTest::newRow("CR LF") << true;
    }
    void workedExample()
    {
        QFETCH(bool, isCrlf);
        const QByteArray& lf = kAlternative;
        MessageParts t;
        Mail mail = scan(t, isCrlf ? crlf(lf) : lf);
        QVERIFY(mail);
        QCOMPARE(t.listOfBoundary, QStringList{"XY"});
        // The CR makes a delimiter line one byte longer: --XY goes from 5 bytes to 6 and --XY--
        // from 7 to 8.
        const quint32 extra = isCrlf ? 1 : 0;
        // Positions lie just past the line break. The first --XY line covers bytes 71 to 75 in the
        // LF form, so its position is 76, and 76 - 5 leads back to its start.
        QCOMPARE(t.listOfDelimPos[0],
                 (QList<quint64>{moved(lf, 76, isCrlf), moved(lf, 131, isCrlf), moved(lf, 184, isCrlf)}));
        QCOMPARE(t.listOfDelimLen[0], (QList<quint32>{5 + extra, 5 + extra, 7 + extra}));
        QVERIFY(t.listOfDelimPos[1].isEmpty() && t.listOfDelimPos[2].isEmpty());

        // A body starts after the blank line of its part header and ends where the next delimiter
        // line starts: 131 - 5 gives 126 for Hello and its line break, 184 - 7 gives 177 for Hi.
        QCOMPARE(mail->ullPlainStart, moved(lf, 120, isCrlf));
        QCOMPARE(mail->ullPlainEnd, moved(lf, 126, isCrlf));
        QCOMPARE(mail->ullHtmlStart, moved(lf, 174, isCrlf));
        QCOMPARE(mail->ullHtmlEnd, moved(lf, 177, isCrlf));
        QCOMPARE(text(mail->pPlainCharset), QByteArray("us-ascii"));
        QCOMPARE(text(mail->pHtmlCharset), QByteArray("us-ascii"));
        // Checked as a pointer: neither part names an encoding, and the field then stays null
        // instead of holding a default such as 7bit.
        QVERIFY(!mail->pTransferEncoding);
    }

    void singlePartExample_data() { workedExample_data(); }
    void singlePartExample()
    {
        QFETCH(bool, isCrlf);
        const QByteArray& lf = kSinglePart;
        MessageParts t;
        // Calls the reader directly, as the lists are the subject here. Without a multipart header
        // there is no level, and the property list at the end must not leave an entry either.
        QVERIFY(MessageReader::read(write(isCrlf ? crlf(lf) : lf), &t));
        QVERIFY(t.listOfBoundary.isEmpty());
        for (int k = 0; k < 3; ++k)
            QVERIFY(t.listOfDelimPos[k].isEmpty() && t.listOfDelimLen[k].isEmpty());
    }

    void boundaries_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("folded, quoted on a tab line")
            << QByteArray("Content-Type: multipart/alternative;\n\tboundary=\"XY\"\n") << QStringList{"XY"};
        QTest::newRow("folded related with type line")
            << QByteArray("Content-Type: multipart/related;\n\ttype=\"text/html\";\n\tboundary=\"R1\"\n")
            << QStringList{"R1"};
        // An unquoted value ends at the semicolon, so AB is taken without the charset parameter on
        // the next line.
        QTest::newRow("folded, unquoted with semicolon")
            << QByteArray("Content-Type: multipart/mixed;\n boundary=AB;\n\tcharset=x\n") << QStringList{"AB"};
        QTest::newRow("folded, unquoted at the end")
            << QByteArray("Content-Type: multipart/mixed;\n boundary=AB\n") << QStringList{"AB"};
        // The value itself begins with dashes and holds an equals sign. The first equals sign
        // after the name separates the two, and the later one belongs to the boundary.
        QTest::newRow("one line, unquoted")
            << QByteArray("Content-Type: multipart/mixed; boundary=----=_Part_1_2.3\n")
            << QStringList{"----=_Part_1_2.3"};
        QTest::newRow("one line, quoted")
            << QByteArray("Content-Type: multipart/mixed; boundary=\"b 1\"\n") << QStringList{"b 1"};
        // The closing quote ends the value. Reading on to the last quote of the line would pull
        // the protocol parameter into the boundary.
        QTest::newRow("signed, one line, further parameters")
            << QByteArray("Content-Type: multipart/signed; boundary=\"Apple-Mail=_S1\"; "
                          "protocol=\"application/pgp-signature\"; micalg=pgp-sha1\n")
            << QStringList{"Apple-Mail=_S1"};
        // The boundary is neither the first parameter nor the first on its line, so the search has
        // to pass protocol on one continuation line and micalg on the next.
        QTest::newRow("signed, folded, boundary after protocol")
            << QByteArray("Content-Type: multipart/signed;\n\tprotocol=\"application/pkcs7-signature\";\n"
                          "\tmicalg=sha1; boundary=\"S2\"\n")
            << QStringList{"S2"};
        // Field name, type and parameter name match in any case, while the value keeps its own: Up
        // must not become UP or up.
        QTest::newRow("names in any case")
            << QByteArray("content-type: MULTIPART/Mixed; BOUNDARY=\"Up\"\n") << QStringList{"Up"};
        QTest::newRow("no blank after the colon")
            << QByteArray("Content-Type:multipart/mixed; boundary=\"NB\"\n") << QStringList{"NB"};
        // The line with the field name holds no value at all, so the type has to be read from the
        // continuation line before the header can be judged a multipart.
        QTest::newRow("value folded after the colon")
            << QByteArray("Content-Type:\n\tmultipart/mixed;\n\tboundary=\"FV\"\n") << QStringList{"FV"};
        QTest::newRow("folded value of another type")
            << QByteArray("Content-Type:\n\ttext/plain; boundary=x\n") << QStringList{};
        QTest::newRow("no boundary parameter")
            << QByteArray("Content-Type: multipart/mixed; type=x\n") << QStringList{};
        QTest::newRow("not a multipart")
            << QByteArray("Content-Type: text/plain; boundary=x\n") << QStringList{};
        // An empty quoted value still makes a level, unlike a missing parameter, which gives an
        // empty list in the row for a header without one.
        QTest::newRow("empty value counts")
            << QByteArray("Content-Type: multipart/mixed; boundary=\"\"\n") << QStringList{""};
        // The first header is followed by a blank line, so B, C and D stand in the body. The scan
        // goes on past the header's end and does not stop at three levels.
        QTest::newRow("four headers, all taken")
            << QByteArray("Content-Type: multipart/mixed; boundary=A\n\nContent-Type: multipart/mixed; boundary=B\n"
                          "Content-Type: multipart/mixed; boundary=C\nContent-Type: multipart/mixed; boundary=D\n")
            << QStringList{"A", "B", "C", "D"};
        // The XML declaration at the start of a line ends the scan, so a header text behind it is
        // not taken for one of the message.
        QTest::newRow("after the property list")
            << QByteArray("Subject: x\n\n" + kXml + "Content-Type: multipart/mixed; boundary=Z\n")
            << QStringList{};
        // CR is 0x0D and the dash 0x2D, which differ in just the bit that separates upper and
        // lower case letters. A comparison that masks this bit for every byte would accept the
        // line.
        QTest::newRow("a byte one case bit from the dash is no field name")
            << QByteArray("Content\rType: multipart/mixed; boundary=x\n") << QStringList{};
        QTest::newRow("text type line above the multipart one")
            << QByteArray("Content-Type: text/plain\nContent-Type: multipart/mixed; boundary=T\n")
            << QStringList{"T"};
        QTest::newRow("declaration on a continuation line")
            << QByteArray("Content-Type: multipart/mixed; boundary=C;\n " + kXml) << QStringList{"C"};
        QTest::newRow("at the start of a body line")
            << QByteArray("Subject: x\n\nContent-Type: multipart/mixed; boundary=\"in body\"\n")
            << QStringList{"in body"};
    }
    void boundaries()
    {
        QFETCH(QByteArray, header);
        QFETCH(QStringList, expected);
        MessageParts t;
        QVERIFY(MessageReader::read(write("100\n" + header + "\nbody\n"), &t));
        QCOMPARE(t.listOfBoundary, expected);
        // The body line is no delimiter, yet each boundary needs at least one entry: a level
        // without delimiter lines still records where it ends.
        for (int k = 0; k < expected.size(); ++k)
            QVERIFY(!t.listOfDelimPos[k].isEmpty());
    }

    void headerEndAfterField()
    {
        const QByteArray head = "9\nContent-Type: multipart/signed;\n\tboundary=\"S\";\n\tmicalg=sha1\n";
        MessageParts t;
        QVERIFY(MessageReader::read(write(head + "\n--S\n"), &t));
    }

    // mixed { alternative { plain, html }, attachment }: the inner level is walked first.
    void nestedLevels()
    {
        const QByteArray msg = "1\nContent-Type: multipart/mixed; boundary=\"M\"\n\n"
                               "--M\nContent-Type: multipart/alternative; boundary=\"A\"\n\n"
                               "--A\nContent-Type: text/plain; charset=\"utf-8\"\n\nplain\n"
                               "--A\nContent-Type: text/html; charset=\"iso-8859-1\"\n\n<p>html</p>\n"
                               "--A--\n\n"
                               "--M\nContent-Type: application/pdf; name=\"a.pdf\"\n"
                               "Content-Transfer-Encoding: base64\n\nAAAA\n"
                               "--M--\n"
                               + kPlist;
        MessageParts t;
        Mail mail = scan(t, msg);
        QVERIFY(mail);
        // Levels are numbered in the order their headers appear, so the outer M is level 0 and A
        // level 1, whatever order they are walked in later.
        QCOMPARE(t.listOfBoundary, (QStringList{"M", "A"}));
        QCOMPARE(t.listOfDelimPos[0].size(), 3); // two delimiters, the closing one
        QCOMPARE(t.listOfDelimPos[1].size(), 3);
        // Six is the length of --M-- with its line break, so mEnd is the offset just past the
        // closing line and mEnd - 6 its start.
        const quint64 mEnd = quint64(msg.indexOf("--M--\n")) + 6;
        QCOMPARE(t.listOfDelimPos[0].last() - t.listOfDelimLen[0].last(), mEnd - 6);
        // The search text has a line break on both sides so that it cannot hit the word in
        // text/plain; adding 1 steps over the first one.
        QCOMPARE(mail->ullPlainStart, quint64(msg.indexOf("\nplain\n") + 1));
        QCOMPARE(mail->ullPlainEnd, quint64(msg.indexOf("--A\nContent-Type: text/html")));
        QCOMPARE(mail->ullHtmlStart, quint64(msg.indexOf("<p>")));
        QCOMPARE(mail->ullHtmlEnd, quint64(msg.indexOf("--A--")));
        QCOMPARE(text(mail->pPlainCharset), QByteArray("utf-8"));
        QCOMPARE(text(mail->pHtmlCharset), QByteArray("iso-8859-1"));
        // The base64 belongs to the PDF part. An encoding read for a part that is no body must not
        // end up in the mail record.
        QVERIFY(!mail->pTransferEncoding);
    }

    // mixed { alternative { plain }, alternative { html } } plus a fourth multipart.
    void threeLevelsSideBySide()
    {
        // L1 and L2 are siblings inside L0, not nested in each other, but still take separate
        // levels. The plain body has to come from one and the HTML body from the other.
        const QByteArray msg = "1\nContent-Type: multipart/mixed; boundary=L0\n\n"
                               "--L0\nContent-Type: multipart/alternative; boundary=L1\n\n"
                               "--L1\nContent-Type: text/plain\n\nfirst\n--L1--\n"
                               "--L0\nContent-Type: multipart/alternative; boundary=L2\n\n"
                               "--L2\nContent-Transfer-Encoding: quoted-printable\nContent-Type: text/html\n\n"
                               "<b>x</b>\n--L2--\n"
                               "--L0\nContent-Type: multipart/related; boundary=L3\n\n--L3\n\n--L3--\n"
                               "--L0--\n"
                               + kPlist;
        MessageParts t;
        Mail mail = scan(t, msg);
        QVERIFY(mail);
        QCOMPARE(t.listOfBoundary, (QStringList{"L0", "L1", "L2", "L3"}));
        QCOMPARE(t.listOfDelimPos[0].size(), 4);
        QCOMPARE(t.listOfDelimPos[1].size(), 2);
        QCOMPARE(t.listOfDelimPos[2].size(), 2);
        QCOMPARE(t.listOfDelimPos[3].size(), 2);
        // The parts in file order: the plain part of level 1 comes before the HTML part of level 2.
        QCOMPARE(mail->ullHtmlStart, quint64(msg.indexOf("<b>")));
        QCOMPARE(mail->ullHtmlEnd, quint64(msg.indexOf("--L2--")));
        QCOMPARE(mail->ullPlainStart, quint64(msg.indexOf("first\n")));
        QCOMPARE(mail->ullPlainEnd, quint64(msg.indexOf("--L1--")));
        // The plain part names no encoding; this one was read from the HTML part, where it stands
        // above the Content-Type line.
        QCOMPARE(text(mail->pTransferEncoding), QByteArray("quoted-printable"));
    }

    // Bodies at the fourth level of nesting.
    void fourthLevelBodies()
    {
        // Each level holds the next, so both bodies lie behind a fourth boundary, L3. The four
        // closing lines follow one another without a part in between.
        const QByteArray msg = "1\nContent-Type: multipart/mixed; boundary=L0\n\n"
                               "--L0\nContent-Type: multipart/mixed; boundary=L1\n\n"
                               "--L1\nContent-Type: multipart/related; boundary=L2\n\n"
                               "--L2\nContent-Type: multipart/alternative; boundary=L3\n\n"
                               "--L3\nContent-Type: text/plain\n\nplain\n--L3\nContent-Type: text/html\n\n<b>x</b>\n"
                               "--L3--\n--L2--\n--L1--\n--L0--\n" + kPlist;
        MessageParts t;
        Mail mail = scan(t, msg);
        QVERIFY(mail);
        QCOMPARE(t.levelCount(), 4);
        QCOMPARE(mail->ullPlainStart, quint64(msg.indexOf("\nplain\n") + 1));
        QCOMPARE(mail->ullHtmlStart, quint64(msg.indexOf("<b>")));
        QCOMPARE(mail->ullHtmlEnd, quint64(msg.indexOf("--L3--")));
    }

    // A message too large to be read whole is read in blocks; the level scans seek back over them.
    void largeMessage_data() { workedExample_data(); }
    void largeMessage()
    {
        QFETCH(bool, isCrlf);
        QByteArray data;
        // Each line has 69 bytes with its line break, so the attachment comes to 2,760,000 bytes
        // in the LF form, above the 2,097,152 that the check below asks for.
        for (int i = 0; i < 40000; ++i)
            data += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5\n";
        const QByteArray lf = "1\nContent-Type: multipart/mixed; boundary=M\n\n"
                              "--M\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\n"
                              + data
                              + "--M\nContent-Type: multipart/alternative; boundary=A\n\n"
                                "--A\nContent-Type: text/plain; charset=utf-8\n\nplain\n"
                                "--A\nContent-Type: text/html; charset=utf-8\n\n<p>html</p>\n--A--\n--M--\n"
                              + kPlist;
        const QByteArray msg = isCrlf ? crlf(lf) : lf;
        // Guards the test itself: with shorter data the message might be read whole, and reading
        // in blocks would go untested without a failure.
        QVERIFY(msg.size() > 2 * 1024 * 1024);
        MessageParts t;
        Mail mail = scan(t, msg);
        QVERIFY(mail);
        QCOMPARE(t.listOfBoundary, (QStringList{"M", "A"}));
        const QByteArray nl = isCrlf ? "\r\n" : "\n";
        auto starts = [&](int level) {
            QList<quint64> s;
            for (int i = 0; i < t.listOfDelimPos[level].size(); ++i)
                s << t.listOfDelimPos[level].at(i) - t.listOfDelimLen[level].at(i);
            return s;
        };
        // Every line that starts with the level's "--" and boundary is one of its entries.
        auto lineStarts = [&](const QByteArray& dashes) {
            QList<quint64> s;
            // An independent count made by plain search. The line break in front keeps out matches
            // within a line, and the prefix --M also covers the closing --M--.
            const QByteArray find = nl + dashes;
            for (int at = msg.indexOf(find); at >= 0; at = msg.indexOf(find, at + 1))
                s << quint64(at + nl.size());
            return s;
        };
        // The comparison is exact, so an entry taken twice or lost where two blocks meet would
        // fail here, as would an extra entry for the end of the file.
        QCOMPARE(starts(0), lineStarts("--M"));
        QCOMPARE(starts(1), lineStarts("--A"));
        QCOMPARE(mail->ullPlainStart, quint64(msg.indexOf("plain" + nl)));
        QCOMPARE(mail->ullPlainEnd, quint64(msg.indexOf("--A" + nl + "Content-Type: text/html")));
        QCOMPARE(mail->ullHtmlStart, quint64(msg.indexOf("<p>")));
        QCOMPARE(mail->ullHtmlEnd, quint64(msg.indexOf("--A--")));
    }

    void signedMessage()
    {
        const QByteArray msg = "1\nContent-Type: multipart/signed; boundary=\"Apple-Mail=_S1\"; "
                               "protocol=\"application/pgp-signature\"; micalg=pgp-sha1\n\n"
                               "--Apple-Mail=_S1\nContent-Transfer-Encoding: 7bit\n"
                               "Content-Type: text/plain;\n\tcharset=us-ascii\n\nsigned text\n"
                               "--Apple-Mail=_S1\nContent-Type: application/pgp-signature; name=sig.asc\n\nSIG\n"
                               "--Apple-Mail=_S1--\n"
                               + kPlist;
        MessageParts t;
        Mail mail = scan(t, msg);
        QVERIFY(mail);
        // The part header has the encoding above the type and the charset on a continuation line.
        // The body starts after the blank line that ends all three.
        QCOMPARE(mail->ullPlainStart, quint64(msg.indexOf("signed text")));
        QCOMPARE(mail->ullPlainEnd, quint64(msg.indexOf("--Apple-Mail=_S1\nContent-Type: application")));
        QCOMPARE(text(mail->pPlainCharset), QByteArray("us-ascii"));
        QCOMPARE(text(mail->pTransferEncoding), QByteArray("7bit"));
    }

    void delimiterLines_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<quint64>>("lineStarts"); // position minus length of every entry
        QTest::addColumn<bool>("eofEntry");
        // hs is the offset at which the body begins. The expected starts below are hs plus the
        // lengths of the lines in front.
        const QByteArray h = "1\nContent-Type: multipart/mixed; boundary=B\n\n";
        const int hs = h.size();
        // --B, blank, tab and line break make 6 bytes and x with its break 2, which gives 8; --B
        // and y add 4 + 2, which gives 14. The property list after a closing line adds no entry.
        QTest::newRow("trailing blanks and tabs are padding")
            << QByteArray(h + "--B \t\nx\n--B\ny\n--B--  \n" + kPlist)
            << QList<quint64>{quint64(hs), quint64(hs + 8), quint64(hs + 14)} << false;
        // --Bx is passed over as text, so the first entry lies at hs + 5 + 2 and not at hs.
        QTest::newRow("other characters after the boundary are no delimiter")
            << QByteArray(h + "--Bx\nx\n--B\ny\n--B--\n" + kPlist)
            << QList<quint64>{quint64(hs + 7), quint64(hs + 13)} << false;
        // --B--x is no closing line, so the level stays open until the declaration line, 4 + 2 + 7
        // = 13 bytes in. That line becomes the last entry and has a length other than 0.
        QTest::newRow("closing with trailing characters runs to the property list")
            << QByteArray(h + "--B\nx\n--B--x\n" + kPlist) << QList<quint64>{quint64(hs), quint64(hs + 13)}
            << false;
        QTest::newRow("closing and declaration on one line")
            << QByteArray(h + "--B\nx\n--B--" + kPlist) << QList<quint64>{quint64(hs), quint64(hs + 6)} << false;
        // The end of the file adds an entry even after a closing line, at 6 + 6 = 12, where a
        // property list adds none.
        QTest::newRow("file ends after the closing line")
            << QByteArray(h + "--B\nx\n--B--\n") << QList<quint64>{quint64(hs), quint64(hs + 6), quint64(hs + 12)}
            << true;
        QTest::newRow("no closing, no property list")
            << QByteArray(h + "--B\nx\n") << QList<quint64>{quint64(hs), quint64(hs + 6)} << true;
        QTest::newRow("empty file after the header")
            << QByteArray(h) << QList<quint64>{quint64(hs)} << true;
        // Body lines no walk looks at are passed many bytes at a time: the next delimiter, the
        // property list and the file's end each land at every offset of such a stretch, with lines
        // in it that start with "c" or hold "-" past their start.
        for (const int size : {1, 2, 14, 15, 16, 17, 30, 31, 32, 33, 63, 64, 65, 100, 130}) {
            // From size 3 on, the dash replaces an x and the line has size bytes; for 1 and 2 it
            // is added. The expected offsets therefore use the real lengths: for size 16, next is
            // hs + 4 + 8 + 16, which is hs + 28.
            const QByteArray filler = QByteArray(size - 1, 'x').replace(size / 2, size > 2 ? 1 : 0, "-") + "\n";
            const QByteArray body = "--B\ncontent\n" + filler;
            const quint64 next = quint64(hs + body.size());
            QTest::newRow(qPrintable(QString("delimiter after a stretch of %1").arg(size)))
                << QByteArray(h + body + "--B\ny\n--B--\n" + kPlist)
                << QList<quint64>{quint64(hs), next, next + 4 + 2} << false;
            QTest::newRow(qPrintable(QString("property list after a stretch of %1").arg(size)))
                << QByteArray(h + body + kPlist) << QList<quint64>{quint64(hs), next} << false;
            QTest::newRow(qPrintable(QString("file end after a stretch of %1").arg(size)))
                << QByteArray(h + body) << QList<quint64>{quint64(hs), next} << true;
            // --B without a line break is cut off by the end of the file and is no delimiter line:
            // the last entry lies behind its 3 bytes with length 0.
            QTest::newRow(qPrintable(QString("file end in a line after a stretch of %1").arg(size)))
                << QByteArray(h + body + "--B") << QList<quint64>{quint64(hs), next + 3} << true;
            // Here the delimiter line has 5 bytes and the filler one more than its LF length, for
            // the single CR that it gains. The header h keeps its LF line ends, so both kinds
            // occur in one file.
            QTest::newRow(qPrintable(QString("CR LF stretch of %1").arg(size)))
                << QByteArray(h + "--B\r\n" + QByteArray(filler).replace("\n", "\r\n") + "--B--\r\n" + kPlist)
                << QList<quint64>{quint64(hs), quint64(hs + 5 + filler.size() + 1)} << false;
        }
    }
    void delimiterLines()
    {
        QFETCH(QByteArray, body);
        QFETCH(QList<quint64>, lineStarts);
        QFETCH(bool, eofEntry);
        MessageParts t;
        QVERIFY(MessageReader::read(write(body), &t));
        QCOMPARE(t.listOfDelimPos[0].size(), t.listOfDelimLen[0].size());
        QList<quint64> starts;
        for (int i = 0; i < t.listOfDelimPos[0].size(); ++i)
            starts << t.listOfDelimPos[0].at(i) - t.listOfDelimLen[0].at(i);
        QCOMPARE(starts, lineStarts);
        // last() needs a non-empty list, which the comparison above ensures, since every row
        // expects at least one start. Length 0 marks the end of the file, as a delimiter or
        // declaration line has some length.
        QCOMPARE(t.listOfDelimLen[0].last() == 0, eofEntry);
        if (eofEntry)
            QCOMPARE(t.listOfDelimPos[0].last(), quint64(body.size()));
    }

    // The lists of one message are emptied for the next, whichever kind each is.
    void nextMessage()
    {
        MessageParts fresh;
        QVERIFY(MessageReader::read(write(kAlternative), &fresh));
        // This object goes from a message without levels to one with a level and back, so that
        // entries left over or lists not filled again would differ from those of the fresh object.
        MessageParts t;
        QVERIFY(MessageReader::read(write(kSinglePart), &t));
        QVERIFY(MessageReader::read(write(kAlternative), &t));
        QCOMPARE(t.listOfBoundary, fresh.listOfBoundary);
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(t.listOfDelimPos[k], fresh.listOfDelimPos[k]);
            QCOMPARE(t.listOfDelimLen[k], fresh.listOfDelimLen[k]);
        }
        QVERIFY(MessageReader::read(write(kSinglePart), &t));
        QVERIFY(t.listOfBoundary.isEmpty() && t.listOfDelimPos[0].isEmpty());
    }

    void nulBytes()
    {
        // A line ends at its first NUL for every test: "--B\0" is no delimiter line.
        const QByteArray body("\0\0body\n", 7);
        const QByteArray msg = "1\nContent-Type: multipart/mixed; boundary=B\n\n" + QByteArray("--B\0x\n", 6)
                               + "--B\nContent-Type: text/plain\n\n" + body + "--B--\n" + kPlist;
        MessageParts t;
        Mail mail = scan(t, msg);
        QVERIFY(mail);
        // The line with the NUL is left out: the two entries are the second --B and the closing
        // line.
        QCOMPARE(t.listOfDelimPos[0].size(), 2);
        // The body starts at its first NUL. The blank line before it has ended the header, and the
        // offsets cover the bytes as they stand in the file.
        QCOMPARE(mail->ullPlainStart, quint64(msg.indexOf(body)));
        QCOMPARE(mail->ullPlainEnd, quint64(msg.indexOf("--B--")));
    }

    void missingFile()
    {
        MessageParts t;
        QVERIFY(!MessageReader::read(m_dir.filePath("absent.emlx"), &t));
    }

    // Part headers: charsets (quoted, unquoted, with further parameters, on a continuation line) and
    // each body's own transfer encoding.
    void textParts_data()
    {
        QTest::addColumn<QByteArray>("parts"); // parts of boundary B, each after its "--B\n"
        QTest::addColumn<QByteArray>("plainCharset");
        QTest::addColumn<QByteArray>("htmlCharset");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("plainBody"); // the text the plain body starts with; empty: none
        QTest::addColumn<QByteArray>("htmlBody");
        QTest::newRow("quoted charset")
            << QByteArray("Content-Type: text/plain; charset=\"utf-8\"\n\nP\n") << QByteArray("utf-8")
            << QByteArray() << QByteArray() << QByteArray("P\n") << QByteArray();
        // The closing quote ends the charset, so format=flowed does not become part of it.
        QTest::newRow("quoted charset, format=flowed")
            << QByteArray("Content-Type: text/plain; charset=\"utf-8\"; format=flowed\n\nP\n")
            << QByteArray("utf-8") << QByteArray() << QByteArray() << QByteArray("P\n") << QByteArray();
        QTest::newRow("html, unquoted, format=flowed")
            << QByteArray("Content-Type: text/html; charset=utf-8; format=flowed\n\nH\n") << QByteArray()
            << QByteArray("utf-8") << QByteArray() << QByteArray() << QByteArray("H\n");
        QTest::newRow("tab continuation charset")
            << QByteArray("Content-Type: text/plain;\n\tcharset=us-ascii\n\nP\n") << QByteArray("us-ascii")
            << QByteArray() << QByteArray() << QByteArray("P\n") << QByteArray();
        QTest::newRow("blank continuation, quoted")
            << QByteArray("Content-Type: text/html;\n charset=\"iso-8859-1\"\n\nH\n") << QByteArray()
            << QByteArray("iso-8859-1") << QByteArray() << QByteArray() << QByteArray("H\n");
        QTest::newRow("other case, no blank before charset")
            << QByteArray("CONTENT-TYPE: TEXT/PLAIN;CHARSET=UTF-8\n\nP\n") << QByteArray("UTF-8")
            << QByteArray() << QByteArray() << QByteArray("P\n") << QByteArray();
        // The value is read as UTF-8 and stored as Latin-1: C3 A9 is U+00E9 and becomes the byte
        // E9, while E2 80 91 is U+2011, which Latin-1 lacks, and becomes a question mark.
        QTest::newRow("charset beyond ASCII stored as Latin-1")
            << QByteArray("Content-Type: text/plain; charset=\"x\xc3\xa9\xe2\x80\x91\"\n\nP\n") << QByteArray("x\xe9?")
            << QByteArray() << QByteArray() << QByteArray("P\n") << QByteArray();
        QTest::newRow("empty charset stores none")
            << QByteArray("Content-Type: text/plain; charset=\"\"\n\nP\n") << QByteArray() << QByteArray()
            << QByteArray() << QByteArray("P\n") << QByteArray();
        QTest::newRow("base64 html")
            << QByteArray("Content-Transfer-Encoding: base64\nContent-Type: text/html; charset=utf-8\n\nSA==\n")
            << QByteArray() << QByteArray("utf-8") << QByteArray("base64") << QByteArray()
            << QByteArray("SA==\n");
        QTest::newRow("encoding with blanks around it")
            << QByteArray("Content-Transfer-Encoding: \t base64 \t\nContent-Type: text/html\n\nSA==\n")
            << QByteArray() << QByteArray() << QByteArray("base64") << QByteArray() << QByteArray("SA==\n");
        QTest::newRow("encoding beyond ASCII stored as Latin-1")
            << QByteArray("Content-Transfer-Encoding: b\xc3\xa4se64\nContent-Type: text/html\n\nSA==\n")
            << QByteArray() << QByteArray() << QByteArray("b\xe4se64") << QByteArray() << QByteArray("SA==\n");
        QTest::newRow("encoding line of the name alone")
            << QByteArray("Content-Transfer-Encoding: \nContent-Type: text/html\n\nSA==\n")
            << QByteArray() << QByteArray() << QByteArray() << QByteArray() << QByteArray("SA==\n");
        QTest::newRow("encoding below the type")
            << QByteArray("Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n"
                          "\nP=\n")
            << QByteArray("utf-8") << QByteArray() << QByteArray("quoted-printable") << QByteArray("P=\n")
            << QByteArray();
        // The search for the encoding goes on below the type, and an unrelated field in between
        // must not end it.
        QTest::newRow("encoding after a MIME-Version line below the type")
            << QByteArray("Content-Type: text/plain; charset=us-ascii\nMIME-Version: 1.0\n"
                          "Content-Transfer-Encoding: quoted-printable\nContent-Disposition: inline\n\nP=\n")
            << QByteArray("us-ascii") << QByteArray() << QByteArray("quoted-printable") << QByteArray("P=\n")
            << QByteArray();
        QTest::newRow("encoding after a disposition line below the type")
            << QByteArray("Content-Type: text/html\nContent-Disposition: inline\nContent-Transfer-Encoding: base64\n"
                          "\nSA==\n")
            << QByteArray() << QByteArray() << QByteArray("base64") << QByteArray() << QByteArray("SA==\n");
        // The base64 was read for the image. It has to be dropped at the next part, or the plain
        // text would be recorded as base64.
        QTest::newRow("text after a base64 image keeps its own encoding")
            << QByteArray("Content-Transfer-Encoding: base64\nContent-Type: image/png\n\niVBO\n"
                          "--B\nContent-Type: text/plain\n\nP\n")
            << QByteArray() << QByteArray() << QByteArray() << QByteArray("P\n") << QByteArray();
        // The first plain part stays the body. Charset and encoding must come from it as well:
        // utf-8 and none, not the attachment's iso-8859-2 and base64.
        QTest::newRow("text attachment after the body does not replace it")
            << QByteArray("Content-Type: text/plain; charset=utf-8\n\nbody\n"
                          "--B\nContent-Disposition: attachment; filename=a.txt\nContent-Type: text/plain;"
                          " charset=iso-8859-2\nContent-Transfer-Encoding: base64\n\nYQ==\n")
            << QByteArray("utf-8") << QByteArray() << QByteArray() << QByteArray("body\n") << QByteArray();
        // With both bodies present, pTransferEncoding describes the HTML one. The plain part's
        // base64 is therefore not reported, though the HTML part names no encoding itself.
        QTest::newRow("encoding is the HTML body's")
            << QByteArray("Content-Transfer-Encoding: base64\nContent-Type: text/plain\n\nUA==\n"
                          "--B\nContent-Type: text/html\n\nH\n")
            << QByteArray() << QByteArray() << QByteArray() << QByteArray("UA==\n") << QByteArray("H\n");
        QTest::newRow("disposition first is taken in one level")
            << QByteArray("Content-Disposition: inline\nContent-Type: text/plain\n\nP\n") << QByteArray()
            << QByteArray() << QByteArray() << QByteArray("P\n") << QByteArray();
        // The colon is 0x3A and this byte 0x1A, again one case bit apart. The line is no
        // Content-Type, and the part yields neither body.
        QTest::newRow("case-bit neighbour of the colon")
            << QByteArray("Content-Type\x1a text/plain\n\nP\n") << QByteArray() << QByteArray() << QByteArray()
            << QByteArray() << QByteArray();
        QTest::newRow("another field first")
            << QByteArray("X-Other: 1\nContent-Type: text/plain\n\nP\n") << QByteArray() << QByteArray()
            << QByteArray() << QByteArray("P\n") << QByteArray();
        // The part starts with the blank line, so its header is empty and its text counts as
        // plain, which is MIME's default type.
        QTest::newRow("header only the blank line: plain text")
            << QByteArray("\nP\n") << QByteArray() << QByteArray() << QByteArray() << QByteArray("P\n") << QByteArray();
        QTest::newRow("no type, an encoding: plain text")
            << QByteArray("Content-Transfer-Encoding: 7bit\n\nP\n") << QByteArray() << QByteArray()
            << QByteArray("7bit") << QByteArray("P\n") << QByteArray();
        // The default of plain text gives way to the disposition: an untyped part marked as a
        // named attachment is no body.
        QTest::newRow("no type, named as an attachment")
            << QByteArray("Content-Disposition: attachment; filename=\"a.txt\"\n\nP\n") << QByteArray()
            << QByteArray() << QByteArray() << QByteArray() << QByteArray();
    }
    void textParts()
    {
        QFETCH(QByteArray, parts);
        QFETCH(QByteArray, plainCharset);
        QFETCH(QByteArray, htmlCharset);
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, plainBody);
        QFETCH(QByteArray, htmlBody);
        for (bool isCrlf : {false, true}) {
            const QByteArray lf = "1\nContent-Type: multipart/mixed; boundary=B\n\n--B\n" + parts + "--B--\n" + kPlist;
            const QByteArray msg = isCrlf ? crlf(lf) : lf;
            MessageParts t;
            Mail mail = scan(t, msg);
            QVERIFY(mail);
            QCOMPARE(text(mail->pPlainCharset), plainCharset);
            QCOMPARE(text(mail->pHtmlCharset), htmlCharset);
            QCOMPARE(text(mail->pTransferEncoding), encoding);
            // An absent body has start and end 0 and gives an empty slice, so the comparisons
            // below hold for it too.
            auto body = [&](quint64 s, quint64 e) { return msg.mid(int(s), int(e - s)); };
            const QByteArray pb = isCrlf ? crlf(plainBody) : plainBody;
            const QByteArray hb = isCrlf ? crlf(htmlBody) : htmlBody;
            QCOMPARE(body(mail->ullPlainStart, mail->ullPlainEnd), pb);
            QCOMPARE(body(mail->ullHtmlStart, mail->ullHtmlEnd), hb);
            // Offset 0 stands for no body. A real one cannot start there because the count line
            // comes first.
            QCOMPARE(mail->ullPlainStart == 0, plainBody.isEmpty());
            QCOMPARE(mail->ullHtmlStart == 0, htmlBody.isEmpty());
        }
    }

    // Parts that name no type and are no plain text: in a digest they are messages; what follows a
    // closing delimiter is no part.
    void untypedPartsOutsideText_data()
    {
        QTest::addColumn<QByteArray>("msg");
        // In a multipart/digest an untyped part is by MIME's rule an attached message, so the text
        // m belongs to that message and is no body here.
        QTest::newRow("a digest's message")
            << QByteArray("1\nContent-Type: multipart/digest; boundary=D\n\n--D\n\nFrom: a@example.org\n\nm\n--D--\n"
                          + kPlist);
        QTest::newRow("the epilogue")
            << QByteArray("1\nContent-Type: multipart/mixed; boundary=M\n\n--M\nContent-Type: image/png\n\nx\n"
                          "--M--\n\nepilogue\n" + kPlist);
    }
    void untypedPartsOutsideText()
    {
        QFETCH(QByteArray, msg);
        MessageParts t;
        Mail mail = scan(t, msg);
        QVERIFY(mail);
        QCOMPARE(mail->ullPlainStart, quint64(0));
    }

    // The bodies are the message's own first plain and HTML parts in file order; an attached message
    // and all it holds are left out, wherever its parts stand among the levels.
    void attachedMessages_data()
    {
        QTest::addColumn<QByteArray>("data"); // message data after the byte-count line
        QTest::addColumn<QByteArray>("plainBody");
        QTest::addColumn<QByteArray>("htmlBody");
        // The attached message's own bodies. They read fwd where the outer ones read own, so a
        // wrong choice shows up in the comparison.
        const QByteArray fwdAlt = "Content-Type: multipart/alternative; boundary=F\n\n"
                                  "--F\nContent-Type: text/plain\n\nfwd plain\n"
                                  "--F\nContent-Type: text/html\n\n<p>fwd</p>\n--F--\n";
        // There is no blank line at its end, so the Content-Type line added after it still belongs
        // to the attached message's header.
        const QByteArray fwdHeader = "From: a@b.example\nSubject: forwarded\nMIME-Version: 1.0\n";
        // The message's own alternative part of a mixed message.
        const QByteArray ownAlt = "--M\nContent-Type: multipart/alternative; boundary=A\n\n"
                                  "--A\nContent-Type: text/plain\n\nown plain\n"
                                  "--A\nContent-Type: text/html\n\n<p>own</p>\n--A--\n";
        QTest::newRow("forwarded after an alternative body")
            << QByteArray("Content-Type: multipart/mixed; boundary=M\n\n" + ownAlt
                          + "--M\nContent-Type: message/rfc822\n\n" + fwdHeader + fwdAlt + "--M--\n")
            << QByteArray("own plain\n") << QByteArray("<p>own</p>\n");
        QTest::newRow("forwarded after a plain body")
            << QByteArray("Content-Type: multipart/mixed; boundary=M\n\n"
                          "--M\nContent-Type: text/plain; charset=utf-8\n\nown plain\n"
                          "--M\nContent-Type: message/rfc822\n\n" + fwdHeader + fwdAlt + "--M--\n")
            << QByteArray("own plain\n") << QByteArray();
        // Being first in the file is not enough: the attached message's parts come before the body
        // and still have to be passed over.
        QTest::newRow("plain body after the forwarded message")
            << QByteArray("Content-Type: multipart/mixed; boundary=M\n\n"
                          "--M\nContent-Type: message/rfc822\n\n" + fwdHeader + fwdAlt +
                          "--M\nContent-Type: text/plain\n\nown plain\n--M--\n")
            << QByteArray("own plain\n") << QByteArray();
        QTest::newRow("forwarded message inside an alternative")
            << QByteArray("Content-Type: multipart/alternative; boundary=A\n\n"
                          "--A\nContent-Type: Message/RFC822; name=\"fwd.eml\"\n\n" + fwdHeader + fwdAlt +
                          "--A\nContent-Type: text/plain\n\nown plain\n"
                          "--A\nContent-Type: text/html\n\n<p>own</p>\n--A--\n")
            << QByteArray("own plain\n") << QByteArray("<p>own</p>\n");
        QTest::newRow("disposition before the attached message's type")
            << QByteArray("Content-Type: multipart/mixed; boundary=M\n\n"
                          "--M\nContent-Type: multipart/alternative; boundary=A\n\n"
                          "--A\nContent-Transfer-Encoding: 7bit\nContent-Type: text/plain\n\nown plain\n"
                          "--A\nContent-Type: text/html\n\n<p>own</p>\n--A--\n"
                          "--M\nContent-Disposition: attachment;\n\tfilename=fwd.eml\nContent-Type: message/rfc822;\n"
                          "\tname=fwd.eml\n\n" + fwdHeader + fwdAlt + "--M--\n")
            << QByteArray("own plain\n") << QByteArray("<p>own</p>\n");
        // The boundaries come in the order M, A, G, F. The attached message brings two levels of
        // its own, and its parts have to be left out at both, the fwd note in G included.
        QTest::newRow("forwarded mixed message: a fourth boundary inside it")
            << QByteArray("Content-Type: multipart/mixed; boundary=M\n\n" + ownAlt
                          + "--M\nContent-Type: message/rfc822\n\n" + fwdHeader +
                          "Content-Type: multipart/mixed; boundary=G\n\n--G\n" + fwdAlt +
                          "--G\nContent-Type: text/plain\n\nfwd note\n--G--\n--M--\n")
            << QByteArray("own plain\n") << QByteArray("<p>own</p>\n");
        QTest::newRow("html before plain: each the first of its kind")
            << QByteArray("Content-Type: multipart/alternative; boundary=A\n\n"
                          "--A\nContent-Type: text/html\n\n<p>own</p>\n"
                          "--A\nContent-Type: text/plain\n\nown plain\n"
                          "--A\nContent-Type: text/plain\n\nlater plain\n--A--\n")
            << QByteArray("own plain\n") << QByteArray("<p>own</p>\n");
        QByteArray images; // more parts than are ordered by insertion
        for (int i = 0; i < 40; ++i)
            images += "--M\nContent-Type: image/png\n\niVBO\n";
        QTest::newRow("forty images, the forwarded message, then the alternative body")
            << QByteArray("Content-Type: multipart/mixed; boundary=M\n\n" + images
                          + "--M\nContent-Type: message/rfc822\n\n" + fwdHeader + fwdAlt + ownAlt + "--M--\n")
            << QByteArray("own plain\n") << QByteArray("<p>own</p>\n");
        // The attached message has a single plain part and no boundary of its own. Its text must
        // not be taken as the outer message's missing plain body.
        QTest::newRow("forwarded single-part message before an html body")
            << QByteArray("Content-Type: multipart/mixed; boundary=M\n\n"
                          "--M\nContent-Type: message/rfc822\n\n" + fwdHeader +
                          "Content-Type: text/plain\n\nfwd plain\n"
                          "--M\nContent-Type: text/html\n\n<p>own</p>\n--M--\n")
            << QByteArray() << QByteArray("<p>own</p>\n");
    }
    void attachedMessages()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, plainBody);
        QFETCH(QByteArray, htmlBody);
        for (bool isCrlf : {false, true}) {
            const QByteArray d = isCrlf ? crlf(data) : data;
            // The count is taken after the line ends are changed, so it fits the data in both
            // forms; the property list keeps its LF line ends.
            const QByteArray msg = QByteArray::number(d.size()) + (isCrlf ? "\r\n" : "\n") + d + kPlist;
            MessageParts t;
            Mail mail = scan(t, msg);
            QVERIFY(mail);
            auto body = [&](quint64 s, quint64 e) { return msg.mid(int(s), int(e - s)); };
            QCOMPARE(body(mail->ullPlainStart, mail->ullPlainEnd), isCrlf ? crlf(plainBody) : plainBody);
            QCOMPARE(body(mail->ullHtmlStart, mail->ullHtmlEnd), isCrlf ? crlf(htmlBody) : htmlBody);
            QCOMPARE(mail->ullPlainStart == 0, plainBody.isEmpty());
            QCOMPARE(mail->ullHtmlStart == 0, htmlBody.isEmpty());
        }
    }

    // A level without its closing delimiter: the last part ends where the property list begins.
    void levelWithoutClosing_data() { workedExample_data(); }
    void levelWithoutClosing()
    {
        QFETCH(bool, isCrlf);
        const QByteArray lf = "1\nContent-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: text/html\n\nH\n"
                              + kPlist;
        const QByteArray msg = isCrlf ? crlf(lf) : lf;
        MessageParts t;
        Mail mail = scan(t, msg);
        QVERIFY(mail);
        QCOMPARE(mail->ullHtmlStart, quint64(msg.lastIndexOf("\nH") + 1));
        // The end is the start of the declaration line, which is entered as the last delimiter of
        // an unclosed level.
        QCOMPARE(mail->ullHtmlEnd, quint64(msg.indexOf("<?xml")));
    }

    // A part's Content-Type is found behind a disposition line at every level.
    void dispositionFirst_data()
    {
        QTest::addColumn<QByteArray>("msg");
        QTest::addColumn<bool>("found");
        const QByteArray part = "Content-Disposition: inline\nContent-Type: text/plain\n\nP\n";
        QTest::newRow("one level") << QByteArray("1\nContent-Type: multipart/mixed; boundary=M\n\n--M\n" + part
                                                 + "--M--\n" + kPlist)
                                   << true;
        QTest::newRow("two levels")
            << QByteArray("1\nContent-Type: multipart/mixed; boundary=M\n\n--M\n"
                          "Content-Type: multipart/alternative; boundary=A\n\n--A\n" + part + "--A--\n--M\n" + part
                          + "--M--\n" + kPlist)
            << true;
    }
    void dispositionFirst()
    {
        QFETCH(QByteArray, msg);
        QFETCH(bool, found);
        MessageParts t;
        Mail mail = scan(t, msg);
        QVERIFY(mail);
        QCOMPARE(mail->ullPlainStart, found ? quint64(msg.indexOf("P\n")) : quint64(0));
    }

    // The HTML fragments of a multipart/mixed are kept with the body, named ones aside; those of
    // another multipart are not.
    void htmlFragments_data()
    {
        QTest::addColumn<QByteArray>("subtype");
        QTest::addColumn<int>("fragments");
        QTest::newRow("mixed") << QByteArray("Mixed") << 1;
        QTest::newRow("alternative") << QByteArray("alternative") << 0;
    }
    void htmlFragments()
    {
        QFETCH(QByteArray, subtype);
        QFETCH(int, fragments);
        // The first text/html part becomes the body, page.html is left out for its name, and the
        // base64 part at the end remains as the one fragment.
        const QByteArray msg = "1\nContent-Type: multipart/" + subtype + "; boundary=M\n\n--M\n"
                               "Content-Type: text/html\n\n<p>one\n--M\nContent-Type: image/png; name=a.png\n\nx\n"
                               "--M\nContent-Type: text/html; name=page.html\n\n<p>att</p>\n--M\n"
                               "Content-Transfer-Encoding: base64\nContent-Type: text/html; charset=utf-8\n\n"
                               "dHdvPC9wPg==\n--M--\n" + kPlist;
        MessageParts t;
        Mail mail = scan(t, msg);
        QVERIFY(mail);
        QCOMPARE(mail->ullHtmlStart, quint64(msg.indexOf("<p>one")));
        const HtmlFragment* f = mail->pHtmlFragments;
        // Looks at the first two nodes: 0 is none, 1 is exactly one, and 2 is two or more.
        QCOMPARE(f ? 1 + (f->pNext ? 1 : 0) : 0, fragments);
        if (f) {
            QCOMPARE(f->ullStart, quint64(msg.indexOf("dHdv")));
            QCOMPARE(f->ullEnd, quint64(msg.indexOf("--M--")));
            // A fragment carries its own charset and encoding, as they can differ from the body's:
            // the body here names neither.
            QCOMPARE(QByteArray(f->pCharset), QByteArray("utf-8"));
            QCOMPARE(QByteArray(f->pTransferEncoding), QByteArray("base64"));
        }
    }

    void headerRunsToEndOfFile()
    {
        const QByteArray msg = "1\nContent-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: text/plain\n";
        MessageParts t;
        Mail mail = scan(t, msg);
        QVERIFY(mail);
        // No blank line ends the part header, so the body is empty and both offsets equal the file
        // size. The start is not 0, so the body still counts as found.
        QCOMPARE(mail->ullPlainStart, quint64(msg.size()));
        QCOMPARE(mail->ullPlainEnd, quint64(msg.size()));
    }

    // An HTML part behind the closing delimiter has no end: no HTML body, the plain one stays.
    void bodyWithoutEnd()
    {
        // A body ends where the next entry starts. The closing line is the level's last entry,
        // since a property list after it adds none, so nothing can end the HTML text.
        const QByteArray msg = "1\nContent-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: text/plain\n"
                               "Content-Transfer-Encoding: 8bit\n\nP\n--B--\nContent-Type: text/html\n\nH\n"
                               + kPlist;
        MessageParts t;
        Mail mail = scan(t, msg);
        QVERIFY(mail);
        QCOMPARE(mail->ullHtmlStart, quint64(0));
        QCOMPARE(mail->ullHtmlEnd, quint64(0));
        QCOMPARE(mail->ullPlainStart, quint64(msg.indexOf("P\n--B--")));
        // Without an HTML body the encoding is the plain part's, even though an HTML part follows
        // in the file.
        QCOMPARE(text(mail->pTransferEncoding), QByteArray("8bit"));
    }

    // Offsets handed in from outside the file are clamped; an end before its start is no body.
    void offsetsClamped()
    {
        const QByteArray msg = "Content-Type: text/plain\n\nP\n";
        const QString path = write(msg);
        MessageParts t;
        QVERIFY(MessageReader::read(path, &t));
        // The message has no boundary, so the lists are filled by hand as one part from 0 to
        // 100000. Header and blank line take 24 + 1 + 1 = 26 bytes, where the body starts; its end
        // is cut to the file size, 28.
        t.listOfDelimPos[0] = {0, 100000};
        t.listOfDelimLen[0] = {0, 0};
        Mail mail(NewMailAtrib());
        LocateTextBodies(t, mail.get());
        QCOMPARE(mail->ullPlainStart, quint64(26));
        QCOMPARE(mail->ullPlainEnd, quint64(msg.size()));

        // The part now ends at 10 - 2 = 8, inside the header and before the body's start at 26, so
        // start and end both stay 0.
        t.listOfDelimPos[0] = {0, 10};
        t.listOfDelimLen[0] = {0, 2};
        Mail other(NewMailAtrib());
        LocateTextBodies(t, other.get());
        QCOMPARE(other->ullPlainStart, quint64(0));
        QCOMPARE(other->ullPlainEnd, quint64(0));
    }

    void realMessage()
    {
        const QString path = TestUtil::fixturesDir()
                             + "/hoover-testdata/data/lists.mbox/F2D0D67E-7B19-4C30-B2E9-B58FE4789D51/Data/1/"
                               "Messages/1498.partial.emlx";
        if (!QFileInfo::exists(path))
            QSKIP("hoover-testdata fixture not present");
        const QByteArray msg = TestUtil::readFile(path);
        MessageParts t;
        Mail mail(NewMailAtrib());
        QVERIFY(MessageReader::read(path, &t));
        LocateTextBodies(t, mail.get());
        QCOMPARE(t.listOfBoundary, QStringList{"1206-1307-06-PART-BREAK"});
        QCOMPARE(t.listOfDelimPos[0].size(), 5);
        QVERIFY(t.listOfDelimPos[1].isEmpty());
        const QByteArray closing = "--1206-1307-06-PART-BREAK--\n";
        QCOMPARE(t.listOfDelimPos[0].last(), quint64(msg.indexOf(closing) + closing.size()));
        QCOMPARE(t.listOfDelimLen[0].last(), quint32(closing.size()));
        // The message text is the body; the quoted-printable footer part after it is not.
        const QByteArray head = "\tcharset=utf-8\n\n";
        // The charset line together with the blank line after it marks the end of the body part's
        // header; the body starts right behind both.
        QCOMPARE(mail->ullPlainStart, quint64(msg.indexOf(head) + head.size()));
        QCOMPARE(mail->ullPlainEnd,
                 quint64(msg.indexOf("--1206-1307-06-PART-BREAK\nContent-Disposition: attachment;\n"
                                     "\tfilename=Legea-299-2015-informatiile-publice.odt")));
        QCOMPARE(text(mail->pPlainCharset), QByteArray("utf-8"));
        QCOMPARE(text(mail->pTransferEncoding), QByteArray("8bit"));
        QCOMPARE(mail->ullHtmlStart, quint64(0));
    }
};

// A core application without a GUI is enough, as the tests work on files and records. The moc file
// is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestStructure)
#include "tst_structure.moc"
