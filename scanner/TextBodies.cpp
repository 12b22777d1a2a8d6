#include "AsciiPrefix.h"
#include "ByteText.h"
#include "LineReader.h"
#include "MimeText.h"
#include "Records.h"
#include "ScaningThread.h"

namespace {

constexpr int kMaxFieldBytes = 64 * 1024;

// What the header of one MIME part says about a text body in it.
struct TextPartHeader
{
    bool html = false;
    bool plain = false;
    QByteArray contentType; // the text Content-Type field with its continuation lines
    QString encoding;       // this part's own transfer encoding; empty: none (7bit)
    quint64 bodyStart = 0;  // read position after the line that ended the header
};

// Field names, matched in any case (see AsciiPrefix).
constexpr AsciiPrefix kTransferEncoding("Content-Transfer-Encoding: ");
constexpr AsciiPrefix kDisposition("Content-Disposition: ");
constexpr AsciiPrefix kMimeVersion("MIME-Version: 1.0");
constexpr AsciiPrefix kPlain("Content-Type: text/plain");
constexpr AsciiPrefix kHtml("Content-Type: text/html");
constexpr AsciiPrefix kTabCharset("\tcharset=");
constexpr AsciiPrefix kBlankCharset(" charset=");

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// TransferEncodingValue for a line in place. An ASCII line is its own Latin-1 text, and of ASCII
// characters QString::trimmed takes away exactly these blanks, so that case needs no decoded copy.
QString transferEncodingValue(std::string_view line)
{
    for (const char c : line) {
        if (uchar(c) >= 0x80)
            return LineReader::decode(QByteArray(line.data(), int(line.size()))).mid(27).trimmed();
    }
    if (line.size() < 27)
        return QString();
    size_t from = 27, to = line.size();
    while (from < to && isAsciiSpace(line[from]))
        ++from;
    while (to > from && isAsciiSpace(line[to - 1]))
        --to;
    return QString::fromLatin1(line.data() + from, int(to - from));
}

// Reads a part header from pos. A header whose first line (after an optional transfer-encoding
// line, and in a message of one multipart also an optional disposition and MIME-Version line) is
// not a text Content-Type line is left at once.
TextPartHeader readPartHeader(LineReader& reader, quint64 pos, bool oneLevel)
{
    TextPartHeader h;
    bool inType = false;
    reader.seek(pos);
    // Each line is looked at in place (cut at a NUL, as the scan reads text), until the next read.
    auto next = [&reader]() { return ReadTextLineView(reader); };
    for (;;) {
        std::string_view line = next();
        if (inType && IsContinuationLine(line)) {
            if (h.contentType.size() < kMaxFieldBytes)
                h.contentType.append(line.data(), int(line.size()));
        } else {
            inType = false;
        }
        if (kTransferEncoding.isStartOf(line)) {
            h.encoding = transferEncodingValue(line);
            line = next();
        }
        // Skipped only before the type line: below it, the line they would swallow may be the
        // part's transfer encoding.
        const bool beforeType = oneLevel && !h.html && !h.plain;
        if (beforeType && kDisposition.isStartOf(line))
            line = next();
        if (beforeType && kMimeVersion.isStartOf(line))
            line = next();

        if (kPlain.isStartOf(line)) {
            h.plain = true;
            h.contentType = QByteArray(line.data(), int(line.size()));
            inType = true;
        } else if (kHtml.isStartOf(line)) {
            h.html = true;
            h.contentType = QByteArray(line.data(), int(line.size()));
            inType = true;
        } else if (kTabCharset.isStartOf(line) || kBlankCharset.isStartOf(line)) {
            // A charset on a line of its own: read with the Content-Type field it continues.
        } else if (!h.html && !h.plain) {
            break;
        }
        if (line == "\n" || reader.atEnd())
            break;
    }
    h.bodyStart = reader.pos();
    return h;
}

struct TextBody
{
    bool found = false;
    bool hasEnd = false;
    quint64 start = 0;
    quint64 end = 0;
    QString charset;
    QString encoding;
};

TextBody bodyOf(const TextPartHeader& h, const QList<quint64>& pos, const QList<quint32>& len, int i)
{
    TextBody b;
    b.found = true;
    b.start = h.bodyStart;
    if (i + 1 < pos.size()) {
        b.hasEnd = true;
        const quint64 p = pos.at(i + 1);
        const quint64 l = len.at(i + 1);
        b.end = p >= l ? p - l : 0;
    }
    // Read as UTF-8 text like every header line; stored one Latin-1 byte per character.
    static const QByteArray kCharset = QByteArrayLiteral("charset"); // no new name for each part
    b.charset = QString::fromUtf8(MimeParameter(h.contentType, kCharset));
    b.encoding = h.encoding;
    return b;
}

// A body a reader can take: both offsets inside the file and in order.
bool usable(TextBody& b, quint64 fileSize)
{
    if (!b.found || !b.hasEnd)
        return false;
    b.start = qMin(b.start, fileSize);
    b.end = qMin(b.end, fileSize);
    return b.start > 0 && b.end >= b.start;
}

} // namespace

bool ScaningThread::LocateTextBodies(const QString& path, MailAtrib* mail)
{
    const bool has2 = !listOfDelimPos[2].isEmpty();
    const bool has1 = !listOfDelimPos[1].isEmpty();
    const bool has0 = !listOfDelimPos[0].isEmpty();
    QList<int> levels;
    if (has2 && has1 && has0)
        levels = {2, 1, 0};
    else if (!has2 && has1 && has0)
        levels = {1, 0};
    else if (!has2 && !has1 && has0)
        levels = {0};
    else
        return LocateSinglePartBody(path, mail);
    const bool oneLevel = levels.size() == 1;

    LineReader reader;
    if (!reader.open(path))
        return false;

    // The first text/html part and the first text/plain part are the bodies; the walk ends at the
    // HTML part.
    TextBody html, plain;
    for (int level : qAsConst(levels)) {
        const QList<quint64>& pos = listOfDelimPos[level];
        const QList<quint32>& len = listOfDelimLen[level];
        for (int i = 0; i < pos.size() && !html.found; ++i) {
            const TextPartHeader h = readPartHeader(reader, pos.at(i), oneLevel);
            if (h.html)
                html = bodyOf(h, pos, len, i);
            else if (h.plain && !plain.found)
                plain = bodyOf(h, pos, len, i);
        }
        if (html.found)
            break;
    }

    const quint64 size = reader.size();
    const bool htmlOk = usable(html, size);
    const bool plainOk = usable(plain, size);
    if (htmlOk) {
        StoreLatin1(mail->pHtmlCharset, html.charset);
        mail->ullHtmlStart = html.start;
        mail->ullHtmlEnd = html.end;
    }
    if (plainOk) {
        StoreLatin1(mail->pPlainCharset, plain.charset);
        mail->ullPlainStart = plain.start;
        mail->ullPlainEnd = plain.end;
    }
    // One encoding field: that of the body readers take (HTML when it has both offsets).
    if (htmlOk)
        StoreLatin1(mail->pTransferEncoding, html.encoding);
    else if (plainOk)
        StoreLatin1(mail->pTransferEncoding, plain.encoding);
    return true;
}
