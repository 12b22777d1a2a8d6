/*
 * Checks the decoding of MIME encoded words, "=?charset?Q or B?text?=", in header text and
 * attachment names. Each test is a table of inputs and expected results, and the same tables run
 * through several entry points that must agree: DecodeEncodedWords for QString,
 * DecodeEncodedWordsUtf8 for raw bytes, and ScaningThread::DecodeAttName, which also removes a
 * line end from the end of the name. QDecode, the byte-level step for "=XX" escapes, is tested
 * separately. A word that cannot be decoded must stay in the text exactly as written.
 */
#include "EncodedWords.h"
#include "ScaningThread.h"
#include <QtTest>

class TstEncodedWords : public QObject
{
    Q_OBJECT
private slots:
    void decodeAttName_data();
    void decodeAttName();
    void headerText_data();
    void headerText();
    void rawBytes_data();
    void rawBytes();
    void qDecode_data();
    void qDecode();
};

void TstEncodedWords::decodeAttName_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "report.pdf" << "report.pdf";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("q utf8") << "=?utf-8?Q?caf=C3=A9.txt?=" << QString::fromUtf8("café.txt");
    QTest::newRow("b utf8") << "=?UTF-8?B?Y2Fmw6kudHh0?=" << QString::fromUtf8("café.txt");
    QTest::newRow("latin1") << "=?iso-8859-1?Q?caf=E9?=" << QString::fromUtf8("café");
    // An underscore stands for a blank in a Q word, since a literal blank would end the word.
    QTest::newRow("underscore is blank") << "=?utf-8?Q?a_b.txt?=" << "a b.txt";
    QTest::newRow("lower q") << "=?utf-8?q?caf=c3=a9?=" << QString::fromUtf8("café");
    QTest::newRow("lower b") << "=?utf-8?b?Y2Fmw6k=?=" << QString::fromUtf8("café");
    // The two bytes C7 D1 form a single character in this charset, U+D55C. The next row shows that
    // the case of the charset name does not matter.
    QTest::newRow("korean") << "=?ks_c_5601-1987?Q?=C7=D1?=" << QString(QChar(0xD55C));
    QTest::newRow("korean upper") << "=?KS_C_5601-1987?Q?=C7=D1?=" << QString(QChar(0xD55C));
    QTest::newRow("word then text and line end") << "=?utf-8?Q?caf=C3=A9?= menu.txt\n"
                                                 << QString::fromUtf8("café menu.txt");
    // Blanks that only separate two words are dropped, also across a folded line, while other text
    // between words keeps its blanks, as "a and b" shows below.
    QTest::newRow("two words") << "=?utf-8?Q?abc?= =?utf-8?Q?def?=\n" << "abcdef";
    QTest::newRow("two words folded") << "=?utf-8?B?YWJj?=\r\n =?iso-8859-1?Q?d=E9f?=" << QString::fromUtf8("abcdéf");
    QTest::newRow("text between words kept") << "=?utf-8?Q?a?= and =?utf-8?Q?b?=" << "a and b";
    QTest::newRow("unknown charset is utf8") << "=?x-nonesuch?Q?caf=C3=A9?=" << QString::fromUtf8("café");
    QTest::newRow("empty charset is utf8") << "=??Q?caf=C3=A9?=" << QString::fromUtf8("café");
    QTest::newRow("no closing") << "=?utf-8?Q?abc" << "=?utf-8?Q?abc";
    QTest::newRow("unknown encoding") << "=?utf-8?X?abc?= tail\n" << "=?utf-8?X?abc?= tail";
    // One bad escape keeps the whole word undecoded, including its frame. QDecode by itself is
    // more lenient and leaves just the bad "=" standing.
    QTest::newRow("bad hex stays") << "=?utf-8?Q?a=ZZ?=" << "=?utf-8?Q?a=ZZ?=";
    QTest::newRow("truncated") << "=?utf-8" << "=?utf-8";
    QTest::newRow("nul dropped") << "=?utf-8?Q?a=00b?=" << "ab";
    // The part of the charset from "*" on is a language tag and takes no part in choosing the
    // charset.
    QTest::newRow("rfc2231 language") << "=?utf-8*en?Q?hi?=" << "hi";
    QTest::newRow("crlf line end") << "name.pdf\r\n" << "name.pdf";
}

void TstEncodedWords::decodeAttName()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(ScaningThread::DecodeAttName(input), expected);
}

void TstEncodedWords::headerText_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // The line end survives here, unlike in DecodeAttName.
    QTest::newRow("subject keeps line end") << "Re: =?utf-8?Q?Gr=C3=BC=C3=9Fe?=\n" << QString::fromUtf8("Re: Grüße\n");
    QTest::newRow("address") << "=?iso-8859-2?Q?Pawe=B3?= <p@example.org>" << QString::fromUtf8("Paweł <p@example.org>");
    QTest::newRow("no words") << "Plain subject" << "Plain subject";
    // A blank is not allowed inside a word, so this is ordinary text.
    QTest::newRow("blank inside a word") << "=?utf-8?Q?a b?= c" << "=?utf-8?Q?a b?= c";
    QTest::newRow("blank in the charset") << "=?utf 8?Q?ab?=" << "=?utf 8?Q?ab?=";
    // A single question mark belongs to the text; only "?=" closes the word.
    QTest::newRow("question mark in the text") << "=?utf-8?Q?a?b?=" << "a?b";
    QTest::newRow("unclosed word before a word") << "=?utf-8?Q?abc =?utf-8?Q?d?=" << "=?utf-8?Q?abc d";
    // The outer word would contain "=?y", where no two hex digits follow the "=", so it fails. The
    // search must then go on inside it and not behind it, or the inner word "a" would be missed.
    QTest::newRow("word starting inside a failed one") << "=?x?q?=?y?q?a?=" << "=?x?q?a";
    // The first opening never closes before a blank and stays as text. The two words after it
    // decode to "b" and "c", and the blank between them goes.
    QTest::newRow("closed only by the last word") << "=?utf-8?Q?a =?utf-8?B?Yg==?= =?utf-8?Q?c?="
                                                  << "=?utf-8?Q?a bc";
    // 2000 openings and 28000 characters without one closing mark must come back unchanged.
    QTest::newRow("unclosed word repeated") << QString("=?utf-8?q?abc ").repeated(2000)
                                            << QString("=?utf-8?q?abc ").repeated(2000);
    QTest::newRow("unclosed words then one closed") << QString("=?utf-8?q?ab=").repeated(500) + "?="
                                                    << QString("=?utf-8?q?ab=").repeated(500) + "?=";
    QTest::newRow("B word in Latin-1") << "=?iso-8859-1?B?/w==?=" << QString(QChar(0xFF));
    QTest::newRow("UTF-8 byte order mark dropped") << "=?utf-8?Q?=EF=BB=BFa?=" << "a";
    // Builds a string from single UTF-16 units, for results that are surrogates or noncharacters
    // and are awkward to write as literals. The QString copies the units, so the list may end with
    // the call.
    const auto units = [](std::initializer_list<ushort> u) {
        return QString(reinterpret_cast<const QChar*>(u.begin()), int(u.size()));
    };
    // The mark is dropped only at the start of the decoded text; behind other text it is kept as
    // U+FEFF.
    QTest::newRow("UTF-8 byte order mark after text kept") << "=?utf-8?Q?x=EF=BB=BF?=" << units({'x', 0xFEFF});
    // U+1F600 lies above U+FFFF and so becomes the pair D83D DE00.
    QTest::newRow("UTF-8 of four bytes") << "=?utf-8?Q?=F0=9F=98=80?=" << units({0xD83D, 0xDE00});
    QTest::newRow("UTF-8 noncharacter") << "=?utf-8?Q?=EF=BF=BE?=" << units({0xFFFE});
    // Invalid UTF-8 gives one U+FFFD for each byte, not one for the sequence: these three bytes
    // give three, and the four past U+10FFFF give four.
    QTest::newRow("UTF-8 surrogate bytes") << "=?utf-8?Q?a=ED=A0=80b?=" << units({'a', 0xFFFD, 0xFFFD, 0xFFFD, 'b'});
    QTest::newRow("UTF-8 overlong") << "=?utf-8?Q?=C0=AF?=" << units({0xFFFD, 0xFFFD});
    QTest::newRow("UTF-8 cut short") << "=?utf-8?Q?a=E2=82?=" << units({'a', 0xFFFD, 0xFFFD});
    QTest::newRow("UTF-8 past U+10FFFF") << "=?utf-8?Q?=F4=90=80=80?=" << units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD});
}

void TstEncodedWords::headerText()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(DecodeEncodedWords(input), expected);
    // The same text as the message's UTF-8 bytes.
    const QByteArray bytes = input.toUtf8();
    // The view does not own its bytes, so the array must be a named variable that outlives the
    // call.
    QCOMPARE(DecodeEncodedWordsUtf8(std::string_view(bytes.constData(), size_t(bytes.size()))), expected);
}

void TstEncodedWords::rawBytes_data()
{
    // Bytes, not a QString, because these inputs hold values that are not valid UTF-8 and would be
    // lost in a conversion.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");
    // The literal is split after \xDF because a hex escape takes in all hex digits that follow,
    // and the "e" would become part of it.
    QTest::newRow("Latin-1 bytes in a Q word") << QByteArray("=?iso-8859-1?Q?M\xFCller_Stra\xDF" "e?= <m@example.de>")
                                               << QString::fromUtf8("Müller Straße <m@example.de>");
    QTest::newRow("beside escapes") << QByteArray("=?ISO-8859-1?Q?K\xF6ln=2C_D=FCsseldorf?=")
                                    << QString::fromUtf8("Köln, Düsseldorf");
    QTest::newRow("UTF-8 bytes in a UTF-8 word") << QByteArray("=?utf-8?Q?M\xC3\xBCller?=")
                                                 << QString::fromUtf8("Müller");
    QTest::newRow("cp1252 bytes") << QByteArray("=?windows-1252?Q?\x93Zitat\x94?=")
                                  << QString::fromUtf8("\u201cZitat\u201d");
    // Two rules in one text: bytes outside a word are read as UTF-8, bytes inside it by the word's
    // charset.
    QTest::newRow("UTF-8 outside the words") << QByteArray("Gr\xC3\xBC\xC3\x9F" "e =?iso-8859-1?Q?aus_K\xF6ln?=")
                                             << QString::fromUtf8("Grüße aus Köln");
    // A raw FC is not base64, so the word stays as text, and there the lone byte is invalid UTF-8
    // and becomes U+FFFD.
    QTest::newRow("no word in a B word") << QByteArray("=?iso-8859-1?B?\xFC?=") << QString::fromUtf8("=?iso-8859-1?B?\uFFFD?=");
    QTest::newRow("attachment name with its line end") << QByteArray("=?iso-8859-1?Q?Pr\xE4sentation.pdf?=\n")
                                                       << QString::fromUtf8("Präsentation.pdf");
}

void TstEncodedWords::rawBytes()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);
    QCOMPARE(ScaningThread::DecodeAttName(input), expected);
    // Only DecodeAttName strips the final line end, so for such a row the other function would
    // give a different result.
    if (!input.endsWith('\n'))
        QCOMPARE(DecodeEncodedWordsUtf8(std::string_view(input.constData(), size_t(input.size()))), expected);
}

void TstEncodedWords::qDecode_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("two bytes") << "=41=42" << QByteArray("AB");
    QTest::newRow("lower hex") << "=3d" << QByteArray("=");
    QTest::newRow("upper hex") << "=3D" << QByteArray("=");
    QTest::newRow("= without two digits stands") << "=G1" << QByteArray("=G1");
    // An "=" with nothing after it vanishes, but with one character after it, as in the next row,
    // it is kept.
    QTest::newRow("a lone = at the end is a soft break") << "a=" << QByteArray("a");
    QTest::newRow("= and one char") << "=4" << QByteArray("=4");
    QTest::newRow("latin1 char") << QString(QChar(0xE9)) << QByteArray("\xE9");
    // A character above U+00FF has no Latin-1 byte and comes out as a zero byte. The length is
    // given because the constructor would otherwise stop at that zero.
    QTest::newRow("beyond latin1") << QString(QChar(0x20AC)) << QByteArray("\0", 1);
    // The underscore rule belongs to encoded words, so QDecode leaves the character alone.
    QTest::newRow("underscore kept") << "a_b" << QByteArray("a_b");
}

void TstEncodedWords::qDecode()
{
    QFETCH(QString, input);
    QFETCH(QByteArray, expected);
    QCOMPARE(ScaningThread::QDecode(input), expected);
}

QTEST_GUILESS_MAIN(TstEncodedWords)
#include "tst_encodedwords.moc"
