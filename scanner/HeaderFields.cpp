#include "AsciiPrefix.h"
#include "ByteText.h"
#include "DateText.h"
#include "EncodedWords.h"
#include "HeaderTexts.h"
#include "MessageParts.h"
#include "MessagePasses.h"
#include "Records.h"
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

} // namespace

HeaderTexts HeaderTexts::read(MessageParts::Lines lines)
{
    HeaderTexts texts;
    QString* targets[] = {&texts.from, &texts.to, &texts.subject, &texts.date, &texts.priority};
    // Lines are looked at in place: only the lines of the five fields become text.
    std::string_view line;
    bool held = false; // the line after a field, read to see whether the field went on
    bool seen[5] = {}; // a field given again further down does not replace the first
    for (;;) {
        if (!held) {
            if (lines.atEnd())
                break;
            line = lines.next();
        }
        held = false;
        if (line == "\n" || HasXmlDeclaration(line) || HasPlistDoctype(line))
            break;
        const Field f = fieldOf(line);
        if (f == None || seen[f])
            continue;
        seen[f] = true;
        // The field's lines as they stand: encoded words are decoded from the bytes, so that raw
        // 8-bit bytes inside a word are read in the word's charset; all else is UTF-8.
        QVarLengthArray<char, 512> bytes;
        bytes.append(line.data(), int(line.size()));
        while (!lines.atEnd()) {
            const std::string_view next = lines.next();
            if (!IsContinuationLine(next)) {
                line = next;
                held = true;
                break;
            }
            bytes.append(next.data(), int(next.size()));
        }
        const int cut = valueStart(bytes, bytes.size(), f);
        const std::string_view value(bytes.constData() + cut, size_t(bytes.size() - cut));
        if (f == From || f == To || f == Subject)
            *targets[f] = DecodeEncodedWordsUtf8(value);
        else
            *targets[f] = QString::fromUtf8(value.data(), int(value.size()));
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

void ScanHeaderFields(const MessageParts& parts, MailAtrib* mail)
{
    HeaderTexts::read(parts.headerAt(0)).store(mail);
}
