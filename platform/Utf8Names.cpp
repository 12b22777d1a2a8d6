/*
 * Decides whether a file name can become part of a list line and converts it to UTF-16.
 * appendUsable tests the whole name before it touches units, so a refused name leaves no partial
 * text behind.
 */
#include "Utf8Names.h"
#include <QString>

bool Utf8Names::isValid(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int n = bytes.size();
    int i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        unsigned min;
        unsigned cp;
        // The lead byte gives the length, the smallest code point that needs that length, and the
        // first payload bits.
        if ((c & 0xE0) == 0xC0) { len = 2; min = 0x80; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; min = 0x800; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; min = 0x10000; cp = c & 0x07; }
        else return false;
        if (i + len > n)
            return false;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // E2 82 AC gives 0x20AC, above the minimum 0x800, and passes. C0 AF gives 0x2F, below
        // 0x80, so it is overlong; ED A0 80 gives the surrogate 0xD800.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

bool Utf8Names::appendUsable(const char* name, int length, std::vector<ushort>& units)
{
    bool ascii = true;
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '\n' || c == '\r')
            return false;
        ascii = ascii && c < 0x80;
    }
    if (ascii) {
        // Each ASCII byte is one UTF-16 unit of the same value, so no decoding is needed.
        units.insert(units.end(), name, name + length); // the common case
        return true;
    }
    const QByteArray bytes = QByteArray::fromRawData(name, length);
    if (!isValid(bytes))
        return false;
    const QString text = QString::fromUtf8(bytes);
    const auto* p = reinterpret_cast<const ushort*>(text.constData());
    units.insert(units.end(), p, p + text.size());
    return true;
}
