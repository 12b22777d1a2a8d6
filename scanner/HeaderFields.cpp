#include "ByteText.h"
#include "DateText.h"
#include "EncodedWords.h"
#include "HeaderTexts.h"
#include "LineReader.h"
#include "Records.h"
#include "ScaningThread.h"

namespace {

enum Field { None = -1, From, To, Subject, Date, Priority };

const char* const kNames[] = {"From:", "To:", "Subject:", "Date:", "X-Priority:"};

Field fieldOf(std::string_view line)
{
    for (int f = From; f <= Priority; ++f) {
        if (StartsWithNoCase(line, kNames[f]))
            return Field(f);
    }
    return None;
}

// How many characters in front of the field's value: its name and colon, one blank or tab right
// after them, and for "Subject:  =?" the second blank too (it starts an encoded subject as well).
int valueStart(const QString& text, Field f)
{
    int cut = int(qstrlen(kNames[f]));
    if (cut < text.size() && (text.at(cut) == QLatin1Char(' ') || text.at(cut) == QLatin1Char('\t')))
        ++cut;
    if (f == Subject && text.midRef(cut).startsWith(QLatin1String(" =?")))
        ++cut;
    return cut;
}

// A line as text, added to the end of text. ASCII bytes are their own characters in UTF-8, so they
// need no decoding (nor a temporary string).
void appendLine(QString& text, std::string_view line)
{
    for (const char c : line) {
        if (uchar(c) >= 0x80) {
            text += QString::fromUtf8(line.data(), int(line.size()));
            return;
        }
    }
    text.append(QLatin1String(line.data(), int(line.size())));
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
        QString text = QString::fromUtf8(line.data(), int(line.size()));
        while (!reader.atEnd()) {
            const std::string_view next = ReadTextLineView(reader);
            if (!IsContinuationLine(next)) {
                line = next;
                held = true;
                break;
            }
            appendLine(text, next);
        }
        // The name is ASCII (a byte of another letter never matches it), so it is as many
        // characters as bytes at the start of the text.
        text.remove(0, valueStart(text, f));
        if (f == From || f == To || f == Subject)
            text = DecodeEncodedWords(text);
        *targets[f] = text;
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
