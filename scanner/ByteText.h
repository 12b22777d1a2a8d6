#pragma once
// Byte tests on raw message lines, so that passes over large files decode only what they keep.
#include <QByteArray>
#include <QString>
#include "AsciiPrefix.h"
#include "LineReader.h"
#include <cstring>
#include <string_view>

// Empties a buffer of this thread's that serves one header after another, keeping its room: after
// reserve(), resize(0) frees nothing. The buffer is never handed on (copies are made of its bytes),
// so it is never shared; room that a pathological header made it take is given back.
inline void EmptyKeptBuffer(QByteArray& buffer)
{
    constexpr int kRoom = 1024;
    constexpr int kRoomKept = 64 * 1024;
    if (buffer.capacity() > kRoomKept)
        buffer = QByteArray();
    if (buffer.capacity() < kRoom)
        buffer.reserve(kRoom);
    buffer.resize(0);
}

inline std::string_view View(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

// Whether no byte has its top bit set, eight bytes at a time.
inline bool IsAscii(std::string_view bytes)
{
    size_t i = 0;
    quint64 bits = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        quint64 word;
        std::memcpy(&word, bytes.data() + i, 8);
        bits |= word;
    }
    for (; i < bytes.size(); ++i)
        bits |= uchar(bytes[i]);
    return (bits & 0x8080808080808080ULL) == 0;
}

// A line as the scan reads it ends at its first NUL byte.
inline std::string_view CutAtNul(std::string_view line)
{
    const void* nul = line.empty() ? nullptr : std::memchr(line.data(), '\0', line.size());
    return nul ? line.substr(0, size_t(static_cast<const char*>(nul) - line.data())) : line;
}

inline void CutAtNul(QByteArray& line)
{
    const void* nul = line.isEmpty() ? nullptr : std::memchr(line.constData(), '\0', size_t(line.size()));
    if (nul)
        line.truncate(int(static_cast<const char*>(nul) - line.constData()));
}

inline char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

// Whether text is lowerLiteral (lower-case ASCII) in any case: only ASCII letters lower to its
// letters (see AsciiPrefix), so ASCII lowering compares as Latin-1 lowering would.
inline bool EqualsNoCase(std::string_view text, std::string_view lowerLiteral)
{
    if (text.size() != lowerLiteral.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (AsciiLower(text[i]) != lowerLiteral[i])
            return false;
    }
    return true;
}

// The value of a hexadecimal digit in either case; -1 for any other byte.
inline int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

inline bool IsContinuationLine(std::string_view line)
{
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

inline bool IsContinuationLine(const QByteArray& line)
{
    return IsContinuationLine(View(line));
}

// A header field line: a field name of printable characters, then a colon. A delimiter line
// ("--" and the boundary) never is one, even where its boundary holds a colon.
inline bool IsHeaderFieldLine(std::string_view line)
{
    if (line.size() >= 2 && line[0] == '-' && line[1] == '-')
        return false;
    for (size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        // One test for the printable characters but the colon: c - 0x21 below 0x5E, the colon aside.
        if (unsigned(c - 0x21) < 0x5E && c != ':')
            continue;
        return c == ':' && i > 0;
    }
    return false;
}

// The first line of the property list that follows the message data.
inline bool HasXmlDeclaration(std::string_view line)
{
    constexpr std::string_view decl = LineReader::kXmlDeclaration;
    return line.size() >= decl.size() && line.find(decl) != std::string_view::npos;
}

inline bool HasXmlDeclaration(const QByteArray& line)
{
    return HasXmlDeclaration(View(line));
}

inline bool HasPlistDoctype(std::string_view line)
{
    static constexpr std::string_view doctype("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST ");
    return line.size() >= doctype.size() && line.find(doctype) != std::string_view::npos;
}

inline bool HasPlistDoctype(const QByteArray& line)
{
    return HasPlistDoctype(View(line));
}

// The value of a Content-Transfer-Encoding field line (its name in any case): the text after the
// colon with white space around it dropped; empty for any other line. An ASCII value is its own
// Latin-1 text, and of ASCII characters QString::trimmed takes away exactly these blanks, so that
// case needs no decoded copy; any other is read as UTF-8, like every line of the scan.
inline QString TransferEncodingOf(std::string_view line)
{
    static constexpr AsciiPrefix kField("Content-Transfer-Encoding:");
    if (!kField.isStartOf(line))
        return QString();
    const std::string_view value = line.substr(kField.kSize);
    for (const char c : value) {
        if (uchar(c) >= 0x80)
            return QString::fromUtf8(value.data(), int(value.size())).trimmed();
    }
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t from = 0, to = value.size();
    while (from < to && blank(value[from]))
        ++from;
    while (to > from && blank(value[to - 1]))
        --to;
    const std::string_view text = value.substr(from, to - from);
    // The usual names as they are usually written share one text each.
    if (text == "quoted-printable")
        return QStringLiteral("quoted-printable");
    if (text == "base64")
        return QStringLiteral("base64");
    if (text == "7bit")
        return QStringLiteral("7bit");
    if (text == "8bit")
        return QStringLiteral("8bit");
    return QString::fromLatin1(text.data(), int(text.size()));
}

inline QString TransferEncodingOf(const QByteArray& line)
{
    return TransferEncodingOf(View(line));
}
