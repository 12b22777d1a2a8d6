#pragma once
// Byte rules of the attachment pass: header-line tests, names, subtypes, where data ends, part-file markers.
#include <QByteArray>
#include <QList>
#include <QString>
#include <string_view>

class LineReader;

namespace AttachmentRules {

// The property list's first line, which ends the message data.
extern const char kPlistDeclaration[];
// A part-file marker line starts with this (exact case).
inline constexpr char kPartMarker[] = "X-Apple-Content-Length: ";

// The subtype of a Content-Type line whose prefix ("Content-Type: image/" ...) has prefixLen bytes:
// the token after the prefix, up to ";" or white space.
QByteArray mimeSubtype(std::string_view line, int prefixLen);

// The file name of an attachment: the name parameter's value with its encoded words decoded, and
// "." and the subtype added when the name holds no "."; a null value counts as an empty name.
QString fileName(const QByteArray& nameValue, const QByteArray& subtype);

// The name parameter of a part header (the raw lines read): taken from the Content-Type field of
// an attachment kind when it holds one, else from wherever it stands in the header. Null when absent.
QByteArray nameParameter(const QByteArray& header, const QList<QByteArray>& contentTypeFields);

// Byte offset of the property-list declaration in the first line at or after `from` that holds it,
// or the file's size. `hint` (a likely line start, or ~0) is tried first so that well-formed files
// need no forward read.
quint64 propertyListOffset(LineReader& reader, quint64 from, quint64 hint = ~quint64(0));

// End of the data of the part of level entry i whose data starts at dataStart: the start of the first
// later entry's line at or after dataStart, else the property list, else the end of the file.
quint64 levelPartEnd(const QList<quint64>& pos, const QList<quint32>& len, int i, quint64 dataStart,
                     LineReader& reader);

// End of the message data (the byte-count line's number after that line), clamped to the property
// list and the file, never before dataStart.
quint64 messageDataEnd(LineReader& reader, quint64 dataStart);

// Read positions after every line of the file that starts with the part-file marker, in file order.
// False when the file cannot be read.
bool partMarkerPositions(const QString& path, QList<quint64>* positions);

} // namespace AttachmentRules
