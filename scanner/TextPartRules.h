#pragma once
// Byte rules for reading a text part's header lines: charset values and header values.
#include <QByteArray>

namespace TextPartRules {

enum class CharsetLine { Plain, Html, Continuation };

// The charset value that begins at valueStart (right after its "charset=" prefix), cut by how the
// line ends: quoted, up to the last ";", or the rest of the line.
QByteArray charsetValue(const QByteArray& line, int valueStart, CharsetLine kind);

// The rest of a header line after a prefix of prefixLen bytes, without its line end.
QByteArray valueAfter(const QByteArray& line, int prefixLen);

// Index of needle in line ignoring letter case, or -1.
int indexOfNoCase(const QByteArray& line, const char* needle);

} // namespace TextPartRules
