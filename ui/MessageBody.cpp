#include "MessageBody.h"
#include "Codecs.h"
#include "LineReader.h"
#include "PreviewWindow.h"
#include "Records.h"
#include <QTextCodec>

MessageBody::Kind MessageBody::choose(const MailAtrib& mail, quint64* start, quint64* end)
{
    Kind kind = NoBody;
    quint64 s = 0, e = 0;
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
    if (name == "ks_c_5601-1987")
        return CodecForCharset(QByteArrayLiteral("cp949"));
    return QTextCodec::codecForName(name);
}

QString MessageBody::decode(const QByteArray& bytes, QTextCodec* codec)
{
    if (codec)
        return codec->toUnicode(bytes);
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(bytes.constData(), nul < 0 ? bytes.size() : nul);
}

QByteArray MessageBody::readLines(LineReader& file, quint64 start, quint64 end, bool softBreaks,
                                  bool cutAtNul)
{
    QByteArray out;
    if (end <= start || !file.seek(start))
        return out;
    bool cut = false; // a NUL was met in the line in hand: the rest of it is dropped
    while (file.pos() < end && !file.atEnd()) {
        // A long line comes in pieces; only the last one ends in LF.
        QByteArray line = file.readLine();
        if (line.isEmpty())
            break;
        const bool lineEnd = line.endsWith('\n');
        bool lineBreak = lineEnd;
        if (lineBreak) {
            line.chop(1);
            if (softBreaks && line.endsWith('=')) {
                line.chop(1);
                lineBreak = false;
            }
        }
        if (cutAtNul) {
            const int nul = cut ? 0 : line.indexOf('\0');
            if (nul >= 0) {
                line.truncate(nul);
                cut = true;
            }
        }
        if (lineEnd)
            cut = false;
        out.append(line);
        if (lineBreak)
            out.append('\n');
    }
    return out;
}

QByteArray MessageBody::readBase64(LineReader& file, quint64 start, quint64 end)
{
    QByteArray data;
    end = qMin(end, file.size());
    if (end <= start || !file.seek(start))
        return data;
    // Exactly the recorded range: the delimiter after it never reaches the decoder.
    while (file.pos() < end && !file.atEnd()) {
        QByteArray line = file.readLine();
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

QString MessageBody::text(LineReader& file, const MailAtrib& mail, Kind* kindOut)
{
    quint64 start = 0, end = 0;
    const Kind kind = choose(mail, &start, &end);
    if (kindOut)
        *kindOut = kind;
    if (kind == NoBody)
        return QString();
    QTextCodec* codec = codecFor(kind == HtmlBody ? mail.pHtmlCharset : mail.pPlainCharset);
    const QByteArray encoding = mail.pTransferEncoding ? QByteArray(mail.pTransferEncoding) : QByteArray();

    QString result;
    if (mail.pTransferEncoding && encoding.compare("quoted-printable", Qt::CaseInsensitive) == 0) {
        // Latin-1 carries every byte through to the escape decoder unchanged.
        const QByteArray raw = readLines(file, start, end, true, true);
        result = decode(PreviewWindow::QDecode(QString::fromLatin1(raw)), codec);
    } else if (mail.pTransferEncoding && encoding.compare("base64", Qt::CaseInsensitive) == 0) {
        result = decode(readBase64(file, start, end), codec);
    } else {
        // An 8-bit HTML body is read by a text stream, where a NUL does not end the line.
        const bool htmlOther = mail.pTransferEncoding && kind == HtmlBody;
        result = decode(readLines(file, start, end, false, !htmlOther), codec);
    }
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
