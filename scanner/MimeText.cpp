#include "MimeText.h"
#include "ByteText.h"
#include "Codecs.h"
#include <QList>
#include <QTextCodec>
#include <algorithm>
#include <cstring>

namespace {
// Byte classes of the parameter walk, one look each.
enum : uchar { kWs = 1, kNameEnd = 2, kQuotedEnd = 4, kValueEnd = 8 };
struct ByteClasses
{
    uchar of[256] = {};
    constexpr ByteClasses()
    {
        for (const char c : {' ', '\t', '\r', '\n'})
            of[uchar(c)] |= kWs | kNameEnd | kValueEnd;
        for (const char c : {';', '=', '"'})
            of[uchar(c)] |= kNameEnd;
        for (const char c : {'"', '\\', '\r', '\n'})
            of[uchar(c)] |= kQuotedEnd;
        of[uchar(';')] |= kValueEnd;
    }
};
constexpr ByteClasses kClasses;
bool isWs(char c) { return kClasses.of[uchar(c)] & kWs; }
bool isTokenChar(char c) { return !(kClasses.of[uchar(c)] & kNameEnd); }

// One byte as QByteArray::toLower gives it: ASCII and Latin-1 capitals lowered.
constexpr uchar lowerLatin1Of(uchar c)
{
    return ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) ? uchar(c + 0x20) : c;
}
struct LowerTable
{
    uchar of[256] = {};
    constexpr LowerTable()
    {
        for (int c = 0; c < 256; ++c)
            of[c] = lowerLatin1Of(uchar(c));
    }
};
constexpr LowerTable kLower;
uchar lowerLatin1(uchar c)
{
    return kLower.of[c];
}

// Whether toLower() of the len bytes at p equals toLower() of want, without building either
// (see docs/performance.md, "Parameter names compared in place").
bool isName(const char* p, int len, const QByteArray& want)
{
    if (len != want.size())
        return false;
    const char* w = want.constData();
    for (int k = 0; k < len; ++k) {
        if (lowerLatin1(uchar(p[k])) != lowerLatin1(uchar(w[k])))
            return false;
    }
    return true;
}

// Walks the parameters of headerText. wanted(name, length) says whether a parameter's value is
// needed; take(value) gets each needed value and returns true to end the walk.
template <typename Wanted, typename Take>
void walkParameters(const QByteArray& headerText, Wanted wanted, Take take)
{
    const char* const s = headerText.constData();
    const int n = headerText.size();
    int i = 0;
    while (i < n) {
        // A parameter name starts after ";" (or at a word boundary) and is followed by "=".
        const void* semi = std::memchr(s + i, ';', size_t(n - i));
        if (!semi)
            break;
        i = int(static_cast<const char*>(semi) - s) + 1;
        while (i < n && isWs(s[i]))
            ++i;
        const int nameStart = i;
        while (i < n && isTokenChar(s[i]))
            ++i;
        const int nameEnd = i;
        int j = i;
        while (j < n && isWs(s[j]))
            ++j;
        if (j >= n || s[j] != '=')
            continue;
        ++j;
        while (j < n && isWs(s[j]))
            ++j;
        // The value is walked for every parameter, to go on behind it; it is kept only for the ones asked for.
        const bool keep = wanted(s + nameStart, nameEnd - nameStart);
        QByteArray value;
        if (j < n && s[j] == '"') {
            ++j;
            const int start = j;
            // Most quoted values hold no escape and no line break: taken as they stand.
            while (j < n && !(kClasses.of[uchar(s[j])] & kQuotedEnd))
                ++j;
            if (j >= n || s[j] == '"') {
                if (keep)
                    value = QByteArray(s + start, j - start);
                if (j < n)
                    ++j;
            } else {
                int kept = j - start; // the plain run before the first escape or line break
                char* out = nullptr;
                if (keep) {
                    value.resize(n - start);
                    out = value.data();
                    std::memcpy(out, s + start, size_t(kept));
                }
                while (j < n && s[j] != '"') {
                    if (s[j] == '\\' && j + 1 < n)
                        ++j;
                    if (s[j] != '\r' && s[j] != '\n') {
                        if (out)
                            out[kept] = s[j];
                        ++kept;
                    }
                    ++j;
                }
                if (j < n)
                    ++j;
                if (keep)
                    value.resize(kept);
            }
        } else {
            const int vs = j;
            while (j < n && !(kClasses.of[uchar(s[j])] & kValueEnd))
                ++j;
            if (keep)
                value = QByteArray(s + vs, j - vs); // as mid() gives it: vs > 0, so never all of it
        }
        i = j;
        if (keep && take(value.isEmpty() ? QByteArray("") : value))
            return;
    }
}

// "%" and two hexadecimal digits make one byte; any other byte, a "%" without its digits too, stays.
QByteArray percentDecoded(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const int hi = text.at(i) == '%' && i + 2 < n ? HexDigitValue(text.at(i + 1)) : -1;
        const int lo = hi >= 0 ? HexDigitValue(text.at(i + 2)) : -1;
        if (lo >= 0) {
            out.append(char(hi * 16 + lo));
            i += 2;
        } else {
            out.append(text.at(i));
        }
    }
    return out;
}

// One piece of an RFC 2231 value: its number (-1 for the unnumbered "name*=") and whether it is
// percent-encoded.
struct Piece
{
    int number;
    bool encoded;
    QByteArray value;
};

// Whether the parameter name p[0, len) is name (in any case) followed by "*", "*N" or "*N*".
bool extendedPiece(const char* p, int len, const QByteArray& name, Piece* piece)
{
    const int base = name.size();
    if (len <= base || p[base] != '*' || !isName(p, base, name))
        return false;
    int at = base + 1;
    if (at == len) {
        piece->number = -1;
        piece->encoded = true;
        return true;
    }
    int number = 0;
    const int digitsStart = at;
    while (at < len && p[at] >= '0' && p[at] <= '9' && at - digitsStart < 6)
        number = number * 10 + (p[at++] - '0');
    if (at == digitsStart)
        return false;
    piece->number = number;
    piece->encoded = at + 1 == len && p[at] == '*';
    return at == len || piece->encoded;
}

} // namespace

QByteArray MimeParameter(const QByteArray& headerText, const QByteArray& name)
{
    QByteArray found;
    walkParameters(
        headerText, [&](const char* p, int len) { return isName(p, len, name); },
        [&](const QByteArray& value) {
            found = value;
            return true;
        });
    return found;
}

bool HasMimeParameter(const QByteArray& headerText, const QByteArray& name, const QByteArray& orName)
{
    Piece piece{};
    const auto named = [&](const char* p, int len, const QByteArray& n) {
        return !n.isEmpty() && (isName(p, len, n) || extendedPiece(p, len, n, &piece));
    };
    bool found = false;
    walkParameters(
        headerText, [&](const char* p, int len) { return named(p, len, name) || named(p, len, orName); },
        [&](const QByteArray&) {
            found = true;
            return true;
        });
    return found;
}

QString MimeExtendedParameter(const QByteArray& headerText, const QByteArray& name)
{
    QList<Piece> pieces;
    Piece piece{};
    walkParameters(
        headerText, [&](const char* p, int len) { return extendedPiece(p, len, name, &piece); },
        [&](const QByteArray& value) {
            piece.value = value;
            pieces.append(piece);
            return false;
        });
    if (pieces.isEmpty())
        return QString();
    // The unnumbered form stands alone; pieces go in number order, the first of a number counting.
    const auto single = std::find_if(pieces.cbegin(), pieces.cend(), [](const Piece& x) { return x.number < 0; });
    QList<Piece> parts;
    if (single != pieces.cend()) {
        parts.append(*single);
    } else {
        std::stable_sort(pieces.begin(), pieces.end(),
                         [](const Piece& x, const Piece& y) { return x.number < y.number; });
        for (const Piece& x : pieces) {
            if (parts.isEmpty() || parts.last().number != x.number)
                parts.append(x);
        }
    }
    QByteArray charset;
    QByteArray bytes;
    for (int k = 0; k < parts.size(); ++k) {
        QByteArray value = parts.at(k).value;
        if (!parts.at(k).encoded) {
            bytes += value;
            continue;
        }
        // charset'language' before the first piece's bytes.
        if (k == 0) {
            const int tick = value.indexOf('\'');
            const int tick2 = tick < 0 ? -1 : value.indexOf('\'', tick + 1);
            if (tick2 >= 0) {
                charset = value.left(tick).trimmed();
                value = value.mid(tick2 + 1);
            }
        }
        bytes += percentDecoded(value);
    }
    QTextCodec* codec = charset.isEmpty() ? nullptr : CodecForCharset(charset);
    QString text = codec ? codec->toUnicode(bytes) : QString::fromUtf8(bytes);
    text.remove(QChar(0));
    return text.isNull() ? QString(QLatin1String("")) : text;
}
