#include "EncodedWords.h"
#include "Codecs.h"
#include "ScaningThread.h"
#include <QTextCodec>

namespace {

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Bytes of a Q word: "_" is a blank, "=XY" one byte, anything else its Latin-1 byte.
bool qBytes(const QStringRef& text, QByteArray* out)
{
    out->reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('_')) {
            out->append(' ');
        } else if (c == QLatin1Char('=')) {
            if (i + 2 >= text.size())
                return false;
            const int hi = hexDigit(text.at(i + 1));
            const int lo = hexDigit(text.at(i + 2));
            if (hi < 0 || lo < 0)
                return false;
            out->append(char(hi * 16 + lo));
            i += 2;
        } else {
            if (c.unicode() > 0x7E || c.unicode() < 0x21)
                return false;
            out->append(char(c.unicode()));
        }
    }
    return true;
}

// One encoded word "=?charset?e?text?=" starting at pos; on success gives its end and decoded text.
bool decodeWord(const QString& s, int pos, int* end, QString* decoded)
{
    if (!s.midRef(pos).startsWith(QLatin1String("=?")))
        return false;
    const int q1 = s.indexOf(QLatin1Char('?'), pos + 2);
    if (q1 < 0 || q1 + 2 >= s.size() || s.at(q1 + 2) != QLatin1Char('?'))
        return false;
    const QChar enc = s.at(q1 + 1).toUpper();
    if (enc != QLatin1Char('Q') && enc != QLatin1Char('B'))
        return false;
    const int textStart = q1 + 3;
    const int close = s.indexOf(QLatin1String("?="), textStart);
    if (close < 0)
        return false;
    for (int i = pos + 2; i < close; ++i) {
        if (isSpace(s.at(i)))
            return false;
    }
    QString charset = s.mid(pos + 2, q1 - pos - 2);
    const int star = charset.indexOf(QLatin1Char('*')); // RFC 2231 language suffix
    if (star >= 0)
        charset.truncate(star);
    const QStringRef payload = s.midRef(textStart, close - textStart);

    QByteArray bytes;
    if (enc == QLatin1Char('Q')) {
        if (!qBytes(payload, &bytes))
            return false;
    } else {
        const QByteArray b64 = payload.toLatin1();
        for (char c : b64) {
            const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                            || c == '+' || c == '/' || c == '=';
            if (!ok)
                return false;
        }
        bytes = QByteArray::fromBase64(b64);
    }
    QTextCodec* codec = CodecForCharset(charset.toLatin1());
    QString text = codec ? codec->toUnicode(bytes) : QString::fromUtf8(bytes);
    text.remove(QChar(0));
    *decoded = text;
    *end = close + 2;
    return true;
}

} // namespace

QString DecodeEncodedWords(const QString& text)
{
    if (!text.contains(QLatin1String("=?")))
        return QString(text).remove(QChar(0));
    QString out;
    out.reserve(text.size());
    int i = 0;
    bool lastWasWord = false;
    QString pendingSpace;
    while (i < text.size()) {
        int end = 0;
        QString decoded;
        if (text.at(i) == QLatin1Char('=') && decodeWord(text, i, &end, &decoded)) {
            if (!lastWasWord)
                out += pendingSpace;
            pendingSpace.clear();
            out += decoded;
            lastWasWord = true;
            i = end;
            continue;
        }
        if (isSpace(text.at(i))) {
            pendingSpace += text.at(i);
            ++i;
            continue;
        }
        out += pendingSpace;
        pendingSpace.clear();
        lastWasWord = false;
        // This character and the plain ones after it, up to the next blank or "=", in one copy.
        int runEnd = i + 1;
        while (runEnd < text.size() && text.at(runEnd) != QLatin1Char('=') && !isSpace(text.at(runEnd)))
            ++runEnd;
        out.append(text.constData() + i, runEnd - i);
        i = runEnd;
    }
    out += pendingSpace;
    out.remove(QChar(0));
    return out;
}

QString ScaningThread::DecodeAttName(QString text)
{
    // The caller may leave the header line's end on the name; it is not part of it.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return DecodeEncodedWords(text);
}

QByteArray ScaningThread::QDecode(const QString& text)
{
    static const int hexVal[23] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0, 0, 0, 0, 10, 11, 12, 13, 14, 15};
    auto value = [](QChar c) {
        const ushort u = c.toUpper().unicode();
        return (u >= 0x30 && u <= 0x46) ? hexVal[u - 0x30] : 0;
    };
    QByteArray out;
    out.reserve(text.size());
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('=') && i + 2 < n) {
            out.append(char(16 * value(text.at(i + 1)) + value(text.at(i + 2))));
            i += 2;
        } else if (c == QLatin1Char('=')) {
            out.append('=');
        } else {
            out.append(c.unicode() <= 0xFF ? char(c.unicode()) : char(0));
        }
    }
    return out;
}
