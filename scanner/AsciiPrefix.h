#pragma once
// An ASCII field-name prefix matched against the start of a line, its letters in either case, eight
// bytes at a time: each byte of the line, with the case bit (0x20) set where the prefix has a letter,
// must equal the prefix's byte with its letters lowered. A letter then matches only itself in either
// case, any other byte only itself: the same test as comparing byte by byte after ASCII or Latin-1
// lowering (no byte but an ASCII letter lowers to an ASCII letter).
#include <QtGlobal>
#include <cstring>
#include <string_view>

template <size_t N> // the literal's size, with its NUL
class AsciiPrefix
{
public:
    static constexpr size_t kSize = N - 1;

    constexpr explicit AsciiPrefix(const char (&text)[N])
    {
        for (size_t i = 0; i < kSize; ++i) {
            const char c = text[i];
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            m_lower[i] = letter ? char(c | 0x20) : c;
            m_fold[i] = letter ? char(0x20) : char(0);
        }
    }

    bool isStartOf(std::string_view line) const
    {
        if (line.size() < kSize)
            return false;
        // Most lines differ in their first byte.
        if (char(line[0] | m_fold[0]) != m_lower[0])
            return false;
        if constexpr (kSize >= 8) {
            for (size_t at = 0; at + 8 <= kSize; at += 8) {
                if (!wordMatches(line, at, 8))
                    return false;
            }
            // The last bytes as the eight before the end, again in part.
            return kSize % 8 == 0 || wordMatches(line, kSize - 8, 8);
        } else {
            return wordMatches(line, 0, kSize);
        }
    }

    // The whole line is the prefix, in any case.
    bool isWhole(std::string_view line) const { return line.size() == kSize && isStartOf(line); }

private:
    // Bytes [at, at + n) of the line against the prefix's (bytes past them stay 0 in all three).
    bool wordMatches(std::string_view line, size_t at, size_t n) const
    {
        quint64 bytes = 0, lower = 0, fold = 0;
        std::memcpy(&bytes, line.data() + at, n);
        std::memcpy(&lower, m_lower + at, n);
        std::memcpy(&fold, m_fold + at, n);
        return (bytes | fold) == lower;
    }

    char m_lower[kSize + 1] = {};
    char m_fold[kSize + 1] = {};
};
