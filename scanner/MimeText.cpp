#include "MimeText.h"

#include <cstring>

namespace {
bool isWs(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isTokenChar(char c) { return !isWs(c) && c != ';' && c != '=' && c != '"'; }

// One byte as QByteArray::toLower gives it: ASCII and Latin-1 capitals lowered.
uchar lowerLatin1(uchar c)
{
    return ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) ? uchar(c + 0x20) : c;
}

// Whether toLower() of the len bytes at p equals want (already lowered), without building it.
bool isName(const char* p, int len, const QByteArray& want)
{
    if (len != want.size())
        return false;
    const char* w = want.constData();
    for (int k = 0; k < len; ++k) {
        if (lowerLatin1(uchar(p[k])) != uchar(w[k]))
            return false;
    }
    return true;
}
} // namespace

QByteArray MimeParameter(const QByteArray& headerText, const QByteArray& name)
{
    const QByteArray want = name.toLower();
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
        // The value is walked for every parameter, to go on behind it; it is kept only for the one asked for.
        const bool wanted = isName(s + nameStart, nameEnd - nameStart, want);
        QByteArray value;
        if (j < n && s[j] == '"') {
            ++j;
            const int start = j;
            // Most quoted values hold no escape and no line break: taken as they stand.
            while (j < n && s[j] != '"' && s[j] != '\\' && s[j] != '\r' && s[j] != '\n')
                ++j;
            if (j >= n || s[j] == '"') {
                if (wanted)
                    value = QByteArray(s + start, j - start);
                if (j < n)
                    ++j;
            } else {
                int kept = j - start; // the plain run before the first escape or line break
                char* out = nullptr;
                if (wanted) {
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
                if (wanted)
                    value.resize(kept);
            }
        } else {
            const int vs = j;
            while (j < n && !isWs(s[j]) && s[j] != ';')
                ++j;
            if (wanted)
                value = headerText.mid(vs, j - vs);
        }
        i = j;
        if (wanted)
            return value.isEmpty() ? QByteArray("") : value;
    }
    return QByteArray();
}
