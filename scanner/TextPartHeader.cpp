#include "TextPartHeader.h"
#include "AsciiPrefix.h"
#include "ByteText.h"
#include "MessageParts.h"
#include "MimeText.h"
#include <QVarLengthArray>

namespace {

// Field names, matched in any case (see AsciiPrefix).
constexpr AsciiPrefix kContentType("Content-Type:");
constexpr AsciiPrefix kTransferEncoding("Content-Transfer-Encoding:");
constexpr AsciiPrefix kDisposition("Content-Disposition: ");
constexpr AsciiPrefix kMimeVersion("MIME-Version: 1.0");

enum class Media { Other, Plain, Html, AttachedMessage };

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The media type of a whole Content-Type field (folded lines joined), compared in any case.
Media mediaOf(std::string_view field)
{
    const std::string_view value = field.substr(kContentType.kSize);
    size_t from = 0;
    while (from < value.size() && isBlank(value[from]))
        ++from;
    size_t to = from;
    while (to < value.size() && !isBlank(value[to]) && value[to] != ';')
        ++to;
    const std::string_view type = value.substr(from, to - from);
    if (type.empty())
        return Media::Other;
    if (EqualsNoCase(type, "text/plain"))
        return Media::Plain;
    if (EqualsNoCase(type, "text/html"))
        return Media::Html;
    // A bare "text" without parameters is plain text; "text;" (parameters to follow) is not.
    if (EqualsNoCase(type, "text") && value.find(';', to) == std::string_view::npos)
        return Media::Plain;
    if (EqualsNoCase(type, "message/rfc822"))
        return Media::AttachedMessage;
    return Media::Other;
}

} // namespace

TextPartHeader TextPartHeader::read(MessageParts::Lines lines, Form form)
{
    TextPartHeader h;
    const bool whole = form == Form::Message;
    const bool oneLevel = form == Form::OneLevelPart;
    // Part forms: how far the fields that may stand before the type have come (1 transfer
    // encoding, 2 disposition, 3 MIME-Version), and whether another field came first, so that no
    // later text type is taken. The header is then read on only for the part's media type.
    int stage = 0;
    bool textClosed = false;
    bool typeKnown = false; // the first Content-Type field has been read
    bool inType = false;    // the lines being read belong to a Content-Type field
    QVarLengthArray<char, 512> field; // most fields fit: no memory asked for

    const auto endTypeField = [&]() {
        inType = false;
        const std::string_view fieldText(field.constData(), size_t(field.size()));
        const Media media = mediaOf(fieldText);
        if (!typeKnown) {
            typeKnown = true;
            h.attachedMessage = media == Media::AttachedMessage;
        }
        if (textClosed)
            return;
        if (media == Media::Plain || media == Media::Html) {
            (media == Media::Html ? h.html : h.plain) = true;
            static const QByteArray kCharset = QByteArrayLiteral("charset"); // no new name for each part
            h.charsetValue = MimeParameter(QByteArray::fromRawData(field.constData(), field.size()), kCharset);
        } else if (!whole && !h.html && !h.plain) {
            textClosed = true;
        }
    };

    bool endsAtList = false;
    for (;;) {
        const std::string_view line = lines.next();
        const bool atEnd = lines.atEnd();
        if (IsContinuationLine(line)) {
            if (inType && field.size() < kMaxFieldBytes)
                field.append(line.data(), int(line.size()));
        } else {
            if (inType)
                endTypeField();
            if (textClosed && typeKnown)
                break;
            if (line == "\n")
                break;
            if (whole && (HasXmlDeclaration(line) || HasPlistDoctype(line))) {
                endsAtList = true;
                break;
            }
            if (textClosed && !IsHeaderFieldLine(line))
                break;
            const bool beforeType = !whole && !h.html && !h.plain;
            if (kContentType.isStartOf(line)) {
                field.clear();
                field.append(line.data(), int(line.size()));
                inType = true;
            } else if (kTransferEncoding.isStartOf(line)) {
                if (beforeType && stage > 0)
                    textClosed = true;
                else
                    h.encoding = TransferEncodingOf(line);
                stage = qMax(stage, 1);
            } else if (beforeType && oneLevel && stage < 2 && kDisposition.isStartOf(line)) {
                stage = 2;
            } else if (beforeType && oneLevel && stage < 3 && kMimeVersion.isStartOf(line)) {
                stage = 3;
            } else if (beforeType) {
                textClosed = true;
            }
        }
        if (atEnd) {
            if (inType)
                endTypeField();
            break;
        }
    }
    // A message that names no type at all is plain text, as MIME defines it.
    if (whole && !typeKnown)
        h.plain = true;
    // A header that runs into the property list leaves the body what stands before it.
    h.bodyStart = endsAtList ? lines.lineStart() : lines.pos();
    return h;
}
