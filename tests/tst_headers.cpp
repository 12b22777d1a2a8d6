// Header-field scan, stored header texts, dates and priority.
#include "DateText.h"
#include "HeaderTexts.h"
#include "MessageParts.h"
#include "MessagePasses.h"
#include "MessageReader.h"
#include "Records.h"
#include "TestUtil.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

using Mail = TestUtil::Mail;

// Used in two ways: after the body in fields(), and in place of the blank line in
// endOfHeader_data(), where its first line alone has to stop the header scan.
const QByteArray kXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

} // namespace

// Writes small message files into a temporary folder and checks what the header pass makes of them
// at two levels: the decoded texts of HeaderTexts, and the MailAtrib record filled from the same
// kind of file. NormaliseDateText and PriorityOfText are also called directly on plain strings.
// Tests that take their input as rows pair a _data slot with the slot of the same name. The folder
// and the file counter are shared by the tests, while records are made afresh in each.
class TestHeaders : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Handed by address to the helper in write(). Qt Test runs the slots on one object, so the
    // count carries over between rows and tests.
    int m_n = 0;

    QString write(const QByteArray& bytes) { return TestUtil::writeNumbered(m_dir, &m_n, bytes); }

    // Gives the decoded texts of one message. A file that cannot be read yields a
    // default-constructed HeaderTexts, so the result alone does not tell that case from a header
    // with none of the fields.
    HeaderTexts read(const QByteArray& bytes)
    {
        MessageParts parts;
        if (!MessageReader::read(write(bytes), &parts))
            return HeaderTexts();
        return HeaderTexts::read(parts.headerAt(0));
    }

    // The header-field pass over a message file as the scan reads it.
    static bool scanHeaderFields(const QString& path, MailAtrib* mail)
    {
        MessageParts parts;
        if (!MessageReader::read(path, &parts))
            return false;
        // The results go into the record; the return value only says whether the file could be
        // read. After a failed read the record is left as it was.
        ScanHeaderFields(parts, mail);
        return true;
    }

private slots:
    // Expected texts keep the line end of their field, written as \n, and an absent field is the
    // empty string. The columns have a fixed order, whatever the order of the lines in the header.
    void fields_data()
    {
        QTest::addColumn<QByteArray>("header"); // after the byte-count line; a blank line and a body follow
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("priority");
        QTest::newRow("plain fields keep their line ends")
            << QByteArray("From: Anna Berg\nTo: Ben\nSubject: Hello\nDate: Tue, 4 Mar 2014\n")
            << "Anna Berg\n" << "Ben\n" << "Hello\n" << "Tue, 4 Mar 2014\n" << "";
        QTest::newRow("names in any case")
            << QByteArray("FROM: Anna\nto: Ben\nSUBJECT: Hi\nDATE: x\nx-priority: 2\n") << "Anna\n" << "Ben\n"
            << "Hi\n" << "x\n" << "2\n";
        QTest::newRow("a field name inside the text stays")
            << QByteArray("Subject: Re: Subject: plans\n") << "" << "" << "Re: Subject: plans\n" << "" << "";
        // The blank after the colon is optional: "X-Priority:1" gives "1\n". A field with nothing
        // after its colon still gives "\n", which sets it apart from a missing field.
        QTest::newRow("no blank after the colon")
            << QByteArray("Subject:\nX-Priority:1\n") << "" << "" << "\n" << "" << "1\n";
        // In a Q word =C3=B6 are the two UTF-8 bytes of ö and the underscore is a space. The plain
        // text after the closing ?= is copied unchanged.
        QTest::newRow("Q word with underscore and trailing text")
            << QByteArray("From: =?utf-8?Q?J=C3=B6rg_Weber?= (Sales)\n") << QString::fromUtf8("Jörg Weber (Sales)\n")
            << "" << "" << "" << "";
        QTest::newRow("encoded word after other text")
            << QByteArray("Subject: Re: =?utf-8?Q?Gr=C3=BC=C3=9Fe?=\nTo: \"=?utf-8?q?Z=C3=BCri?=\" <z@x>\n") << ""
            << QString::fromUtf8("\"Züri\" <z@x>\n") << QString::fromUtf8("Re: Grüße\n") << "" << "";
        QTest::newRow("B word, either case")
            << QByteArray("From: =?utf-8?B?SsO2cmc=?=\nTo: =?UTF-8?b?SsO2cmc=?=\n") << QString::fromUtf8("Jörg\n")
            << QString::fromUtf8("Jörg\n") << "" << "" << "";
        QTest::newRow("lower-case letters in From and Subject")
            << QByteArray("From: =?utf-8?q?J=C3=B6rg?= (Sales)\nSubject: =?utf-8?b?SsO2cmc=?=\n")
            << QString::fromUtf8("Jörg (Sales)\n") << "" << QString::fromUtf8("Jörg\n") << "" << "";
        QTest::newRow("two blanks before an encoded subject")
            << QByteArray("Subject:  =?utf-8?B?SsO2cmc=?=\n") << "" << "" << QString::fromUtf8("Jörg\n") << "" << "";
        // The charset label has to be mapped to cp949 before decoding; there the two bytes C7 D1
        // form one character.
        QTest::newRow("ks_c_5601-1987 as cp949")
            << QByteArray("Subject: =?ks_c_5601-1987?Q?=C7=D1?=\n") << "" << "" << QString::fromUtf8("한\n") << ""
            << "";
        // The blank between two encoded words is dropped, so the one in "Hello World" comes from
        // the underscore inside the first word.
        QTest::newRow("adjacent words join")
            << QByteArray("Subject: =?utf-8?Q?Hello_?= =?utf-8?Q?World?=\n") << "" << "" << "Hello World\n" << ""
            << "";
        QTest::newRow("words without space")
            << QByteArray("Subject: =?utf-8?Q?A?==?utf-8?Q?B?= x\n") << "" << "" << "AB x\n" << "" << "";
        // Once the words are decoded, a later ?= is ordinary text. A search for the last ?= in the
        // line would take in too much.
        QTest::newRow("words without space, text after a second ?=")
            << QByteArray("Subject: =?utf-8?Q?A?==?utf-8?Q?B?= x ?= y\n") << "" << "" << "AB x ?= y\n" << ""
            << "";
        // A fold between two encoded words vanishes together with its line break and leading
        // blank. The space before "aus" comes from the underscore, and FC and DF are ü and ß in
        // ISO 8859-1.
        QTest::newRow("folded encoded words")
            << QByteArray("Subject: =?iso-8859-1?Q?Gr=FC=DFe?=\n =?iso-8859-1?Q?_aus_Bern?=\n") << "" << ""
            << QString::fromUtf8("Grüße aus Bern\n") << "" << "";
        // Between plain lines the fold stays as it is, line break and blank included, and a stray
        // ?= does not make the text an encoded word.
        QTest::newRow("folded plain text")
            << QByteArray("To: Anna,\n Ben\nSubject: one\n see ?=there\n") << "" << "Anna,\n Ben\n"
            << "one\n see ?=there\n" << "" << "";
        QTest::newRow("folded date")
            << QByteArray("Date: Tue, 4 Mar 2014\n\t17:01:02 -0500\n") << "" << "" << ""
            << "Tue, 4 Mar 2014\n\t17:01:02 -0500\n" << "";
        QTest::newRow("NUL in a decoded word is dropped")
            << QByteArray("Subject: =?utf-8?B?YQBi?=\n") << "" << "" << "ab\n" << "" << "";
        // The scan has to go on past Message-ID, since fields may come in any order.
        QTest::newRow("X-Priority after Message-ID")
            << QByteArray("From: a\nTo: b\nSubject: s\nDate: d\nMessage-ID: <1@x>\nX-Priority: 1 (Highest)\n")
            << "a\n" << "b\n" << "s\n" << "d\n" << "1 (Highest)\n";
        QTest::newRow("the first of two lines stands")
            << QByteArray("Subject: one\nSubject: two\n") << "" << "" << "one\n" << "" << "";
        QTest::newRow("line with multi-byte text after a field")
            << QByteArray("Subject: a\nCc: J\xc3\xb6rg\nTo: b\n") << "" << "b\n" << "a\n" << "" << "";
        QTest::newRow("UTF-8 text in a field")
            << QByteArray("Subject: Gr\xc3\xbc\xc3\x9f =?utf-8?Q?x?=\nFrom: Ren\xc3\xa9\n")
            << QString::fromUtf8("Ren\u00e9\n") << "" << QString::fromUtf8("Gr\u00fc\u00df x\n") << "" << "";
        // The fold is kept before an encoded word when plain text precedes it; it is dropped only
        // between two encoded words. The field also mixes a pure ASCII line, a raw UTF-8 line and
        // an encoded one.
        QTest::newRow("ASCII line folded with a UTF-8 line")
            << QByteArray("To: Anna,\n J\xc3\xb6rg\n =?utf-8?Q?B=C3=A4r?=\n") << ""
            << QString::fromUtf8("Anna,\n J\u00f6rg\n B\u00e4r\n") << "" << "" << "";
        QTest::newRow("invalid UTF-8 in a field")
            << QByteArray("Subject: a\xff b\n") << "" << "" << QString::fromUtf8("a\ufffd b\n") << "" << "";
        // The colon is 0x3A and 0x1A differs from it only in bit 0x20, the bit that separates
        // upper from lower case in ASCII letters. A comparison that ignores this bit for the whole
        // name would take the first two lines as fields, and "one" would win over "two".
        QTest::newRow("case-bit neighbour of the colon")
            << QByteArray("Subject\x1a one\nFROM\x1a a\nsubject: two\n") << "" << "" << "two\n" << "" << "";
        QTest::newRow("missing fields") << QByteArray("Message-ID: <1@x>\n") << "" << "" << "" << "" << "";
    }
    // Runs each row twice, with LF and with CRLF line ends, against the same expected texts.
    void fields()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, subject);
        QFETCH(QString, date);
        QFETCH(QString, priority);
        // Body lines that look like header lines are never read.
        const QByteArray body = "From: body\nTo: body\nSubject: body\nDate: body\nX-Priority: 5\n";
        for (bool isCrlf : {false, true}) {
            QByteArray msg = "100\n" + header + "\n" + body + kXml;
            // Changes the line ends of the whole file, folds and byte-count line included. The
            // expected texts still end in \n, so a carriage return must not reach them.
            if (isCrlf)
                msg.replace("\n", "\r\n");
            const HeaderTexts t = read(msg);
            QCOMPARE(t.from, from);
            QCOMPARE(t.to, to);
            QCOMPARE(t.subject, subject);
            QCOMPARE(t.date, date);
            QCOMPARE(t.priority, priority);
        }
    }

    // None of the rows that hold text has a blank line directly after its header fields, apart
    // from the NUL row; the scan has to stop at a property list line or at the end of the data.
    void endOfHeader_data()
    {
        QTest::addColumn<QByteArray>("msg");
        QTest::addColumn<QString>("subject");
        QTest::newRow("property list ends it")
            << QByteArray("1\nFrom: a\n" + kXml + "Subject: plist\n") << "";
        QTest::newRow("plist doctype ends it")
            << QByteArray("1\nFrom: a\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\">\nSubject: x\n") << "";
        // No line end is added to a text that had none in the file.
        QTest::newRow("last line without line end") << QByteArray("1\nSubject: end") << "end";
        // The length is given because the constructor would otherwise stop at the NUL: 2 bytes for
        // the first line, 9 for the name and blank, 3 + 1 + 3 for the value and 2 line ends make
        // 20. The cut takes the line end with it, so the text is "abc" without \n.
        QTest::newRow("NUL cuts the line") << QByteArray("1\nSubject: abc\0def\n\n", 20) << "abc";
        QTest::newRow("empty file") << QByteArray() << "";
    }
    void endOfHeader()
    {
        QFETCH(QByteArray, msg);
        QFETCH(QString, subject);
        const HeaderTexts t = read(msg);
        QCOMPARE(t.subject, subject);
        QVERIFY(t.to.isEmpty());
    }

    // The stored form is day, month, year and a 12-hour clock. Offsets and zone names are not
    // applied: 17:01:02 -0500 is stored as 05:01:02 PM, the clock time as written. A text that no
    // form reads is stored empty.
    void dates_data()
    {
        QTest::addColumn<QString>("date"); // the Date text after its field name
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("EST removed, form 5") << "Tue, 4 Mar 2014 17:01:02 EST\n" << QByteArray("04 Mar 2014 05:01:02 PM");
        QTest::newRow("midnight CST") << "Thu, 1 Jan 2015 00:00:00 CST\n" << QByteArray("01 Jan 2015 12:00:00 AM");
        QTest::newRow("offset, form 1") << "Tue, 4 Mar 2014 17:01:02 -0500\n" << QByteArray("04 Mar 2014 05:01:02 PM");
        QTest::newRow("offset of 13 hours") << "Sat, 4 Jan 2014 17:01:02 +1300\n" << QByteArray("04 Jan 2014 05:01:02 PM");
        QTest::newRow("names in lower case") << "tue, 04 mar 2014 17:01:02 -0500\n" << QByteArray("04 Mar 2014 05:01:02 PM");
        QTest::newRow("day 32") << "Tue, 32 Mar 2014 17:01:02 -0500\n" << QByteArray("");
        QTest::newRow("(UTC) removed")
            << "Tue, 4 Mar 2014 17:01:02 +0000 (UTC)\n" << QByteArray("04 Mar 2014 05:01:02 PM");
        QTest::newRow("two-digit year, form 2") << "4 Mar 14 9:05:00 GMT\n" << QByteArray("04 Mar 2014 09:05:00 AM");
        QTest::newRow("no weekday, form 3") << "04 Mar 2014 23:59:59 +0000\n" << QByteArray("04 Mar 2014 11:59:59 PM");
        QTest::newRow("AM/PM reads a 12-hour clock") << "March 4 2014 5:01 PM\n" << QByteArray("04 Mar 2014 05:01:00 PM");
        QTest::newRow("12 AM is midnight") << "March 4 2014 12:30 AM\n" << QByteArray("04 Mar 2014 12:30:00 AM");
        QTest::newRow("folded with a tab") << "Tue, 4 Mar 2014\n\t17:01:02 -0500\n" << QByteArray("04 Mar 2014 05:01:02 PM");
        QTest::newRow("longer than the buffer")
            << "Tue, 4 Mar 2014 17:01:02 -0500 (EST) and a long tail\n" << QByteArray("04 Mar 2014 05:01:02 PM");
        QTest::newRow("two blanks before the day")
            << "Sun,  6 Dec 2015 11:04:51 +0000 (UTC)\n" << QByteArray("06 Dec 2015 11:04:51 AM");
        // The year is printed without padding, so 0999 becomes 999.
        QTest::newRow("year below 1000") << "Mon, 3 Feb 0999 10:10:00 +0100\n" << QByteArray("03 Feb 999 10:10:00 AM");
        QTest::newRow("year 1000 after midnight")
            << "Mon, 3 Feb 1000 00:10:00 +0100\n" << QByteArray("03 Feb 1000 12:10:00 AM");
        QTest::newRow("noon of the last day of 9999")
            << "Fri, 31 Dec 9999 12:59:59 -1159\n" << QByteArray("31 Dec 9999 12:59:59 PM");
        QTest::newRow("no seconds, weekday and offset")
            << "Mon, 19 Jan 2009 16:26 +1000\n" << QByteArray("19 Jan 2009 04:26:00 PM");
        QTest::newRow("no seconds, no weekday") << "4 Mar 2014 17:01 -0500\n" << QByteArray("04 Mar 2014 05:01:00 PM");
        QTest::newRow("no seconds, zone name removed")
            << "Mon, 19 Jan 2009 16:26 EST\n" << QByteArray("19 Jan 2009 04:26:00 PM");
        QTest::newRow("no seconds, no zone") << "04 Mar 2014 00:01\n" << QByteArray("04 Mar 2014 12:01:00 AM");
        QTest::newRow("no seconds, two-digit year") << "4 Mar 14 17:01\n" << QByteArray("04 Mar 2014 05:01:00 PM");
        // Unreadable seconds make the whole date empty; it must not fall back to a form without
        // seconds and be stored as 05:01:00 PM.
        QTest::newRow("seconds no form reads") << "Tue, 4 Mar 2014 17:01:x2 -0500\n" << QByteArray("");
        QTest::newRow("two-digit year after a weekday")
            << "Tue, 4 Mar 14 17:01:02 -0500\n" << QByteArray("04 Mar 2014 05:01:02 PM");
        QTest::newRow("two-digit year after a weekday, no seconds")
            << "Tue, 4 Mar 14 17:01 -0500\n" << QByteArray("04 Mar 2014 05:01:00 PM");
        // Two-digit years up to 49 belong to 2000 and those from 50 to 1900; this row and the next
        // hold both sides of that border.
        QTest::newRow("two-digit year 49") << "4 Mar 49 9:05:00 GMT\n" << QByteArray("04 Mar 2049 09:05:00 AM");
        QTest::newRow("two-digit year 50") << "4 Mar 50 9:05:00 GMT\n" << QByteArray("04 Mar 1950 09:05:00 AM");
        // The POSIX %y conversion reads 68 as 2068, so this row fails if the century is left to
        // strptime.
        QTest::newRow("two-digit year 68") << "4 Mar 68 9:05:00 GMT\n" << QByteArray("04 Mar 1968 09:05:00 AM");
        QTest::newRow("two-digit year 99 after a weekday")
            << "Thu, 4 Mar 99 17:01:02 +0000\n" << QByteArray("04 Mar 1999 05:01:02 PM");
        QTest::newRow("two-digit year, AM/PM form") << "March 4 14 5:01 PM\n" << QByteArray("04 Mar 2014 05:01:00 PM");
        QTest::newRow("ISO form") << "2014-03-04T17:01:02Z\n" << QByteArray("");
        QTest::newRow("beyond Latin-1") << QString::fromUtf8("\u4e00 4 Mar 2014\n") << QByteArray("");
        QTest::newRow("garbage") << "soon\n" << QByteArray("");
    }
    void dates()
    {
        QFETCH(QString, date);
        QFETCH(QByteArray, stored);
        const QByteArray d = NormaliseDateText(date);
        QCOMPARE(d, stored);
        // A null QByteArray compares equal to an empty one, so the comparison above cannot tell
        // them apart.
        QVERIFY(!d.isNull());

        // The same from the Date line of a message to the record.
        Mail mail(NewMailAtrib());
        QVERIFY(scanHeaderFields(write("9\nDate: " + date.toUtf8() + "\n"), mail.get()));
        // Needed before the comparison: a QByteArray built from a null pointer would equal the
        // empty text expected for unreadable dates.
        QVERIFY(mail->pDate);
        QCOMPARE(QByteArray(mail->pDate), stored);
        QCOMPARE(mail->nDateLen, stored.size());
    }

    // The number at the start counts and text after it is ignored; without a number the priority
    // is 0, even for a word such as "High".
    void priority_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("priority");
        QTest::newRow("1 (Highest)") << "1 (Highest)\n" << 1;
        QTest::newRow("3") << "3\n" << 3;
        QTest::newRow("High") << "High\n" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void priority()
    {
        QFETCH(QString, text);
        QFETCH(int, priority);
        QCOMPARE(PriorityOfText(text), priority);
    }

    void storedRecord()
    {
        Mail mail(NewMailAtrib());
        QVERIFY(scanHeaderFields(write("9\nSubject: Hello\nFrom: a\nDate: Tue, 4 Mar 2014 17:01:02 -0500\n"
                                         "X-Priority: 1\n\nbody\n"),
                                   mail.get()));
        // Sizes are in bytes of UTF-16 and leave out the terminator: "Hello\n" has 6 units, so 12
        // bytes, and the closing zero unit sits at index 6.
        QCOMPARE(mail->nSubjectBytes, 12);
        QCOMPARE(Utf16Text(mail->pSubject, mail->nSubjectBytes), QString("Hello\n"));
        QCOMPARE(mail->pSubject[6], ushort(0));
        QCOMPARE(DisplaySubject(mail.get()), QString("Hello\n"));
        QCOMPARE(Utf16Text(mail->pFrom, mail->nFromBytes), QString("a\n"));
        // A field missing from the header leaves a null pointer and a size of 0, not an empty
        // text.
        QVERIFY(!mail->pTo);
        QCOMPARE(mail->nToBytes, 0);
        QCOMPARE(QByteArray(mail->pDate), QByteArray("04 Mar 2014 05:01:02 PM"));
        QCOMPARE(mail->nDateLen, 23);
        QCOMPARE(mail->nPriority, 1);
    }

    // Keeps apart a missing field (null pointer), a field with nothing but its line end, and a
    // date that could not be read (empty text). DisplaySubject puts "Unknown" only in place of the
    // first of these.
    void storedEmptyValues()
    {
        Mail none(NewMailAtrib());
        QVERIFY(scanHeaderFields(write("9\nMessage-ID: <1@x>\n\n"), none.get()));
        QVERIFY(!none->pSubject && !none->pDate);
        QCOMPARE(none->nDateLen, 0);
        QCOMPARE(DisplaySubject(none.get()), QString("Unknown"));

        // A Subject line with nothing after its name still has a text: its line end.
        Mail blank(NewMailAtrib());
        QVERIFY(scanHeaderFields(write("9\nSubject: \n\n"), blank.get()));
        QCOMPARE(blank->nSubjectBytes, 2);
        QCOMPARE(DisplaySubject(blank.get()), QString("\n"));

        // A date no form reads is stored as the empty text, not as null.
        Mail bad(NewMailAtrib());
        QVERIFY(scanHeaderFields(write("9\nDate: 2014-03-04T17:01:02Z\n\n"), bad.get()));
        QVERIFY(bad->pDate);
        QCOMPARE(bad->pDate[0], '\0');
        QCOMPARE(bad->nDateLen, 0);

        // Seconds a form does not read print as 00, whatever the message before had.
        Mail first(NewMailAtrib()), second(NewMailAtrib());
        QVERIFY(scanHeaderFields(write("9\nDate: Tue, 4 Mar 2014 17:01:59 -0500\n\n"), first.get()));
        QVERIFY(scanHeaderFields(write("9\nDate: March 4 2014 5:01 PM\n\n"), second.get()));
        QCOMPARE(QByteArray(second->pDate), QByteArray("04 Mar 2014 05:01:00 PM"));

        QVERIFY(!scanHeaderFields(m_dir.filePath("absent.emlx"), none.get()));
    }

    // Runs the pass on a message from the fixture folder. Without that file the test is reported
    // as skipped, not failed.
    void realMessage()
    {
        const QString path = TestUtil::fixturesDir()
                             + "/hoover-testdata/data/lists.mbox/F2D0D67E-7B19-4C30-B2E9-B58FE4789D51/Data/1/"
                               "Messages/1498.partial.emlx";
        if (!QFileInfo::exists(path))
            QSKIP("hoover-testdata fixture not present");
        Mail mail(NewMailAtrib());
        QVERIFY(scanHeaderFields(path, mail.get()));
        QCOMPARE(Utf16Text(mail->pFrom, mail->nFromBytes), QString("\"Dan Matei\" <Dan@cimec.ro>\n"));
        // The escaped bytes are two characters, Ä and ƒ, and the fold before the address is kept.
        QCOMPARE(Utf16Text(mail->pTo, mail->nToBytes),
                 QString::fromUtf8("\"Date deschise & guvernare deschis\xc3\x84\xc6\x92\"\n"
                                   " <date-deschise@lists.okfn.org>\n"));
        // The quoted message in the body has From, To, Date and Subject lines of its own.
        QCOMPARE(Utf16Text(mail->pSubject, mail->nSubjectBytes), QString("Re: promulgare lege\n"));
        QCOMPARE(QByteArray(mail->pDate), QByteArray("06 Dec 2015 01:07:06 PM"));
        QCOMPARE(mail->nPriority, 0);
    }
};

QTEST_GUILESS_MAIN(TestHeaders)
#include "tst_headers.moc"
