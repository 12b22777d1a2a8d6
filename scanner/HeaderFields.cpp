#include "AsciiPrefix.h"
#include "ByteText.h"
#include "DateText.h"
#include "EncodedWords.h"
#include "HeaderTexts.h"
#include "LineReader.h"
#include "Records.h"
#include "ScaningThread.h"
#include <QVarLengthArray>
#include <cstring>

namespace {

enum Field { None = -1, From, To, Subject, Date, Priority };

constexpr AsciiPrefix kFrom("From:");
constexpr AsciiPrefix kTo("To:");
constexpr AsciiPrefix kSubject("Subject:");
constexpr AsciiPrefix kDate("Date:");
constexpr AsciiPrefix kPriority("X-Priority:");
constexpr int kNameSizes[] = {int(kFrom.kSize), int(kTo.kSize), int(kSubject.kSize), int(kDate.kSize),
                              int(kPriority.kSize)};

// The field a line starts with, its name in any case (see AsciiPrefix). The names differ in their
// first letters, so that letter picks the one name to try.
Field fieldOf(std::string_view line)
{
    if (line.empty())
        return None;
    switch (AsciiLower(line[0])) {
    case 'f': return kFrom.isStartOf(line) ? From : None;
    case 't': return kTo.isStartOf(line) ? To : None;
    case 's': return kSubject.isStartOf(line) ? Subject : None;
    case 'd': return kDate.isStartOf(line) ? Date : None;
    case 'x': return kPriority.isStartOf(line) ? Priority : None;
    default: return None;
    }
}

// How many characters in front of the field's value: its name and colon, one blank or tab right
// after them, and for "Subject:  =?" the second blank too (it starts an encoded subject as well).
// The name is ASCII, so it is as many characters as bytes at the start of the text.
template <typename Text>
int valueStart(const Text& text, int size, Field f)
{
    int cut = kNameSizes[f];
    if (cut < size && (text[cut] == ' ' || text[cut] == '\t'))
        ++cut;
    if (f == Subject && cut + 3 <= size && text[cut] == ' ' && text[cut + 1] == '=' && text[cut + 2] == '?')
        ++cut;
    return cut;
}

bool isAscii(std::string_view bytes)
{
    // Eight bytes at a time: none has its top bit set.
    size_t i = 0;
    quint64 bits = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        quint64 word;
        std::memcpy(&word, bytes.data() + i, 8);
        bits |= word;
    }
    for (; i < bytes.size(); ++i)
        bits |= uchar(bytes[i]);
    return (bits & 0x8080808080808080ULL) == 0;
}

} // namespace

HeaderTexts HeaderTexts::read(LineReader& reader)
{
    HeaderTexts texts;
    QString* targets[] = {&texts.from, &texts.to, &texts.subject, &texts.date, &texts.priority};
    // Lines are looked at in place: only the lines of the five fields become text.
    std::string_view line;
    bool held = false; // the line after a field, read to see whether the field went on
    for (;;) {
        if (!held) {
            if (reader.atEnd())
                break;
            line = ReadTextLineView(reader);
        }
        held = false;
        if (line == "\n" || LineHasXmlDeclaration(reader, line) || HasPlistDoctype(line))
            break;
        const Field f = fieldOf(line);
        if (f == None)
            continue;
        // While the field's lines are all ASCII they are kept as bytes: UTF-8 reads each ASCII
        // byte as the character of its number, as Latin-1 does, so no decoding is needed. From
        // the first other line on, each line is decoded on its own, as the lines always were.
        QVarLengthArray<char, 512> bytes;
        bool ascii = isAscii(line);
        QString text;
        if (ascii)
            bytes.append(line.data(), int(line.size()));
        else
            text = QString::fromUtf8(line.data(), int(line.size()));
        while (!reader.atEnd()) {
            const std::string_view next = ReadTextLineView(reader);
            if (!IsContinuationLine(next)) {
                line = next;
                held = true;
                break;
            }
            if (ascii && isAscii(next)) {
                bytes.append(next.data(), int(next.size()));
                continue;
            }
            if (ascii) {
                text = QString::fromLatin1(bytes.constData(), bytes.size());
                ascii = false;
            }
            text += QString::fromUtf8(next.data(), int(next.size()));
        }
        const bool words = f == From || f == To || f == Subject;
        if (ascii) {
            const int cut = valueStart(bytes, bytes.size(), f);
            const QLatin1String value(bytes.constData() + cut, bytes.size() - cut);
            *targets[f] = words ? DecodeEncodedWords(value) : QString(value);
        } else {
            text.remove(0, valueStart(text, text.size(), f));
            *targets[f] = words ? DecodeEncodedWords(text) : text;
        }
    }
    return texts;
}

int PriorityOfText(const QString& text)
{
    if (text.isEmpty())
        return 0;
    const QChar c = text.at(0);
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? c.unicode() - '0' : 0;
}

void HeaderTexts::store(MailAtrib* mail) const
{
    StoreUtf16(mail->pTo, mail->nToBytes, to);
    StoreUtf16(mail->pFrom, mail->nFromBytes, from);
    StoreUtf16(mail->pSubject, mail->nSubjectBytes, subject);
    if (!date.isEmpty()) {
        const QByteArray d = NormaliseDateText(date);
        StoreBytes(mail->pDate, d);
        mail->nDateLen = d.size();
    }
    if (!priority.isEmpty())
        mail->nPriority = PriorityOfText(priority);
}

QString DisplaySubject(const MailAtrib* mail)
{
    const QString s = Utf16Text(mail->pSubject, mail->nSubjectBytes);
    return s.isEmpty() ? QStringLiteral("Unknown") : s;
}

bool ScaningThread::ScanHeaderFields(const QString& path, MailAtrib* mail)
{
    LineReader reader;
    if (!reader.open(path))
        return false;
    HeaderTexts::read(reader).store(mail);
    return true;
}
