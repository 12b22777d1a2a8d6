#include "EncodedWords.h"
#include "Codecs.h"
#include "ScaningThread.h"
#include <QTextCodec>
#include <QVarLengthArray>
#include <cstring>

namespace {

int hexDigit(ushort u)
{
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

bool isSpace(ushort u)
{
    return u == ' ' || u == '\t' || u == '\r' || u == '\n';
}

int indexOfChar(const ushort* s, int n, int from, ushort c)
{
    for (int i = from; i < n; ++i) {
        if (s[i] == c)
            return i;
    }
    return -1;
}

// The first "?=" at or after from.
int indexOfClose(const ushort* s, int n, int from)
{
    for (int i = from; i + 1 < n; ++i) {
        if (s[i] == '?' && s[i + 1] == '=')
            return i;
    }
    return -1;
}

using Bytes = QVarLengthArray<char, 256>;

// Bytes of a Q word: "_" is a blank, "=XY" one byte, anything else its Latin-1 byte.
bool qBytes(const ushort* text, int n, Bytes* out)
{
    out->reserve(n);
    for (int i = 0; i < n; ++i) {
        const ushort c = text[i];
        if (c == '_') {
            out->append(' ');
        } else if (c == '=') {
            if (i + 2 >= n)
                return false;
            const int hi = hexDigit(text[i + 1]);
            const int lo = hexDigit(text[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            out->append(char(hi * 16 + lo));
            i += 2;
        } else {
            if (c > 0x7E || c < 0x21)
                return false;
            out->append(char(c));
        }
    }
    return true;
}

// The characters of a B word, all of them from the base64 alphabet or "=".
bool bChars(const ushort* text, int n, Bytes* out)
{
    out->reserve(n);
    for (int i = 0; i < n; ++i) {
        const ushort c = text[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
                        || c == '/' || c == '=';
        if (!ok)
            return false;
        out->append(char(c));
    }
    return true;
}

// CodecForCharset for a name given as characters, by their Latin-1 bytes ("?" beyond Latin-1). A
// word's charset is nearly always one of the few the thread saw last; those are kept here, so the
// name needs no copy and no shared lookup (the answer for a name never changes).
QTextCodec* codecFor(const ushort* name, int n)
{
    struct Kept {
        QByteArray name;
        QTextCodec* codec = nullptr;
        bool used = false;
    };
    constexpr int kKept = 8;
    thread_local Kept kept[kKept];
    thread_local int next = 0;
    char bytes[64];
    const bool keep = n <= int(sizeof bytes);
    if (keep) {
        for (int i = 0; i < n; ++i)
            bytes[i] = name[i] <= 0xFF ? char(name[i]) : '?';
        for (const Kept& k : kept) {
            if (k.used && k.name.size() == n && std::memcmp(k.name.constData(), bytes, size_t(n)) == 0)
                return k.codec;
        }
    }
    QByteArray latin1(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        latin1[i] = name[i] <= 0xFF ? char(name[i]) : '?';
    QTextCodec* codec = CodecForCharset(latin1);
    if (keep) {
        Kept& k = kept[next];
        next = (next + 1) % kKept;
        k.name = latin1;
        k.codec = codec;
        k.used = true;
    }
    return codec;
}

// One encoded word "=?charset?e?text?=" starting at pos (which holds "="); on success appends
// the spaces before it (when given) and its decoded text to out, and gives its end.
bool decodeWord(const ushort* s, int n, int pos, const QStringRef& spaces, QString* out, int* end)
{
    if (pos + 1 >= n || s[pos + 1] != '?')
        return false;
    const int q1 = indexOfChar(s, n, pos + 2, '?');
    if (q1 < 0 || q1 + 2 >= n || s[q1 + 2] != '?')
        return false;
    // Only Q and B read as the letters themselves in either case: no other character's upper
    // case is one of them.
    const ushort e = s[q1 + 1];
    const bool isQ = e == 'Q' || e == 'q';
    if (!isQ && e != 'B' && e != 'b')
        return false;
    const int textStart = q1 + 3;
    const int close = indexOfClose(s, n, textStart);
    if (close < 0)
        return false;
    for (int i = pos + 2; i < close; ++i) {
        if (isSpace(s[i]))
            return false;
    }
    int charsetEnd = indexOfChar(s, q1, pos + 2, '*'); // RFC 2231 language suffix
    if (charsetEnd < 0)
        charsetEnd = q1;

    Bytes bytes;
    QByteArray b64Decoded;
    const char* data;
    int size;
    if (isQ) {
        if (!qBytes(s + textStart, close - textStart, &bytes))
            return false;
        data = bytes.constData();
        size = bytes.size();
    } else {
        if (!bChars(s + textStart, close - textStart, &bytes))
            return false;
        b64Decoded = QByteArray::fromBase64(QByteArray::fromRawData(bytes.constData(), bytes.size()));
        data = b64Decoded.constData();
        size = b64Decoded.size();
    }
    QTextCodec* codec = codecFor(s + pos + 2, charsetEnd - pos - 2);
    out->append(spaces);
    // Without a codec the bytes read as UTF-8 up to their first NUL, as QString::fromUtf8 of a
    // QByteArray does. NUL characters the codec gives are removed from the whole result at the end.
    if (codec)
        out->append(codec->toUnicode(data, size));
    else
        out->append(QString::fromUtf8(data, int(qstrnlen(data, uint(size)))));
    *end = close + 2;
    return true;
}

bool holdsWordStart(const ushort* s, int n)
{
    for (int i = 0; i + 1 < n; ++i) {
        if (s[i] == '=' && s[i + 1] == '?')
            return true;
    }
    return false;
}

} // namespace

QString DecodeEncodedWords(const QString& text)
{
    const ushort* s = reinterpret_cast<const ushort*>(text.constData());
    const int n = text.size();
    if (!holdsWordStart(s, n))
        return QString(text).remove(QChar(0));
    QString out;
    out.reserve(n);
    int i = 0;
    bool lastWasWord = false;
    // The white space not yet copied: always the characters [spaceStart, i).
    int spaceStart = 0;
    while (i < n) {
        int end = 0;
        if (s[i] == '=') {
            const QStringRef spaces = lastWasWord ? QStringRef() : text.midRef(spaceStart, i - spaceStart);
            if (decodeWord(s, n, i, spaces, &out, &end)) {
                lastWasWord = true;
                i = spaceStart = end;
                continue;
            }
        }
        if (isSpace(s[i])) {
            ++i;
            continue;
        }
        out.append(text.constData() + spaceStart, i - spaceStart);
        lastWasWord = false;
        // This character and the plain ones after it, up to the next blank or "=", in one copy.
        int runEnd = i + 1;
        while (runEnd < n && s[runEnd] != '=' && !isSpace(s[runEnd]))
            ++runEnd;
        out.append(text.constData() + i, runEnd - i);
        i = spaceStart = runEnd;
    }
    out.append(text.constData() + spaceStart, n - spaceStart);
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
