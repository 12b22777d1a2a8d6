#include "AttachmentRules.h"
#include "LineReader.h"
#include "ScaningThread.h"
#include "TextPartRules.h"

using AttachmentRules::equalsNoCase;
using AttachmentRules::startsWithNoCase;
using TextPartRules::CharsetLine;

namespace {

QByteArray readTextLine(LineReader& reader)
{
    QByteArray line = reader.readLine();
    const int nul = line.indexOf('\0');
    if (nul >= 0)
        line.truncate(nul);
    return line;
}

// The charset of a text Content-Type line, when it holds the charset parameter right after the type.
bool takeCharset(const QByteArray& line, const char* prefix, CharsetLine kind, QString* charset)
{
    const int at = TextPartRules::indexOfNoCase(line, prefix);
    if (at < 0)
        return false;
    *charset = QString::fromUtf8(TextPartRules::charsetValue(line, at + int(qstrlen(prefix)), kind));
    return true;
}

} // namespace

// Text bodies of a message without multipart boundaries: each recorded text Content-Type line starts a
// header to read; the first HTML one wins, else the last plain one.
bool ScaningThread::LocateSinglePartBody(const QString& path, MailAtrib* mail)
{
    LineReader reader;
    if (!reader.open(path))
        return false;

    bool htmlFound = false;
    QString transferEncoding, htmlCharset, plainCharset;
    const quint64 size = reader.size();
    const int entries = listOfSinglePartPos.size();

    for (int i = 0; i < entries && !htmlFound; ++i) {
        bool plainFound = false;
        if (!reader.seek(listOfSinglePartPos.at(i)))
            continue;
        for (;;) {
            QByteArray line = readTextLine(reader);
            if (startsWithNoCase(line, "Content-Transfer-Encoding: ")) {
                transferEncoding = QString::fromUtf8(TextPartRules::valueAfter(line, 27));
                line = readTextLine(reader);
            }
            if (startsWithNoCase(line, "Content-Type: text/plain")) {
                plainFound = true;
                takeCharset(line, "Content-Type: text/plain; charset=", CharsetLine::Plain, &plainCharset);
            } else if (startsWithNoCase(line, "Content-Type: text/html")) {
                htmlFound = true;
                takeCharset(line, "Content-Type: text/html; charset=", CharsetLine::Html, &htmlCharset);
            } else if (startsWithNoCase(line, "\tcharset=") || startsWithNoCase(line, " charset=")) {
                const QString cs = QString::fromUtf8(TextPartRules::charsetValue(line, 9, CharsetLine::Continuation));
                htmlCharset = cs;
                plainCharset = cs;
            } else if (equalsNoCase(line, "Content-Type: text\n")) {
                plainFound = true;
            } else if (!htmlFound && !plainFound) {
                break;
            }
            if (line == "\n" || reader.atEnd())
                break;
        }
        if (!htmlFound && !plainFound)
            continue;

        // The body starts after its header and runs to the next recorded line behind it.
        const quint64 start = reader.pos();
        quint64 end = size;
        if (i + 1 < entries) {
            end = start;
            for (int j = i + 1; j < entries; ++j) {
                if (listOfSinglePartPos.at(j) >= start) {
                    end = qMin(listOfSinglePartPos.at(j), size);
                    break;
                }
            }
        }
        const QString& encoding = transferEncoding.isEmpty() ? m_strSinglePartEncoding : transferEncoding;
        if (!encoding.isEmpty())
            StoreLatin1(mail->pTransferEncoding, encoding);
        if (htmlFound) {
            if (!htmlCharset.isEmpty())
                StoreLatin1(mail->pHtmlCharset, htmlCharset);
            mail->ullHtmlStart = start;
            mail->ullHtmlEnd = end;
        } else {
            if (!plainCharset.isEmpty())
                StoreLatin1(mail->pPlainCharset, plainCharset);
            mail->ullPlainStart = start;
            mail->ullPlainEnd = end;
        }
    }
    return true;
}
