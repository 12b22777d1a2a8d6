// Messages in the forms real mail programs, web mailers and mail libraries write them, one small
// fixture each: scanned with every pass, previewed, and their attachments extracted, each written
// file compared byte for byte with what was attached.
#include "AttachmentExtractor.h"
#include "Globals.h"
#include "LineReader.h"
#include "MessageBody.h"
#include "MessageParts.h"
#include "MessagePasses.h"
#include "MessageReader.h"
#include "PartFiles.h"
#include "Records.h"
#include "ScaningThread.h"
#include "TestUtil.h"
#include "WorkingFolder.h"
#include <QtTest>

namespace {

// Holds bytes above 0x7F besides the plain text, so a decoder that treats an attachment as text
// changes it and fails the byte comparison. There is no zero byte inside, which matters because a
// QByteArray built from a string literal ends at the first one.
const QByteArray kPdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                        "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
// fromBase64 takes the length from the decoded data, so these constants may hold zero bytes, where
// a plain string literal would be cut short.
const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEklEQVR42mP4z8DAAMIM/4EAAB/uBfvxq7p3AAAAAElFTkSuQmCC");
const QByteArray kGif = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");
const QByteArray kWav = QByteArray::fromBase64(
    "UklGRjQAAABXQVZFZm10IBAAAAABAAEAQB8AAEAfAAABAAgAZGF0YRAAAACAjJiMgHRodICMmIyAdGh0");

// The argument is a copy, so turning it round in place leaves the shared constant as it was. The
// result has the same length but other bytes, which lets a row tell apart two files that agree in
// name and size.
QByteArray reversed(QByteArray bytes)
{
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

// CORVANE_SOURCE_DIR has to expand to a string literal, because it is joined with the literal
// after it at compile time.
QString fixture(const char* name)
{
    return QStringLiteral(CORVANE_SOURCE_DIR "/tests/fixtures/realmail/") + QLatin1String(name);
}

// The texts of the page that are not found in it in the given order; empty when all are.
QStringList missingInOrder(const QString& page, const QStringList& texts)
{
    QStringList missing;
    // Each match moves the start past its own end, so a text cannot be matched twice or before its
    // predecessor. For the page "abc" and the texts "b", "a", the "b" is found at 1, the search
    // goes on from 2, and "a" is reported. A text that is not found leaves the start alone, so the
    // ones after it still get a fair search.
    int from = 0;
    for (const QString& text : texts) {
        const int at = page.indexOf(text, from);
        if (at < 0)
            missing << text;
        else
            from = at + text.size();
    }
    return missing;
}

} // namespace

// Qt Test calls init and cleanup around every data row, so each fixture starts with its own empty
// folders and without records from the row before.
class TstRealMail : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void scannedPreviewedExtracted_data();
    void scannedPreviewedExtracted();

private:
    // Owned by this class: made in init, deleted and set back to null in cleanup.
    QTemporaryDir* m_dir = nullptr;
};

void TstRealMail::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    // Redirects the working folders into the temporary directory, so what a row writes goes away
    // with it and cannot meet files of another row. The directory has to be valid by now, as the
    // paths are built from it.
    WorkingFolder::setOverride(m_dir->filePath("cache"), m_dir->filePath("config"));
    // This list is global and outlives a row. Entries left in it would be offered to
    // PartFilesOfMessage for the next message.
    listOfPathOfEmlxPart.clear();
}

void TstRealMail::cleanup()
{
    // Runs even when a check has ended the test function early, so the records do not pile up over
    // the rows.
    FreeAllRecords();
    WorkingFolder::setOverride(QString(), QString());
    delete m_dir;
    m_dir = nullptr;
}

// The values of a row are streamed in the order of the columns. Names and files belong together by
// index, in the order in which the extraction lists the attachments.
void TstRealMail::scannedPreviewedExtracted_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("headers"); // From, To, Subject, the stored date, the priority
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<QStringList>("body"); // texts the previewed page holds, in this order

    const QString from = QStringLiteral("Anna Berger <anna@example.org>");
    const QString to = QStringLiteral("Bernd Kaiser <bernd@example.net>");
    const QString date = QStringLiteral("10 Mar 2009 10:00:00 AM");
    // Most fixtures share sender, recipient, date and a priority of 0, so only the subject varies.
    // The order must be that of the list the test builds from the scanned record, since the two
    // are compared as whole lists.
    auto headers = [&](const char* subject) { return QStringList{from, to, QString::fromUtf8(subject), date, "0"}; };
    // The umlaut is spelled as its UTF-8 bytes and the calendar below uses CRLF line ends: both
    // must come out of the extraction exactly so, without conversion of charset or line ends.
    const QByteArray notes = "Punkte f\xc3\xbcr Donnerstag:\n- Angebot\n- Termine\n";
    const QByteArray invite = "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\n"
                              "DTSTART:20090312T090000Z\r\nDTEND:20090312T100000Z\r\nSUMMARY:Besprechung\r\n"
                              "UID:4F2A0C1B-1@example.org\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

    // Attachments.
    QTest::newRow("names in Content-Disposition only: quoted, filename*, split pieces")
        << fixture("disposition-names.emlx") << headers("Unterlagen")
        << QStringList{"Angebot 2009.pdf", QString::fromUtf8("報告書.pdf"),
                       QString::fromUtf8("Übersicht der Standorte und Ansprechpartner für das Jahr 2009.png")}
        << QByteArrayList{kPdf, kPdf, kPng} << QStringList{"anbei die Unterlagen."};
    // Both items keep the name image.png, yet their contents must differ. The test reads the files
    // after all are written, so if the second had overwritten the first, both reads would give the
    // reversed bytes.
    QTest::newRow("two files of one name")
        << fixture("same-names.emlx") << headers("Fotos") << QStringList{"image.png", "image.png"}
        << QByteArrayList{kPng, reversed(kPng)} << QStringList{"Zwei Fotos."};
    QTest::newRow("a .txt and an .ics sent as attachments")
        << fixture("text-attachments.emlx") << headers("Besprechung") << QStringList{"Notizen.txt", "invite.ics"}
        << QByteArrayList{notes, invite} << QStringList{"Siehe Anhang."};
    // Empty names and files are an expectation too: text parts that carry a Content-ID must not
    // turn up as attachments.
    QTest::newRow("a newsletter's text parts with Content-IDs")
        << fixture("newsletter-content-ids.emlx") << headers("Newsletter Maerz") << QStringList{}
        << QByteArrayList{} << QStringList{"<h1>Neuigkeiten im Maerz</h1>"};
    QTest::newRow("parameters folded with four blanks, and with blanks and tabs")
        << fixture("folded-indents.emlx") << headers("Zwei Dateien") << QStringList{"Plan.pdf", "Karte.png"}
        << QByteArrayList{kPdf, kPng} << QStringList{"Zwei Dateien."};
    // The HTML part is expected as a file here, while the previewed page must hold the sentence of
    // the message text.
    QTest::newRow("field names without a blank after the colon")
        << fixture("unspaced-fields.emlx") << headers("Monatsbericht")
        << QStringList{"Monatsbericht.html", "Monatsbericht.pdf"}
        << QByteArrayList{"<html><body><h1>Monatsbericht M\xc3\xa4rz</h1></body></html>\n", kPdf}
        << QStringList{QString::fromUtf8("Der Bericht für März liegt bei.")};
    QTest::newRow("an attachment in the fourth multipart")
        << fixture("fourth-level.emlx") << headers("Fwd: Bericht") << QStringList{"logo.png", "Bericht.pdf"}
        << QByteArrayList{kPng, kPdf} << QStringList{"<p>Weitergeleitet."};
    QTest::newRow("a name on Content-Type only")
        << fixture("type-name-only.emlx") << headers("Angebot") << QStringList{"Angebot.pdf"}
        << QByteArrayList{kPdf} << QStringList{"anbei das Angebot."};
    QTest::newRow("a name on Content-Type, a bare disposition attachment")
        << fixture("bare-disposition.emlx") << headers("Lageplan") << QStringList{"Lageplan.pdf"}
        << QByteArrayList{kPdf} << QStringList{"Der Lageplan."};
    // With no body texts the search finds nothing missing whatever the page holds, so this row
    // tests the headers and the extracted file.
    QTest::newRow("a message that is one PDF, named on Content-Type only")
        << fixture("whole-message-pdf.emlx") << headers("Scan") << QStringList{"Scan_0310.pdf"}
        << QByteArrayList{kPdf} << QStringList{};
    QTest::newRow("an attachment whose part names no type")
        << fixture("untyped-attachment.emlx") << headers("Auswertung") << QStringList{"Auswertung.pdf"}
        << QByteArrayList{kPdf} << QStringList{"Die Auswertung im Anhang."};
    QTest::newRow("a named part of the bare type text")
        << fixture("bare-text-type.emlx") << headers("Gaeste") << QStringList{"Gaeste.txt"}
        << QByteArrayList{"Anna Berger\nBernd Kaiser\n"} << QStringList{"Die Gaesteliste anbei."};
    QTest::newRow("a voice message")
        << fixture("voice-message.emlx") << headers("Sprachnachricht") << QStringList{"voice.wav"}
        << QByteArrayList{kWav} << QStringList{"Sie haben eine neue Sprachnachricht (0:02)."};
    QTest::newRow("the multipart field too without a blank after the colon")
        << fixture("no-blank-after-colon.emlx") << headers("Rechnung") << QStringList{"Rechnung.pdf"}
        << QByteArrayList{kPdf} << QStringList{"Ihre Rechnung."};
    QTest::newRow("a Content-Type value folded after the colon")
        << fixture("folded-type-value.emlx") << headers("Vertrag") << QStringList{"Vertrag.pdf"}
        << QByteArrayList{kPdf} << QStringList{"Der Vertrag zur Unterschrift."};

    // Bodies.
    QTest::newRow("part headers starting with MIME-Version")
        << fixture("mime-version-first.emlx") << headers("Bestellung") << QStringList{"Rechnung.pdf"}
        << QByteArrayList{kPdf} << QStringList{"Ihre Bestellung ist <b>unterwegs</b>."};
    QTest::newRow("a part that names no type")
        << fixture("untyped-part.emlx") << headers("Liste") << QStringList{"Teilnehmer.pdf"}
        << QByteArrayList{kPdf} << QStringList{"Die Teilnehmerliste liegt bei."};
    // One text comes from each side of the PDF. Finding them in this order shows that both
    // fragments are on the page and have not changed places.
    QTest::newRow("HTML in two fragments around a PDF")
        << fixture("split-html.emlx") << headers("Reiseplan") << QStringList{"Reiseplan.pdf"} << QByteArrayList{kPdf}
        << QStringList{"<body style=\"word-wrap: break-word;\">", QString::fromUtf8("wieder zurück. Grüße, Anna</body>")};

    // Headers.
    QTest::newRow("raw Latin-1 bytes in Q words")
        << fixture("raw-8bit-words.emlx")
        << QStringList{QString::fromUtf8("Jürgen Weiß <jw@example.de>"), QString::fromUtf8("Jörg Müller <joerg@example.de>"),
                       QString::fromUtf8("Grüße aus Köln"), date, "0"}
        << QStringList{QString::fromUtf8("Präsentation.pdf")} << QByteArrayList{kPdf}
        << QStringList{QString::fromUtf8("Grüße!")};
    // The headers are written out because the expected priority is 3, where the shared list has 0.
    QTest::newRow("a second From, Subject, Date and X-Priority")
        << fixture("second-from.emlx") << QStringList{from, to, "Termin", date, "3"} << QStringList{}
        << QByteArrayList{} << QStringList{"Donnerstag um neun."};

    // Encodings.
    QTest::newRow("a uuencoded PNG")
        << fixture("uuencoded.emlx") << headers("Bild") << QStringList{"Skizze.png"} << QByteArrayList{kPng}
        << QStringList{"Das Bild."};
    QTest::newRow("delimiter lines padded with blanks and a tab")
        << fixture("padded-delimiters.emlx") << headers("Protokoll") << QStringList{"Protokoll.pdf"}
        << QByteArrayList{kPdf} << QStringList{"Das Protokoll vom Montag."};
    QTest::newRow("a last part without its closing delimiter")
        << fixture("no-closing-delimiter.emlx") << headers("Punkt") << QStringList{"Punkt.gif"}
        << QByteArrayList{kGif} << QStringList{"Ein Punkt."};
}

// One message goes through scan, preview and extraction in turn. The passes fill the mail record,
// and the page and the attachments are both made from that record, so the order of the three
// stages cannot change.
void TstRealMail::scannedPreviewedExtracted()
{
    // Each name fetched here must match a column of the data function in both spelling and type.
    QFETCH(QString, path);
    QFETCH(QStringList, headers);
    QFETCH(QStringList, names);
    QFETCH(QByteArrayList, files);
    QFETCH(QStringList, body);

    MailAtrib* mail = TestUtil::newMailInFolder();
    MessageParts parts;
    QVERIFY(MessageReader::read(path, &parts));
    RunMessagePasses(parts, path, PartFilesOfMessage(path, listOfPathOfEmlxPart), mail);

    // The stored texts keep the line end of their field, which says nothing here.
    const QStringList scanned{Utf16Text(mail->pFrom, mail->nFromBytes).trimmed(),
                              Utf16Text(mail->pTo, mail->nToBytes).trimmed(),
                              Utf16Text(mail->pSubject, mail->nSubjectBytes).trimmed(),
                              QString::fromUtf8(mail->pDate), QString::number(mail->nPriority)};
    // Comparing one list instead of five values makes a failure report the index of the field that
    // differs.
    QCOMPARE(scanned, headers);

    LineReader reader;
    QVERIFY(reader.open(path));
    QCOMPARE(missingInOrder(MessageBody::page(reader, *mail), body), QStringList());

    // Gets the same open reader that the page was just built from, so extraction has to work
    // whatever position the preview left behind.
    const auto items = AttachmentExtractor::extractAll(reader, *mail);
    QStringList listed;
    QByteArrayList written;
    for (const auto& item : items) {
        listed << item.name;
        // An item without a path gets a marker text. An empty array would look the same as a file
        // written with no content.
        written << (item.filePath.isEmpty() ? QByteArray("<not written>") : TestUtil::readFile(item.filePath));
    }
    QCOMPARE(listed, names);
    QCOMPARE(written, files);
}

// No widgets are created, so a core application is enough and the test needs no display.
QTEST_GUILESS_MAIN(TstRealMail)
#include "tst_realmail.moc"
