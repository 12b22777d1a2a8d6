#include "AsciiPrefix.h"
#include "ByteText.h"
#include "LineReader.h"
#include "MimeText.h"
#include "ScaningThread.h"

#include <cstring>

// The structure scan reads the file once. Its three parts are each defined as a walk over lines:
//  - boundary search: from the start, the first three multipart boundaries in file order, each with
//    the read position after the header field that declared it (the parameter may stand on any line
//    of the field); a property-list line outside such a field ends it;
//  - delimiter scan, one per boundary: from that position, every delimiter line, then the closing
//    delimiter or the property-list line, then the end of the file when the walk reached it;
//  - single-part scan, only when there is no boundary: from the start, the text Content-Type lines
//    and the transfer encoding named on the line right above one of them, up to the property list.
// Each walk sees the same lines in the same order wherever it starts, since a field ends at a line
// end; so one forward walk that hands every line to the walks still running gives their results.

namespace {

constexpr int kMaxLevels = 3;

// Empties a list and keeps its storage for the next message.
template <typename T>
void Empty(QList<T>& list)
{
    if (!list.isEmpty())
        list.erase(list.begin(), list.end());
}

// Every test on a line below needs it to start with "C" or "c" (a field name) or with "-" (so
// reader.skipLinesNotStartingWith('-', 'c') passes only lines that do not matter).
bool mayMatter(char first)
{
    return first == '-' || (first | 0x20) == 'c';
}

constexpr AsciiPrefix kMultipart("Content-Type: multipart/");
constexpr AsciiPrefix kEncoding("Content-Transfer-Encoding: ");
constexpr AsciiPrefix kText("Content-Type: text");

// Each text Content-Type form is kText and one of these.
constexpr AsciiPrefix kPlainCharset("/plain; charset=");
constexpr AsciiPrefix kPlainSemi("/plain;\n");
constexpr AsciiPrefix kPlain("/plain\n");
constexpr AsciiPrefix kPlainBlankSemi("/plain ;\n");
constexpr AsciiPrefix kHtmlCharset("/html; charset=");
constexpr AsciiPrefix kHtmlSemi("/html;\n");
constexpr AsciiPrefix kHtml("/html\n");
constexpr AsciiPrefix kHtmlBlankSemi("/html ;\n");
constexpr AsciiPrefix kSemi(";\n");
constexpr AsciiPrefix kEnd("\n");

template <typename... Prefixes>
bool StartsWithAny(std::string_view text, const Prefixes&... prefixes)
{
    return (prefixes.isStartOf(text) || ...);
}

bool isTextContentTypeLine(std::string_view line)
{
    return kText.isStartOf(line)
           && StartsWithAny(line.substr(kText.kSize), kPlainCharset, kPlainSemi, kPlain, kPlainBlankSemi,
                            kHtmlCharset, kHtmlSemi, kHtml, kHtmlBlankSemi, kSemi, kEnd);
}

// One delimiter scan. Positions are those after each line; lengths are the bytes the line occupies,
// so position minus length is the line's start.
struct Level
{
    std::string_view boundary;
    QList<quint64>* positions = nullptr;
    QList<quint32>* lengths = nullptr;
    bool ended = false;    // by its closing delimiter or the property list
    bool endedAtEnd = false; // that line was the file's last

    // line starts with "--".
    bool isDelimiter(std::string_view line) const
    {
        return line.size() == boundary.size() + 3 && line.compare(2, boundary.size(), boundary) == 0
               && line.back() == '\n';
    }
    // line starts with "--"; the closing delimiter may be followed by more of the line.
    bool isClose(std::string_view line) const
    {
        return line.size() >= boundary.size() + 5 && line.compare(2, boundary.size(), boundary) == 0
               && line.compare(2 + boundary.size(), 3, "--\n") == 0;
    }
};

// QString::fromUtf8, with the common all-ASCII case converted as Latin-1 (the same characters).
QString BoundaryText(const QByteArray& bytes)
{
    for (const char c : bytes) {
        if (uchar(c) >= 0x80)
            return QString::fromUtf8(bytes);
    }
    return bytes.isEmpty() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

} // namespace

bool ScaningThread::ScanStructure(const QString& path)
{
    LineReader reader;
    if (!reader.open(path))
        return false;
    Empty(listOfBoundary);
    Empty(listOfHeaderEndPos);
    for (int k = 0; k < kMaxLevels; ++k) {
        Empty(listOfDelimPos[k]);
        Empty(listOfDelimLen[k]);
    }
    Empty(listOfSinglePartPos);
    Empty(listOfSinglePartLen);

    QByteArray boundaries[kMaxLevels];
    Level levels[kMaxLevels];
    int found = 0;   // boundaries found, and delimiter scans begun
    int running = 0; // delimiter scans begun and not ended

    // Boundary search.
    bool seeking = true;
    bool inField = false; // the lines read so far belong to a multipart field
    thread_local QByteArray keptField; // kept from message to message
    QByteArray& field = keptField;
    EmptyKeptBuffer(field);
    quint64 fieldEnd = 0;
    auto endField = [&]() {
        inField = false;
        const QByteArray value = MimeParameter(field, QByteArrayLiteral("boundary"));
        if (value.isNull())
            return;
        if (found == 0) { // the single-part scan is not wanted after all
            Empty(listOfSinglePartPos);
            Empty(listOfSinglePartLen);
        }
        boundaries[found] = value;
        listOfHeaderEndPos.append(fieldEnd);
        Level& level = levels[found];
        level.boundary = View(boundaries[found]);
        level.positions = &listOfDelimPos[found];
        level.lengths = &listOfDelimLen[found];
        ++found;
        ++running;
        if (found >= kMaxLevels)
            seeking = false;
    };

    // Single-part scan, while no boundary is found.
    bool singleEnded = false;
    bool singleEndedAtEnd = false;
    bool previousIsEncoding = false;
    QByteArray previousEncodingLine; // the line before, when it names a transfer encoding
    bool encodingNamed = false;
    QByteArray encodingLine; // the last encoding line right above a text Content-Type line

    for (;;) {
        // Outside a multipart field the lines no walk looks at are passed in one go.
        if (!inField && reader.skipLinesNotStartingWith('-', 'c'))
            previousIsEncoding = false;
        const std::string_view line = ReadTextLineView(reader);
        const bool atEnd = reader.atEnd();
        const bool xml = LineHasXmlDeclaration(reader, line);
        const char first = line.empty() ? '\0' : line[0];
        // Outside a multipart field, a line that cannot matter to any walk only ends an encoding line.
        if (!xml && !inField && !mayMatter(first)) {
            previousIsEncoding = false;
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
                    fieldEnd = reader.pos();
                } else {
                    endField(); // this line is the first after the field
                }
            }
            if (seeking && !continuation && !line.empty()) {
                if (xml) {
                    seeking = false;
                } else if ((first | 0x20) == 'c' && kMultipart.isStartOf(line)) {
                    field.resize(0);
                    field.append(line.data(), int(line.size()));
                    fieldEnd = reader.pos();
                    inField = true;
                }
            }
        }

        // Only a line that starts with "--" can be a delimiter; the property list ends the scan too.
        if (running > 0 && (xml || (first == '-' && line.size() >= 2 && line[1] == '-'))) {
            for (int k = 0; k < found; ++k) {
                Level& level = levels[k];
                if (level.ended)
                    continue;
                if (xml || level.isClose(line)) {
                    level.positions->append(reader.pos());
                    level.lengths->append(reader.rawLength());
                    level.ended = true;
                    level.endedAtEnd = atEnd;
                    --running;
                } else if (level.isDelimiter(line)) {
                    level.positions->append(reader.pos());
                    level.lengths->append(reader.rawLength());
                }
            }
        }

        // These entries are line starts.
        if (found == 0 && !singleEnded) {
            if (xml) {
                listOfSinglePartPos.append(reader.lineStart());
                listOfSinglePartLen.append(reader.rawLength());
                singleEnded = true;
                singleEndedAtEnd = atEnd;
            } else if ((first | 0x20) == 'c') {
                if (isTextContentTypeLine(line)) {
                    if (previousIsEncoding) {
                        encodingNamed = true;
                        encodingLine = previousEncodingLine;
                    }
                    listOfSinglePartPos.append(reader.lineStart());
                    listOfSinglePartLen.append(reader.rawLength());
                }
                previousIsEncoding = kEncoding.isStartOf(line);
                if (previousIsEncoding)
                    previousEncodingLine = QByteArray(line.data(), int(line.size()));
            } else {
                previousIsEncoding = false;
            }
        }

        if (atEnd)
            break;
        // No walk left that could record anything more.
        if (!seeking && running == 0 && (found > 0 || singleEnded))
            break;
    }
    if (inField)
        endField(); // a field that runs to the end of the file

    for (int k = 0; k < found; ++k) {
        listOfBoundary.append(BoundaryText(boundaries[k]));
        if (!levels[k].ended || levels[k].endedAtEnd) {
            listOfDelimPos[k].append(reader.size());
            listOfDelimLen[k].append(0);
        }
    }
    if (found == 0) {
        if (!singleEnded || singleEndedAtEnd) {
            listOfSinglePartPos.append(reader.size());
            listOfSinglePartLen.append(0);
        }
        m_strSinglePartEncoding.clear();
        if (encodingNamed)
            m_strSinglePartEncoding = TransferEncodingOf(encodingLine);
    }
    return true;
}
