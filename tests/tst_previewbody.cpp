// Message bodies as the preview shows them: choice, transfer encodings, charsets, and the page
// text that the web view ends up with.
#include "LineReader.h"
#include "MessageBody.h"
#include "PreviewWindow.h"
#include "Records.h"
#include "SafeWebPage.h"
#include "TestUtil.h"
#include <QTextCodec>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

namespace {

// kHead and kTail wrap each body made by makeMessage. The LEAK paragraph begins soon after the
// body ends, so a read that runs past the recorded end brings foreign text into the page. The
// number on the first line is the same for each body and does not follow its length.
const QByteArray kHead = "512     \nContent-Type: multipart/alternative; boundary=\"b\"\n\n--b\n"
                         "Content-Type: text/plain\n\n";
const QByteArray kTail = "--b\nContent-Type: text/html\n\n<p>LEAK</p>\n--b--\n"
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist/>\n";

// Pairs the file on disk with the record whose byte offsets describe it; the two only make sense
// together.
struct Message
{
    QString path;
    MailAtrib* mail = nullptr;
};

// A message file holding body between kHead and kTail, with a record that points at it.
Message makeMessage(const QDir& dir, const QString& name, const QByteArray& body, bool html,
                    const QByteArray& encoding, const QByteArray& charset)
{
    Message m;
    m.path = TestUtil::writeFile(dir, name, kHead + body + kTail);
    m.mail = NewMailAtrib();
    // Offsets count bytes from the very start of the file, the number line included, and the end
    // is exclusive. With a 12-byte body the range is kHead.size() to kHead.size() + 12, where
    // kTail begins.
    const quint64 start = quint64(kHead.size());
    const quint64 end = start + quint64(body.size());
    if (html) {
        m.mail->ullHtmlStart = start;
        m.mail->ullHtmlEnd = end;
        // The test is isNull, not isEmpty: a null array leaves the field as NewMailAtrib made it,
        // which is how rows express "no charset recorded".
        if (!charset.isNull())
            StoreLatin1(m.mail->pHtmlCharset, QString::fromLatin1(charset));
    } else {
        m.mail->ullPlainStart = start;
        m.mail->ullPlainEnd = end;
        if (!charset.isNull())
            StoreLatin1(m.mail->pPlainCharset, QString::fromLatin1(charset));
    }
    // Unlike the charset, the transfer encoding has one field that serves the HTML and the plain
    // body alike.
    if (!encoding.isNull())
        StoreBytes(m.mail->pTransferEncoding, encoding);
    return m;
}

// Encodes data as base64 broken into short lines, each closed by lineEnd, so that decoding has to
// cope with line ends inside the data.
QByteArray base64Lines(const QByteArray& data, const QByteArray& lineEnd)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    // Twenty characters are five whole base64 groups, or 15 bytes. The 19 bytes of the umlauts
    // text give 28 characters, thus one line of 20 and one of 8.
    for (int i = 0; i < b64.size(); i += 20)
        out += b64.mid(i, 20) + lineEnd;
    return out;
}

const QByteArray kKorean = QByteArray("\xbe\xc8\xb3\xe7", 4); // two syllables in cp949
// The same two syllables as kKorean, which take three bytes each in UTF-8 instead of two.
const QString kKoreanText = QString::fromUtf8("\xec\x95\x88\xeb\x85\x95");

} // namespace

// Qt Test runs the private slots in order, initTestCase first, and calls a slot once per row where
// a slot of the same name with _data exists. shown() is outside that section, so it is a helper
// and not run as a test.
class TstPreviewBody : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void qDecode_data();
    void qDecode();
    void bodies_data();
    void bodies();
    void choice();
    void noBody();
    void htmlFragments();
    void longHtmlHasNoLimit();
    void rangePastTheEnd();
    void codecRule();

private:
    QString shown(const QString& html);
    // Holds the message files of all tests and is removed with the test object, so file names must
    // differ between tests.
    QTemporaryDir m_dir;
    // One view shared by the tests that look at rendered text; it is null until initTestCase has
    // run.
    QWebView* m_view = nullptr;
};

void TstPreviewBody::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_view = new QWebView;
    // Installed before the first setHtml, so that the tests see pages through the same page class
    // from the start.
    SafeWebPage::install(m_view);
    m_view->resize(600, 400);
}

// Loads html into the shared view and returns the text as laid out, so entities, collapsed blanks
// and line breaks appear as a reader would see them.
QString TstPreviewBody::shown(const QString& html)
{
    // The spy must exist before setHtml, because loadFinished may arrive during that call. For the
    // same reason the list is checked before waiting: wait() looks for a further signal and would
    // time out.
    QSignalSpy loaded(m_view, &QWebView::loadFinished);
    m_view->setHtml(html, QUrl());
    if (loaded.isEmpty() && !loaded.wait(5000))
        return QStringLiteral("<no loadFinished>");
    return m_view->page()->mainFrame()->toPlainText();
}

void TstPreviewBody::qDecode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("two escapes") << "=41=42" << QByteArray("AB");
    QTest::newRow("lower-case digit") << "=3d" << QByteArray("=");
    QTest::newRow("a trailing = is a soft break") << "A=" << QByteArray("A");
    // An = is dropped only as the very last character; with a single character after it, both
    // stay.
    QTest::newRow("= and one char at end") << "=4" << QByteArray("=4");
    QTest::newRow("= without two digits stands") << "=G1" << QByteArray("=G1");
    // The colon directly follows 9 in ASCII, so this row catches a digit check whose upper bound
    // is off by one.
    QTest::newRow("= before a colon stands") << "=:F" << QByteArray("=:F");
    QTest::newRow("latin-1 char") << QString(QChar(0xE9)) << QByteArray("\xe9");
    // The euro sign has no Latin-1 value and becomes one zero byte. The size is given explicitly
    // because a "\0" literal would make an empty array.
    QTest::newRow("beyond latin-1") << QString(QChar(0x20AC)) << QByteArray(1, '\0');
    QTest::newRow("utf-8 escapes") << "caf=C3=A9" << QByteArray("caf\xc3\xa9");
}

void TstPreviewBody::qDecode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    // The result is bytes, not text: =C3=A9 gives two bytes here, and turning them into one letter
    // is left to the charset step.
    QCOMPARE(PreviewWindow::QDecode(text), bytes);
}

void TstPreviewBody::bodies_data()
{
    QTest::addColumn<bool>("html");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    const QByteArray none; // null: no transfer encoding recorded
    // The literal is split before the e because a hex escape takes in every hex digit that
    // follows, and e is one.
    const QString umlauts = QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e\nzwei Zeilen");

    QTest::newRow("plain none two lines") << false << none << QByteArray("utf-8")
                                          << QByteArray("Hello\nworld\n") << "Hello\nworld";
    // The angle brackets must come out as text instead of a tag, and both runs of two blanks must
    // survive the HTML page.
    QTest::newRow("plain 7bit markup and blanks")
        << false << QByteArray("7bit") << QByteArray()
        << QByteArray("<name@x> wrote:\n  two  blanks\n") << "<name@x> wrote:\n  two  blanks";
    QTest::newRow("plain none crlf") << false << none << QByteArray()
                                     << QByteArray("Hello\r\nworld\r\n") << "Hello\nworld";
    QTest::newRow("plain 8bit latin-1") << false << QByteArray("8bit") << QByteArray("iso-8859-1")
                                        << QByteArray("caf\xe9\n") << QString::fromUtf8("caf\xc3\xa9");
    // The range counts bytes: this body has 25 bytes but only 18 characters. Counting decoded
    // characters against the byte length would read 7 bytes too far, into kTail.
    QTest::newRow("html 8bit utf-8 multibyte end")
        << true << QByteArray("8bit") << QByteArray("utf-8")
        << QByteArray("<p>caf\xc3\xa9 \xe2\x82\xac \xe2\x82\xac \xe2\x82\xac</p>\n")
        << QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac \xe2\x82\xac \xe2\x82\xac");
    // In HTML a line break in running text is shown as a blank, unlike in the plain rows.
    QTest::newRow("html none words on two lines")
        << true << none << QByteArray("utf-8") << QByteArray("<p>one\ntwo</p>\n") << "one two";
    QTest::newRow("html 8bit latin-1") << true << QByteArray("8BIT") << QByteArray("ISO-8859-1")
                                       << QByteArray("<b>\xe9t\xe9</b>\n") << QString::fromUtf8("\xc3\xa9t\xc3\xa9");
    // The = at the line end joins soft and break, while the line end without = stays a line break.
    QTest::newRow("plain qp utf-8 soft break")
        << false << QByteArray("quoted-printable") << QByteArray("utf-8")
        << QByteArray("caf=C3=A9 soft=\nbreak\nnext line\n")
        << QString::fromUtf8("caf\xc3\xa9 softbreak\nnext line");
    QTest::newRow("plain qp crlf soft break")
        << false << QByteArray("Quoted-Printable") << QByteArray("utf-8")
        << QByteArray("a=\r\nb\r\nc\r\n") << "ab\nc";
    // =3D takes exactly two digits, so the b after it stays a letter although it is a hex digit
    // too.
    QTest::newRow("html qp") << true << QByteArray("quoted-printable") << QByteArray("iso-8859-1")
                             << QByteArray("<p>a=3Db =E9</p>\n") << QString::fromUtf8("a=b \xc3\xa9");
    QTest::newRow("plain base64 lf") << false << QByteArray("base64") << QByteArray("utf-8")
                                     << base64Lines(umlauts.toUtf8(), "\n") << umlauts;
    QTest::newRow("plain base64 crlf") << false << QByteArray("BASE64") << QByteArray("utf-8")
                                       << base64Lines(umlauts.toUtf8(), "\r\n") << umlauts;
    QTest::newRow("html base64 crlf") << true << QByteArray("base64") << QByteArray()
                                      << base64Lines("<p>fine</p>", "\r\n") << "fine";
    QTest::newRow("plain none korean") << false << none << QByteArray("ks_c_5601-1987")
                                       << kKorean + "\n" << kKoreanText;
    QTest::newRow("html 8bit korean") << true << QByteArray("8bit") << QByteArray("ks_c_5601-1987")
                                      << "<p>" + kKorean + "</p>\n" << kKoreanText;
    QTest::newRow("plain qp korean") << false << QByteArray("quoted-printable")
                                     << QByteArray("ks_c_5601-1987") << QByteArray("=BE=C8=B3=E7\n")
                                     << kKoreanText;
    QTest::newRow("plain base64 korean") << false << QByteArray("base64") << QByteArray("ks_c_5601-1987")
                                         << base64Lines(kKorean, "\n") << kKoreanText;
    // The explicit size of 9 keeps the bytes after the zero byte. Only cd is lost: the line break
    // and the next line are still shown.
    QTest::newRow("nul cuts the rest of its line") << false << none << QByteArray()
                                                   << QByteArray("ab\0cd\nef\n", 9) << "ab\nef";
    // Here the zero byte appears only after decoding, and def after it is dropped.
    QTest::newRow("base64 nul without charset") << false << QByteArray("base64") << QByteArray()
                                                << base64Lines(QByteArray("abc\0def", 7), "\n") << "abc";
    QTest::newRow("unknown charset reads utf-8") << false << QByteArray("8bit") << QByteArray("x-no-such")
                                                 << QByteArray("\xc3\xa9\n") << QString::fromUtf8("\xc3\xa9");
    // Encoding names match in any case, as the BASE64 row shows, but are not trimmed. With the
    // blank the name is unknown and the body is shown undecoded.
    QTest::newRow("other with trailing blank") << false << QByteArray("base64 ") << QByteArray()
                                               << QByteArray("aGk=\n") << "aGk=";
}

void TstPreviewBody::bodies()
{
    QFETCH(bool, html);
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    // The row's tag becomes the file name, so tags must be unique and must not contain a slash.
    const Message m = makeMessage(QDir(m_dir.path()), QString::fromLatin1(QTest::currentDataTag()) + ".emlx",
                                  body, html, encoding, charset);
    LineReader file;
    QVERIFY(file.open(m.path));
    const QString page = MessageBody::page(file, *m.mail);
    QVERIFY(!page.isNull());
    QString text = shown(page);
    // Line breaks at the end are not compared here, whether they come from the body or the layout;
    // choice() compares them exactly through text().
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    QCOMPARE(text, expected);
    QVERIFY(!text.contains("LEAK"));
}

void TstPreviewBody::choice()
{
    QDir dir(m_dir.path());
    const QByteArray file = "1\nhead\n\nPLAIN\n--b\n\n<p>HTML</p>\n--b--\n";
    const QString path = TestUtil::writeFile(dir, "choice.emlx", file);
    MailAtrib* mail = NewMailAtrib();
    // Here PLAIN starts at 8 and ends at 14, and the HTML runs from 19 to 31, both ends exclusive.
    mail->ullPlainStart = quint64(file.indexOf("PLAIN"));
    mail->ullPlainEnd = quint64(file.indexOf("--b\n"));
    mail->ullHtmlStart = quint64(file.indexOf("<p>"));
    mail->ullHtmlEnd = quint64(file.indexOf("--b--"));
    LineReader reader;
    QVERIFY(reader.open(path));
    MessageBody::Kind kind;
    QCOMPARE(MessageBody::text(reader, *mail, &kind), QString("<p>HTML</p>\n"));
    QCOMPARE(kind, MessageBody::HtmlBody);
    // A zero end makes the HTML count as not recorded, even with its start still set, so the plain
    // body is chosen. The same reader must now go back from offset 19 to 8.
    mail->ullHtmlEnd = 0;
    QCOMPARE(MessageBody::text(reader, *mail, &kind), QString("PLAIN\n"));
    QCOMPARE(kind, MessageBody::PlainBody);
    // A zero start rules out the plain body as well, and with neither left the page is null, not
    // empty.
    mail->ullPlainStart = 0;
    QVERIFY(MessageBody::page(reader, *mail).isNull());
}

// An HTML body split around an attachment: its pieces joined in file order, each decoded by its own
// transfer encoding and charset, and the part between them left out.
void TstPreviewBody::htmlFragments()
{
    const QByteArray file = "1\nhead\n\n--m\n\n<html><body>\n--m\n\nJVBERi0=\n--m\n\n<p>zur=FCck =\nda</p>\n"
                            "--m\n\nPHA+w6l0w6k8L3A+\n--m--\n";
    const QString path = TestUtil::writeFile(QDir(m_dir.path()), "fragments.emlx", file);
    MailAtrib* mail = NewMailAtrib();
    mail->ullHtmlStart = quint64(file.indexOf("<html>"));
    // The search starts at the HTML because an earlier --m stands before it; from the beginning of
    // the file it would find offset 8, ahead of the start at 13.
    mail->ullHtmlEnd = quint64(file.indexOf("--m", int(mail->ullHtmlStart)));
    StoreLatin1(mail->pTransferEncoding, QStringLiteral("7bit"));
    const quint64 qpStart = quint64(file.indexOf("<p>"));
    // The record's own fields hold the first piece; each later one is added as a fragment. The
    // attachment between them lies in no range, which is what keeps it out.
    HtmlFragment* qp = AddHtmlFragment(mail, qpStart, quint64(file.indexOf("--m", int(qpStart))));
    StoreLatin1(qp->pCharset, QStringLiteral("iso-8859-1"));
    StoreLatin1(qp->pTransferEncoding, QStringLiteral("quoted-printable"));
    const quint64 b64Start = quint64(file.indexOf("PHA+"));
    HtmlFragment* b64 = AddHtmlFragment(mail, b64Start, quint64(file.indexOf("--m--")));
    StoreLatin1(b64->pCharset, QStringLiteral("utf-8"));
    StoreLatin1(b64->pTransferEncoding, QStringLiteral("base64"));
    LineReader reader;
    QVERIFY(reader.open(path));
    // =FC is ü only in iso-8859-1, while the base64 piece holds UTF-8, so each piece has to be
    // decoded before joining. The soft break after "zurück " brings da onto the same line.
    QCOMPARE(MessageBody::page(reader, *mail), QString::fromUtf8("<html><body>\n<p>zurück da</p>\n<p>été</p>"));
    FreeMailRecord(mail);
}

void TstPreviewBody::noBody()
{
    const QString path = TestUtil::writeFile(QDir(m_dir.path()), "empty.emlx", "1\nSubject: x\n\n");
    MailAtrib* mail = NewMailAtrib();
    LineReader reader;
    QVERIFY(reader.open(path));
    MessageBody::Kind kind;
    QVERIFY(MessageBody::text(reader, *mail, &kind).isNull());
    QCOMPARE(kind, MessageBody::NoBody);
    // An empty range still is a body: it shows as an empty page.
    mail->ullPlainStart = mail->ullPlainEnd = 5;
    QVERIFY(!MessageBody::page(reader, *mail).isNull());
}

void TstPreviewBody::longHtmlHasNoLimit()
{
    QByteArray body = "<p>";
    // Each line adds 40 bytes to the initial 3, so the loop stops after 1500 lines at 60003 bytes,
    // and the closing END line makes it 60011.
    while (body.size() < 60000)
        body += "word word word word word word word word\n";
    body += "END</p>\n";
    const Message m = makeMessage(QDir(m_dir.path()), "long.emlx", body, true, "8bit", "utf-8");
    LineReader reader;
    QVERIFY(reader.open(m.path));
    const QString text = MessageBody::text(reader, *m.mail);
    QCOMPARE(text.toUtf8(), body);
    // END is the last word of the body, so finding it at the end shows that the tail reached the
    // view as well.
    QVERIFY(shown(MessageBody::page(reader, *m.mail)).endsWith("END"));
}

void TstPreviewBody::rangePastTheEnd()
{
    const QByteArray file = "1\n\nline one\nline two";
    const QString path = TestUtil::writeFile(QDir(m_dir.path()), "short.emlx", file);
    MailAtrib* mail = NewMailAtrib();
    mail->ullPlainStart = 3;
    // The file has only 20 bytes. The range is cut at the end of the file, and the last line
    // counts although no line break closes it.
    mail->ullPlainEnd = 100000;
    LineReader reader;
    QVERIFY(reader.open(path));
    QCOMPARE(MessageBody::text(reader, *mail), QString("line one\nline two"));
    StoreBytes(mail->pTransferEncoding, "base64");
    // The blanks and the line break are not base64 characters and are skipped, which leaves the 14
    // letters used for the expected value. Both sides go without a charset.
    QCOMPARE(MessageBody::text(reader, *mail), MessageBody::decode(QByteArray::fromBase64("lineonelinetwo"), nullptr));
    mail->ullPlainStart = 50000;
    // A start beyond the end of the file gives no text. QString treats null and empty as equal, so
    // this does not tell which of the two comes back.
    QCOMPARE(MessageBody::text(reader, *mail), QString(""));
}

void TstPreviewBody::codecRule()
{
    QVERIFY(MessageBody::codecFor(nullptr) == nullptr);
    // An unknown name gives null instead of a default codec; the UTF-8 fallback seen in bodies()
    // is applied elsewhere.
    QVERIFY(MessageBody::codecFor("x-not-a-charset") == nullptr);
    QTextCodec* korean = MessageBody::codecFor("ks_c_5601-1987");
    QVERIFY(korean);
    QCOMPARE(korean->toUnicode(kKorean), kKoreanText);
    // Any other spelling goes to the registry under its own name.
    QCOMPARE(MessageBody::codecFor("KS_C_5601-1987"), QTextCodec::codecForName("KS_C_5601-1987"));
    QCOMPARE(MessageBody::codecFor("iso-8859-2"), QTextCodec::codecForName("ISO-8859-2"));
}

// Creates the QApplication that a widget such as QWebView needs before it is built. The moc file
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstPreviewBody)
#include "tst_previewbody.moc"
