#include "MessageReader.h"
#include "AsciiPrefix.h"
#include "AttachmentRules.h"
#include "ByteText.h"
#include "LineReader.h"
#include "MessageParts.h"
#include "MimeText.h"
#include <QVarLengthArray>
#include <unordered_map>

// The structure walk is defined as three walks over lines, which one forward reading runs together:
//  - boundary search: from the start, every multipart boundary in file order, each from
//    the header field that declared it (the parameter may stand on any line of the field); a
//    property-list line outside such a field ends it;
//  - delimiter scan, one per boundary: from the line after that field, every delimiter line, then
//    the closing delimiter or the property-list line, then the end of the file when the walk
//    reached it;
//  - beside them, the header behind position 0 and behind every entry is kept, the part-file
//    markers and the property-list declarations are noted.
// Each walk sees the same lines in the same order wherever it starts, since a field ends at a line
// end; so one forward walk that hands every line to the walks still running gives their results.

namespace {


constexpr AsciiPrefix kContentType("Content-Type:");
constexpr AsciiPrefix kMultipart("multipart/");
constexpr std::string_view kPartMarker(AttachmentRules::kPartMarker);

// One delimiter scan.
struct Level
{
    QByteArray boundary;
    QByteArray closing; // "--", the boundary as its text gives it in UTF-8, "--"
    bool ended = false;      // by its closing delimiter or the property list
    bool endedAtEnd = false; // that line was the file's last
};

// A Content-Type value that names a multipart, or that starts on the next line.
bool isMultipartOrFolded(std::string_view media)
{
    return media.empty() || kMultipart.isStartOf(media);
}

// QString::fromUtf8, with the common all-ASCII case converted as Latin-1 (the same characters).
QString BoundaryText(const QByteArray& bytes)
{
    if (!IsAscii(View(bytes)))
        return QString::fromUtf8(bytes);
    return bytes.isEmpty() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

} // namespace

bool MessageReader::read(const QString& path, MessageParts* parts)
{
    LineReader reader;
    if (!reader.open(path))
        return false;
    return read(reader, parts);
}

bool MessageReader::read(LineReader& reader, MessageParts* out)
{
    MessageParts& parts = *out;
    parts.clear();
    parts.size = reader.size();
    parts.openHeader(0);

    std::vector<Level> levels;
    int found = 0;   // boundaries found, and delimiter scans begun
    int running = 0; // delimiter scans begun and not ended
    // The levels by boundary, so that a delimiter line is looked up, not compared with every level.
    // The keys are views of the levels' boundaries, whose bytes stay put, so that a line is looked up
    // in place (see docs/performance.md, "Delimiter lines looked up in place").
    std::unordered_map<std::string_view, QVarLengthArray<int, 1>> levelsOf;

    // Boundary search.
    bool seeking = true;
    bool inField = false; // the lines read so far belong to a multipart field
    thread_local QByteArray keptField; // kept from message to message
    QByteArray& field = keptField;
    EmptyKeptBuffer(field);
    auto endField = [&]() {
        inField = false;
        const std::string_view media = AttachmentRules::mediaType(View(field));
        if (!kMultipart.isStartOf(media))
            return;
        const QByteArray value = MimeParameter(field, QByteArrayLiteral("boundary"));
        if (value.isNull())
            return;
        levels.emplace_back();
        parts.listLevel(found);
        Level& level = levels.back();
        level.boundary = value;
        levelsOf[View(level.boundary)].append(found);
        parts.listOfBoundary.append(BoundaryText(value));
        parts.multipartSubtype.append(
            QByteArray(media.data() + kMultipart.kSize, int(media.size() - kMultipart.kSize)).toLower());
        // The boundary as its text gives it in UTF-8: the same bytes where they are ASCII.
        const QByteArray text = IsAscii(View(value)) ? value : parts.listOfBoundary.last().toUtf8();
        level.closing.reserve(text.size() + 4); // made at its size, not grown twice
        level.closing.append("--", 2).append(text).append("--", 2);
        ++found;
        ++running;
    };
    auto addEntry = [&](int k, quint64 pos, quint32 len, std::string_view raw) {
        parts.listOfDelimPos[k].append(pos);
        parts.listOfDelimLen[k].append(len);
        const QByteArray& closing = levels[size_t(k)].closing;
        parts.closingEntry[k].append(len > 0 && raw.substr(0, size_t(closing.size())) == View(closing));
        parts.openHeader(pos);
    };

    for (;;) {
        // Lines no walk looks at go in one run (see docs/performance.md).
        if (!inField && !parts.anyHeaderOpen())
            reader.skipLinesOfNoMark();
        const std::string_view raw = reader.readCutLine();
        if (raw.empty())
            break; // the end of the file, or a read that failed or was stopped
        const quint64 start = reader.lineStart();
        const quint64 end = reader.pos();
        const bool atEnd = reader.atEnd();
        const std::string_view line = reader.lineMayHoldNul() ? CutAtNul(raw) : raw;
        if (start == 0) {
            parts.firstLine = QByteArray(raw.data(), int(raw.size()));
            // Of a long line, as of the first piece LineReader::readPiece gives.
            parts.afterFirstLine = raw.size() < size_t(LineReader::kLineMax) ? end : quint64(raw.size());
        }
        if (raw[0] == 'X' && raw.compare(0, kPartMarker.size(), kPartMarker) == 0)
            parts.partMarkerPos.append(end);
        size_t firstDeclaration = std::string_view::npos;
        if (reader.lineMayHoldDeclaration()) {
            firstDeclaration = raw.find(LineReader::kXmlDeclaration);
            for (size_t at = firstDeclaration; at != std::string_view::npos;
                 at = raw.find(LineReader::kXmlDeclaration, at + 1))
                parts.declarationPos.append(start + at);
        }
        if (parts.anyHeaderOpen())
            parts.keepHeaderLine(line, start, end, atEnd);

        // HasXmlDeclaration(line): a declaration before the line's first NUL.
        const bool xml = firstDeclaration != std::string_view::npos
                         && firstDeclaration + LineReader::kXmlDeclaration.size() <= line.size();
        const char first = line.empty() ? '\0' : line[0];
        // Outside a multipart field only a line that starts with "-", "C" or "c" or holds the
        // property list can matter to the structure.
        if (!inField && !xml && first != '-' && (first | 0x20) != 'c') {
            if (atEnd)
                break;
            continue;
        }

        if (seeking) {
            bool continuation = false;
            if (inField) {
                if (IsContinuationLine(line)) {
                    continuation = true;
                    if (field.size() < kMaxFieldBytes)
                        field.append(line.data(), int(line.size()));
                } else {
                    endField(); // this line is the first after the field
                }
            }
            if (seeking && !continuation && !line.empty()) {
                if (xml) {
                    seeking = false;
                } else if ((first | 0x20) == 'c' && kContentType.isStartOf(line)
                           && isMultipartOrFolded(AttachmentRules::mediaType(line))) {
                    field.resize(0);
                    field.append(line.data(), int(line.size()));
                    inField = true;
                }
            }
        }

        // Only a line that starts with "--" can be a delimiter; the property list ends the scan too.
        if (running > 0 && (xml || (first == '-' && line.size() >= 2 && line[1] == '-'))) {
            const auto endLevel = [&](int k) {
                addEntry(k, end, reader.rawLength(), raw);
                levels[size_t(k)].ended = true;
                levels[size_t(k)].endedAtEnd = atEnd;
                --running;
            };
            if (xml) {
                for (int k = 0; k < found; ++k) {
                    if (!levels[size_t(k)].ended)
                        endLevel(k);
                }
            } else if (line.back() == '\n') {
                // "--", the boundary, "\n": a delimiter line; "--", the boundary, "--\n": a closing one.
                // Blanks and tabs before the line end are transport padding, unless the boundary
                // itself ends in them.
                std::string_view inner = line.substr(2, line.size() - 3);
                auto delimiterOf = levelsOf.find(inner);
                if (delimiterOf == levelsOf.end()) {
                    const size_t padded = inner.find_last_not_of(" \t");
                    inner = inner.substr(0, padded == std::string_view::npos ? 0 : padded + 1);
                    delimiterOf = levelsOf.find(inner);
                }
                if (delimiterOf != levelsOf.end()) {
                    for (const int k : delimiterOf->second) {
                        if (!levels[size_t(k)].ended)
                            addEntry(k, end, reader.rawLength(), raw);
                    }
                }
                if (inner.size() >= 2 && inner.substr(inner.size() - 2) == "--") {
                    const std::string_view b = inner.substr(0, inner.size() - 2);
                    const auto closingOf = levelsOf.find(b);
                    if (closingOf != levelsOf.end()) {
                        for (const int k : closingOf->second) {
                            if (!levels[size_t(k)].ended)
                                endLevel(k);
                        }
                    }
                }
            }
        }
        if (atEnd)
            break;
    }
    if (inField)
        endField(); // a field that runs to the end of the file

    const bool complete = reader.atEnd() && !reader.failed() && !LineReader::stoppedInMessage();
    for (int k = 0; k < found; ++k) {
        if (!levels[size_t(k)].ended || levels[size_t(k)].endedAtEnd)
            addEntry(k, reader.size(), 0, std::string_view());
    }
    parts.closeHeaders(reader.pos(), complete);
    return !reader.failed();
}
