#pragma once
// Byte rules of the attachment pass: header-line tests, names, subtypes, where data ends, part-file markers.
#include "LineReader.h"
#include "MessageParts.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <string_view>

namespace AttachmentRules {

// The property list's first line, which ends the message data.
inline constexpr const char* kPlistDeclaration = LineReader::kXmlDeclaration.data();
// A part-file marker line starts with this (exact case).
inline constexpr char kPartMarker[] = "X-Apple-Content-Length: ";

// The media type of a Content-Type field (folded lines joined): the first token of its value, after
// the colon and any blanks, tabs and line ends; empty when the value holds none.
std::string_view mediaType(std::string_view field);

// The text kind of a Content-Type field (folded lines joined) whose media type is `media`, compared
// in any case. A bare "text" without parameters is plain text; "text;" (parameters to follow) is no text.
enum class TextMedia { None, Plain, Html, Other };
TextMedia textMedia(std::string_view field, std::string_view media);

// Whether parts of this media type (any case) are attachments by their name or Content-ID: image,
// audio, video, application, font and model types. Text parts have a rule of their own; multiparts
// are containers, and an attached message is not listed itself.
bool isAttachmentKind(std::string_view media);

// The subtype of a Content-Type line whose prefix ("Content-Type: image/" ...) has prefixLen bytes:
// the token after the prefix, up to ";" or white space.
QByteArray mimeSubtype(std::string_view line, int prefixLen);

// The name of an attachment from its part header (the raw lines read), the first of: the name
// parameter (from a Content-Type field of an attachment kind when one holds it, else from anywhere in
// the header), name* (RFC 2231, looked for in the same order), filename, filename*. Encoded words go
// through ScaningThread::DecodeAttName. Null when none is there.
QString attachmentName(const QByteArray& header, const QList<QByteArray>& contentTypeFields);

// Whether a text part is an attachment rather than a text body: its Content-Type field names it
// (name, name*), its Content-Disposition field names it (filename, filename*, pieces) or gives the
// type "attachment". Fields as written, folded lines joined; an empty field is absent.
bool isTextAttachment(const QByteArray& typeField, const QByteArray& dispositionField);

// The file name of an attachment: its name with "." and the subtype added when it holds no ".";
// a null name counts as empty.
QString fileName(const QString& name, const QByteArray& subtype);

// Byte offset of the first property-list declaration at or after `from`, or the file's size; one
// standing exactly at `hint` is taken first.
quint64 propertyListOffset(const MessageParts& parts, quint64 from, quint64 hint = ~quint64(0));

// End of the data of the part of level entry i whose data starts at dataStart: the start of the first
// later entry's line at or after dataStart, else the property list, else the end of the file.
quint64 levelPartEnd(const QList<quint64>& pos, const QList<quint32>& len, int i, quint64 dataStart,
                     const MessageParts& parts);

// End of the message data (the byte-count line's number after that line), clamped to the property
// list and the file, never before dataStart.
quint64 messageDataEnd(const MessageParts& parts, quint64 dataStart);

} // namespace AttachmentRules
