#include "ByteText.h"
#include "LineReader.h"
#include "MimeText.h"
#include "ScaningThread.h"

namespace {

// A multipart header field with a pathological number of continuation lines is not kept whole.
constexpr int kMaxFieldBytes = 64 * 1024;
constexpr int kMaxLevels = 3;

// Pass 1: the first three multipart boundaries in file order, each with the read position after
// the header field that declared it. The parameter may stand on any line of the field.
void findBoundaries(LineReader& reader, QList<QByteArray>* boundaries, QList<quint64>* headerEnds)
{
    std::string_view line;
    bool held = false; // the line after a field, read to see where the field ends
    for (;;) {
        if (!held) {
            if (reader.atEnd())
                return;
            line = ReadTextLineView(reader);
        }
        held = false;
        if (line.empty())
            continue;
        if (LineHasXmlDeclaration(reader, line))
            return;
        if (!StartsWithNoCase(line, "Content-Type: multipart/"))
            continue;

        QByteArray field(line.data(), int(line.size()));
        quint64 fieldEnd = reader.pos();
        while (!reader.atEnd()) {
            const std::string_view next = ReadTextLineView(reader);
            if (!IsContinuationLine(next)) {
                line = next;
                held = true;
                break;
            }
            if (field.size() < kMaxFieldBytes)
                field.append(next.data(), int(next.size()));
            fieldEnd = reader.pos();
        }
        const QByteArray value = MimeParameter(field, "boundary");
        if (value.isNull())
            continue;
        boundaries->append(value);
        headerEnds->append(fieldEnd);
        if (boundaries->size() >= kMaxLevels)
            return;
    }
}

// Pass 2 for one level: every delimiter line of the boundary, then the closing delimiter or the
// property-list line, then the end of the file when the scan reached it. Positions are those after
// each line; lengths are the bytes the line occupies, so position minus length is the line's start.
void scanDelimiters(LineReader& reader, quint64 start, const QByteArray& boundary, QList<quint64>* positions,
                    QList<quint32>* lengths)
{
    const QByteArray delimiterBytes = "--" + boundary + "\n";
    const QByteArray closeBytes = "--" + boundary + "--\n";
    const std::string_view delimiter = View(delimiterBytes);
    const std::string_view close = View(closeBytes);
    reader.seek(start);
    for (;;) {
        const std::string_view line = ReadTextLineView(reader);
        // Only a line that starts with "--" can be a delimiter; the property list ends the scan too.
        const bool dashes = line.size() >= 2 && line[0] == '-' && line[1] == '-';
        const bool xml = LineHasXmlDeclaration(reader, line);
        if ((dashes && line.substr(0, close.size()) == close) || xml) {
            positions->append(reader.pos());
            lengths->append(reader.rawLength());
            break;
        }
        if (dashes && line == delimiter) {
            positions->append(reader.pos());
            lengths->append(reader.rawLength());
        }
        if (reader.atEnd())
            break;
    }
    if (reader.atEnd()) {
        positions->append(reader.size());
        lengths->append(0);
    }
}

bool isTextContentTypeLine(std::string_view line)
{
    static const char* const forms[] = {
        "Content-Type: text/plain; charset=", "Content-Type: text/plain;\n", "Content-Type: text/plain\n",
        "Content-Type: text/plain ;\n",       "Content-Type: text/html; charset=", "Content-Type: text/html;\n",
        "Content-Type: text/html\n",          "Content-Type: text/html ;\n",      "Content-Type: text;\n",
        "Content-Type: text\n",
    };
    if (!StartsWithNoCase(line, "Content-Type: text"))
        return false;
    for (const char* form : forms) {
        if (StartsWithNoCase(line, form))
            return true;
    }
    return false;
}

} // namespace

bool ScaningThread::ScanStructure(const QString& path)
{
    LineReader reader;
    if (!reader.open(path))
        return false;
    listOfBoundary.clear();
    listOfHeaderEndPos.clear();
    QList<QByteArray> boundaries;
    findBoundaries(reader, &boundaries, &listOfHeaderEndPos);
    for (const QByteArray& b : boundaries)
        listOfBoundary.append(QString::fromUtf8(b));
    reader.close();

    if (!reader.open(path))
        return false;
    for (int k = 0; k < kMaxLevels; ++k) {
        listOfDelimPos[k].clear();
        listOfDelimLen[k].clear();
    }
    listOfSinglePartPos.clear();
    listOfSinglePartLen.clear();

    if (!boundaries.isEmpty()) {
        for (int k = 0; k < boundaries.size(); ++k)
            scanDelimiters(reader, listOfHeaderEndPos.at(k), boundaries.at(k), &listOfDelimPos[k], &listOfDelimLen[k]);
        return true;
    }

    // No boundary: where the text Content-Type lines stand, and the transfer encoding named on the
    // line right above one of them. These entries are line starts.
    m_strSinglePartEncoding.clear();
    QByteArray previousEncodingLine; // the line before, when it names a transfer encoding
    bool previousIsEncoding = false;
    for (;;) {
        const std::string_view line = ReadTextLineView(reader);
        if (LineHasXmlDeclaration(reader, line)) {
            listOfSinglePartPos.append(reader.lineStart());
            listOfSinglePartLen.append(reader.rawLength());
            break;
        }
        if (isTextContentTypeLine(line)) {
            if (previousIsEncoding)
                m_strSinglePartEncoding = TransferEncodingValue(previousEncodingLine);
            listOfSinglePartPos.append(reader.lineStart());
            listOfSinglePartLen.append(reader.rawLength());
        }
        if (reader.atEnd())
            break;
        previousIsEncoding = StartsWithNoCase(line, "Content-Transfer-Encoding: ");
        if (previousIsEncoding)
            previousEncodingLine = QByteArray(line.data(), int(line.size()));
    }
    if (reader.atEnd()) {
        listOfSinglePartPos.append(reader.size());
        listOfSinglePartLen.append(0);
    }
    return true;
}
