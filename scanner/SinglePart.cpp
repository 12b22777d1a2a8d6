#include "AsciiPrefix.h"
#include "ByteText.h"
#include "LineReader.h"
#include "MimeText.h"
#include "ScaningThread.h"

namespace {

constexpr int kMaxFieldBytes = 64 * 1024;

constexpr AsciiPrefix kTransferEncoding("Content-Transfer-Encoding: ");
constexpr AsciiPrefix kPlain("Content-Type: text/plain");
constexpr AsciiPrefix kHtml("Content-Type: text/html");
constexpr AsciiPrefix kTabCharset("\tcharset=");
constexpr AsciiPrefix kBlankCharset(" charset=");
constexpr AsciiPrefix kBareText("Content-Type: text\n");

QByteArray readTextLine(LineReader& reader)
{
    QByteArray line = reader.readLine();
    CutAtNul(line);
    return line;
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
        QByteArray contentType; // the text Content-Type field with its continuation lines
        bool inType = false;
        bool typeIsHtml = false;
        for (;;) {
            QByteArray line = readTextLine(reader);
            if (inType && IsContinuationLine(line)) {
                if (contentType.size() < kMaxFieldBytes)
                    contentType += line;
            } else {
                inType = false;
            }
            if (kTransferEncoding.isStartOf(View(line))) {
                transferEncoding = TransferEncodingValue(line);
                line = readTextLine(reader);
            }
            if (kPlain.isStartOf(View(line))) {
                plainFound = true;
                typeIsHtml = false;
                contentType = line;
                inType = true;
            } else if (kHtml.isStartOf(View(line))) {
                htmlFound = true;
                typeIsHtml = true;
                contentType = line;
                inType = true;
            } else if (kTabCharset.isStartOf(View(line)) || kBlankCharset.isStartOf(View(line))) {
                // A charset on a line of its own: read with the Content-Type field it continues.
            } else if (kBareText.isWhole(View(line))) {
                plainFound = true;
                typeIsHtml = false;
                contentType = line;
                inType = true;
            } else if (!htmlFound && !plainFound) {
                break;
            }
            if (line == "\n" || reader.atEnd())
                break;
        }
        if (!htmlFound && !plainFound)
            continue;
        // Charsets are read as in the parts of a multipart; a part naming none keeps the one before.
        const QByteArray charset = MimeParameter(contentType, "charset");
        if (!charset.isNull())
            (typeIsHtml ? htmlCharset : plainCharset) = QString::fromUtf8(charset);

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
