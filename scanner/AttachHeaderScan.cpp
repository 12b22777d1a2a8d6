#include "AttachHeaderScan.h"
#include "AttachmentRules.h"
#include "ByteText.h"
#include "LineReader.h"

using namespace AttachmentRules;

namespace {

// The name parameter comes early in a header; a header that runs on through data keeps no more.
constexpr int kMaxHeaderBytes = 256 * 1024;

QByteArray readHeaderLine(LineReader& reader)
{
    QByteArray line = reader.readLine();
    CutAtNul(line);
    return line;
}

bool isContinuation(const QByteArray& line)
{
    return !line.isEmpty() && (line.at(0) == ' ' || line.at(0) == '\t');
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
    QList<QByteArray> typeFields; // Content-Type fields of an attachment kind, with their folded lines
    bool typeFieldOpen = false;
    bool exactMarker = false; // a marker line in the exact spelling, which alone counts for the pairing
    const bool markerRow = partial() || m_form == Form::PartialMessageWide;

    for (;;) {
        QByteArray line = readHeaderLine(reader);
        // A base64 transfer-encoding line says nothing about the part; the next line stands in its place.
        if (equalsNoCase(line, "Content-Transfer-Encoding: BASE64\n"))
            line = readHeaderLine(reader);

        if (header.size() < kMaxHeaderBytes)
            header.append(line);
        if (typeFieldOpen && isContinuation(line))
            typeFields.last().append(line);
        else
            typeFieldOpen = false;

        int typePrefix = 0;
        if (startsWithNoCase(line, "Content-Type: image/"))
            typePrefix = 20;
        else if (startsWithNoCase(line, "Content-Type: application/"))
            typePrefix = 26;
        else if (startsWithNoCase(line, "Content-Type: video/"))
            typePrefix = 20;
        else if (textIsType() && startsWithNoCase(line, "Content-Type: text/"))
            typePrefix = 19;

        bool matched = true;
        bool ends = false;
        if (startsWithNoCase(line, " filename=") || startsWithNoCase(line, "\tfilename=")) {
            filenameSeen = true;
        } else if (typePrefix > 0) {
            typeSeen = true;
            subtype = mimeSubtype(line, typePrefix);
            typeFields.append(line);
            typeFieldOpen = true;
        } else if (partial() ? (startsWithNoCase(line, " name=") || startsWithNoCase(line, "\tname="))
                             : (startsWithNoCase(line, " name=\"")
                                || (m_tabNameAnyCase ? startsWithNoCase(line, "\tname=\"")
                                                     : line.startsWith("\tname=\"")))) {
            // A name line; its value is read with the other parameters once the header has ended.
        } else if (startsWithNoCase(line, "Content-Disposition: ")) {
            dispositionSeen = true;
            if (line.contains("; filename=\""))
                filenameSeen = true;
        } else if (startsWithNoCase(line, "Content-ID: ")) {
            otherContentId = !equalsNoCase(line, "Content-ID: html-body\n")
                && !equalsNoCase(line, "Content-ID: text-body\n");
        } else if (markerRow && startsWithNoCase(line, kPartMarker)) {
            // The export splices the file of the header's last exact marker line; another spelling
            // after it must not take the part away from that file.
            const bool exact = line.startsWith(kPartMarker);
            if (exact || !exactMarker)
                markerPos = reader.pos();
            exactMarker = exactMarker || exact;
            markerSeen = true;
        } else if (partial() && line.contains(kPlistDeclaration)) {
            ends = true;
        } else {
            matched = false;
        }

        if (!matched) {
            if (m_form == Form::Base)
                ends = !typeSeen && !(dispositionSeen && otherContentId);
            else if (m_form == Form::OneLevel)
                ends = line.contains(kPlistDeclaration);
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
