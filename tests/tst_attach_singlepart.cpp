/*
 * Builds small mail files in memory, writes them to a temporary directory, reads them back with
 * MessageReader::read and checks what LocateSinglePartBody then stores in a mail record: charsets,
 * transfer encoding and the start and end offsets of the plain and HTML text. A read must succeed
 * before the locating step, because that step works on the MessageParts the read has filled.
 * Expected offsets are mostly not written as numbers but looked up in the same bytes that went to
 * disk, so one table row serves both LF and CRLF files. The record is renewed before each test
 * row, so no field can carry over.
 */
#include "Globals.h"
#include "Records.h"
#include "MessageParts.h"
#include "MessagePasses.h"
#include "MessageReader.h"
#include "TestUtil.h"
#include <QtTest>

// Text bodies of messages without multipart boundaries: the message's own header says what the body
// is, and the body runs from the blank line to the end of the message data.

namespace {

// Starts with "<?xml", the marker by which the expected end of a body is found in rows that have a
// property list.
const QByteArray kPlist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict/>\n</plist>\n";

// Gives the complete file, not just the message. Offsets in the tests therefore count from the
// first byte of the file, with the byte-count line included. With plist false the property list is
// empty and the message is the last thing in the file.
QByteArray emlx(const QByteArray& data, bool crlf, bool plist = true)
{
    return TestUtil::messageFile(data, crlf, plist ? kPlist : QByteArray());
}

// "" for a null text.
QByteArray text(const char* p)
{
    // A null pointer becomes the visible word "<null>", so a field that was never set differs from
    // one set to an empty string, and a failed comparison prints which of the two it was.
    return p ? QByteArray(p) : QByteArray("<null>");
}

// Offset named by a marker: "<?xml" the property list, "$" the end of the file, "-" none (0),
// otherwise where that text first stands at or after `from`.
quint64 at(const QByteArray& file, const QByteArray& marker)
{
    // 0 is what the offsets of an absent body must hold, so a "-" pair means that no body of that
    // kind was found.
    if (marker == "-")
        return 0;
    if (marker == "$")
        return quint64(file.size());
    // The search begins at the start of the file, so a marker must not occur earlier in the
    // header. "PLAIN" works beside "text/plain" because case counts; the row whose header says
    // TEXT/PLAIN uses "The body" instead. A marker that is missing gives -1, which turns into the
    // largest quint64 and so cannot pass for a real offset.
    return quint64(file.indexOf(marker));
}

} // namespace

// QtTest runs the private slots as tests and takes the rows for a slot from the one with the same
// name plus _data.
class TstAttachSinglePart : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function and again before every data row, with cleanup() after each,
    // so the record being filled is new each time.
    void init();
    void cleanup() { FreeAllRecords(); }
    void workedExample_data();
    void workedExample();
    void bodies_data();
    void bodies();
    void withoutContentTypeAndUnreadable();

private:
    // Lives as long as the test object and removes its files at the end. Rows of one test write
    // the same file name again.
    QTemporaryDir m_dir;
    // Valid only from init() to cleanup(); the next init() replaces the pointer.
    MailAtrib* m_mail = nullptr;
};

void TstAttachSinglePart::init() { m_mail = TestUtil::newMailInFolder(); }

void TstAttachSinglePart::workedExample_data() { TestUtil::addLineEndRows(); }

// The lists come from the structure scan itself.
void TstAttachSinglePart::workedExample()
{
    QFETCH(bool, crlf);
    // Header bytes with LF: 12 for Subject, 44 for the encoding line, 40 for the type line and 1
    // for the blank line, 97 in all. The body adds 14, which makes the 111 that stands in the
    // file's first line.
    const QByteArray file = emlx("Subject: hi\nContent-Transfer-Encoding: quoted-printable\n"
                                 "Content-Type: text/plain; charset=utf-8\n\nHello, world!\n", crlf);
    const QString path = TestUtil::writeFile(QDir(m_dir.path()), "1.emlx", file);
    MessageParts t;
    QVERIFY(MessageReader::read(path, &t));
    // Checked for LF only, since longer line ends change the count. It secures the fixed numbers
    // below: they hold only while the count line takes exactly 4 bytes.
    if (!crlf)
        QCOMPARE(file.left(4), QByteArray("111\n"));
    LocateSinglePartBody(t, m_mail);
    QCOMPARE(text(m_mail->pPlainCharset), QByteArray("utf-8"));
    QCOMPARE(text(m_mail->pTransferEncoding), QByteArray("quoted-printable"));
    // 4 bytes of count line plus 97 of header give 101, the H of "Hello".
    QCOMPARE(m_mail->ullPlainStart, crlf ? at(file, "Hello") : quint64(101));
    // The end is exclusive and takes in the body's own line end: 101 + 14 = 115, where the
    // property list begins.
    QCOMPARE(m_mail->ullPlainEnd, crlf ? at(file, "<?xml") : quint64(115));
    // A plain message must leave the HTML side untouched: null charset and both offsets 0.
    QVERIFY(m_mail->pHtmlCharset == nullptr);
    QCOMPARE(m_mail->ullHtmlStart, quint64(0));
    QCOMPARE(m_mail->ullHtmlEnd, quint64(0));
}

void TstAttachSinglePart::bodies_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("plist");
    QTest::addColumn<QByteArray>("plainCharset");
    QTest::addColumn<QByteArray>("htmlCharset");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("plainFrom");
    QTest::addColumn<QByteArray>("plainTo");
    QTest::addColumn<QByteArray>("htmlFrom");
    QTest::addColumn<QByteArray>("htmlTo");

    // Short names follow the column order above: charsets for plain and HTML, transfer encoding,
    // then from and to markers for plain and for HTML.
    struct Row { const char* tag; QByteArray data; bool plist; QByteArray pc, hc, te, pf, pt, hf, ht; };
    // The same word that text() gives for a null pointer, so the two must be changed together.
    const QByteArray null = "<null>";
    // Rows without a body also expect a null encoding, even where the header names base64: the
    // encoding is stored only along with a text body. A header that runs to the end of the file
    // gives "$" for both ends, an empty body at the file size rather than none. With two type
    // lines in one header the later one decides, while a type line after the blank line is plain
    // body text and changes nothing.
    const QList<Row> rows = {
        {"encoding below the type line wins",
         "Subject: s\nContent-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: 8bit\n\nPLAIN\n",
         true, "iso-8859-1", null, "8bit", "PLAIN", "<?xml", "-", "-"},
        {"encoding two lines above the type",
         "Content-Transfer-Encoding: base64\nMIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n\nPLAIN\n",
         true, "utf-8", null, "base64", "PLAIN", "<?xml", "-", "-"},
        {"encoding anywhere in the header",
         "Content-Transfer-Encoding: base64\nSubject: s\nDate: Mon, 3 Feb 2014 10:10:00 +0100\n"
         "Content-Type: text/plain\nX-Mailer: m\n\nUExBSU4=\n",
         true, null, null, "base64", "UExBSU4=", "<?xml", "-", "-"},
        {"encoding below the type, other fields between",
         "Content-Type: text/html\nSubject: s\nContent-Transfer-Encoding: quoted-printable\nTo: t\n\nHTML=\n",
         true, null, null, "quoted-printable", "-", "-", "HTML", "<?xml"},
        {"encoding without a blank after the colon", "Content-Type: text/plain\nContent-Transfer-Encoding:base64\n\nUA==\n",
         true, null, null, "base64", "UA==", "<?xml", "-", "-"},
        {"no blank after the semicolon", "Content-Type: text/html;charset=UTF-8\n\nHTML\n", true, null,
         "UTF-8", null, "-", "-", "HTML", "<?xml"},
        {"charset after another parameter", "Content-Type: text/plain; format=flowed; charset=utf-8\n\nPLAIN\n",
         true, "utf-8", null, null, "PLAIN", "<?xml", "-", "-"},
        {"names and values in other cases",
         "content-type: TEXT/PLAIN; Format=Flowed; CHARSET=\"ISO-8859-1\"\nCONTENT-TRANSFER-ENCODING: 8bit\n\nThe body\n",
         true, "ISO-8859-1", null, "8bit", "The body", "<?xml", "-", "-"},
        {"folded type and parameters",
         "Subject: s\nContent-Type:\n text/html;\n\tformat=flowed;\n\tcharset=\"windows-1252\"\n\nHTML\n", true,
         null, "windows-1252", null, "-", "-", "HTML", "<?xml"},
        {"a type of another kind gives no body", "Content-Type: image/png\nContent-Transfer-Encoding: base64\n\niVBO\n",
         true, null, null, null, "-", "-", "-", "-"},
        {"body quoting header lines",
         "Content-Type: text/plain; charset=us-ascii\n\nPLAIN\n> Content-Type: text/html\n"
         "Content-Transfer-Encoding: base64\nContent-Type: text/html; charset=utf-8\n\nquoted\n",
         true, "us-ascii", null, null, "PLAIN", "<?xml", "-", "-"},
        {"body without a final line end: the byte count ends it", "Content-Type: text/plain\n\nPLAIN", true,
         null, null, null, "PLAIN", "<?xml", "-", "-"},
        {"html with its encoding above",
         "Content-Transfer-Encoding: quoted-printable\nContent-Type: text/html; charset=\"utf-8\"\n\nHTML\n",
         true, null, "utf-8", "quoted-printable", "-", "-", "HTML", "<?xml"},
        // Charsets are MIME parameters, as in the parts of a multipart: after a ";", quoted or not.
        {"bare text type, charset line without a ;", "Content-Type: TEXT\n\tcharset=us-ascii\n\nPLAIN\n",
         true, null, null, null, "PLAIN", "<?xml", "-", "-"},
        {"quoted charset, format=flowed", "Content-Type: text/plain; charset=\"utf-8\"; format=flowed\n\nPLAIN\n",
         true, "utf-8", null, null, "PLAIN", "<?xml", "-", "-"},
        {"charset before further parameters",
         "Content-Type: text/plain; charset=us-ascii; delsp=yes; format=flowed\n\nPLAIN\n",
         true, "us-ascii", null, null, "PLAIN", "<?xml", "-", "-"},
        {"html, format=flowed", "Content-Type: text/html; charset=utf-8; format=flowed\n\nHTML\n",
         true, null, "utf-8", null, "-", "-", "HTML", "<?xml"},
        {"charset on a blank-indented line", "Content-Type: text/plain;\n charset=\"iso-8859-1\"\n\nPLAIN\n",
         true, "iso-8859-1", null, null, "PLAIN", "<?xml", "-", "-"},
        {"empty quoted charset", "Content-Type: text/plain; charset=\"\"\n\nPLAIN\n",
         true, null, null, null, "PLAIN", "<?xml", "-", "-"},
        {"encoding with a trailing blank", "Content-Type: text/plain\nContent-Transfer-Encoding: base64 \n\nUExBSU4=\n",
         true, null, null, "base64", "UExBSU4=", "<?xml", "-", "-"},
        {"text; gives no body", "Content-Type: text;\n\tcharset=us-ascii\n\nX\n",
         true, null, null, null, "-", "-", "-", "-"},
        {"html line inside a plain body is body text",
         "Content-Type: text/plain; charset=utf-8\n\nPLAIN\nContent-Type: text/html; charset=iso-8859-2\nmore\n\nHTML\n",
         true, "utf-8", null, null, "PLAIN", "<?xml", "-", "-"},
        {"plain type line inside a plain body is body text",
         "Content-Type: text/plain; charset=koi8-r\n\nFIRST\nContent-Type: text/plain\n\nSECOND\n",
         true, "koi8-r", null, null, "FIRST", "<?xml", "-", "-"},
        {"no property list", "Content-Type: text/plain\n\nPLAIN\n", false, null, null, null, "PLAIN", "$", "-", "-"},
        {"header runs to the end of the file", "Content-Type: text/plain; charset=utf-8\nX-Foo: bar\n", false,
         "utf-8", null, null, "$", "$", "-", "-"},
        {"a message whose body is a PDF document: only the property list",
         "Subject: report\nContent-Type: application/pdf;\n\tname=\"report\"\nContent-Disposition: attachment;\n"
         "\tfilename=\"report\"\nContent-Transfer-Encoding: base64\n\nJVBERi0xLjQK\n",
         true, null, null, null, "-", "-", "-", "-"},
        {"no Content-Type field: plain text", "Subject: cron\nMIME-Version: 1.0\n\nPLAIN\n", true, null,
         null, null, "PLAIN", "<?xml", "-", "-"},
        {"plain then html in one header", "Content-Type: text/plain\nContent-Type: text/html\n\nBODY\n", true,
         null, null, null, "-", "-", "BODY", "<?xml"},
    };
    for (const Row& r : rows) {
        // Each row runs twice. No marker contains a line end, so the same markers fit both files.
        for (bool crlf : {false, true}) {
            // The row's message is wrapped here, so the "data" column holds the finished file with
            // its count line and, if asked for, its property list.
            QTest::addRow("%s%s", r.tag, crlf ? " crlf" : "")
                << emlx(r.data, crlf, r.plist) << r.plist << r.pc << r.hc << r.te << r.pf << r.pt
                << r.hf << r.ht;
        }
    }
}

void TstAttachSinglePart::bodies()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, plainCharset);
    QFETCH(QByteArray, htmlCharset);
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, plainFrom);
    QFETCH(QByteArray, plainTo);
    QFETCH(QByteArray, htmlFrom);
    QFETCH(QByteArray, htmlTo);
    // The bytes written are the very ones searched by at() below, which keeps file offsets and
    // expected offsets in step.
    const QString path = TestUtil::writeFile(QDir(m_dir.path()), "2.emlx", data);
    MessageParts t;
    QVERIFY(MessageReader::read(path, &t));
    LocateSinglePartBody(t, m_mail);
    QCOMPARE(text(m_mail->pPlainCharset), plainCharset);
    QCOMPARE(text(m_mail->pHtmlCharset), htmlCharset);
    QCOMPARE(text(m_mail->pTransferEncoding), encoding);
    // Markers become numbers only here, after the CRLF choice has been built into data.
    QCOMPARE(m_mail->ullPlainStart, at(data, plainFrom));
    QCOMPARE(m_mail->ullPlainEnd, at(data, plainTo));
    QCOMPARE(m_mail->ullHtmlStart, at(data, htmlFrom));
    QCOMPARE(m_mail->ullHtmlEnd, at(data, htmlTo));
}

void TstAttachSinglePart::withoutContentTypeAndUnreadable()
{
    // Without a Content-Type field a message is plain text.
    const QByteArray data = emlx("Subject: x\n\nbody\n", false);
    const QString path = TestUtil::writeFile(QDir(m_dir.path()), "3.emlx", data);
    MessageParts t;
    QVERIFY(MessageReader::read(path, &t));
    LocateSinglePartBody(t, m_mail);
    // No default is filled in: the message counts as plain text, yet charset and encoding stay
    // null.
    QVERIFY(m_mail->pTransferEncoding == nullptr);
    QVERIFY(m_mail->pPlainCharset == nullptr);
    QCOMPARE(m_mail->ullPlainStart, quint64(data.indexOf("body")));
    QCOMPARE(m_mail->ullPlainEnd, quint64(data.indexOf("<?xml")));
    // One check for two unsigned offsets: short of overflow, their sum is 0 only if both are 0.
    QCOMPARE(m_mail->ullHtmlStart + m_mail->ullHtmlEnd, quint64(0));
    // None of the tests writes this name, so the read has no file to open and must report failure.
    QVERIFY(!MessageReader::read(m_dir.path() + "/missing.emlx", &t));
}

// No GUI application is started, so the test needs no display. The moc include has to follow
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstAttachSinglePart)
#include "tst_attach_singlepart.moc"
