#pragma once
// Byte tests on raw message lines, so that passes over large files decode only what they keep.
#include <QByteArray>
#include <QByteArrayMatcher>
#include <QString>
#include "LineReader.h"
#include <cstring>

// A line as the scan reads it ends at its first NUL byte.
inline void CutAtNul(QByteArray& line)
{
    const int nul = line.indexOf('\0');
    if (nul >= 0)
        line.truncate(nul);
}

// ASCII prefix test ignoring the case of letters.
inline bool StartsWithNoCase(const QByteArray& line, const char* literal)
{
    const int n = int(std::strlen(literal));
    return line.size() >= n && qstrnicmp(line.constData(), literal, uint(n)) == 0;
}

inline bool IsContinuationLine(const QByteArray& line)
{
    return !line.isEmpty() && (line.at(0) == ' ' || line.at(0) == '\t');
}

// The first line of the property list that follows the message data.
inline bool HasXmlDeclaration(const QByteArray& line)
{
    static const QByteArray decl("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    static const QByteArrayMatcher matcher(decl);
    return line.size() >= decl.size() && matcher.indexIn(line) >= 0;
}

inline bool HasPlistDoctype(const QByteArray& line)
{
    static const QByteArray doctype("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST ");
    static const QByteArrayMatcher matcher(doctype);
    return line.size() >= doctype.size() && matcher.indexIn(line) >= 0;
}

// The value of a "Content-Transfer-Encoding: " line: the token after the field name.
inline QString TransferEncodingValue(const QByteArray& line)
{
    return LineReader::decode(line).mid(27).trimmed();
}
