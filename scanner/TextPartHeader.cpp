#include "TextPartHeader.h"
#include "AsciiPrefix.h"
#include "AttachmentRules.h"
#include "ByteText.h"
#include "MessageParts.h"
#include "MimeText.h"
#include <QVarLengthArray>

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

TextPartHeader TextPartHeader::read(MessageParts::Lines lines, Form form)
{
    TextPartHeader h;
    const bool whole = form == Form::Message;
    enum class Open { None, Type, Disposition };
    Open open = Open::None;  // the field whose folded lines are being read
    bool typeKnown = false;  // the first Content-Type field has been read
    QVarLengthArray<char, 512> type; // the Content-Type field in hand; most fit: no memory asked for
    QByteArray textType;             // the last text Content-Type field
    QByteArray disposition;

    const auto endTypeField = [&]() {
        const std::string_view fieldText(type.constData(), size_t(type.size()));
        const Media media = mediaOf(fieldText);
        if (!typeKnown)
            h.attachedMessage = media == Media::AttachedMessage;
        typeKnown = true;
        if (media == Media::Plain || media == Media::Html) {
            (media == Media::Html ? h.html : h.plain) = true;
            textType = QByteArray(type.constData(), type.size());
            static const QByteArray kCharset = QByteArrayLiteral("charset"); // no new name for each part
            h.charsetValue = MimeParameter(textType, kCharset);
        }
    };
    const auto endField = [&]() {
        if (open == Open::Type)
            endTypeField();
        open = Open::None;
    };

    bool endsAtList = false;
    for (;;) {
        const std::string_view line = lines.next();
        const bool atEnd = lines.atEnd();
        if (IsContinuationLine(line)) {
            if (open == Open::Type && type.size() < kMaxFieldBytes)
                type.append(line.data(), int(line.size()));
            else if (open == Open::Disposition && disposition.size() < kMaxFieldBytes)
                disposition.append(line.data(), int(line.size()));
        } else {
            endField();
            // A part of another type holds no text body: the rest of its header says nothing here.
            if (!whole && typeKnown && !h.html && !h.plain)
                break;
            if (line == "\n") {
                h.untyped = !whole && !typeKnown;
                break;
            }
            if (whole && (HasXmlDeclaration(line) || HasPlistDoctype(line))) {
                endsAtList = true;
                break;
            }
            // Its fields may stand in any order; a line that is no field before the type ends a
            // part's header, which then declares no text.
            if (!whole && !typeKnown && !IsHeaderFieldLine(line))
                break;
            if (kContentType.isStartOf(line)) {
                type.clear();
                type.append(line.data(), int(line.size()));
                open = Open::Type;
            } else if (kTransferEncoding.isStartOf(line)) {
                h.encoding = TransferEncodingOf(line);
            } else if (disposition.isEmpty() && kDisposition.isStartOf(line)) {
                disposition = QByteArray(line.data(), int(line.size()));
                open = Open::Disposition;
            }
        }
        if (atEnd) {
            endField();
            break;
        }
    }
    // A message that names no type at all is plain text, as MIME defines it.
    if (whole && !typeKnown)
        h.plain = true;
    // A part's named text is an attachment; a message's own text is its body.
    if (!whole && (h.html || h.plain || h.untyped))
        h.attachment = AttachmentRules::isTextAttachment(textType, disposition);
    // A header that runs into the property list leaves the body what stands before it.
    h.bodyStart = endsAtList ? lines.lineStart() : lines.pos();
    return h;
}
