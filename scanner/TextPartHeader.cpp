#include "TextPartHeader.h"
#include "AsciiPrefix.h"
#include "AttachmentRules.h"
#include "ByteText.h"
#include "MessageParts.h"
#include "MimeText.h"

namespace {

// Field names, matched in any case (see AsciiPrefix).
constexpr AsciiPrefix kContentType("Content-Type:");
constexpr AsciiPrefix kTransferEncoding("Content-Transfer-Encoding:");
constexpr AsciiPrefix kDisposition("Content-Disposition:");

enum class Media { Other, Plain, Html, AttachedMessage };

// The media type of a whole Content-Type field (folded lines joined), compared in any case.
Media mediaOf(std::string_view field)
{
    const std::string_view type = AttachmentRules::mediaType(field);
    switch (AttachmentRules::textMedia(field, type)) {
    case AttachmentRules::TextMedia::Plain:
        return Media::Plain;
    case AttachmentRules::TextMedia::Html:
        return Media::Html;
    default:
        return EqualsNoCase(type, "message/rfc822") ? Media::AttachedMessage : Media::Other;
    }
}

} // namespace

TextPartHeader TextPartHeader::read(const MessageParts& parts, quint64 start, Form form)
{
    TextPartHeader h;
    const bool whole = form == Form::Message;
    bool typeKnown = false; // the first Content-Type field has been read
    QByteArray textType;    // the last text Content-Type field
    QByteArray disposition; // the first Content-Disposition field
    bool endsAtList = false;
    quint64 listStart = 0;

    MessageParts::Fields fields = parts.fieldsAt(start);
    while (fields.next()) {
        const std::string_view line = fields.line();
        if (line == "\n") {
            h.untyped = !whole && !typeKnown;
            break;
        }
        if (whole && (HasXmlDeclaration(line) || HasPlistDoctype(line))) {
            endsAtList = true;
            listStart = fields.lineStart();
            break;
        }
        // Its fields may stand in any order; a line that is no field before the type ends a
        // part's header, which then declares no text.
        if (!whole && !typeKnown && !IsHeaderFieldLine(line))
            break;
        if (kContentType.isStartOf(line)) {
            // Most fields are one line: read in place, copied only when their text is kept.
            const QByteArray folded = fields.lineCount() > 1 ? fields.text() : QByteArray();
            const std::string_view type = folded.isNull() ? line : View(folded);
            const Media media = mediaOf(type);
            if (!typeKnown)
                h.attachedMessage = media == Media::AttachedMessage;
            typeKnown = true;
            if (media == Media::Plain || media == Media::Html) {
                (media == Media::Html ? h.html : h.plain) = true;
                textType = folded.isNull() ? QByteArray(line.data(), int(line.size())) : folded;
                static const QByteArray kCharset = QByteArrayLiteral("charset"); // no new name for each part
                h.charsetValue = MimeParameter(textType, kCharset);
            }
            // A part of another type holds no text body: the rest of its header says nothing here.
            if (!whole && !h.html && !h.plain)
                break;
        } else if (kTransferEncoding.isStartOf(line)) {
            h.encoding = TransferEncodingOf(line);
        } else if (disposition.isEmpty() && kDisposition.isStartOf(line)) {
            disposition = fields.text();
        }
    }
    // A message that names no type at all is plain text, as MIME defines it.
    if (whole && !typeKnown)
        h.plain = true;
    // A part's named text is an attachment; a message's own text is its body.
    if (!whole && (h.html || h.plain || h.untyped))
        h.attachment = AttachmentRules::isTextAttachment(textType, disposition);
    // A header that runs into the property list leaves the body what stands before it.
    h.bodyStart = endsAtList ? listStart : fields.end();
    return h;
}
