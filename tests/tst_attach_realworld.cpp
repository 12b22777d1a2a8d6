// Attachments as mail programs write them: part headers in their real forms, run through the
// structure scan, the text-body step and the attachment pass, then extracted as the preview does it,
// with the written file compared byte for byte with what was attached.
#include "AttachmentExtractor.h"
#include "Globals.h"
#include "LineReader.h"
#include "Records.h"
#include "MessageParts.h"
#include "MessagePasses.h"
#include "MessageReader.h"
#include "PartFiles.h"
#include "TestUtil.h"
#include "WorkingFolder.h"
#include <QtTest>

namespace {

// The values are single bits, so a case can name several layouts in one mask, and the row builder
// tests each with a bitwise and.
enum Layout {
    OneLevel = 1, // multipart/mixed: a text body, then the part
    Nested = 2,   // multipart/mixed holding multipart/alternative, then the part
    Single = 4,   // no boundaries: the part's header is the message's
};

// How the data stands in the message: Base64 lines; quoted-printable text; text whose line ends
// follow the message's; bytes that never change.
enum Kind { Base64, QuotedPrintable, Text, Binary };

// Written with bare line feeds and converted along with the rest of the file. Its bytes are not
// part of the count on the first line of the message file.
const QByteArray kPlist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                          "<plist version=\"1.0\">\n<dict/>\n</plist>\n";

// Only the first occurrence in the skeleton is replaced, so this text must not turn up in a case's
// header.
const QByteArray kData = "@DATA@";

// Expects bare line feeds: text that already had CRLF would come out as CR CR LF. The argument is
// taken by value, so the caller's bytes stay as they were.
QByteArray withLineEnds(QByteArray text, bool crlf)
{
    if (crlf)
        text.replace("\n", "\r\n");
    return text;
}

// 76 characters carry 57 bytes. The 784 bytes of pdfBytes() make 1048 characters, which is 13 full
// lines and one of 60. The last line gets a line end too, and empty input gives empty output.
QByteArray base64Lines(const QByteArray& bytes, bool crlf)
{
    const QByteArray b64 = bytes.toBase64();
    QByteArray out;
    for (int i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + (crlf ? "\r\n" : "\n");
    return out;
}

// A PDF-like file with every byte value in it.
QByteArray pdfBytes()
{
    QByteArray b = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    // 37 is odd and so shares no factor with 256: the values 11, 48, 85 and so on run through all
    // 256 bytes before they repeat. 700 steps cover the range twice and part of a third time, with
    // NUL, CR and LF among the bytes.
    for (int i = 0; i < 700; ++i)
        b += char((i * 37 + 11) % 256);
    return b + "\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

// The message file: byte-count line, message data, property list. Where the part's data goes the
// skeleton holds kData; the data is put in after the line ends have been chosen.
QByteArray messageFile(Layout layout, const QByteArray& header, bool partial, bool crlf, const QByteArray& data)
{
    // A partial message leaves the data out and states its length instead. The size is that of the
    // data as encoded, with its line ends already chosen, not that of the decoded file. The
    // leading line feed is needed because the case headers end without one.
    const QByteArray marker = partial ? "\nX-Apple-Content-Length: " + QByteArray::number(data.size()) : QByteArray();
    const QByteArray top = "From: Anna <anna@example.org>\nSubject: Unterlagen\nDate: Tue, 10 Mar 2009 10:00:00 +0100\n"
                           "MIME-Version: 1.0\n";
    QByteArray skeleton;
    if (layout == Single) {
        // The line end before the property list belongs to it, as one before a delimiter does.
        skeleton = top + header + marker + "\n\n" + (partial ? QByteArray() : kData + "\n");
    } else {
        // This blank line closes the message header. The part's own header comes later, behind a
        // delimiter, unlike in the single layout, where it continues the message header directly.
        skeleton = top + "Content-Type: multipart/mixed; boundary=\"Apple-Mail=_A1\"\n\n";
        if (layout == OneLevel) {
            skeleton += "--Apple-Mail=_A1\nContent-Transfer-Encoding: 7bit\nContent-Type: text/plain;\n"
                        "\tcharset=us-ascii\n\nSee attached.\n\n";
        } else {
            // The inner multipart has its own boundary and is closed before the outer one goes on.
            // The attachment is thus the second child of the outer multipart here as well, just as
            // it is at one level.
            skeleton += "--Apple-Mail=_A1\nContent-Type: multipart/alternative; boundary=\"Apple-Mail=_B2\"\n\n"
                        "--Apple-Mail=_B2\nContent-Type: text/plain; charset=us-ascii\n\nSee attached.\n\n"
                        "--Apple-Mail=_B2\nContent-Type: text/html; charset=us-ascii\n\n<p>See attached.</p>\n\n"
                        "--Apple-Mail=_B2--\n\n";
        }
        // The line feed before the closing delimiter belongs to the delimiter under MIME rules.
        // Data ending in its own line end therefore keeps it, and data without one, such as the
        // binary case, still leaves the delimiter at the start of a line.
        skeleton += "--Apple-Mail=_A1\n" + header + marker + "\n\n" + (partial ? QByteArray() : kData)
                  + "\n--Apple-Mail=_A1--\n";
    }
    // Line ends are converted before the data goes in. In the other order the binary case would
    // change: its bare line feed would gain a CR and its CR LF would become CR CR LF.
    skeleton = withLineEnds(skeleton, crlf);
    const int at = skeleton.indexOf(kData);
    // In a partial message the placeholder was never written, so the search gives -1 and the
    // skeleton stays as it is.
    if (at >= 0)
        skeleton.replace(at, kData.size(), data);
    // The count is taken last, when line ends and data are final. It covers the message alone,
    // neither its own line nor the property list after it.
    return QByteArray::number(skeleton.size()) + (crlf ? "\r\n" : "\n") + skeleton + withLineEnds(kPlist, crlf);
}

} // namespace

// Qt Test calls init() and cleanup() around every data row, so each row starts with a fresh
// directory, a fresh mail record and an empty list of part files.
class TstAttachRealWorld : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void scannedAndExtracted_data();
    void scannedAndExtracted();

private:
    // Owned by the test: made in init(), deleted and set to null in cleanup().
    QTemporaryDir* m_dir = nullptr;
    // Set anew by each init() and not deleted through this pointer, so it must not be used once
    // cleanup() has called FreeAllRecords().
    MailAtrib* m_mail = nullptr;
};

void TstAttachRealWorld::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    // The working folder is pointed into the temporary directory before the mail record is made,
    // so that a run stays away from the user's own cache and configuration.
    WorkingFolder::setOverride(m_dir->filePath("cache"), m_dir->filePath("config"));
    m_mail = TestUtil::newMailInFolder();
    // The list is global and partial rows fill it, so a leftover path could otherwise reach the
    // next row.
    listOfPathOfEmlxPart.clear();
}

// The records go first, then the override, and the directory last, so the working folder never
// points at a directory that has been removed. Deleting the QTemporaryDir also removes the files
// the row wrote.
void TstAttachRealWorld::cleanup()
{
    FreeAllRecords();
    listOfPathOfEmlxPart.clear();
    WorkingFolder::setOverride(QString(), QString());
    delete m_dir;
    m_dir = nullptr;
}

// Each case is multiplied by its layouts, by two line ends and by whole or partial storage.
// Thirteen cases with three layouts give 156 rows, and the two with one layout add 8, making 164.
void TstAttachRealWorld::scannedAndExtracted_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<bool>("crlf");
    QTest::addColumn<bool>("partial");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("data");     // as it stands in the message or its part file
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("encoding"); // as the record keeps it; "<none>" for none
    QTest::addColumn<QByteArray>("file");     // what the extracted file holds

    // The header is written with bare line feeds and without a final one, since messageFile() adds
    // what follows it. The cases are filled by position, so the order of the fields matters.
    struct Case
    {
        const char* tag;
        QByteArray header;
        Kind kind;
        QByteArray content; // the attached file; for quoted-printable its encoded text
        QByteArray decoded; // quoted-printable only: the attached file
        QString name;
        int layouts;
    };
    const int all = OneLevel | Nested | Single;
    const QByteArray pdf = pdfBytes();
    const QByteArray armour = "-----BEGIN PGP SIGNATURE-----\n\n"
                              "iQEzBAEBCAAdFiEEq3n1bM2v0S6m9n4tY8Rk0cJ2mIIFAl9xk2QACgkQY8Rk0cJ2\n"
                              "mIKx0Af/Qm7m0mH8yQXJ3y6mYpQK1X8dY9C7nq1c0pQ2m4m2wqJ3eG2oGv3Zr0w4\n"
                              "a2VQhE7H4m2s0Q9Zr4l5yq2kz8v6C1k1bqf0m3R7YJ6a3p8g0cW2K6v0V9Xb4y1H\n"
                              "=Xq8T\n-----END PGP SIGNATURE-----\n";
    // Six characters of three UTF-8 bytes each. The case that uses it puts the remaining two
    // characters and the extension in a second section, so the expected name appears only when
    // both sections are joined in order.
    const QByteArray japaneseLong = "%E6%97%A5%E6%9C%AC%E8%AA%9E%E3%81%AE%E9%95%B7%E3%81%84";
    // The quoted-printable text covers a soft break inside a word ("li=" and "nes" give "lines"),
    // a final blank kept by "=20", and unescaped blanks at a line's end, which are dropped. The
    // binary content needs its explicit size because it starts with a NUL; the 16 bytes include
    // the literal's closing NUL. Its "=41" must come out as three characters, not as "A".
    const QList<Case> cases = {
        {"disposition first, filename* and encoded name (German)",
         "Content-Disposition: attachment;\n\tfilename*=utf-8''%C3%9Cbersicht%202009.pdf\n"
         "Content-Type: application/pdf;\n\tx-unix-mode=0644;\n\tname=\"=?utf-8?Q?=C3=9Cbersicht_2009=2Epdf?=\"\n"
         "Content-Transfer-Encoding: base64",
         Base64, pdf, {}, QString::fromUtf8("Übersicht 2009.pdf"), all},
        {"disposition first, filename* and encoded name (Japanese)",
         "Content-Disposition: attachment;\n\tfilename*=utf-8''%E8%A6%8B%E7%A9%8D%E6%9B%B8.pdf\n"
         "Content-Type: application/pdf;\n\tx-unix-mode=0644;\n\tname=\"=?utf-8?B?6KaL56mN5pu4LnBkZg==?=\"\n"
         "Content-Transfer-Encoding: base64",
         Base64, pdf, {}, QString::fromUtf8("見積書.pdf"), all},
        {"ISO-2022-JP encoded name and filename",
         "Content-Type: application/pdf;\n name=\"=?ISO-2022-JP?B?GyRCOCtAUT1xGyhCLnBkZg==?=\"\n"
         "Content-Disposition: attachment;\n filename=\"=?ISO-2022-JP?B?GyRCOCtAUT1xGyhCLnBkZg==?=\"\n"
         "Content-Transfer-Encoding: base64",
         Base64, pdf, {}, QString::fromUtf8("見積書.pdf"), all},
        {"type first, name* only",
         "Content-Type: application/vnd.openxmlformats-officedocument.wordprocessingml.document;\n"
         " name*=utf-8''Gr%C3%BC%C3%9Fe%20an%20M%C3%BCller.docx\n"
         "Content-Disposition: attachment;\n filename*=utf-8''Gr%C3%BC%C3%9Fe%20an%20M%C3%BCller.docx\n"
         "Content-Transfer-Encoding: base64",
         Base64, pdf, {}, QString::fromUtf8("Grüße an Müller.docx"), all},
        {"name*0* and filename*0* split over lines",
         "Content-Type: application/pdf;\n name*0*=UTF-8''" + japaneseLong + ";\n name*1*=%E5%90%8D%E5%89%8D.pdf\n"
         "Content-Disposition: attachment;\n filename*0*=UTF-8''" + japaneseLong + ";\n"
         " filename*1*=%E5%90%8D%E5%89%8D.pdf\nContent-Transfer-Encoding: base64",
         Base64, pdf, {}, QString::fromUtf8("日本語の長い名前.pdf"), all},
        {"inline image named by filename*0*, found by Content-ID",
         "Content-Type: image/jpeg\nContent-Disposition: inline;\n\tfilename*0*=utf-8''%C3%A9t%C3%A9%20%C3%A0%20la%20;\n"
         "\tfilename*1*=plage.jpg\nContent-ID: <part1.4F2A0C1B@example.org>\nContent-Transfer-Encoding: base64",
         Base64, pdf, {}, QString::fromUtf8("été à la plage.jpg"), all},
        {"folded disposition parameters before the type",
         "Content-Disposition: attachment;\n\tfilename=\"Quarterly report.pdf\";\n\tsize=48213;\n"
         "\tcreation-date=\"Tue, 10 Mar 2009 09:12:01 GMT\";\n\tmodification-date=\"Tue, 10 Mar 2009 09:12:01 GMT\"\n"
         "Content-Type: application/pdf;\n\tname=\"Quarterly report.pdf\"\nContent-Transfer-Encoding: base64",
         Base64, pdf, {}, "Quarterly report.pdf", all},
        {"quoted-printable text",
         "Content-Type: text/plain; charset=UTF-8;\n name=\"Notizen.txt\"\n"
         "Content-Disposition: attachment;\n filename=\"Notizen.txt\"\nContent-Transfer-Encoding: quoted-printable",
         QuotedPrintable,
         "Gr=C3=BC=C3=9Fe aus K=C3=B6ln,\nthis line was long enough for the encoder to break it in two li=\n"
         "nes at a soft break.\nA blank kept at the end:=20\nan escaped one: =3D and one on the way   \nend",
         QString::fromUtf8("Grüße aus Köln,\nthis line was long enough for the encoder to break it in two lines at a "
                           "soft break.\nA blank kept at the end: \nan escaped one: = and one on the way\nend").toUtf8(),
         "Notizen.txt", OneLevel},
        {"quoted-printable document",
         "Content-Type: application/rtf;\n\tname=\"Brief.rtf\"\nContent-Disposition: attachment;\n\tfilename=\"Brief.rtf\"\n"
         "Content-Transfer-Encoding: quoted-printable",
         QuotedPrintable, "{\\rtf1\\ansi\\ansicpg1252 Sehr geehrte Frau M=FCller,\\par=\n Gr=FC=DFe}\n",
         "{\\rtf1\\ansi\\ansicpg1252 Sehr geehrte Frau M\xFCller,\\par Gr\xFC\xDF" "e}\n", "Brief.rtf", all},
        {"7bit PGP armour",
         "Content-Type: application/pgp-signature; name=\"signature.asc\"\n"
         "Content-Description: OpenPGP digital signature\n"
         "Content-Disposition: attachment; filename=\"signature.asc\"\nContent-Transfer-Encoding: 7bit",
         Text, armour, {}, "signature.asc", all},
        {"7bit, transfer encoding first",
         "Content-Transfer-Encoding:7bit\nContent-Disposition: attachment;\n\tfilename=key.asc\n"
         "Content-Type: application/pgp-keys;\n\tx-unix-mode=0644;\n\tname=\"key.asc\"",
         Text, armour, {}, "key.asc", all},
        {"no transfer encoding",
         "Content-Type: application/octet-stream; name=\"encrypted.asc\"\n"
         "Content-Description: OpenPGP encrypted message\nContent-Disposition: inline; filename=\"encrypted.asc\"",
         Text, armour, {}, "encrypted.asc", all},
        {"8bit Latin-1 text",
         "Content-Type: text/plain; charset=ISO-8859-1; name=\"Liste.txt\"\n"
         "Content-Disposition: attachment; filename=\"Liste.txt\"\nContent-Transfer-Encoding: 8bit",
         Text, "Teilnehmer:\nM\xFCller\nSch\xF6n\n\n", {}, "Liste.txt", OneLevel},
        {"8bit subtitles",
         "Content-Type: application/x-subrip;\n\tname=\"Film.srt\"\nContent-Disposition: attachment;\n"
         "\tfilename=\"Film.srt\"\nContent-Transfer-Encoding: 8bit",
         Text, QString::fromUtf8("1\n00:00:01,000 --> 00:00:03,000\nÜber den Wolken\n").toUtf8(), {}, "Film.srt", all},
        {"binary",
         "Content-Type: application/octet-stream; name=\"blob.bin\"\n"
         "Content-Disposition: attachment; filename=\"blob.bin\"\nContent-Transfer-Encoding: binary",
         Binary, QByteArray("\x00\x01\r\x02\r\n\xFF\xFE=41 \t\n\x80", 16), {}, "blob.bin", all},
    };

    const QMap<int, const char*> layoutNames = {{OneLevel, "one level"}, {Nested, "nested"}, {Single, "no boundaries"}};
    for (const Case& c : cases) {
        // The expected encoding is read from the case's own header, so the two cannot drift apart.
        // 18 is the length of "Transfer-Encoding:". Trimming makes " base64" and the form without
        // a blank, ":7bit", come out alike, and a header whose last line this is needs no line
        // feed after it.
        const QByteArray encoding = c.header.contains("Transfer-Encoding:")
            ? c.header.mid(c.header.indexOf("Transfer-Encoding:") + 18).split('\n').first().trimmed()
            : QByteArray("<none>");
        for (auto it = layoutNames.cbegin(); it != layoutNames.cend(); ++it) {
            if (!(c.layouts & it.key()))
                continue;
            for (bool crlf : {false, true}) {
                QByteArray data, file;
                // Base64 line ends vary with the message while the decoded file does not. Hard
                // breaks in quoted-printable text are real line ends, so the expected file follows
                // the message's choice there, as it does for plain text.
                switch (c.kind) {
                case Base64: data = base64Lines(c.content, crlf); file = c.content; break;
                case QuotedPrintable: data = withLineEnds(c.content, crlf); file = withLineEnds(c.decoded, crlf); break;
                case Text: data = file = withLineEnds(c.content, crlf); break;
                case Binary: data = file = c.content; break;
                }
                for (bool partial : {false, true}) {
                    // The values must follow the order of the addColumn() calls, and their types
                    // must match too: the map's key is an int, like the layout column. A finished
                    // row name reads "binary, nested, crlf, partial".
                    QTest::addRow("%s, %s%s%s", c.tag, it.value(), crlf ? ", crlf" : "", partial ? ", partial" : "")
                        << it.key() << crlf << partial << c.header << data << c.name << encoding << file;
                }
            }
        }
    }
}

void TstAttachRealWorld::scannedAndExtracted()
{
    QFETCH(int, layout);
    QFETCH(bool, crlf);
    QFETCH(bool, partial);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, data);
    QFETCH(QString, name);
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, file);

    const QByteArray bytes = messageFile(Layout(layout), header, partial, crlf, data);
    const QDir messages(m_dir->filePath("store/INBOX.mbox/Messages"));
    const QString path = TestUtil::writeFile(messages, partial ? "42.partial.emlx" : "42.emlx", bytes);
    QString partPath;
    if (partial) {
        // The part file holds the data still encoded, exactly as it would stand in the message, so
        // extraction has to decode it in partial rows too.
        partPath = TestUtil::writeFile(messages, "42.2.emlxpart", data);
        listOfPathOfEmlxPart = QStringList{partPath};
    }

    MessageParts parts;
    QVERIFY(MessageReader::read(path, &parts));
    // Text bodies are recorded before the attachment scan runs on the same parts and the same mail
    // record; keep this order.
    LocateTextBodies(parts, m_mail);
    ScanAttachments(parts, partial, partial ? PartFilesOfMessage(path, listOfPathOfEmlxPart) : QStringList(), m_mail);
    AttachAtrib* a = m_mail->pFirstAttach.load();
    QVERIFY(a);
    // Exactly one attachment may be listed. The text body, and in the nested layout the HTML
    // alternative, must not show up as a second one.
    QVERIFY(!a->pNext.load());
    QCOMPARE(Utf16Text(a->pName, a->nNameBytes), name);
    QCOMPARE(a->pTransferEncoding ? QByteArray(a->pTransferEncoding) : QByteArray("<none>"), encoding);
    // For a whole message partPath was never set, so this also checks that no part file was
    // recorded.
    QCOMPARE(Utf16Text(a->pPartPath, a->nPartPathBytes), partPath);

    // Extraction starts from the file on disk and the mail record; the parts read above are not
    // handed on.
    LineReader reader;
    QVERIFY(reader.open(path));
    const auto items = AttachmentExtractor::extractAll(reader, *m_mail);
    // The size check returns on failure, which keeps the accesses to the first item below within
    // range.
    QCOMPARE(items.size(), 1);
    QCOMPARE(items[0].name, name);
    QVERIFY(!items[0].filePath.isEmpty());
    QCOMPARE(TestUtil::readFile(items[0].filePath), file);
}

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TstAttachRealWorld)
#include "tst_attach_realworld.moc"
