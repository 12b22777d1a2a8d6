/*
 * Builds a mail store in a temporary directory, lets the real scan thread read it, and turns the
 * linked records it leaves into text. For each row init prepares the store and the window,
 * recordsOfStore fills the store, runScan runs the worker to its end, and dumpRecords walks the
 * global list from folders to messages to attachments. The order matters: files have to be
 * complete before the scan, and the lists are read only after the worker has been waited for. The
 * records, the main window pointer and the working folder override are process-wide, so they are
 * reset around each row.
 */
#include "FakeTreeWindow.h"
#include "FileSearch.h"
#include "Globals.h"
#include "ScaningThread.h"
#include "TestUtil.h"
#include "WorkingFolder.h"
#include <QtTest>
#include <algorithm>

// The records a whole scan leaves, over the fixture messages and a generated store of many message
// forms, compared as one text dump with the checked-in dump in tests/fixtures/records/. Any change in
// an offset, name, charset or header text shows as a changed line of the dump.
// To write the dumps anew from the scan of today (then review the diff):
//   CORVANE_WRITE_RECORDS=1 ctest -R tst_scanrecords
class TstScanRecords : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void recordsOfStore_data();
    void recordsOfStore();

private:
    void runScan();
    // Set by prepareScan before each row; the store is written below it, and dumpRecords strips it
    // from the paths.
    QString m_root;
    QString m_cache;
    // One directory for the life of the test object, thus shared by the rows.
    QTemporaryDir m_tmp;
    FakeTreeWindow m_window;
};

namespace {

// A message file as the mail store writes it: byte count, message, property list.
QByteArray emlxOf(const QByteArray& message)
{
    // The count covers the message alone, neither its own line nor the property list. A message of
    // 1234 bytes starts at file offset 5, after "1234" and the line feed, and ends at 1239.
    return QByteArray::number(message.size()) + "\n" + message
           + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
             "\t<key>flags</key>\n\t<integer>8590195713</integer>\n</dict>\n</plist>\n";
}

// Makes filler that has the shape of encoded data, not a real file of any type. 900 bytes become
// 1200 characters, that is 15 lines of 76 and one of 60, or 1216 bytes with the line feeds.
QByteArray base64Lines(int bytes, char fill)
{
    const QByteArray data = QByteArray(bytes, fill).toBase64();
    QByteArray out;
    // mid() shortens the last slice by itself, and that line gets a line feed too, so a delimiter
    // appended afterwards starts on its own line.
    for (int i = 0; i < data.size(); i += 76)
        out += data.mid(i, 76) + '\n';
    return out;
}

// Top-level header lines: ordinary, in odd cases and folds, and nearly empty.
QByteArray headerOf(int variant, int n)
{
    // Put into the subject of the first two variants, which ties a record to its file when reading
    // the dump.
    const QByteArray num = QByteArray::number(n);
    switch (variant) {
    case 0:
        return "From: =?utf-8?q?J=C3=B6rg_Sample?= <joerg@example.org>\n"
               "To: Team <team@example.org>, =?iso-8859-2?B?xWFr?= <b@example.org>\n"
               "Subject: =?iso-8859-1?Q?Bericht_=FCber?= Woche "
               + num + "\nDate: Mon, 3 Feb 2014 10:20:00 +0100\nX-Priority: 2\nMIME-Version: 1.0\n";
    // Field names in upper and lower case, one value folded with a tab and one with a space, a
    // comma inside a quoted sender name and extra blanks before the date.
    case 1:
        return "SUBJECT: folded\n\tsubject line " + num
               + "\nfrom: \"Last, First\" <first@example.org>\n"
                 "TO: one@example.org,\n two@example.org\n"
                 "DATE:  Tue, 04 Mar 2014 23:59:59 -0800 (PST)\nx-priority: 5 (Lowest)\n";
    // Has neither To nor Date, so the dump also covers records whose source lacks these fields.
    // The number is not used here.
    default:
        return "From:nobody@example.org\nSubject: =?utf-8?B?w6TDtsO8?= =?utf-8?B?IMOf?=\n"
               "Importance: high\n";
    }
}

// The name is more than a label: forms whose name starts with "partial" are written as
// .partial.emlx files.
struct Form
{
    const char* name;
    QByteArray body; // from the message's Content-Type line (if any) to its end
    QList<QByteArray> partFiles; // data of the part files N.2.emlxpart, N.3.emlxpart, ...
};

// The position in this list decides the message numbers, six for each form. A form inserted in the
// middle renumbers all later ones and changes their paths and subjects in the dump; one added at
// the end leaves the earlier records alone. The bodies use bare line feeds, since withLineEnds
// makes the CRLF copies.
QList<Form> forms()
{
    const QByteArray pdf = base64Lines(900, 'P');
    const QByteArray png = base64Lines(300, 'I');
    QList<Form> f;
    f.append({"plain", "Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: "
                       "quoted-printable\n\nHallo =E4 Welt\nzweite Zeile\n", {}});
    f.append({"html base64", "Content-Type: text/html; charset=\"UTF-8\"\nContent-Transfer-Encoding: base64\n\n"
                                 + base64Lines(200, 'h'), {}});
    // The leading line feed is the blank line that ends the header; without it the text would run
    // on as a header line.
    f.append({"no content type", "\nJust text.\n", {}});
    f.append({"encoding first", "Content-Transfer-Encoding: 8bit\nContent-Type: text/plain; charset=utf-8\n\n"
                                "b\xc3\xa4h\n", {}});
    // The message itself is the attachment, with no multipart around it and no text body.
    f.append({"single attachment", "Content-Type: application/pdf; name=\"single.pdf\"\n"
                                   "Content-Disposition: attachment; filename=\"single.pdf\"\n"
                                   "Content-Transfer-Encoding: base64\n\n" + pdf, {}});
    // The preamble and the epilogue lie outside the delimiters and belong to no part, so a start
    // or end offset that takes them in shows up in the dump.
    f.append({"alternative", "Content-Type: multipart/alternative; boundary=\"alt-1\"\n\nPreamble.\n--alt-1\n"
                             "Content-Type: text/plain; charset=us-ascii\n\nplain\n--alt-1\n"
                             "Content-Type: text/html; charset=windows-1252\nContent-Transfer-Encoding: "
                             "quoted-printable\n\n<p>html=E9</p>\n--alt-1--\nEpilogue.\n", {}});
    // The boundary is given without quotes, and the text bodies sit one level deeper than the
    // attachment.
    f.append({"mixed", "Content-Type: multipart/mixed; boundary=outer_b\n\n--outer_b\n"
                       "Content-Type: multipart/alternative; boundary=inner_b\n\n--inner_b\n"
                       "Content-Type: text/plain; charset=utf-8\n\nplain text\n--inner_b\n"
                       "Content-Type: text/html; charset=utf-8\n\n<b>html</b>\n--inner_b--\n\n--outer_b\n"
                       "Content-Type: application/pdf; name=\"report.pdf\"\n"
                       "Content-Disposition: attachment; filename=\"report.pdf\"\nContent-Transfer-Encoding: base64\n\n"
                           + pdf + "--outer_b--\n", {}});
    // The type parameter of the second level names multipart/alternative, which a bare text search
    // could take for the part's own type. The texts lie three levels down, and after them the scan
    // has to climb back out to reach the zip.
    f.append({"three levels", "Content-Type: multipart/mixed; boundary=\"L1\"\n\n--L1\n"
                              "Content-Type: multipart/related; boundary=\"L2\"; type=\"multipart/alternative\"\n\n--L2\n"
                              "Content-Type: multipart/alternative; boundary=\"L3\"\n\n--L3\n"
                              "Content-Type: text/plain; charset=\"iso-8859-15\"\n\nthree\n--L3\n"
                              "Content-Type: text/html; charset=\"iso-8859-15\"\n\n<i>three</i>\n--L3--\n\n--L2\n"
                              "Content-Type: image/png; name=\"logo.png\"\nContent-ID: <logo@x>\n"
                              "Content-Disposition: inline; filename=\"logo.png\"\nContent-Transfer-Encoding: base64\n\n"
                                  + png + "--L2--\n\n--L1\n"
                                          "Content-Type: application/zip\nContent-Disposition: attachment;\n"
                                          " filename*=utf-8''%C3%A4rger.zip\nContent-Transfer-Encoding: base64\n\n"
                                  + pdf + "--L1--\n", {}});
    // Names split into numbered pieces that have to be joined in order: name*0 and name*1 give "a
    // very long name.bin". In the filename only the first piece carries the charset, and the
    // second is marked as encoded although it has nothing to decode.
    f.append({"continued names", "Content-Type: multipart/mixed; boundary=\"c\"\n\n--c\n"
                                 "Content-Type: text/plain\n\nbody\n--c\n"
                                 "Content-Type: application/octet-stream;\n name*0=\"a very long \";\n"
                                 " name*1=\"name.bin\"\nContent-Disposition: attachment;\n"
                                 "\tfilename*0*=iso-8859-1''l%E4nger%20;\n\tfilename*1*=name.bin\n"
                                 "Content-Transfer-Encoding: base64\n\n" + pdf + "--c--\n", {}});
    // In the second name the first equals sign ends the parameter name and the next one already
    // belongs to the encoded word, which has no quotes around it.
    f.append({"encoded names", "Content-Type: multipart/mixed; boundary=\"e\"\n\n--e\n"
                               "Content-Type: text/plain; charset=koi8-r\n\nbody\n--e\n"
                               "Content-Type: application/msword; name=\"=?utf-8?B?w6TDtsO8LmRvYw==?=\"\n"
                               "Content-Transfer-Encoding: base64\n\n" + pdf + "--e\n"
                               "Content-Type: application/vnd.ms-excel;\n\tname==?iso-8859-1?Q?t=E4ble.xls?=\n"
                               "Content-Disposition: attachment\n\n" + pdf + "--e--\n", {}});
    // Content-Type is not the first header line of either part, so a reader that looks only at the
    // line after the delimiter would miss it.
    f.append({"text header orders", "Content-Type: multipart/alternative; boundary=\"o\"\n\n--o\n"
                                    "Content-ID: <p1@x>\nContent-Type: text/plain; charset=utf-8\n\nid first\n--o\n"
                                    "Content-Disposition: inline\nContent-Type: text/html; charset=utf-8\n\n"
                                    "<p>disposition first</p>\n--o--\n", {}});
    // Field and parameter names are matched without regard to case, whereas the boundary value is
    // compared exactly.
    f.append({"lower case fields", "content-type: multipart/mixed; BOUNDARY=\"lc\"\n\n--lc\n"
                                   "content-type: text/html; charset=\"UTF-8\"\ncontent-transfer-encoding: 7bit\n\n"
                                   "<p>x</p>\n--lc\ncontent-type: image/jpeg; name=photo.jpg\n"
                                   "content-disposition: attachment; filename=photo.jpg\n\n" + png + "--lc--\n", {}});
    f.append({"folded type", "Content-Type: multipart/mixed;\n\tboundary=\"fold\"\n\n--fold\n"
                             "Content-Type: text/plain;\n charset=\"utf-8\"\n\nfolded\n--fold\n"
                             "Content-Type: application/octet-stream;\n name=\"x.bin\"\n\n" + pdf + "--fold--\n", {}});
    // The attached message brings its own header, boundary and attachment. The dump thus pins how
    // the scan treats inner parts and where it ends the outer attachment.
    f.append({"attached message", "Content-Type: multipart/mixed; boundary=\"m\"\n\n--m\n"
                                  "Content-Type: text/plain\n\nsee below\n--m\n"
                                  "Content-Type: message/rfc822; name=\"fwd.eml\"\n"
                                  "Content-Disposition: attachment; filename=\"fwd.eml\"\n\n"
                                  "From: inner@example.org\nSubject: inner\n"
                                  "Content-Type: multipart/mixed; boundary=\"inner\"\n\n--inner\n"
                                  "Content-Type: text/plain\n\ninner body\n--inner\n"
                                  "Content-Type: application/pdf; name=\"in.pdf\"\n\n" + pdf + "--inner--\n--m--\n", {}});
    // The data breaks off 46 characters into its third line, as two full lines take 154 of the 200
    // bytes. No line feed follows, so the property list starts on that same line and only the byte
    // count tells where the message ends.
    f.append({"no closing delimiter", "Content-Type: multipart/mixed; boundary=\"t\"\n\n--t\n"
                                      "Content-Type: text/plain\n\ncut\n--t\n"
                                      "Content-Type: application/pdf; name=\"cut.pdf\"\n\n" + pdf.left(200), {}});
    // Lines that look like delimiters, but no boundary is declared that would make them so.
    f.append({"multipart without boundary", "Content-Type: multipart/mixed\n\n--x\nContent-Type: text/plain\n\nx\n--x--\n",
              {}});
    f.append({"boundary unused", "Content-Type: multipart/mixed; boundary=\"never\"\n\nno parts here\n", {}});
    // The inner delimiter "--b1" starts with the outer one, "--b", so comparing only the length of
    // the outer delimiter would end the inner multipart too early.
    f.append({"prefix boundaries", "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\n"
                                   "Content-Type: multipart/alternative; boundary=\"b1\"\n\n--b1\n"
                                   "Content-Type: text/plain\n\np\n--b1\nContent-Type: text/html\n\n<p>h</p>\n--b1--\n--b\n"
                                   "Content-Type: text/csv; name=\"t.csv\"\nContent-Disposition: attachment; filename=\"t.csv\"\n\n"
                                   "a,b\n--b--\n", {}});
    // Covers an attachment without any name, a disposition placed before the type, and an image
    // that is inline rather than attached.
    f.append({"dispositions", "Content-Type: multipart/mixed; boundary=\"d\"\n\n--d\n"
                              "Content-Type: text/plain; charset=\"us-ascii\"\n\nbody\n--d\n"
                              "Content-Type: application/octet-stream\nContent-Disposition: attachment\n\n" + pdf + "--d\n"
                              "Content-Disposition: attachment; filename=\"notes.txt\"\nContent-Type: text/plain\n\nnotes\n--d\n"
                              "Content-Type: image/gif\nContent-Disposition: inline; filename=\"a.gif\"\n\n" + png + "--d--\n",
              {}});
    // The attachment has a header but no data in the message; its data is in the file
    // N.2.emlxpart. Here 2 is also its position among the parts, after the text.
    f.append({"partial", "Content-Type: multipart/mixed; boundary=\"p\"\n\n--p\n"
                         "Content-Type: text/plain; charset=utf-8\n\nsee attached\n--p\n"
                         "Content-Type: application/pdf; name=\"big.pdf\"\n"
                         "Content-Disposition: attachment; filename=\"big.pdf\"\nContent-Transfer-Encoding: base64\n"
                         "X-Apple-Content-Length: 76502\n\n\n--p--\n",
              {base64Lines(600, 'Q')}});
    // The part files are numbered 2 and 3 in list order, although two.pdf is the fourth part of
    // the message. Between the two stripped attachments stands inline.zip, which carries its own
    // data.
    f.append({"partial two parts", "Content-Type: multipart/mixed; boundary=\"pp\"\n\n--pp\n"
                                   "Content-Type: multipart/alternative; boundary=\"pa\"\n\n--pa\n"
                                   "Content-Type: text/plain\n\nplain\n--pa\nContent-Type: text/html\n\n<p>x</p>\n--pa--\n--pp\n"
                                   "Content-Type: image/jpeg; name=\"one.jpg\"\nX-Apple-Content-Length: 1000\n"
                                   "Content-Disposition: attachment; filename=\"one.jpg\"\n\n\n--pp\n"
                                   "Content-Type: application/zip; name=\"inline.zip\"\n"
                                   "Content-Disposition: attachment; filename=\"inline.zip\"\n\n" + pdf + "--pp\n"
                                   "Content-Type: application/pdf; name=\"two.pdf\"\n"
                                   "Content-Disposition: attachment; filename=\"two.pdf\"\nX-Apple-Content-Length: 2000\n\n\n--pp--\n",
              {base64Lines(200, 'A'), base64Lines(300, 'B')}});
    // The file is named .partial.emlx, yet no part file is written for it.
    f.append({"partial missing part", "Content-Type: multipart/mixed; boundary=\"pm\"\n\n--pm\n"
                                      "Content-Type: text/plain\n\nx\n--pm\nContent-Type: application/pdf; name=\"gone.pdf\"\n"
                                      "X-Apple-Content-Length: 10\n\n\n--pm--\n", {}});
    // There is no multipart, and the message ends with the blank line after its header; the data
    // is in part file 2 nevertheless.
    f.append({"partial single", "Content-Type: application/pdf; name=\"whole.pdf\"\n"
                                "Content-Disposition: attachment; filename=\"whole.pdf\"\nX-Apple-Content-Length: 10\n\n",
              {base64Lines(100, 'W')}});
    // There is not even a blank line after the header, so the property list follows the last
    // header line directly.
    f.append({"header only", "", {}});
    // A text line of 9000 characters and a name of 3000 would show a reader that works with
    // shorter fixed line buffers.
    f.append({"long lines", "Content-Type: multipart/mixed; boundary=\"ll\"\n\n--ll\n"
                            "Content-Type: text/plain; charset=utf-8\n\n" + QByteArray(9000, 'x') + "\n--ll\n"
                            "Content-Type: application/octet-stream; name=\"" + QByteArray(3000, 'n') + ".bin\"\n\n"
                            + pdf + "--ll--\n", {}});
    // Parameters without blanks after the semicolon, a semicolon inside a quoted name, a blank
    // after a delimiter, and blanks around an equals sign.
    f.append({"parameters odd", "Content-Type: multipart/mixed; charset=utf-8;boundary=semi;x=y\n\n--semi\n"
                                "Content-Type: text/plain;charset=UTF-8;format=flowed\n\nflowed\n--semi\n"
                                "Content-Type: application/pdf; name=\"with ; semicolon.pdf\"\n\n" + pdf
                                + "--semi \nContent-Type: text/html ; charset = \"big5\"\n\n<p/>\n--semi--\n", {}});
    // The name holds raw UTF-8 bytes without any encoding mark.
    f.append({"eight bit header", "Content-Type: multipart/mixed; boundary=\"8\"\n\n--8\n"
                                  "Content-Type: text/plain\n\nx\n--8\n"
                                  "Content-Type: application/pdf; name=\"gr\xc3\xbc\xc3\x9f.pdf\"\n\n" + pdf + "--8--\n", {}});
    return f;
}

// The parts of the message after the byte-count line: CRLF where asked.
QByteArray withLineEnds(QByteArray text, bool crlf)
{
    // The text is taken by value, so the caller's form stays as it is for the next round. Each
    // line becomes one byte longer, which shifts the offsets of the CRLF copy against its LF twin.
    // Input that already had CRLF would end up with a doubled carriage return.
    return crlf ? text.replace("\n", "\r\n") : text;
}

// Writes the generated store below root: every form in every header variant, with LF and CRLF line
// ends, each message (and its part files) in its own number.
void writeGeneratedStore(const QString& root)
{
    const QDir messages(root + "/Generated.mbox/Messages");
    // Raised before use, so numbering starts at 101. With 27 forms, three headers and two line
    // ends there are 162 messages, up to 262.
    int n = 100;
    const QList<Form> all = forms();
    for (const Form& form : all) {
        for (int variant = 0; variant < 3; ++variant) {
            for (bool crlf : {false, true}) {
                ++n;
                // Line ends are converted before emlxOf counts, so the byte count fits the
                // converted message. The count line and the property list keep plain line feeds.
                const QByteArray message = withLineEnds(headerOf(variant, n) + form.body, crlf);
                const bool partial = QByteArray(form.name).startsWith("partial");
                const QString name = QString::number(n) + (partial ? ".partial.emlx" : ".emlx");
                TestUtil::writeFile(messages, name, emlxOf(message));
                // Part files start at 2: the form "partial" begins at number 215, so its single
                // file is 215.2.emlxpart, next to 215.partial.emlx.
                for (int k = 0; k < form.partFiles.size(); ++k)
                    TestUtil::writeFile(messages, QStringLiteral("%1.%2.emlxpart").arg(n).arg(k + 2),
                                        withLineEnds(form.partFiles[k], crlf));
            }
        }
    }
}

// Copies every message and part file below from into root, keeping the folder layout; files outside
// a mailbox are put in the mailbox "Loose.mbox" so that the scan reads them too.
void copyFixtures(const QString& from, const QString& root)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString rel = QDir(from).relativeFilePath(it.filePath());
        // Names ending in .partial.emlx pass this test as well. Other files are left out, among
        // them the expected dumps, which lie below one of the copied directories.
        if (!rel.endsWith(".emlx") && !rel.endsWith(".emlxpart"))
            continue;
        // For example a/1.emlx goes to Loose.mbox/a/1.emlx. Both fixture directories are copied
        // into the same root, so equal relative paths would meet in one target.
        const QString target = rel.contains(".mbox/") ? rel : "Loose.mbox/" + rel;
        TestUtil::writeFile(QDir(root), target, TestUtil::readFile(it.filePath()));
    }
}

QString quoted(const QString& text)
{
    // The quotes keep an empty text, written as "", apart from a missing one, which the callers
    // write as a bare null.
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        // The backslash is escaped too, otherwise a name holding a backslash and the letter n
        // would look like a line feed. With all control characters escaped, each value stays on
        // one line, on which the line-by-line comparison depends. A vertical tab becomes \x0b.
        if (c == '"' || c == '\\')
            out += '\\' + QString(c);
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + '"';
}

QString latin1(const char* text, int len = -1)
{
    // With a length of -1 the text is read up to its terminating zero; the date is passed with its
    // own length instead.
    return text ? quoted(QString::fromLatin1(text, len)) : QStringLiteral("null");
}

QString utf16(const ushort* text, qint32 nBytes)
{
    // The length is in bytes, two for each UTF-16 unit, not in characters.
    return text ? quoted(Utf16Text(text, nBytes)) : QStringLiteral("null");
}

// Every message record of the scan, each with its attachments, sorted by path below the store.
QByteArray dumpRecords(const QString& root)
{
    // The temporary root is different in each run, so it has to go from the paths before they can
    // match a checked-in file. A path outside the root is kept whole.
    auto rel = [&](const ushort* p, qint32 nBytes) {
        if (!p)
            return QStringLiteral("null");
        QString path = Utf16Text(p, nBytes);
        // The slash is part of the comparison, so a neighbouring folder whose name merely starts
        // like the root is not cut.
        if (path.startsWith(root + '/'))
            path = path.mid(root.size() + 1);
        return quoted(path);
    };
    QStringList blocks;
    // The links are atomic because the worker and this thread share the lists; here they are
    // walked after the scan, when the worker has ended.
    for (FldrAtrib* f = StartFldrAtrib.load(); f; f = f->pNext.load()) {
        for (MailAtrib* m = f->pFirstMail.load(); m; m = m->pNext.load()) {
            QString b = QStringLiteral("message %1\n").arg(rel(m->pPath, m->nPathBytes));
            b += QStringLiteral("  number %1 priority %2\n").arg(m->ullMsgNo).arg(m->nPriority);
            // All four texts go into one arg() call, which replaces the markers in a single pass.
            // In chained calls a subject containing "%1" would itself be filled in by the next
            // one.
            b += QStringLiteral("  from %1\n  to %2\n  subject %3\n  date %4\n")
                     .arg(utf16(m->pFrom, m->nFromBytes), utf16(m->pTo, m->nToBytes),
                          utf16(m->pSubject, m->nSubjectBytes), latin1(m->pDate, m->nDateLen));
            b += QStringLiteral("  plain %1-%2 charset %3\n")
                     .arg(m->ullPlainStart)
                     .arg(m->ullPlainEnd)
                     .arg(latin1(m->pPlainCharset));
            b += QStringLiteral("  html %1-%2 charset %3\n").arg(m->ullHtmlStart).arg(m->ullHtmlEnd).arg(latin1(m->pHtmlCharset));
            // A message without fragments gets no line at all, so the dump also shows when a
            // fragment appears or vanishes.
            for (const HtmlFragment* h = m->pHtmlFragments; h; h = h->pNext)
                b += QStringLiteral("  html fragment %1-%2 charset %3 encoding %4\n")
                         .arg(h->ullStart)
                         .arg(h->ullEnd)
                         .arg(latin1(h->pCharset), latin1(h->pTransferEncoding));
            b += QStringLiteral("  encoding %1\n").arg(latin1(m->pTransferEncoding));
            // Attachments are written in list order and not sorted, so a change in that order
            // counts as a difference. Numbers are filled in first and texts last, since an
            // undecoded name with "%20" in it would be taken for a marker by a later arg() call.
            for (AttachAtrib* a = m->pFirstAttach.load(); a; a = a->pNext.load())
                b += QStringLiteral("  attachment %1-%2 name %3 part %4 encoding %5\n")
                         .arg(a->ullStart)
                         .arg(a->ullEnd)
                         .arg(utf16(a->pName, a->nNameBytes), rel(a->pPartPath, a->nPartPathBytes),
                              latin1(a->pTransferEncoding));
            blocks.append(b);
        }
    }
    // The list order follows the course of the scan. As each block starts with its path, sorting
    // the blocks makes the dump independent of that order.
    std::sort(blocks.begin(), blocks.end());
    return blocks.join(QString()).toUtf8();
}

} // namespace

// Runs before each data row, so each row starts from a prepared store and a reset window.
void TstScanRecords::init()
{
    m_window.reset();
    TestUtil::prepareScan(m_tmp, &m_window, &m_root, &m_cache);
}

// Qt Test runs this after a failed or skipped row too, so no row leaves its settings to the next
// one. The global window pointer is cleared because it would otherwise outlast m_window, which
// goes with the test object.
void TstScanRecords::cleanup()
{
    m_window.reset();
    WorkingFolder::setOverride(QString(), QString());
    pMainWindow = nullptr;
}

// One scan on the worker thread while this thread serves the folder nodes.
void TstScanRecords::runScan()
{
    ScaningThread worker;
    // There is no start() call in this function; the loop below relies on this call to get the
    // thread running.
    worker.SetInitialSettings();
    QElapsedTimer clock;
    clock.start();
    // qWait handles events between the checks, so work handed to this thread gets done; simply
    // blocking in wait() could leave both threads waiting for each other. The limit of 60 seconds
    // keeps a scan that hangs from stopping the whole test run.
    while (!worker.isFinished() && clock.elapsed() < 60000)
        QTest::qWait(2);
    // Joins the thread before worker goes out of scope, because destroying a QThread that still
    // runs aborts the program.
    QVERIFY(worker.wait(1000));
}

void TstScanRecords::recordsOfStore_data()
{
    QTest::addColumn<QStringList>("fixtureDirs"); // copied into the store; "" for the generated store
    QTest::addColumn<QString>("expected");
    // Both directories feed a single scan and a single dump.
    QTest::newRow("fixtures") << QStringList({QStringLiteral(CORVANE_SOURCE_DIR "/tests/fixtures"),
                                              TestUtil::fixturesDir()})
                              << "fixtures.txt";
    QTest::newRow("generated") << QStringList({QString()}) << "generated.txt";
}

void TstScanRecords::recordsOfStore()
{
    QFETCH(QStringList, fixtureDirs);
    QFETCH(QString, expected);
    for (const QString& dir : fixtureDirs) {
        if (dir.isEmpty()) {
            writeGeneratedStore(m_root);
            continue;
        }
        // If either directory is absent the row is skipped, even when the other is already copied,
        // since a store with half the messages could not match the expected dump.
        if (!QFileInfo::exists(dir))
            QSKIP("shared fixtures not present");
        copyFixtures(dir, m_root);
    }
    runScan();
    const QByteArray dump = dumpRecords(m_root);
    // Stands before the write branch, so a scan that found nothing can never replace the
    // checked-in dump with an empty one.
    QVERIFY(!dump.isEmpty());
    const QString expectedPath = QStringLiteral(CORVANE_SOURCE_DIR "/tests/fixtures/records/") + expected;
    // It is enough that the variable exists, whatever its value, so setting it to 0 writes as
    // well. The row then ends without a comparison.
    if (qEnvironmentVariableIsSet("CORVANE_WRITE_RECORDS")) {
        QVERIFY(!TestUtil::writeFile(QDir(), expectedPath, dump).isEmpty());
        return;
    }
    const QByteArray want = TestUtil::readFile(expectedPath);
    // An empty result is treated as a missing file, which gives a clearer message than a mismatch
    // on the first line.
    QVERIFY2(!want.isEmpty(), qPrintable("missing " + expectedPath));
    if (dump != want) {
        // The first differing line tells what moved.
        const QList<QByteArray> got = dump.split('\n');
        const QList<QByteArray> exp = want.split('\n');
        int i = 0;
        while (i < got.size() && i < exp.size() && got[i] == exp[i])
            ++i;
        // value() gives an empty text past the end of a list, where the index operator would be
        // out of range; this happens when one dump is just the beginning of the other.
        QFAIL(qPrintable(QStringLiteral("line %1: got %2, expected %3")
                             .arg(i + 1)
                             .arg(QString::fromUtf8(got.value(i)), QString::fromUtf8(exp.value(i)))));
    }
}

// The scan needs an application object, because runScan waits by handling events. The moc output
// of the window class is compiled into this program by the last include.
QTEST_MAIN(TstScanRecords)
#include "tst_scanrecords.moc"
#include "moc_FakeTreeWindow.cpp"
