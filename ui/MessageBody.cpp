/*
 * Turns the recorded byte ranges of a message body into text for display. page() calls text(),
 * which has choose() pick the range, then reads the main piece and, for HTML, each linked
 * fragment, undoing the transfer encoding before the charset. Nothing is kept between calls, but
 * reading moves the caller's LineReader, so each read seeks to its own start first. A null string
 * from text() or page() means that there is no body.
 */
#include "MessageBody.h"
#include "Codecs.h"
#include "LineReader.h"
#include "Records.h"
#include "ScaningThread.h"
#include <QTextCodec>

MessageBody::Kind MessageBody::choose(const MailAtrib& mail, quint64* start, quint64* end)
{
    Kind kind = NoBody;
    quint64 s = 0, e = 0;
    // An offset of 0 counts as unset. With HTML at 500 to 0 and plain text at 200 to 450, the HTML
    // pair is incomplete and the plain range is chosen.
    if (mail.ullHtmlStart != 0 && mail.ullHtmlEnd != 0) {
        kind = HtmlBody;
        s = mail.ullHtmlStart;
        e = mail.ullHtmlEnd;
    } else if (mail.ullPlainStart != 0 && mail.ullPlainEnd != 0) {
        kind = PlainBody;
        s = mail.ullPlainStart;
        e = mail.ullPlainEnd;
    }
    if (start)
        *start = s;
    if (end)
        *end = e;
    return kind;
}

QTextCodec* MessageBody::codecFor(const char* charset)
{
    if (!charset)
        return nullptr;
    const QByteArray name(charset);
    // The comparison is case-sensitive, so the same name in capitals goes to the registry below.
    if (name == "ks_c_5601-1987")
        return CodecForCharset(QByteArrayLiteral("cp949"));
    return QTextCodec::codecForName(name);
}

QString MessageBody::decode(const QByteArray& bytes, QTextCodec* codec)
{
    if (codec)
        return codec->toUnicode(bytes);
    // Without a NUL the index is -1 and all bytes are used; for "ab", NUL, "cd" it is 2, and only
    // "ab" is decoded.
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(bytes.constData(), nul < 0 ? bytes.size() : nul);
}

QByteArray MessageBody::readLines(LineReader& file, quint64 start, quint64 end, LineEnds lineEnds,
                                  bool cutAtNul)
{
    QByteArray out;
    if (end <= start || !file.seek(start))
        return out;
    bool cut = false; // a NUL was met in the line in hand: the rest of it is dropped
    // The test is made before each piece, so one that begins before end is taken whole. From 100
    // to 110 with 8-byte lines, those at 100 and 108 are both read, up to 116.
    while (file.pos() < end && !file.atEnd()) {
        // A long line comes in pieces; only the last one ends in LF.
        QByteArray line = file.readPiece();
        if (line.isEmpty())
            break;
        const bool lineEnd = line.endsWith('\n');
        if (lineEnd)
            line.chop(1);
        if (cutAtNul) {
            // Once cut, later pieces of the same line are emptied from index 0. The LF was taken
            // off beforehand, so a cut line still ends in one when line ends are kept.
            const int nul = cut ? 0 : line.indexOf('\0');
            if (nul >= 0) {
                line.truncate(nul);
                cut = true;
            }
        }
        if (lineEnd)
            cut = false;
        out.append(line);
        if (lineEnd && lineEnds == LineEnds::Kept)
            out.append('\n');
    }
    return out;
}

QByteArray MessageBody::readBase64(LineReader& file, quint64 start, quint64 end)
{
    // Gathered whole before decoding, since a group of four Base64 characters may straddle two
    // pieces.
    QByteArray data;
    end = qMin(end, file.size());
    if (end <= start || !file.seek(start))
        return data;
    // Exactly the recorded range: the delimiter after it never reaches the decoder.
    while (file.pos() < end && !file.atEnd()) {
        QByteArray line = file.readPiece();
        if (line.isEmpty())
            break;
        // Only a CR before the LF is dropped, so the bytes before end keep their places.
        if (file.pos() > end)
            line.truncate(int(end - file.lineStart()));
        data.append(line);
    }
    data.replace('\r', QByteArray());
    return QByteArray::fromBase64(data);
}

namespace {

// The text of one body piece from start to end, by its transfer encoding and charset.
QString pieceText(LineReader& file, quint64 start, quint64 end, const char* charset, const char* transferEncoding,
                  bool html)
{
    QTextCodec* codec = MessageBody::codecFor(charset);
    const QByteArray encoding = transferEncoding ? QByteArray(transferEncoding) : QByteArray();
    using LineEnds = MessageBody::LineEnds;
    if (transferEncoding && encoding.compare("quoted-printable", Qt::CaseInsensitive) == 0)
        return MessageBody::decode(ScaningThread::QDecode(MessageBody::readLines(file, start, end, LineEnds::Kept, true)),
                                   codec);
    if (transferEncoding && encoding.compare("base64", Qt::CaseInsensitive) == 0)
        return MessageBody::decode(MessageBody::readBase64(file, start, end), codec);
    // An 8-bit HTML body is read by a text stream, where a NUL does not end the line.
    const bool htmlOther = transferEncoding && html;
    // Plain text, and HTML with no transfer encoding given, lose the rest of a line after a NUL.
    // Other HTML keeps it, though decode() without a codec still stops at the first NUL.
    return MessageBody::decode(MessageBody::readLines(file, start, end, LineEnds::Kept, !htmlOther), codec);
}

} // namespace

QString MessageBody::text(LineReader& file, const MailAtrib& mail, Kind* kindOut)
{
    quint64 start = 0, end = 0;
    const Kind kind = choose(mail, &start, &end);
    if (kindOut)
        *kindOut = kind;
    if (kind == NoBody)
        return QString();
    const bool html = kind == HtmlBody;
    QString result = pieceText(file, start, end, html ? mail.pHtmlCharset : mail.pPlainCharset,
                               mail.pTransferEncoding, html);
    for (const HtmlFragment* f = html ? mail.pHtmlFragments : nullptr; f; f = f->pNext)
        result += pieceText(file, f->ullStart, f->ullEnd, f->pCharset, f->pTransferEncoding, true);
    // Null is reserved for a message without a body, so a body that decodes to nothing becomes an
    // empty string.
    if (result.isNull())
        result = QLatin1String("");
    return result;
}

QString MessageBody::plainPage(const QString& text)
{
    return QStringLiteral("<html><body><pre style=\"white-space: pre-wrap; word-wrap: break-word; "
                          "font-family: inherit; margin: 0\">")
        + text.toHtmlEscaped() + QStringLiteral("</pre></body></html>");
}

QString MessageBody::page(LineReader& file, const MailAtrib& mail)
{
    Kind kind = NoBody;
    const QString body = text(file, mail, &kind);
    if (kind == NoBody)
        return QString();
    return kind == PlainBody ? plainPage(body) : body;
}
