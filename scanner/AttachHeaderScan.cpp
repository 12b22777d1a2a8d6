#include "AttachHeaderScan.h"
#include "AttachmentRules.h"
#include "ByteText.h"
#include "LineReader.h"

using namespace AttachmentRules;

namespace {

// The name parameter comes early in a header; a header that runs on through data keeps no more.
constexpr int kMaxHeaderBytes = 256 * 1024;

bool isContinuation(std::string_view line)
{
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

bool startsWith(std::string_view line, std::string_view prefix)
{
    return line.substr(0, prefix.size()) == prefix;
}

bool contains(std::string_view line, std::string_view part)
{
    return line.find(part) != std::string_view::npos;
}

} // namespace

AttachHeaderScan::AttachHeaderScan(Form form, bool tabNameAnyCase)
    : m_form(form)
    , m_tabNameAnyCase(tabNameAnyCase || form == Form::MessageWide || form == Form::PartialMessageWide)
{
}

bool AttachHeaderScan::partial() const
{
    return m_form == Form::Partial || m_form == Form::PartialOneLevel;
}

bool AttachHeaderScan::textIsType() const
{
    return m_form == Form::OneLevel || m_form == Form::PartialOneLevel;
}

bool AttachHeaderScan::isAttachment() const
{
    return typeSeen && (otherContentId || (filenameSeen && nameFound && dispositionSeen));
}

QString AttachHeaderScan::fileName() const
{
    return AttachmentRules::fileName(nameValue, subtype);
}

void AttachHeaderScan::run(LineReader& reader)
{
    QByteArray header;
    run(reader, header);
}

void AttachHeaderScan::run(LineReader& reader, QByteArray& header)
{
    header.resize(0);
    QList<QByteArray> typeFields; // Content-Type fields of an attachment kind, with their folded lines
    bool typeFieldOpen = false;
    bool exactMarker = false; // a marker line in the exact spelling, which alone counts for the pairing
    const bool isPartial = partial();
    const bool textType = textIsType();
    const bool markerRow = isPartial || m_form == Form::PartialMessageWide;

    for (;;) {
        // Each line is looked at in place (cut at a NUL, as the scan reads text), until the next read.
        std::string_view line = ReadTextLineView(reader);
        // A base64 transfer-encoding line says nothing about the part; the next line stands in its place.
        if (equalsNoCase(line, "Content-Transfer-Encoding: BASE64\n"))
            line = ReadTextLineView(reader);
        const int lineSize = int(line.size());

        if (header.size() < kMaxHeaderBytes)
            header.append(line.data(), lineSize);
        if (typeFieldOpen && isContinuation(line))
            typeFields.last().append(line.data(), lineSize);
        else
            typeFieldOpen = false;

        // The "Content-" fields below share their start: it is compared once, then what follows it.
        const bool content = startsWithNoCase(line, "Content-");
        const std::string_view field = content ? line.substr(8) : std::string_view();
        const bool type = content && startsWithNoCase(field, "Type: ");
        const std::string_view media = type ? field.substr(6) : std::string_view();
        int typePrefix = 0;
        if (type && startsWithNoCase(media, "image/"))
            typePrefix = 20;
        else if (type && startsWithNoCase(media, "application/"))
            typePrefix = 26;
        else if (type && startsWithNoCase(media, "video/"))
            typePrefix = 20;
        else if (textType && type && startsWithNoCase(media, "text/"))
            typePrefix = 19;

        bool matched = true;
        bool ends = false;
        if (startsWithNoCase(line, " filename=") || startsWithNoCase(line, "\tfilename=")) {
            filenameSeen = true;
        } else if (typePrefix > 0) {
            typeSeen = true;
            subtype = mimeSubtype(line, typePrefix);
            typeFields.append(QByteArray(line.data(), lineSize));
            typeFieldOpen = true;
        } else if (isPartial ? (startsWithNoCase(line, " name=") || startsWithNoCase(line, "\tname="))
                             : (startsWithNoCase(line, " name=\"")
                                || (m_tabNameAnyCase ? startsWithNoCase(line, "\tname=\"")
                                                     : startsWith(line, "\tname=\"")))) {
            // A name line; its value is read with the other parameters once the header has ended.
        } else if (content && startsWithNoCase(field, "Disposition: ")) {
            dispositionSeen = true;
            if (contains(line, "; filename=\""))
                filenameSeen = true;
        } else if (content && startsWithNoCase(field, "ID: ")) {
            otherContentId = !equalsNoCase(line, "Content-ID: html-body\n")
                && !equalsNoCase(line, "Content-ID: text-body\n");
        } else if (markerRow && startsWithNoCase(line, kPartMarker)) {
            // The export splices the file of the header's last exact marker line; another spelling
            // after it must not take the part away from that file.
            const bool exact = startsWith(line, kPartMarker);
            if (exact || !exactMarker)
                markerPos = reader.pos();
            exactMarker = exactMarker || exact;
            markerSeen = true;
        } else if (isPartial && contains(line, kPlistDeclaration)) {
            ends = true;
        } else {
            matched = false;
        }

        if (!matched) {
            if (m_form == Form::Base)
                ends = !typeSeen && !(dispositionSeen && otherContentId);
            else if (m_form == Form::OneLevel)
                ends = contains(line, kPlistDeclaration);
        }
        if (ends || line == "\n" || reader.atEnd())
            break;
    }
    m_dataStart = reader.pos();
    // Without a type of an attachment kind the header declares none, whatever its name says.
    if (typeSeen) {
        nameValue = nameParameter(header, typeFields);
        nameFound = !nameValue.isNull();
    }
}
