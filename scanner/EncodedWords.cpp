#include "EncodedWords.h"
#include "ByteText.h"
#include "Codecs.h"
#include "ScaningThread.h"
#include <QTextCodec>
#include <QVarLengthArray>
#include <cstring>

namespace {

// The decoder reads characters as numbers: QChar units of a QString, or the bytes of Latin-1 or
// UTF-8 text (a Latin-1 byte is the character of the same number, and so is an ASCII byte of UTF-8).
// Utf8 says that bytes are UTF-8: the text around the words is decoded as such, and raw bytes from
// 0x80 inside a Q word are bytes of the word's charset, as some clients write them.
template <typename Ch>
ushort unit(Ch c)
{
    return ushort(c);
}

template <bool Utf8 = false>
void appendChars(QString* out, const ushort* s, int n)
{
    out->append(reinterpret_cast<const QChar*>(s), n);
}

template <bool Utf8 = false>
void appendChars(QString* out, const uchar* s, int n)
{
    if constexpr (Utf8)
        out->append(QString::fromUtf8(reinterpret_cast<const char*>(s), n));
    else
        out->append(QLatin1String(reinterpret_cast<const char*>(s), n));
}


int hexDigit(ushort u)
{
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

bool isSpace(ushort u)
{
    return u <= ' ' && (u == ' ' || u == '\t' || u == '\r' || u == '\n');
}

constexpr int kBytesOnStack = 256;
using Bytes = QVarLengthArray<char, kBytesOnStack>;

// One walk over a Q word's text: "_" is a blank, "=XY" one byte, anything else its Latin-1 byte;
// false at the first character that is not allowed (a raw byte from 0x80 is allowed when Raw8bit is
// set). Writes the bytes to o when Write is set.
template <bool Write, bool Raw8bit, typename Ch>
bool qWalk(const Ch* text, int n, char* o, int* bytes)
{
    int count = 0;
    for (int i = 0; i < n; ++i, ++count) {
        const ushort c = unit(text[i]);
        char b = char(c);
        if (c == '_') {
            b = ' ';
        } else if (c == '=') {
            const int hi = i + 2 < n ? hexDigit(unit(text[i + 1])) : -1;
            const int lo = hi >= 0 ? hexDigit(unit(text[i + 2])) : -1;
            if (lo < 0)
                return false;
            b = char(hi * 16 + lo);
            i += 2;
        } else if ((c > 0x7E && !(Raw8bit && c >= 0x80)) || c < 0x21) {
            return false;
        }
        if constexpr (Write)
            o[count] = b;
    }
    *bytes = count;
    return true;
}

// Bytes of a Q word. Beyond the room on the stack the output is sized only once the text has been
// found good, so a long text that fails early costs no more than the characters read.
template <bool Raw8bit, typename Ch>
bool qBytes(const Ch* text, int n, Bytes* out)
{
    int bytes = 0;
    if (n > kBytesOnStack && !qWalk<false, Raw8bit>(text, n, nullptr, &bytes))
        return false;
    out->resize(n); // never more bytes than characters
    if (!qWalk<true, Raw8bit>(text, n, out->data(), &bytes))
        return false;
    out->resize(bytes);
    return true;
}

bool isBase64Char(ushort c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'
           || c == '=';
}

// The bytes of a B word whose characters are all from the base64 alphabet or "="; ok false else.
QByteArray bBytes(const ushort* text, int n, bool* ok)
{
    for (int i = 0; i < n; ++i) {
        if (!isBase64Char(text[i]))
            return QByteArray();
    }
    Bytes chars;
    chars.resize(n);
    for (int i = 0; i < n; ++i)
        chars[i] = char(text[i]);
    *ok = true;
    return QByteArray::fromBase64(QByteArray::fromRawData(chars.constData(), n));
}

QByteArray bBytes(const uchar* text, int n, bool* ok)
{
    for (int i = 0; i < n; ++i) {
        if (!isBase64Char(text[i]))
            return QByteArray();
    }
    *ok = true;
    return QByteArray::fromBase64(QByteArray::fromRawData(reinterpret_cast<const char*>(text), n));
}

// Adds well-formed UTF-8 to out, decoded, and gives true; gives false, adding nothing, for bytes
// that are not (a broken or overlong sequence, a surrogate, a code point past U+10FFFF), that start
// with a byte order mark or that hold a noncharacter. What is left can be read only one way, so Qt's
// UTF-8 codec gives the same characters; the rest is left to it.
bool appendWellFormedUtf8(QString* out, const char* data, int size)
{
    if (size >= 3 && uchar(data[0]) == 0xEF && uchar(data[1]) == 0xBB && uchar(data[2]) == 0xBF)
        return false;
    const int old = out->size();
    out->resize(old + size); // never more UTF-16 units than bytes
    ushort* const start = reinterpret_cast<ushort*>(out->data()) + old;
    ushort* o = start;
    const uchar* p = reinterpret_cast<const uchar*>(data);
    const uchar* const end = p + size;
    const auto continuation = [&](int k) { return p + k < end && (p[k] & 0xC0) == 0x80; };
    while (p < end) {
        const uchar b = *p;
        uint cp;
        int n;
        if (b < 0x80) {
            cp = b;
            n = 1;
        } else if (b >= 0xC2 && b <= 0xDF && continuation(1)) {
            cp = (uint(b & 0x1F) << 6) | (p[1] & 0x3F);
            n = 2;
        } else if (b >= 0xE0 && b <= 0xEF && continuation(1) && continuation(2)) {
            cp = (uint(b & 0x0F) << 12) | (uint(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            n = 3;
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
                break;
        } else if (b >= 0xF0 && b <= 0xF4 && continuation(1) && continuation(2) && continuation(3)) {
            cp = (uint(b & 0x07) << 18) | (uint(p[1] & 0x3F) << 12) | (uint(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            n = 4;
            if (cp < 0x10000 || cp > 0x10FFFF)
                break;
        } else {
            break;
        }
        if ((cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE)
            break;
        if (cp >= 0x10000) {
            *o++ = ushort(0xD800 + ((cp - 0x10000) >> 10));
            *o++ = ushort(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            *o++ = ushort(cp);
        }
        p += n;
    }
    if (p < end) {
        out->resize(old);
        return false;
    }
    out->resize(old + int(o - start));
    return true;
}

// How a charset's codec reads bytes.
struct Charset {
    QTextCodec* codec = nullptr;
    // Qt's own Latin-1 codec gives every byte as the character of its number, its UTF-8 codec
    // every ASCII byte: such bytes can be added as Latin-1, without a decoded copy.
    bool latin1 = false;
    bool utf8 = false;
};

// CodecForCharset for a name given as characters, by their Latin-1 bytes ("?" beyond Latin-1).
template <typename Ch>
Charset charsetFor(const Ch* name, int n)
{
    static QTextCodec* const latin1Codec = QTextCodec::codecForMib(4);
    static QTextCodec* const utf8Codec = QTextCodec::codecForMib(106);
    Charset charset;
    if constexpr (sizeof(Ch) == 1) {
        // Latin-1 text: the name's bytes are its characters already.
        charset.codec = CodecForCharset(reinterpret_cast<const char*>(name), n);
    } else {
        QVarLengthArray<char, 64> bytes(n);
        for (int i = 0; i < n; ++i)
            bytes[i] = unit(name[i]) <= 0xFF ? char(unit(name[i])) : '?';
        charset.codec = CodecForCharset(bytes.constData(), n);
    }
    charset.latin1 = charset.codec && charset.codec == latin1Codec;
    charset.utf8 = charset.codec && charset.codec == utf8Codec;
    return charset;
}

// Where the "?=" that closes a word lies: the first one at or after a position. The words of one
// text are tried in order, so the search goes on from where the last one ended instead of starting
// over at every "=?" (an unclosed word repeated along a field would cost the square of its length).
template <typename Ch>
class CloseFinder
{
public:
    CloseFinder(const Ch* s, int n) : m_s(s), m_n(n) {}

    // The first i >= from with "?=" at i, or -1 when there is none.
    int from(int from)
    {
        if (!m_searched || (m_found >= 0 && from > m_found)) {
            m_searched = true;
            m_searchedFrom = from;
            m_found = search(from, m_n - 1);
            return m_found;
        }
        if (from < m_searchedFrom) {
            // Rare (words that overlap): only the stretch before the last search is new.
            const int found = search(from, qMin(m_searchedFrom, m_n - 1));
            if (found >= 0)
                return found;
        }
        return m_found;
    }

private:
    // The first "?=" starting in [from, to).
    int search(int from, int to) const
    {
        if constexpr (sizeof(Ch) == 1) {
            // Latin-1 bytes: each "?" found by memchr.
            const char* s = reinterpret_cast<const char*>(m_s);
            for (int i = from; i < to;) {
                const void* q = std::memchr(s + i, '?', size_t(to - i));
                if (!q)
                    return -1;
                i = int(static_cast<const char*>(q) - s);
                if (s[i + 1] == '=')
                    return i;
                ++i;
            }
            return -1;
        }
        for (int i = from; i < to; ++i) {
            if (unit(m_s[i]) == '?' && unit(m_s[i + 1]) == '=')
                return i;
        }
        return -1;
    }

    const Ch* m_s;
    int m_n;
    bool m_searched = false;
    int m_searchedFrom = 0; // the last search: the first "?=" at or after it is m_found
    int m_found = -1;
};

// One encoded word "=?charset?e?text?=" starting at pos (which holds "="), with no white space in
// it; on success appends the spaceCount characters at spaces and the word's decoded text to out,
// gives the word's end, and sets mayHoldNul when that text may hold a NUL character.
template <bool Utf8, typename Ch>
bool decodeWord(const Ch* s, int n, int pos, const Ch* spaces, int spaceCount, QString* out, int* end,
                bool* mayHoldNul, CloseFinder<Ch>& closes)
{
    if (pos + 1 >= n || unit(s[pos + 1]) != '?')
        return false;
    // A blank anywhere in the word makes it no word, so each search gives up at the first one.
    int q1 = pos + 2;
    int charsetEnd = -1; // up to an RFC 2231 language suffix
    while (q1 < n && unit(s[q1]) != '?') {
        if (isSpace(unit(s[q1])))
            return false;
        if (charsetEnd < 0 && unit(s[q1]) == '*')
            charsetEnd = q1;
        ++q1;
    }
    if (charsetEnd < 0)
        charsetEnd = q1;
    if (q1 + 2 >= n || unit(s[q1 + 2]) != '?')
        return false;
    // Only Q and B read as the letters themselves in either case: no other character's upper
    // case is one of them.
    const ushort e = unit(s[q1 + 1]);
    const bool isQ = e == 'Q' || e == 'q';
    if (!isQ && e != 'B' && e != 'b')
        return false;
    const int textStart = q1 + 3;
    // A blank in the text is looked for no further here: Q and B text never holds one.
    const int close = closes.from(textStart);
    if (close < 0)
        return false;

    Bytes qDecoded;
    QByteArray bDecoded;
    const char* data;
    int size;
    if (isQ) {
        if (!qBytes<Utf8>(s + textStart, close - textStart, &qDecoded))
            return false;
        data = qDecoded.constData();
        size = qDecoded.size();
    } else {
        bool ok = false;
        bDecoded = bBytes(s + textStart, close - textStart, &ok);
        if (!ok)
            return false;
        data = bDecoded.constData();
        size = bDecoded.size();
    }
    const Charset charset = charsetFor(s + pos + 2, charsetEnd - pos - 2);
    if (spaceCount > 0)
        appendChars(out, spaces, spaceCount);
    // Without a codec the bytes read as UTF-8 up to their first NUL, as QString::fromUtf8 of a
    // QByteArray does. NUL characters a codec gives are removed from the whole result at the end.
    // Latin-1 and well-formed UTF-8 give a NUL character only for a NUL byte.
    const bool nulByte = size > 0 && std::memchr(data, 0, size_t(size));
    if (charset.latin1 || (charset.utf8 && IsAscii(std::string_view(data, size_t(size))))) {
        out->append(QLatin1String(data, size));
        *mayHoldNul = *mayHoldNul || nulByte;
    } else if (charset.utf8 && appendWellFormedUtf8(out, data, size)) {
        *mayHoldNul = *mayHoldNul || nulByte;
    } else if (charset.codec) {
        out->append(charset.codec->toUnicode(data, size));
        *mayHoldNul = true;
    } else {
        out->append(QString::fromUtf8(data, int(qstrnlen(data, uint(size)))));
        *mayHoldNul = true;
    }
    *end = close + 2;
    return true;
}

template <typename Ch>
bool holdsWordStart(const Ch* s, int n)
{
    if constexpr (sizeof(Ch) == 1) {
        // Latin-1 bytes: each "=" found by memchr.
        const char* b = reinterpret_cast<const char*>(s);
        for (int i = 0; i + 1 < n;) {
            const void* eq = std::memchr(b + i, '=', size_t(n - 1 - i));
            if (!eq)
                return false;
            i = int(static_cast<const char*>(eq) - b);
            if (b[i + 1] == '?')
                return true;
            ++i;
        }
        return false;
    }
    for (int i = 0; i + 1 < n; ++i) {
        if (unit(s[i]) == '=' && unit(s[i + 1]) == '?')
            return true;
    }
    return false;
}

// The decoded text of s[0, n) added to out, which holds nothing before; mayHoldNul: s may hold a NUL.
template <bool Utf8, typename Ch>
void decodeWords(const Ch* s, int n, bool mayHoldNul, QString* out)
{
    out->reserve(n);
    int i = 0;
    bool lastWasWord = false;
    // The white space not yet copied: always the characters [spaceStart, i).
    int spaceStart = 0;
    CloseFinder<Ch> closes(s, n);
    while (i < n) {
        int end = 0;
        if (unit(s[i]) == '=') {
            const int spaceCount = lastWasWord ? 0 : i - spaceStart;
            if (decodeWord<Utf8>(s, n, i, s + spaceStart, spaceCount, out, &end, &mayHoldNul, closes)) {
                lastWasWord = true;
                i = spaceStart = end;
                continue;
            }
        }
        if (isSpace(unit(s[i]))) {
            ++i;
            continue;
        }
        lastWasWord = false;
        // This character and the plain ones after it, up to the next blank or "=", in one copy
        // with the white space before them.
        int runEnd = i + 1;
        while (runEnd < n && unit(s[runEnd]) != '=' && !isSpace(unit(s[runEnd])))
            ++runEnd;
        appendChars<Utf8>(out, s + spaceStart, runEnd - spaceStart);
        i = spaceStart = runEnd;
    }
    if (n > spaceStart)
        appendChars<Utf8>(out, s + spaceStart, n - spaceStart);
    if (mayHoldNul)
        out->remove(QChar(0));
}

} // namespace

QString DecodeEncodedWords(const QString& text)
{
    const ushort* s = reinterpret_cast<const ushort*>(text.constData());
    const int n = text.size();
    if (!holdsWordStart(s, n))
        return QString(text).remove(QChar(0));
    QString out;
    decodeWords<false>(s, n, text.contains(QChar(0)), &out);
    return out;
}

QString DecodeEncodedWords(QLatin1String text)
{
    const uchar* s = reinterpret_cast<const uchar*>(text.data());
    const int n = text.size();
    const bool nul = n > 0 && std::memchr(s, 0, size_t(n));
    if (!holdsWordStart(s, n))
        return nul ? QString(text).remove(QChar(0)) : QString(text);
    QString out;
    decodeWords<false>(s, n, nul, &out);
    return out;
}

QString DecodeEncodedWordsUtf8(std::string_view text)
{
    const uchar* s = reinterpret_cast<const uchar*>(text.data());
    const int n = int(text.size());
    if (IsAscii(text))
        return DecodeEncodedWords(QLatin1String(text.data(), n));
    const bool nul = std::memchr(s, 0, size_t(n));
    if (!holdsWordStart(s, n)) {
        QString out = QString::fromUtf8(text.data(), n);
        return nul ? out.remove(QChar(0)) : out;
    }
    QString out;
    decodeWords<true>(s, n, nul, &out);
    return out;
}

QString ScaningThread::DecodeAttName(QString text)
{
    // The caller may leave the header line's end on the name; it is not part of it.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return DecodeEncodedWords(text);
}

QString ScaningThread::DecodeAttName(QByteArray text)
{
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    return DecodeEncodedWordsUtf8(View(text));
}

QByteArray ScaningThread::QDecode(const QString& text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (int i = 0; i < text.size(); ++i) {
        const ushort u = text.at(i).unicode();
        bytes[i] = u <= 0xFF ? char(u) : char(0);
    }
    return QDecode(bytes);
}

QByteArray ScaningThread::QDecode(const QByteArray& data)
{
    QByteArray out;
    out.reserve(data.size());
    const char* const s = data.constData();
    const int n = data.size();
    int lineStart = 0;
    while (lineStart < n) {
        const int nl = data.indexOf('\n', lineStart);
        int textEnd = nl < 0 ? n : nl;
        const int next = nl < 0 ? n : nl + 1;
        if (textEnd > lineStart && s[textEnd - 1] == '\r')
            --textEnd;
        const int lineEnd = textEnd; // the line end, as it stands, runs from here to next
        // Blanks at the end of a line were added on the way, not encoded.
        while (textEnd > lineStart && (s[textEnd - 1] == ' ' || s[textEnd - 1] == '\t'))
            --textEnd;
        const bool softBreak = textEnd > lineStart && s[textEnd - 1] == '=';
        if (softBreak)
            --textEnd;
        for (int i = lineStart; i < textEnd; ++i) {
            const int hi = s[i] == '=' && i + 2 < textEnd ? HexDigitValue(s[i + 1]) : -1;
            const int lo = hi >= 0 ? HexDigitValue(s[i + 2]) : -1;
            if (lo >= 0) {
                out.append(char(hi * 16 + lo));
                i += 2;
            } else {
                out.append(s[i]);
            }
        }
        if (!softBreak)
            out.append(s + lineEnd, next - lineEnd);
        lineStart = next;
    }
    return out;
}
