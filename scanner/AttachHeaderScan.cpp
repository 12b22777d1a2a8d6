#include "AttachHeaderScan.h"
#include "AsciiPrefix.h"
#include "AttachmentRules.h"
#include "ByteText.h"
#include "MessageParts.h"
#include "MimeText.h"

using namespace AttachmentRules;

namespace {

// The name parameter comes early in a header; a header that runs on through data keeps no more.
constexpr int kMaxHeaderBytes = 256 * 1024;

// Names of the lines a part header is read for, matched in any case (see AsciiPrefix).
constexpr AsciiPrefix kBase64Line("Content-Transfer-Encoding: BASE64\n");
constexpr AsciiPrefix kContent("Content-");
constexpr AsciiPrefix kType("Type:");
constexpr AsciiPrefix kText("text/");
constexpr AsciiPrefix kDisposition("Disposition:");
constexpr AsciiPrefix kId("ID:");
constexpr AsciiPrefix kTransferEncoding("Transfer-Encoding:");
constexpr AsciiPrefix kHtmlBodyId("Content-ID: html-body\n");
constexpr AsciiPrefix kTextBodyId("Content-ID: text-body\n");
constexpr AsciiPrefix kMarker(kPartMarker);

// Exact-case prefixes.
constexpr std::string_view kPartMarkerExact(kPartMarker);

bool startsWith(std::string_view line, std::string_view prefix)
{
    return line.size() >= prefix.size() && line.compare(0, prefix.size(), prefix) == 0;
}

bool contains(std::string_view line, std::string_view part)
{
    return line.find(part) != std::string_view::npos;
}

// A field from its first line, with the folded lines that follow it in `ahead` (a copy: the walk
// goes on from the first line).
QByteArray wholeField(std::string_view line, MessageParts::Lines ahead)
{
    QByteArray field(line.data(), int(line.size()));
    for (std::string_view next = ahead.next(); IsContinuationLine(next) && field.size() < kMaxFieldBytes;
         next = ahead.next())
        field.append(next.data(), int(next.size()));
    return field;
}

} // namespace

AttachHeaderScan::AttachHeaderScan(Form form) : m_form(form)
{
}

bool AttachHeaderScan::partial() const
{
    return m_form == Form::Partial || m_form == Form::PartialOneLevel;
}

bool AttachHeaderScan::textIsType() const
{
    // A message's own text is its body.
    return m_form != Form::MessageWide && m_form != Form::PartialMessageWide;
}

bool AttachHeaderScan::isAttachment() const
{
    if (!typeSeen)
        return false;
    if (textSeen)
        return textAttachment;
    // Named anywhere in its header (name, name*, filename, filename*), or by a Content-ID.
    return otherContentId || !name.isNull();
}

QString AttachHeaderScan::fileName() const
{
    return AttachmentRules::fileName(name, subtype);
}

void AttachHeaderScan::run(MessageParts::Lines lines)
{
    QByteArray header;
    run(lines, header);
}

// The lines run() read from start to end, as it kept them: a base64 transfer-encoding line stands
// for the line after it, and no more than kMaxHeaderBytes are kept. Read again only for a header
// whose name is wanted, most headers being of text and multipart parts.
static void gatherHeader(MessageParts::Lines lines, quint64 end, QByteArray& header)
{
    header.resize(0);
    while (lines.pos() < end) {
        const quint64 before = lines.pos();
        std::string_view line = lines.next();
        if (kBase64Line.isWhole(line))
            line = lines.next();
        if (header.size() < kMaxHeaderBytes)
            header.append(line.data(), int(line.size()));
        if (lines.pos() == before)
            break; // the end of the file
    }
}

void AttachHeaderScan::run(MessageParts::Lines lines, QByteArray& header)
{
    const MessageParts::Lines start = lines;
    QList<QByteArray> typeFields; // Content-Type fields of an attachment kind, with their folded lines
    bool typeFieldOpen = false;
    QByteArray disposition; // the first Content-Disposition field, with its folded lines
    bool dispositionOpen = false;
    bool exactMarker = false; // a marker line in the exact spelling, which alone counts for the pairing
    const bool isPartial = partial();
    const bool textType = textIsType();
    const bool markerRow = isPartial || m_form == Form::PartialMessageWide;
    bool typeNamed = false; // a Content-Type field of any type
    bool blankEnd = false;  // the header ended at its blank line

    for (;;) {
        std::string_view line = lines.next();
        // A base64 transfer-encoding line says nothing about the part; the next line stands in its place.
        if (kBase64Line.isWhole(line)) {
            transferEncoding = QStringLiteral("base64");
            line = lines.next();
        }
        const int lineSize = int(line.size());

        if (typeFieldOpen && IsContinuationLine(line))
            typeFields.last().append(line.data(), lineSize);
        else
            typeFieldOpen = false;
        if (dispositionOpen && IsContinuationLine(line) && disposition.size() < kMaxFieldBytes)
            disposition.append(line.data(), lineSize);
        else
            dispositionOpen = false;

        // The "Content-" fields below share their start: it is compared once, then what follows it.
        const bool content = kContent.isStartOf(line);
        const std::string_view field = content ? line.substr(8) : std::string_view();
        const bool type = content && kType.isStartOf(field);
        std::string_view media;
        QByteArray wholeType; // the whole field, where its first line does not tell the type
        bool text = false;
        bool bareText = false; // "text" without a subtype: plain text, unless parameters follow
        if (type) {
            media = mediaType(line);
            if (media.empty()) {
                wholeType = wholeField(line, lines);
                media = mediaType(View(wholeType));
            }
            text = textType && kText.isStartOf(media);
            if (textType && !text && EqualsNoCase(media, "text")) {
                if (wholeType.isEmpty()) {
                    wholeType = wholeField(line, lines);
                    media = mediaType(View(wholeType));
                }
                text = bareText = textMedia(View(wholeType), media) == TextMedia::Plain;
            }
        }

        // Kept for the preview, which decodes the data by it; the line is tested as any other.
        if (content && kTransferEncoding.isStartOf(field))
            transferEncoding = TransferEncodingOf(line);

        bool matched = true;
        bool ends = false;
        if (text || (type && isAttachmentKind(media))) {
            typeSeen = true;
            textSeen = text;
            subtype = bareText ? QByteArrayLiteral("plain") : mimeSubtype(media, int(media.find('/')) + 1);
            typeFields.append(QByteArray(line.data(), lineSize));
            typeFieldOpen = true;
        } else if (content && kDisposition.isStartOf(field)) {
            if (!dispositionSeen) {
                disposition = QByteArray(line.data(), lineSize);
                dispositionOpen = true;
            }
            dispositionSeen = true;
        } else if (content && kId.isStartOf(field)) {
            otherContentId = !kHtmlBodyId.isWhole(line)
                && !kTextBodyId.isWhole(line);
        } else if (markerRow && kMarker.isStartOf(line)) {
            // The export splices the file of the header's last exact marker line; another spelling
            // after it must not take the part away from that file.
            const bool exact = startsWith(line, kPartMarkerExact);
            if (exact || !exactMarker)
                markerPos = lines.pos();
            exactMarker = exactMarker || exact;
            markerSeen = true;
        } else if (isPartial && contains(line, kPlistDeclaration)) {
            ends = true;
        } else {
            matched = false;
        }

        // A folded line belongs to the field above it and never ends the header by itself; nor does
        // a field the scan does not read (MIME-Version, Content-Description, another transfer
        // encoding), whatever order the fields come in.
        if (!matched && !IsContinuationLine(line)) {
            if (m_form == Form::Base)
                ends = !IsHeaderFieldLine(line) && !typeSeen && !(dispositionSeen && otherContentId);
            else if (m_form == Form::OneLevel)
                ends = contains(line, kPlistDeclaration);
        }
        typeNamed = typeNamed || type;
        blankEnd = line == "\n";
        if (ends || blankEnd || lines.atEnd())
            break;
    }
    m_dataStart = lines.pos();
    // A part that names no type is plain text.
    if (textType && !typeNamed && blankEnd) {
        typeSeen = textSeen = true;
        subtype = QByteArrayLiteral("plain");
    }
    // Without a type of an attachment kind the header declares none, whatever its name says.
    if (typeSeen) {
        if (textSeen)
            textAttachment = isTextAttachment(typeFields.value(typeFields.size() - 1), disposition);
        // Only an attachment's name is used: most text parts are bodies, and their headers are not
        // gathered and read for one (see docs/performance.md, "Names read for attachments only").
        if (!textSeen || textAttachment) {
            gatherHeader(start, m_dataStart, header);
            name = attachmentName(header, typeFields);
        }
    }
}
