/*
 * Builds message files byte by byte, runs the attachment pass on them and compares the records it
 * hangs on a mail record with names, byte offsets and part file paths worked out from the same
 * bytes. The usual path is emlx for the bytes, write for the file, fillLevels for the structure
 * lists, scanAttachments for the pass and attachments for a plain copy of the result. Partial
 * messages also depend on the global listOfPathOfEmlxPart, which has to be filled before the pass
 * runs. init and cleanup reset that list, the folder and the records, so a row does not see what
 * an earlier one left.
 */
#include "AttachmentRules.h"
#include "FileSearch.h"
#include "Globals.h"
#include "MboxEntry.h"
#include "MessageParts.h"
#include "MessagePasses.h"
#include "MessageReader.h"
#include "PartFiles.h"
#include "Records.h"
#include "TestUtil.h"
#include <QtTest>

// The attachment pass over hand-built message files. The structure lists are filled here the way the
// structure scan fills them (positions after each recorded line, lengths in bytes as in the file).

namespace {

// The position of its XML declaration is the end that several tests expect for data which no
// delimiter line closes.
const QByteArray kPlist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                          "<plist version=\"1.0\">\n<dict/>\n</plist>\n";

// A message file: byte-count line, data, property list.
QByteArray emlx(const QByteArray& data, bool crlf, bool plist = true)
{
    // An empty property list makes the file stop right after the data, which is how the tests
    // reach the end-of-file cases.
    return TestUtil::messageFile(data, crlf, plist ? kPlist : QByteArray());
}

// Level entries of one boundary, recorded from the line after its multipart header.
void fillLevel(MessageParts& t, int level, const QByteArray& file, const QByteArray& boundary)
{
    // Appended rather than set at an index, so the levels have to be filled in ascending order for
    // entry k to name level k.
    t.listOfBoundary << QString::fromLatin1(boundary);
    // Looks for the quoted form of the parameter, so a test message has to write boundary="..."
    // with quotes. The search for delimiters starts behind this header, so lines above it are not
    // considered.
    int at = file.indexOf("boundary=\"" + boundary + "\"");
    Q_ASSERT(at >= 0);
    int p = file.indexOf('\n', at) + 1;
    // Both patterns are in LF form because each line is normalised before it is compared. The
    // delimiter includes its newline and must equal the whole line, so "--B1" does not match a
    // line "--B10"; the closing form is compared as a prefix.
    const QByteArray delim = "--" + boundary + "\n";
    const QByteArray closing = "--" + boundary + "--";
    while (p < file.size()) {
        const int nl = file.indexOf('\n', p);
        // A last line without a newline runs to the end of the file, which also lets the loop
        // finish.
        const int next = nl < 0 ? file.size() : nl + 1;
        QByteArray line = file.mid(p, next - p);
        // Taken before CR LF is replaced, since the recorded length counts the bytes in the file:
        // "--B0" with CR LF gives 6, with LF 5. Measured after the replacement, the start of the
        // line worked out from position minus length would be off by one.
        const quint32 raw = quint32(line.size());
        line.replace("\r\n", "\n");
        // Moved on before anything is recorded, so each stored position is that of the byte after
        // the line and not of the line itself.
        p = next;
        // Either line ends the level, and closingEntry tells them apart: true for the closing
        // delimiter, false for the property list. Without the second condition a level with no
        // closing line would run on into the property list.
        if (line.startsWith(closing) || line.contains(AttachmentRules::kPlistDeclaration)) {
            t.listOfDelimPos[level] << quint64(p);
            t.listOfDelimLen[level] << raw;
            t.closingEntry[level] << line.startsWith(closing);
            break;
        }
        if (line == delim) {
            t.listOfDelimPos[level] << quint64(p);
            t.listOfDelimLen[level] << raw;
            t.closingEntry[level] << false;
        }
    }
    // Gives the last part something to end at when the file stops without a property list. The
    // length is 0 because no line stands there, so position minus length is the file's end. The
    // test is on the position alone, so a closing line that is the very last line gets this entry
    // after its own.
    if (p >= file.size()) {
        t.listOfDelimPos[level] << quint64(file.size());
        t.listOfDelimLen[level] << 0;
        t.closingEntry[level] << false;
    }
}

// The place of a boundary in the list is its level, so the outermost one comes first.
void fillLevels(MessageParts& t, const QByteArray& file, const QList<QByteArray>& boundaries)
{
    // fillLevel appends to the lists, so entries from an earlier fill would otherwise stay in
    // front of the new ones.
    t.clear();
    for (int k = 0; k < boundaries.size(); ++k)
        fillLevel(t, k, file, boundaries.at(k));
}

// The attachment pass over the message file at path, read as the scan reads it, with the structure
// lists of levels (filled by hand, or by the reading).
bool scanAttachments(const QString& path, const MessageParts& levels, MailAtrib* mail)
{
    MessageParts parts;
    // Leaves before the pass is started, so the mail record stays as it was; unreadableFile relies
    // on that.
    if (!MessageReader::read(path, &parts))
        return false;
    // The reading may have filled these lists itself. All four are replaced together because they
    // belong to each other by index: entry i of the positions, lengths and closing flags describes
    // one line, and list k belongs to boundary k.
    parts.listOfBoundary = levels.listOfBoundary;
    parts.listOfDelimPos = levels.listOfDelimPos;
    parts.listOfDelimLen = levels.listOfDelimLen;
    parts.closingEntry = levels.closingEntry;
    // Whether a message is partial is decided by its path, so a test chooses the case through the
    // file name, as with "4.partial.emlx" and "4.emlx". A whole message is handed no part files,
    // whatever the global list holds.
    const bool partial = IsPartialMessagePath(path);
    ScanAttachments(parts, partial, partial ? PartFilesOfMessage(path, listOfPathOfEmlxPart) : QStringList(), mail);
    return true;
}

// A copy of one attachment record in types that QCOMPARE can print. start and end are byte offsets
// in the message file, end being the first byte after the data; both are 0 when the message file
// does not hold the data.
struct Att
{
    QString name;
    quint64 start = 0, end = 0;
    QString partPath;
};

QList<Att> attachments(const MailAtrib* m)
{
    QList<Att> out;
    // Follows the chain from the first record, so the order of the result is the order in which
    // the pass appended, which several tests check. The links are atomics and are read with load.
    for (AttachAtrib* a = m->pFirstAttach.load(); a; a = a->pNext.load()) {
        Att x;
        // The lengths in the record are bytes, two for each UTF-16 unit, without the closing zero:
        // "report.pdf" has 10 units and 20 bytes, and its zero is unit 10.
        x.name = Utf16Text(a->pName, a->nNameBytes);
        x.start = a->ullStart;
        x.end = a->ullEnd;
        x.partPath = Utf16Text(a->pPartPath, a->nPartPathBytes);
        // Buffers hold one zero unit past the text.
        if (a->pName && a->pName[a->nNameBytes / 2] != 0)
            x.name += QStringLiteral("<unterminated>");
        // A missing zero was written into the name above, so it shows up as an ordinary mismatch
        // in whichever test compares that name.
        out << x;
    }
    return out;
}

// Where a part's data starts (its token line) and ends (the next line starting with "--").
quint64 dataStart(const QByteArray& file, const QByteArray& token)
{
    // Takes the first occurrence, so a token must not stand in a header. A token that is absent
    // gives -1, which turns into a huge unsigned number and fails the comparison.
    return quint64(file.indexOf(token));
}
quint64 dataEnd(const QByteArray& file, const QByteArray& token)
{
    // The +1 steps over the newline that was found, so the newline closing the last data line
    // still belongs to the data and the end is the first dash. This holds for CR LF too, as the LF
    // stands right before the dashes. With no such line after the token the result is 0.
    return quint64(file.indexOf("\n--", file.indexOf(token)) + 1);
}

} // namespace

class TstAttach : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init before and cleanup after each test function, and once more for each data
    // row, so rows may reuse names such as 1.emlx and the same mail record member.
    void init();
    void cleanup();
    void oneAndTwoLevelParts_data();
    void oneAndTwoLevelParts();
    void threeLevelsInLevelOrder_data();
    void threeLevelsInLevelOrder();
    void tabNameCaseInPlainLevel();
    void lastEntryAlwaysEnds_data();
    void lastEntryAlwaysEnds();
    void partialPairing_data();
    void partialPairing();
    void partialPairingFollowsFileOrderAcrossLevels();
    void partialPairingAgreesWithExport_data();
    void partialPairingAgreesWithExport();
    void partFilesInNaturalOrder();
    void messageWideWorkedExample_data();
    void messageWideWorkedExample();
    void messageWideCases_data();
    void messageWideCases();
    void partialMessageWideWithMarker_data();
    void partialMessageWideWithMarker();
    void partMarkerPositionsAcrossBlocks();
    void unreadableFile();
    void fixturePartialMessage_data();
    void fixturePartialMessage();
    void endToEnd_data();
    void endToEnd();

private:
    // Writes into the folder of the current run and gives back the path that the pass and the
    // reader are then called with.
    QString write(const QString& name, const QByteArray& bytes);
    // Owned here: made in init, deleted in cleanup.
    QTemporaryDir* m_dir = nullptr;
    // Made together with a folder that holds it and not deleted through this pointer; cleanup
    // releases it with the other records.
    MailAtrib* m_mail = nullptr;
};

void TstAttach::init()
{
    m_dir = new QTemporaryDir;
    m_mail = TestUtil::newMailInFolder();
    // The list is global and outlives a test. A path left from an earlier row could pair with a
    // marker in this one.
    listOfPathOfEmlxPart.clear();
}

void TstAttach::cleanup()
{
    // Also takes care of the records that lastEntryAlwaysEnds appends to the folder itself.
    FreeAllRecords();
    // Deleting the QTemporaryDir removes the directory and the message files in it.
    delete m_dir;
    m_dir = nullptr;
    listOfPathOfEmlxPart.clear();
}

QString TstAttach::write(const QString& name, const QByteArray& bytes)
{
    // The name may contain a subfolder; endToEnd passes "Messages/12345.partial.emlx".
    return TestUtil::writeFile(QDir(m_dir->path()), name, bytes);
}

// One part under test behind a text part, in a one-level message and, at level 0, in a two-level one.
void TstAttach::oneAndTwoLevelParts_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("crlf");
    QTest::addColumn<QString>("name"); // empty: no record

    // The two-level name comes before the one-level name, so a row whose results differed would
    // have to keep that order. The header has no newline at its end; the test adds it together
    // with the blank line.
    struct Case { const char* tag; QByteArray header; QString twoLevel; QString oneLevel; };
    // A null string counts as empty, which the test reads as "no record expected".
    const QString none;
    const QByteArray b64Name = QString::fromUtf8("Überblick.png").toUtf8().toBase64();
    // The rows fix how a name is chosen: name before name*, then filename, then filename*. So
    // name*=utf-8''%C3%A9.pdf wins over filename="file.pdf". A name without a dot gets the
    // subtype, "report" of application/pdf becoming report.pdf and "Bild" of image/png Bild.png. A
    // part with a Content-ID but no name is called by the subtype alone, as in ".jpeg". Text that
    // merely resembles a parameter, such as filename=a.pdf inside a quoted x-note, gives no
    // record.
    const QList<Case> cases = {
        {"png named, disposition, filename", "Content-Type: image/png;\n name=\"photo.png\"\n"
            "Content-Disposition: inline;\n filename=\"photo.png\"\nContent-Transfer-Encoding: BASE64",
            "photo.png", "photo.png"},
        {"png named, no disposition", "Content-Type: image/png;\n name=\"photo.png\"\n"
            "Content-Transfer-Encoding: base64", "photo.png", "photo.png"},
        {"png with other Content-ID", "Content-Type: image/png;\n name=\"photo.png\"\n"
            "Content-ID: <img1@x>\nContent-Transfer-Encoding: base64", "photo.png", "photo.png"},
        {"Content-ID only, no name", "Content-Type: image/jpeg;\nContent-ID: <a@b>", ".jpeg", ".jpeg"},
        {"html-body Content-ID", "Content-Type: image/png;\nContent-ID: HTML-BODY", none, none},
        {"no type, named by its disposition", "Content-Disposition: attachment; filename=\"a.pdf\"\n"
            "Content-Transfer-Encoding: base64", "a.pdf", "a.pdf"},
        {"no type, no name", "Content-Transfer-Encoding: base64\nContent-Disposition: inline", none, none},
        {"Content-ID with no blank after the colon", "Content-Type: image/jpeg\nContent-ID:<a@b>", ".jpeg", ".jpeg"},
        {"font named", "Content-Type: font/woff2; name=\"f.woff2\"", "f.woff2", "f.woff2"},
        {"model named by its disposition", "Content-Type: model/stl\nContent-Disposition: attachment; filename=m.stl",
            "m.stl", "m.stl"},
        {"attached message named", "Content-Type: message/rfc822; name=\"fwd.eml\"\n"
            "Content-Disposition: attachment; filename=\"fwd.eml\"", none, none},
        {"html-body Content-ID, named", "Content-Type: image/png;\n name=\"p.png\"\nContent-ID: HTML-BODY",
            "p.png", "p.png"},
        {"name without dot", "Content-Type: application/pdf;\n\tname=\"report\"\n"
            "Content-Disposition: attachment; filename=\"report\"", "report.pdf", "report.pdf"},
        {"name with other extension", "Content-Type: application/octet-stream; name=\"notes.txt\"\n"
            "Content-Disposition: attachment; filename=\"notes.txt\"", "notes.txt", "notes.txt"},
        {"name then further parameters", "Content-Type: application/pdf; name=\"a.pdf\"; x-unix-mode=0644\n"
            "Content-Disposition: attachment; filename=\"a.pdf\"", "a.pdf", "a.pdf"},
        {"unquoted name", "Content-Type: application/pdf; name=a.pdf\n"
            "Content-Disposition: attachment; filename=\"a.pdf\"", "a.pdf", "a.pdf"},
        {"encoded name on type line", "Content-Type: application/pdf; name=\"=?UTF-8?Q?R=C3=A9sum=C3=A9.pdf?=\"\n"
            "Content-Disposition: attachment; filename=\"x\"", QString::fromUtf8("Résumé.pdf"),
            QString::fromUtf8("Résumé.pdf")},
        {"encoded name on continuation", "Content-Type: image/png;\n\tname=\"=?UTF-8?B?" + b64Name + "?=\"\n"
            "Content-Disposition: attachment;\n\tfilename=\"x.png\"", QString::fromUtf8("Überblick.png"),
            QString::fromUtf8("Überblick.png")},
        {"encoded name folded in two words", "Content-Type: application/pdf;\n\tname=\"=?UTF-8?Q?a?=\n"
            " =?UTF-8?Q?b.pdf?=\"\nContent-Disposition: attachment; filename=\"ab.pdf\"", "ab.pdf", "ab.pdf"},
        {"video", "Content-Type: video/mp4; name=\"clip.mp4\"\n"
            "Content-Disposition: attachment; filename=\"clip.mp4\"", "clip.mp4", "clip.mp4"},
        {"text part named", "Content-Type: text/plain; name=\"notes.txt\"\n"
            "Content-Disposition: attachment; filename=\"notes.txt\"", "notes.txt", "notes.txt"},
        {"MIME-Version first", "MIME-Version: 1.0\nContent-Type: application/pdf; name=\"a.pdf\"\n"
            "Content-Disposition: attachment; filename=\"a.pdf\"", "a.pdf", "a.pdf"},
        {"disposition filename unquoted", "Content-Type: application/pdf; name=\"a.pdf\"\n"
            "Content-Disposition: attachment; filename=a.pdf", "a.pdf", "a.pdf"},
        {"filename continuation without quote", "Content-Type: application/pdf; name=\"a.pdf\"\n"
            "Content-Disposition: attachment;\n filename=a.pdf", "a.pdf", "a.pdf"},
        {"other transfer encoding first", "Content-Transfer-Encoding: quoted-printable\n"
            "Content-Type: application/pdf; name=\"a.pdf\"\nContent-Disposition: attachment; filename=\"a.pdf\"",
            "a.pdf", "a.pdf"},
        {"description first", "Content-Description: Scan\nContent-Type: application/pdf; name=\"a.pdf\"\n"
            "Content-Disposition: attachment; filename=\"a.pdf\"", "a.pdf", "a.pdf"},
        {"type line without parameters", "Content-Type: application/pdf\nContent-ID: <x@y>", ".pdf", ".pdf"},
        {"field names in other case", "content-TYPE: IMAGE/png; name=\"p.png\"\n"
            "CONTENT-disposition: inline; filename=\"p.png\"", "p.png", "p.png"},
        {"Content-ID in lower case", "content-type: image/jpeg;\ncontent-id: <a@b>", ".jpeg", ".jpeg"},
        {"filename* line", "Content-Type: application/pdf; name=\"a.pdf\"\n"
            "Content-Disposition: attachment;\n filename*=utf-8''a.pdf", "a.pdf", "a.pdf"},
        {"filename pieces in capitals", "Content-Type: application/pdf; name=\"a.pdf\"\n"
            "Content-Disposition: attachment;\n\tFILENAME*0*=utf-8''a;\n\tFILENAME*12=.pdf", "a.pdf", "a.pdf"},
        {"lines that only look like filename lines", "Content-Type: application/pdf\n"
            "Content-Disposition: attachment;\n filenames=a.pdf;\n filename**=a.pdf;\n filename*x=a.pdf", none, none},
        {"disposition holding filename*", "Content-Type: application/pdf; name=\"a.pdf\"\n"
            "Content-Disposition: attachment; filename*=utf-8''a.pdf", "a.pdf", "a.pdf"},
        {"disposition filename in capitals", "Content-Type: application/pdf; name=\"a.pdf\"\n"
            "Content-Disposition: attachment;FileName=\"a.pdf\"", "a.pdf", "a.pdf"},
        {"filename= inside another value", "Content-Type: application/pdf\n"
            "Content-Disposition: attachment; x-note=\"filename=a.pdf\"", none, none},
        {"folded parameter before the type", "Content-Disposition: attachment;\n\tsize=100;\n\tfilename=\"a.pdf\"\n"
            "Content-Type: application/pdf; name=\"a.pdf\"", "a.pdf", "a.pdf"},
        {"name before name*", "Content-Type: application/pdf; name*=utf-8''ext.pdf; name=\"plain.pdf\"\n"
            "Content-ID: <x@y>", "plain.pdf", "plain.pdf"},
        {"name* before filename", "Content-Type: application/pdf;\n name*=utf-8''%C3%A9.pdf\n"
            "Content-Disposition: attachment; filename=\"file.pdf\"", QString::fromUtf8("é.pdf"), QString::fromUtf8("é.pdf")},
        {"filename before filename*", "Content-Type: application/pdf\nContent-Disposition: inline;"
            " filename*=utf-8''star.pdf; filename=\"file.pdf\"\nContent-ID: <x@y>", "file.pdf", "file.pdf"},
        {"filename* gets the subtype", "Content-Type: image/png\nContent-Disposition: inline; filename*=utf-8''Bild\n"
            "Content-ID: <x@y>", "Bild.png", "Bild.png"},
        {"encoded filename", "Content-Type: image/png\nContent-Disposition: inline;\n"
            " filename=\"=?utf-8?Q?B=C3=BCro.png?=\"\nContent-ID: <x@y>", QString::fromUtf8("Büro.png"),
            QString::fromUtf8("Büro.png")},
        {"filename without a name parameter", "Content-Type: application/pdf\n"
            "Content-Disposition: attachment; filename=\"a.pdf\"", "a.pdf", "a.pdf"},
        {"case-bit neighbour of the colon", "Content-Type\x1a image/jpeg;\nContent-ID: <a@b>", none, none},
    };
    // Each case becomes four rows, one and two levels with LF and with CR LF. The suffix keeps the
    // row names apart, so a failing row can be run by its name.
    for (const Case& c : cases) {
        for (bool crlf : {false, true}) {
            const char* le = crlf ? " crlf" : "";
            QTest::addRow("1 level: %s%s", c.tag, le) << c.header << 1 << crlf << c.oneLevel;
            QTest::addRow("2 levels: %s%s", c.tag, le) << c.header << 2 << crlf << c.twoLevel;
        }
    }
}

void TstAttach::oneAndTwoLevelParts()
{
    QFETCH(QByteArray, header);
    QFETCH(int, levels);
    QFETCH(bool, crlf);
    QFETCH(QString, name);

    QByteArray data = "Subject: t\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"B0\"\n\n";
    if (levels == 1) {
        data += "--B0\nContent-Type: text/plain; charset=us-ascii\n\nhello\n";
    } else {
        // The first part is itself a multipart with boundary B1, closed before the part under test
        // begins. That part thus stays at level 0 in both forms, and the two text parts must not
        // produce records.
        data += "--B0\nContent-Type: multipart/alternative; boundary=\"B1\"\n\n"
                "--B1\nContent-Type: text/plain\n\nhi\n"
                "--B1\nContent-Type: text/html\n\n<p>hi</p>\n--B1--\n\n";
    }
    // The blank line ends the header under test and DATA-1 is the first byte of its data. The
    // closing line right behind it is what dataEnd finds.
    data += "--B0\n" + header + "\n\nDATA-1\n--B0--\n";
    const QByteArray file = emlx(data, crlf);
    const QString path = write("1.emlx", file);

    MessageParts t;
    // The list has to name the boundaries that the data above really contains; fillLevel asserts
    // when it cannot find one.
    fillLevels(t, file, levels == 1 ? QList<QByteArray>{"B0"} : QList<QByteArray>{"B0", "B1"});
    QVERIFY(scanAttachments(path, t, m_mail));
    const QList<Att> got = attachments(m_mail);
    if (name.isEmpty()) {
        QCOMPARE(got.size(), 0);
        // With no record both ends of the chain stay null, so the last pointer is checked besides
        // the empty list.
        QVERIFY(m_mail->pLastAttach.load() == nullptr);
        return;
    }
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].name, name);
    QCOMPARE(got[0].start, dataStart(file, "DATA-1"));
    QCOMPARE(got[0].end, dataEnd(file, "DATA-1"));
    QVERIFY(got[0].partPath.isEmpty());
    // A single record is both first and last. If the last pointer were not set, a later append
    // would have nothing to link to.
    QCOMPARE(m_mail->pLastAttach.load(), m_mail->pFirstAttach.load());
}

void TstAttach::threeLevelsInLevelOrder_data() { TestUtil::addLineEndRows(); }

// Level 0's attachment comes first although level 2's stands earlier in the file; level 2's encoded
// image name is decoded as everywhere else.
void TstAttach::threeLevelsInLevelOrder()
{
    QFETCH(bool, crlf);
    // The image sits in a related part inside an alternative part, and the PDF follows after both
    // are closed. The HTML shows the image through its Content-ID, which must not keep the image
    // from getting a record.
    const QByteArray data =
        "Content-Type: multipart/mixed; boundary=\"L0\"\n\n"
        "--L0\nContent-Type: multipart/alternative; boundary=\"L1\"\n\n"
        "--L1\nContent-Type: text/plain\n\nplain\n"
        "--L1\nContent-Type: multipart/related; boundary=\"L2\"\n\n"
        "--L2\nContent-Type: text/html\n\n<img src=\"cid:img1\">\n"
        "--L2\nContent-Type: image/png; name=\"=?UTF-8?B?w6RwZmVsLnBuZw==?=\"\nContent-ID: <img1>\n"
        "Content-Transfer-Encoding: base64\n\nDATA-IMG\n--L2--\n--L1--\n"
        "--L0\nContent-Type: application/pdf;\n\tname=\"report.pdf\"\nContent-Disposition: attachment;\n"
        "\tfilename=\"report.pdf\"\n\nDATA-PDF\n--L0--\n";
    const QByteArray file = emlx(data, crlf);
    const QString path = write("2.emlx", file);
    MessageParts t;
    fillLevels(t, file, {"L0", "L1", "L2"});
    QVERIFY(scanAttachments(path, t, m_mail));
    const QList<Att> got = attachments(m_mail);
    QCOMPARE(got.size(), 2);
    QCOMPARE(got[0].name, QStringLiteral("report.pdf"));
    QCOMPARE(got[0].start, dataStart(file, "DATA-PDF"));
    QCOMPARE(got[0].end, dataEnd(file, "DATA-PDF"));
    QCOMPARE(got[1].name, QString::fromUtf8("äpfel.png"));
    QCOMPARE(got[1].start, dataStart(file, "DATA-IMG"));
    QCOMPARE(got[1].end, dataEnd(file, "DATA-IMG"));
}

// In a two-level message the level-1 loop takes a tab-indented name line only in lower case; a
// capitalised one is unmatched, but as a folded line it does not end a header that has no type yet.
void TstAttach::tabNameCaseInPlainLevel()
{
    // In part x the capitalised Name line stands above the Content-Type line. If it ended the
    // header, the type below it would be missed and no record made. Part y has the lower-case line
    // in the same place for comparison. All name lines in x say x.pdf, so the test shows that the
    // part is kept with the right start, not which line supplied the name.
    const QByteArray data =
        "Content-Type: multipart/mixed; boundary=\"A\"\n\n"
        "--A\nContent-Type: multipart/mixed; boundary=\"C\"\n\n"
        "--C\nContent-Disposition: attachment;\n\tfilename=\"x.pdf\"\n\tName=\"x.pdf\"\n"
        "Content-Type: application/pdf;\n\tname=\"x.pdf\"\n\nDATA-X\n"
        "--C\nContent-Disposition: attachment;\n\tfilename=\"y.pdf\"\n\tname=\"y.pdf\"\n"
        "Content-Type: application/pdf;\n\tname=\"y.pdf\"\n\nDATA-Y\n--C--\n--A--\n";
    const QByteArray file = emlx(data, false);
    const QString path = write("3.emlx", file);
    MessageParts t;
    fillLevels(t, file, {"A", "C"});
    QVERIFY(scanAttachments(path, t, m_mail));
    const QList<Att> got = attachments(m_mail);
    QCOMPARE(got.size(), 2);
    QCOMPARE(got[0].name, QStringLiteral("x.pdf"));
    QCOMPARE(got[0].start, dataStart(file, "DATA-X"));
    QCOMPARE(got[1].name, QStringLiteral("y.pdf"));
}

void TstAttach::lastEntryAlwaysEnds_data()
{
    QTest::addColumn<bool>("crlf");
    QTest::addColumn<bool>("plist");
    QTest::newRow("property list") << false << true;
    QTest::newRow("end of file") << false << false;
    QTest::newRow("property list crlf") << true << true;
    QTest::newRow("end of file crlf") << true << false;
}

// An attachment at the last entry of its level list ends at the property list or the file's end.
void TstAttach::lastEntryAlwaysEnds()
{
    QFETCH(bool, crlf);
    QFETCH(bool, plist);
    // There is deliberately no closing delimiter, so the data has no line of its level to end at.
    const QByteArray data = "Content-Type: multipart/mixed; boundary=\"B\"\n\n"
                            "--B\nContent-Type: application/pdf; name=\"r.pdf\"\n"
                            "Content-Disposition: attachment; filename=\"r.pdf\"\n\nDATA-R\nmore\n";
    const QByteArray file = emlx(data, crlf, plist);
    const QString path = write("4.emlx", file);
    MessageParts t;
    // Filled by hand because fillLevel would add an entry for the property list or the end of the
    // file. Here the part's own delimiter is the sole entry, and the pass has to find the end
    // without a next one.
    t.listOfBoundary << "B";
    // The position after the line "--B": three characters and CR LF make 5, with LF 4. The same
    // number is the length recorded below.
    const int after = file.indexOf("--B") + (crlf ? 5 : 4);
    t.listOfDelimPos[0] << quint64(after);
    t.listOfDelimLen[0] << (crlf ? 5 : 4);
    t.closingEntry[0] << false;
    for (bool partial : {false, true}) {
        const QString p = partial ? write("4.partial.emlx", file) : path;
        // Each turn of the loop needs a record of its own, or the second would find the attachment
        // of the first still in the chain. It is appended to the folder made in init so that
        // cleanup releases it as well.
        MailAtrib* m = NewMailAtrib();
        AppendMailRecord(StartFldrAtrib.load(), m);
        QVERIFY(scanAttachments(p, t, m));
        const QList<Att> got = attachments(m);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].start, dataStart(file, "DATA-R"));
        const quint64 end = plist ? quint64(file.indexOf("<?xml")) : quint64(file.size());
        QCOMPARE(got[0].end, end);
    }

    // An entry whose line lies before the data (a header that ran past it) does not end the data.
    MessageParts parts;
    QVERIFY(MessageReader::read(path, &parts));
    const quint64 start = dataStart(file, "DATA-R");
    // Entry 0 is the part's own delimiter. Entry 1 ends at start - 2, so its line began at start -
    // 6, before the data, and is passed over. Entry 2 ends at start + 7 and is 4 bytes long, so
    // its line begins at start + 3, and that is where the data ends.
    QCOMPARE(AttachmentRules::levelPartEnd({10, start - 2, start + 7}, {4, 4, 4}, 0, start, parts), start + 3);
}

void TstAttach::partialPairing_data()
{
    QTest::addColumn<bool>("crlf");
    QTest::addColumn<bool>("partial");
    QTest::addColumn<bool>("reversed");
    QTest::newRow("partial") << false << true << false;
    QTest::newRow("partial crlf") << true << true << false;
    QTest::newRow("partial, part files listed the other way") << false << true << true;
    QTest::newRow("whole message") << false << false << false;
}

// Markers pair k-th with k-th part file of the message; a lower-case marker keeps its data out of the
// message but pairs with nothing; decoys of other messages and folders are never taken.
void TstAttach::partialPairing()
{
    QFETCH(bool, crlf);
    QFETCH(bool, partial);
    QFETCH(bool, reversed);
    // Five attachments: a, c and d have a marker in its usual spelling, b a lower-case one, and e
    // has none and holds its data in the message. With two part files listed, a takes the first, c
    // the second, and d finds none left.
    const QByteArray data =
        "Content-Type: multipart/mixed; boundary=\"P\"\n\n"
        "--P\nContent-Type: text/plain\n\nbody\n"
        "--P\nContent-Type: application/pdf; name=\"a.pdf\"\nContent-Disposition: attachment; filename=\"a.pdf\"\n"
        "X-Apple-Content-Length: 100\n\n"
        "--P\nMIME-Version: 1.0\nContent-Type: image/png; name=\"=?UTF-8?Q?b=C3=A4.png?=\"\n"
        "Content-Disposition: attachment; filename=\"b.png\"\nx-apple-content-length: 200\n\n"
        "--P\nContent-Type: application/zip;\n\tname=\"c.zip\"; x-mac-type=0\nContent-Disposition: attachment; "
        "filename=\"c.zip\"\nX-Apple-Content-Length: 300\n\n"
        "--P\nContent-Type: application/octet-stream; name=\"d.bin\"\n"
        "Content-Disposition: attachment; filename=\"d.bin\"\nX-Apple-Content-Length: 400\n\n"
        "--P\nContent-Type: image/gif; name=\"e.gif\"\nContent-Disposition: attachment; filename=\"e.gif\"\n"
        "Content-Transfer-Encoding: base64\n\nDATA-E\n--P--\n";
    const QByteArray file = emlx(data, crlf);
    const QString msgDir = m_dir->path() + "/INBOX.mbox/Messages";
    const QString path = TestUtil::writeFile(QDir(msgDir), partial ? "12345.partial.emlx" : "12345.emlx", file);
    const QString p2 = msgDir + "/12345.2.emlxpart";
    const QString p3 = msgDir + "/12345.3.emlxpart";
    // The decoys differ in one respect each: the same file name in another mailbox, a message
    // number that is a beginning of this one, and a number that merely ends with it. A comparison
    // by prefix or suffix would take one of them and shift the pairs behind it.
    listOfPathOfEmlxPart = QStringList{m_dir->path() + "/Other.mbox/Messages/12345.2.emlxpart", msgDir + "/1234.2.emlxpart",
                            msgDir + "/112345.2.emlxpart"};
    // The pairing goes by place in this list and not by the number in the file name, so with the
    // reversed order a.pdf gets 12345.3 and c.zip gets 12345.2. The part files are not written to
    // disk, as the pass records their paths without reading them.
    listOfPathOfEmlxPart << (reversed ? p3 : p2) << (reversed ? p2 : p3);

    MessageParts t;
    fillLevels(t, file, {"P"});
    QVERIFY(scanAttachments(path, t, m_mail));
    const QList<Att> got = attachments(m_mail);
    QCOMPARE(got.size(), 5);
    const QStringList names = {"a.pdf", QString::fromUtf8("bä.png"), "c.zip", "d.bin", "e.gif"};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(got[i].name, names[i]);
    // An attachment without a marker keeps its offsets in a partial message too.
    QCOMPARE(got[4].start, dataStart(file, "DATA-E"));
    QCOMPARE(got[4].end, dataEnd(file, "DATA-E"));
    QVERIFY(got[4].partPath.isEmpty());
    // In a whole message the marker lines have no effect: the first four get offsets like other
    // parts. Their data is empty, so the end may equal the start.
    if (!partial) {
        for (int i = 0; i < 4; ++i) {
            QVERIFY(got[i].partPath.isEmpty());
            QVERIFY(got[i].start > 0 && got[i].end >= got[i].start);
        }
        return;
    }
    // Offsets are 0 for each part with a marker, also for b.png with the lower-case marker and
    // d.bin without a part file. Zero offsets with an empty path thus mean that the data is not
    // available.
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(got[i].start, quint64(0));
        QCOMPARE(got[i].end, quint64(0));
    }
    QCOMPARE(got[0].partPath, reversed ? p3 : p2);
    QVERIFY(got[1].partPath.isEmpty());
    QCOMPARE(got[2].partPath, reversed ? p2 : p3);
    QVERIFY(got[3].partPath.isEmpty()); // its part file is missing from the list
    AttachAtrib* a = m_mail->pFirstAttach.load();
    // The byte count leaves out the closing zero unit, which is checked on the next line.
    QCOMPARE(a->nPartPathBytes, 2 * got[0].partPath.size());
    QCOMPARE(a->pPartPath[got[0].partPath.size()], ushort(0));
}

// The loops run level 0 first, but the pairing follows the markers' order in the file.
void TstAttach::partialPairingFollowsFileOrderAcrossLevels()
{
    // first.pdf lies in the inner level and has the first marker; second.png lies in the outer
    // level, further down, and has the second.
    const QByteArray data =
        "Content-Type: multipart/mixed; boundary=\"M\"\n\n"
        "--M\nContent-Type: multipart/alternative; boundary=\"N\"\n\n"
        "--N\nContent-Type: text/plain\n\nhi\n"
        "--N\nContent-Type: application/pdf; name=\"first.pdf\"\nContent-Disposition: attachment; "
        "filename=\"first.pdf\"\nX-Apple-Content-Length: 1\n\n--N--\n"
        "--M\nContent-Type: image/png; name=\"second.png\"\nContent-ID: <s@x>\nX-Apple-Content-Length: 2\n\n"
        "--M--\n";
    const QByteArray file = emlx(data, false);
    const QString path = write("77.partial.emlx", file);
    const QString p2 = m_dir->path() + "/77.2.emlxpart";
    const QString p3 = m_dir->path() + "/77.3.emlxpart";
    listOfPathOfEmlxPart = QStringList{p2, p3};
    MessageParts t;
    fillLevels(t, file, {"M", "N"});
    QVERIFY(scanAttachments(path, t, m_mail));
    const QList<Att> got = attachments(m_mail);
    QCOMPARE(got.size(), 2);
    // Level 0 makes second.png record 0, yet its marker is number two in the file, so it gets
    // 77.3; first.pdf is record 1 and gets 77.2. Counting markers in the order of the records
    // would swap the two files.
    QCOMPARE(got[0].name, QStringLiteral("second.png"));
    QCOMPARE(got[0].partPath, p3);
    QCOMPARE(got[1].name, QStringLiteral("first.pdf"));
    QCOMPARE(got[1].partPath, p2);
}

void TstAttach::partialPairingAgreesWithExport_data()
{
    QTest::addColumn<QByteArray>("firstMarkers"); // marker lines in the first attachment's header
    QTest::addColumn<QByteArray>("secondMarkers");
    QTest::addColumn<QStringList>("expected");    // the part file each attachment shows, "" none
    const QByteArray m = "X-Apple-Content-Length: 9\n";
    const QByteArray lower = "x-apple-content-length: 9\n";
    QTest::newRow("one marker each") << m << m << QStringList{"PART-2", "PART-3"};
    // Each marker line uses up a part file. The first header takes files 2 and 3 and the
    // attachment shows the later one; the marker of the second header then takes file 4.
    QTest::newRow("two marker lines in one header") << m + m << m << QStringList{"PART-3", "PART-4"};
    QTest::newRow("marker, then lower-case marker") << m + lower << m << QStringList{"PART-2", "PART-3"};
    // A lower-case marker neither uses up a part file nor cancels the usual marker beside it, in
    // whichever order they stand.
    QTest::newRow("lower-case marker, then marker") << lower + m << m << QStringList{"PART-2", "PART-3"};
    // The first attachment gets nothing and the count does not move, so the second one takes the
    // first part file.
    QTest::newRow("lower-case marker alone") << lower << m << QStringList{"", "PART-2"};
}

// The preview reads an attachment from the part file the export puts in its place.
void TstAttach::partialPairingAgreesWithExport()
{
    QFETCH(QByteArray, firstMarkers);
    QFETCH(QByteArray, secondMarkers);
    QFETCH(QStringList, expected);
    // Leaves the header open at its end, so that the marker lines of the row can be added before
    // the blank line.
    auto part = [](const char* name) {
        return QByteArray("--B\nContent-Type: application/pdf; name=\"") + name
             + "\"\nContent-Disposition: attachment; filename=\"" + name + "\"\n";
    };
    const QByteArray data = "Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\nContent-Type: text/plain\n\nhi\n"
                          + part("one.pdf") + firstMarkers + "\n" + part("two.pdf") + secondMarkers + "\n--B--\n";
    const QByteArray file = emlx(data, false);
    const QString path = write("50.partial.emlx", file);
    // Three files for two attachments, because the row with two markers in one header needs a
    // third. Each file contains its own number, so its text shows which one was used.
    for (int n = 2; n <= 4; ++n)
        listOfPathOfEmlxPart << write(QString("50.%1.emlxpart").arg(n), "PART-" + QByteArray::number(n) + "\n");
    MessageParts t;
    fillLevels(t, file, {"B"});
    QVERIFY(scanAttachments(path, t, m_mail));
    const QList<Att> got = attachments(m_mail);
    QCOMPARE(got.size(), 2);

    const QString mbox = m_dir->path() + "/out.mbox";
    // The export is given the same list of part files as the pass. Different lists could disagree
    // without either pairing being wrong.
    QVERIFY(AppendMboxEntry(path, mbox, true, PartFilesOfMessage(path, listOfPathOfEmlxPart)).written);
    const QByteArray out = TestUtil::readFile(mbox);
    const QStringList names = {"one.pdf", "two.pdf"};
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(got[i].name, names[i]);
        // Reads the file behind the path, so that what the preview would show is compared with
        // what the export wrote.
        const QString shown = got[i].partPath.isEmpty() ? QString()
                                                         : QString::fromLatin1(TestUtil::readFile(got[i].partPath).trimmed());
        QCOMPARE(shown, expected[i]);
        const int header = out.indexOf("name=\"" + names[i].toLatin1() + "\"");
        // Cut off at the next delimiter, or else the text of the second part file could be taken
        // for that of the first attachment.
        const QByteArray section = out.mid(header, out.indexOf("--B", header) - header);
        const int spliced = section.indexOf("PART-");
        // Six characters are "PART-" and one digit, enough for the numbers 2 to 4. Text that is
        // not found gives an empty string, which equals the "" of a row without a file.
        QCOMPARE(spliced < 0 ? QString() : QString::fromLatin1(section.mid(spliced, 6)), expected[i]);
    }
}

// Part files listed by the file search pair in part order also past part 9.
void TstAttach::partFilesInNaturalOrder()
{
    // Ten parts named p2 to p11 after the part file each should get, so a wrong pairing can be
    // read from the names.
    QByteArray data = "Content-Type: multipart/mixed; boundary=\"Q\"\n\n";
    for (int i = 2; i <= 11; ++i)
        data += "--Q\nContent-Type: image/png; name=\"p" + QByteArray::number(i) + ".png\"\nContent-ID: <"
              + QByteArray::number(i) + ">\nX-Apple-Content-Length: 9\n\n";
    data += "--Q--\n";
    const QByteArray file = emlx(data, false);
    const QString store = m_dir->path() + "/store/Work.mbox/Messages";
    const QString path = TestUtil::writeFile(QDir(store), "88.partial.emlx", file);
    // Written from 11 down to 2, so the order of creation cannot yield the right result by chance.
    // A plain text order would fail as well, as it puts 88.10 and 88.11 before 88.2.
    for (int i = 11; i >= 2; --i)
        QVERIFY(!TestUtil::writeFile(QDir(store), QString("88.%1.emlxpart").arg(i), "x").isEmpty());
    listOfPathOfEmlxPart = FileSearch::search(m_dir->path() + "/store").partPaths;
    QCOMPARE(listOfPathOfEmlxPart.size(), 10);
    MessageParts t;
    fillLevels(t, file, {"Q"});
    QVERIFY(scanAttachments(path, t, m_mail));
    const QList<Att> got = attachments(m_mail);
    QCOMPARE(got.size(), 10);
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(got[i].name, QString("p%1.png").arg(i + 2));
        QCOMPARE(got[i].partPath, store + QString("/88.%1.emlxpart").arg(i + 2));
    }
}

void TstAttach::messageWideWorkedExample_data()
{
    QTest::addColumn<bool>("crlf");
    QTest::addColumn<bool>("partial");
    QTest::newRow("lf") << false << false;
    QTest::newRow("crlf") << true << false;
    QTest::newRow("partial") << false << true;
}

// A message whose whole body is a PDF document.
void TstAttach::messageWideWorkedExample()
{
    QFETCH(bool, crlf);
    QFETCH(bool, partial);
    // The header with its blank line is 149 bytes and the base64 line with its newline 13, which
    // makes the count 162. The count line itself takes 4 bytes, so the data starts at 4 + 149 =
    // 153 and ends at 4 + 162 = 166.
    const QByteArray data = "Subject: report\nContent-Type: application/pdf;\n\tname=\"report\"\n"
                            "Content-Disposition: attachment;\n\tfilename=\"report\"\n"
                            "Content-Transfer-Encoding: base64\n\nJVBERi0xLjQK\n";
    const QByteArray file = emlx(data, crlf);
    if (!crlf)
        QCOMPARE(file.left(4), QByteArray("162\n"));
    const QString path = write(partial ? "9.partial.emlx" : "9.emlx", file);
    // Listed in each row, but the message has no marker, so even the partial row must keep its
    // offsets and leave the path empty.
    listOfPathOfEmlxPart = QStringList{m_dir->path() + "/9.2.emlxpart"};
    // Left empty on purpose: with no boundary in the lists the whole message is treated as one
    // part.
    MessageParts t;
    QVERIFY(scanAttachments(path, t, m_mail));
    const QList<Att> got = attachments(m_mail);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].name, QStringLiteral("report.pdf"));
    // "report" has no dot and gets ".pdf", which makes 10 UTF-16 units or 20 bytes.
    QCOMPARE(m_mail->pFirstAttach.load()->nNameBytes, 20);
    QCOMPARE(got[0].start, crlf ? quint64(file.indexOf("JVBER")) : quint64(153));
    QCOMPARE(got[0].end, crlf ? quint64(file.indexOf("<?xml")) : quint64(166));
    QVERIFY(got[0].partPath.isEmpty());
}

void TstAttach::messageWideCases_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("partial");
    QTest::addColumn<int>("countDelta"); // added to the true byte count
    QTest::addColumn<bool>("plist");
    QTest::addColumn<QString>("name");   // empty: no record
    QTest::addColumn<QString>("end");    // "plist", "eof" or "start"

    const QByteArray encoded = "Content-Type: application/pdf; name=\"=?UTF-8?Q?R=C3=A9sum=C3=A9?=\"\n"
                               "Content-Disposition: attachment; filename=\"x.pdf\"\n";
    QTest::newRow("encoded name") << encoded << false << 0 << true << QString::fromUtf8("Résumé.pdf") << "plist";
    QTest::newRow("encoded name, partial") << encoded << true << 0 << true << QString::fromUtf8("Résumé.pdf") << "plist";
    QTest::newRow("text type never") << QByteArray("Content-Type: text/plain; name=\"a.txt\"\n"
        "Content-Disposition: attachment; filename=\"a.txt\"\n") << false << 0 << true << QString() << "";
    // The header holds no name, so the subtype supplies one. The body of the test message contains
    // a filename line of its own; reading on past the blank line would give body.pdf here.
    QTest::newRow("jpeg by Content-ID") << QByteArray("Subject: x\nContent-Type: image/jpeg;\nMIME-Version: 1.0\n"
        "Content-ID: <pic>\nContent-Transfer-Encoding: quoted-printable\n") << false << 0 << true << ".jpeg" << "plist";
    // When the whole message is the attachment, a tab-indented name line counts in capitals too,
    // unlike in the level-1 loop that tabNameCaseInPlainLevel covers.
    QTest::newRow("tab NAME any case") << QByteArray("Content-Type: application/pdf;\n\tNAME=\"r.pdf\"\n"
        "Content-Disposition: attachment;\n\tfilename=\"r.pdf\"\n") << true << 0 << true << "r.pdf" << "plist";
    // A count that points past the property list must not carry its text into the attachment: the
    // end falls back to the property list.
    QTest::newRow("count too large") << encoded << false << 5000 << true << QString::fromUtf8("Résumé.pdf") << "plist";
    // The value -1 is not a difference but a code for replacing the count with the letters "abc";
    // -100000 in the next row likewise stands for a count of 3.
    QTest::newRow("count not a number") << encoded << false << -1 << true << QString::fromUtf8("Résumé.pdf") << "plist";
    // A count of 3 would end the data inside the header, before it starts. The end is then the
    // start, giving an empty range and not a negative length.
    QTest::newRow("count too small") << encoded << false << -100000 << true << QString::fromUtf8("Résumé.pdf") << "start";
    QTest::newRow("no property list") << encoded << false << 0 << false << QString::fromUtf8("Résumé.pdf") << "eof";
}

void TstAttach::messageWideCases()
{
    QFETCH(QByteArray, header);
    QFETCH(bool, partial);
    QFETCH(int, countDelta);
    QFETCH(bool, plist);
    QFETCH(QString, name);
    QFETCH(QString, end);
    // The header brings its own last newline, so the one added here is the blank line. The
    // Content-Disposition line after DATA-W belongs to the body and must not influence the name.
    const QByteArray data = header + "\nDATA-W\nContent-Disposition: attachment; filename=\"body.pdf\"\n";
    QByteArray file = emlx(data, false, plist);
    const int nl = file.indexOf('\n');
    // Changes the first line after the file is built, so the data and the property list stay the
    // same and the count alone is wrong.
    if (countDelta == -1)
        file.replace(0, nl, "abc");
    else if (countDelta == -100000)
        file.replace(0, nl, "3");
    else if (countDelta)
        file.replace(0, nl, QByteArray::number(file.left(nl).toInt() + countDelta));
    const QString path = write(partial ? "5.partial.emlx" : "5.emlx", file);
    MessageParts t;
    QVERIFY(scanAttachments(path, t, m_mail));
    const QList<Att> got = attachments(m_mail);
    if (name.isEmpty()) {
        QCOMPARE(got.size(), 0);
        return;
    }
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].name, name);
    QCOMPARE(got[0].start, dataStart(file, "DATA-W"));
    const quint64 want = end == "plist" ? quint64(file.indexOf("<?xml"))
        : end == "eof" ? quint64(file.size()) : got[0].start;
    QCOMPARE(got[0].end, want);
    QVERIFY(got[0].partPath.isEmpty());
}

void TstAttach::partialMessageWideWithMarker_data()
{
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<bool>("paired");
    QTest::newRow("marker") << QByteArray("X-Apple-Content-Length: 5000\n") << true;
    QTest::newRow("lower-case marker") << QByteArray("x-apple-content-length: 5000\n") << false;
}

// A partial message without boundaries whose top-level header carries a marker keeps its body in the
// part file: the attachment gets that file, as the export pairs it, rather than offsets into nothing.
void TstAttach::partialMessageWideWithMarker()
{
    QFETCH(QByteArray, marker);
    QFETCH(bool, paired);
    // The blank line is the end of the data: the body is empty, as it would be when it is kept in
    // a part file.
    const QByteArray data = "Subject: x\nContent-Type: application/pdf; name=\"big.pdf\"\n"
                            "Content-Disposition: attachment; filename=\"big.pdf\"\n" + marker + "\n";
    const QByteArray file = emlx(data, false);
    const QString path = write("6.partial.emlx", file);
    const QString part = m_dir->path() + "/6.2.emlxpart";
    listOfPathOfEmlxPart = QStringList{part};
    MessageParts t;
    QVERIFY(scanAttachments(path, t, m_mail));
    const QList<Att> got = attachments(m_mail);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].name, QStringLiteral("big.pdf"));
    QCOMPARE(got[0].start, quint64(0));
    QCOMPARE(got[0].end, quint64(0));
    // With the lower-case marker the body is still taken as absent, so the offsets above are 0,
    // but no part file is assigned.
    QCOMPARE(got[0].partPath, paired ? part : QString());
}

void TstAttach::partMarkerPositionsAcrossBlocks()
{
    // Markers right at the file's start, across the 1 MiB block edge, and on an unterminated last line.
    QByteArray file = "X-Apple-Content-Length: 1\n";
    // A marker's position is that of the byte after its line, here 26.
    const QList<quint64> want0 = {quint64(file.size())};
    // Brings the size to 1048567, 9 bytes short of 1 MiB. The next marker line is 26 bytes long,
    // so its first 9 bytes lie before the block edge and 17 after it.
    file += QByteArray((1 << 20) - file.size() - 10, 'a') + "\n";
    file += "X-Apple-Content-Length: 2\n";
    const quint64 second = quint64(file.size());
    // The lower-case marker and the indented one must not be recorded. The last marker has no
    // newline, so its position is the size of the file.
    file += "x-apple-content-length: 3\n  X-Apple-Content-Length: 4\nX-Apple-Content-Length: 5";
    const QString path = write("m.partial.emlx", file);
    MessageParts parts;
    QVERIFY(MessageReader::read(path, &parts));
    // The parentheses are needed because QCOMPARE is a macro and would take the commas inside the
    // braces for its own.
    QCOMPARE(parts.partMarkerPos, (QList<quint64>{want0[0], second, quint64(file.size())}));
}

void TstAttach::unreadableFile()
{
    MessageParts t;
    // Both kinds of path are tried, since the pass treats partial messages differently; neither
    // may leave a record behind.
    QVERIFY(!scanAttachments(m_dir->path() + "/missing.emlx", t, m_mail));
    QVERIFY(!scanAttachments(m_dir->path() + "/missing.partial.emlx", t, m_mail));
    QVERIFY(m_mail->pFirstAttach.load() == nullptr);
}

void TstAttach::fixturePartialMessage_data()
{
    QTest::addColumn<QString>("relPath");
    QTest::addColumn<bool>("paired");
    QTest::addColumn<bool>("realStructure");
    // Each message runs once with lists filled by hand and once with those of the real scan, so a
    // failure shows whether the scan or the pass is at fault.
    for (bool real : {false, true}) {
        const char* how = real ? ", structure scanned" : ", structure by hand";
        QTest::addRow("with its part file%s", how)
            << "data/lists.mbox/F2D0D67E-7B19-4C30-B2E9-B58FE4789D51/Data/1/Messages/1498.partial.emlx" << true << real;
        QTest::addRow("without part file%s", how) << "data/emlx-4-missing-part/1498.partial.emlx" << false << real;
    }
}

void TstAttach::fixturePartialMessage()
{
    QFETCH(QString, relPath);
    QFETCH(bool, paired);
    QFETCH(bool, realStructure);
    const QString root = TestUtil::fixturesDir() + "/hoover-testdata/";
    const QString path = root + relPath;
    // The fixtures may be absent from a checkout; the row is then skipped and not counted as
    // failed.
    if (!QFileInfo::exists(path))
        QSKIP("hoover-testdata fixtures are absent");
    const QString part = root + "data/lists.mbox/F2D0D67E-7B19-4C30-B2E9-B58FE4789D51/Data/1/Messages/1498.3.emlxpart";
    // The same path is listed for both messages. The one without a part file lies in another
    // folder, so the path must not be paired with it although the message number is the same.
    listOfPathOfEmlxPart = QStringList{part};
    const QByteArray file = TestUtil::readFile(path);
    MessageParts t;
    if (realStructure) {
        // The reading fills the structure lists and the text-body step follows before the pass,
        // the same order as in endToEnd.
        QVERIFY(MessageReader::read(path, &t));
        LocateTextBodies(t, m_mail);
    } else {
        fillLevels(t, file, {"1206-1307-06-PART-BREAK"});
    }
    QVERIFY(scanAttachments(path, t, m_mail));
    const QList<Att> got = attachments(m_mail);
    QCOMPARE(got.size(), 2);
    QCOMPARE(got[0].name, QStringLiteral("Legea-299-2015-informatiile-publice.odt"));
    // The opening characters of the first attachment's base64 text; its end is the next delimiter
    // line after them.
    const quint64 odtStart = quint64(file.indexOf("UEsDBBQAAAgAAAhY"));
    QCOMPARE(got[0].start, odtStart);
    QCOMPARE(got[0].end, quint64(file.indexOf("\n--1206-1307-06-PART-BREAK", int(odtStart)) + 1));
    QVERIFY(got[0].partPath.isEmpty());
    QCOMPARE(got[1].name, QStringLiteral("Legea-299-2015-informatiile-publice.pdf"));
    // The PDF has zero offsets with and without its part file; just the path tells the two cases
    // apart.
    QCOMPARE(got[1].start, quint64(0));
    QCOMPARE(got[1].end, quint64(0));
    QCOMPARE(got[1].partPath, paired ? part : QString());
}

void TstAttach::endToEnd_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("crlf");
    // Two entries for each attachment. The second is a part file name if it ends in .emlxpart,
    // empty if the data is nowhere to be found, and otherwise the text that must stand between the
    // offsets.
    QTest::addColumn<QStringList>("expected"); // name, part file or the data between the offsets
    QTest::addColumn<QByteArray>("plainBody");
    QTest::addColumn<QByteArray>("htmlBody");

    const QStringList report = {"report.pdf", "JVBERi0xLjQK"};
    const QStringList levels = {"report.pdf", "JVBERi0xLjQK", QString::fromUtf8("äpfel.png"), "iVBORw0KGgo="};
    const QStringList partial = {"a.pdf", "12345.2.emlxpart", QString::fromUtf8("bä.png"), "", "c.zip",
                                 "12345.3.emlxpart", "d.bin", "", "e.gif", "R0lGODlhAQABAAAAACw="};
    for (bool crlf : {false, true}) {
        const char* le = crlf ? " crlf" : "";
        QTest::addRow("pdf message%s", le) << "report.emlx" << crlf << report << QByteArray() << QByteArray();
        // An empty body column means that the body is not compared, not that it has to be empty.
        QTest::addRow("plain message%s", le) << "plain.emlx" << crlf << QStringList() << QByteArray("Hello, world!")
                                             << QByteArray();
        QTest::addRow("three levels%s", le) << "three-levels.emlx" << crlf << levels << QByteArray()
                                            << QByteArray("<img src=\"cid:img1\">");
        QTest::addRow("partial%s", le) << "Messages/12345.partial.emlx" << crlf << partial << QByteArray()
                                       << QByteArray();
    }
}

// The real structure scan, text-body step and attachment pass over the fixture files, also with CR LF.
void TstAttach::endToEnd()
{
    QFETCH(QString, fixture);
    QFETCH(bool, crlf);
    QFETCH(QStringList, expected);
    QFETCH(QByteArray, plainBody);
    QFETCH(QByteArray, htmlBody);

    QByteArray file = TestUtil::readFile(QStringLiteral(CORVANE_SOURCE_DIR "/tests/fixtures/attach/") + fixture);
    QVERIFY(!file.isEmpty());
    if (crlf) {
        const int nl = file.indexOf('\n');
        const int count = file.left(nl).toInt();
        // Every newline in the data grows by one byte with CR LF, so the old count would be too
        // small. The data is cut out by that count and built anew with a fresh one. The property
        // list lies outside the count and is therefore converted separately and put behind it.
        QByteArray data = file.mid(nl + 1, count);
        QByteArray tail = file.mid(nl + 1 + count);
        file = emlx(data, true, false) + tail.replace("\n", "\r\n");
    }
    const QString path = write(fixture, file);
    const QString dir = QFileInfo(path).absolutePath();
    // The first entry is a decoy whose number is a beginning of this message's number. Rows with
    // other messages get the same list and have to leave it unused.
    listOfPathOfEmlxPart = QStringList{dir + "/1234.2.emlxpart", dir + "/12345.2.emlxpart", dir + "/12345.3.emlxpart"};

    MessageParts t;
    QVERIFY(MessageReader::read(path, &t));
    // The lists the other tests fill by hand are the ones the structure scan makes.
    MessageParts byHand;
    QList<QByteArray> boundaries;
    for (const QString& b : t.listOfBoundary)
        boundaries << b.toUtf8();
    // The boundaries come from the scan, so this compares the recorded lines and not the finding
    // of the boundaries. A message without any boundary leaves both sides empty.
    fillLevels(byHand, file, boundaries);
    // All three levels are compared, including unused ones, so stray entries at a level without a
    // boundary are noticed.
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(t.listOfDelimPos[k], byHand.listOfDelimPos[k]);
        QCOMPARE(t.listOfDelimLen[k], byHand.listOfDelimLen[k]);
    }
    // Sets the offsets of the plain and HTML text in the mail record, which are compared at the
    // end.
    LocateTextBodies(t, m_mail);
    QVERIFY(scanAttachments(path, t, m_mail));
    const QList<Att> got = attachments(m_mail);
    QCOMPARE(got.size(), expected.size() / 2);
    for (int i = 0; i < got.size(); ++i) {
        QCOMPARE(got[i].name, expected[2 * i]);
        const QString want = expected[2 * i + 1];
        if (want.endsWith(".emlxpart")) {
            QCOMPARE(got[i].partPath, dir + "/" + want);
            // Neither offset can be negative, so a sum of 0 is used as a short check that both are
            // 0.
            QCOMPARE(got[i].start + got[i].end, quint64(0));
        } else if (want.isEmpty()) {
            QVERIFY(got[i].partPath.isEmpty());
            QCOMPARE(got[i].start + got[i].end, quint64(0));
        } else {
            QVERIFY(got[i].partPath.isEmpty());
            QVERIFY(got[i].end >= got[i].start);
            // Trimmed because the range includes the newline before the delimiter, which is CR LF
            // in half of the rows.
            QCOMPARE(file.mid(int(got[i].start), int(got[i].end - got[i].start)).trimmed(), want.toLatin1());
        }
    }
    auto body = [&](quint64 s, quint64 e) { return file.mid(int(s), int(e - s)).trimmed(); };
    if (!plainBody.isEmpty())
        QCOMPARE(body(m_mail->ullPlainStart, m_mail->ullPlainEnd), plainBody);
    if (!htmlBody.isEmpty())
        QCOMPARE(body(m_mail->ullHtmlStart, m_mail->ullHtmlEnd), htmlBody);
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TstAttach)
#include "tst_attach.moc"
