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

Field fieldOf(const QByteArray& line)
{
    for (int f = From; f <= Priority; ++f) {
        if (StartsWithNoCase(line, kNames[f]))
            return Field(f);
    }
    return None;
}

// The field's value: the text after its name and colon, less one blank or tab right after it.
QString valueOf(const QString& text, Field f)
{
    int cut = int(qstrlen(kNames[f]));
    if (cut < text.size() && (text.at(cut) == QLatin1Char(' ') || text.at(cut) == QLatin1Char('\t')))
        ++cut;
    return text.mid(cut);
}

} // namespace

HeaderTexts HeaderTexts::read(LineReader& reader)
{
    HeaderTexts texts;
    QString* targets[] = {&texts.from, &texts.to, &texts.subject, &texts.date, &texts.priority};
    QByteArray line;
    bool held = false; // the line after a field, read to see whether the field went on
    for (;;) {
        if (!held) {
            if (reader.atEnd())
                break;
            line = reader.readLine();
            CutAtNul(line);
        }
        held = false;
        if (line == "\n" || HasXmlDeclaration(line) || HasPlistDoctype(line))
            break;
        const Field f = fieldOf(line);
        if (f == None)
            continue;
        QString text = LineReader::decode(line);
        while (!reader.atEnd()) {
            QByteArray next = reader.readLine();
            CutAtNul(next);
            if (!IsContinuationLine(next)) {
                line = next;
                held = true;
                break;
            }
            text += LineReader::decode(next);
        }
        text = valueOf(text, f);
        // "Subject:  =?" with a second blank starts an encoded subject as well.
        if (f == Subject && text.startsWith(QLatin1String(" =?")))
            text.remove(0, 1);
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
