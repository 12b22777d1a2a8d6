#include "AttachmentRules.h"
#include "AsciiPrefix.h"
#include "Globals.h"
#include "LineReader.h"
#include "MimeText.h"
#include "SafeFile.h"
#include "ScaningThread.h"
#include <QByteArrayMatcher>
#include <QFile>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace AttachmentRules {

static bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

QByteArray mimeSubtype(std::string_view line, int prefixLen)
{
    const int size = int(line.size());
    int end = prefixLen;
    while (end < size && line[size_t(end)] != ';' && !isSpace(line[size_t(end)]))
        ++end;
    // Not null even when empty, as QByteArray::mid gives it.
    return QByteArray(line.data() + prefixLen, end - prefixLen);
}

QString fileName(const QString& name, const QByteArray& subtype)
{
    if (name.contains(QLatin1Char('.')))
        return name;
    return (name.isNull() ? QString(QLatin1String("")) : name) + QLatin1Char('.') + QString::fromUtf8(subtype);
}

QString attachmentName(const QByteArray& header, const QList<QByteArray>& contentTypeFields, bool* fromName)
{
    // A Content-Type field of an attachment kind first, the last one first; then the whole header.
    auto inTypeOrHeader = [&](auto lookUp) {
        for (int i = contentTypeFields.size() - 1; i >= 0; --i) {
            const auto v = lookUp(contentTypeFields.at(i));
            if (!v.isNull())
                return v;
        }
        return lookUp(header);
    };
    // Literal names: no name is made anew for every header.
    auto plain = [](const QByteArray& text) { return MimeParameter(text, QByteArrayLiteral("name")); };
    auto extended = [](const QByteArray& text) { return MimeExtendedParameter(text, QByteArrayLiteral("name")); };
    *fromName = true;
    const QByteArray name = inTypeOrHeader(plain);
    if (!name.isNull())
        return ScaningThread::DecodeAttName(name);
    const QString nameStar = inTypeOrHeader(extended);
    if (!nameStar.isNull())
        return nameStar;
    *fromName = false;
    const QByteArray filename = MimeParameter(header, QByteArrayLiteral("filename"));
    if (!filename.isNull())
        return ScaningThread::DecodeAttName(filename);
    return MimeExtendedParameter(header, QByteArrayLiteral("filename"));
}

bool isFilenameParameterRest(std::string_view rest)
{
    size_t at = 0;
    if (at < rest.size() && rest[at] == '*') {
        ++at;
        const size_t digits = at;
        while (at < rest.size() && rest[at] >= '0' && rest[at] <= '9')
            ++at;
        if (at > digits && at < rest.size() && rest[at] == '*')
            ++at;
    }
    return at < rest.size() && rest[at] == '=';
}

bool holdsFilenameParameter(std::string_view line)
{
    static constexpr AsciiPrefix kFilename("filename");
    for (size_t semi = line.find(';'); semi != std::string_view::npos; semi = line.find(';', semi + 1)) {
        size_t at = semi + 1;
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        const std::string_view rest = line.substr(at);
        if (kFilename.isStartOf(rest) && rest.size() > kFilename.kSize
            && (rest[kFilename.kSize] == '=' || rest[kFilename.kSize] == '*'))
            return true;
    }
    return false;
}

quint64 propertyListOffset(LineReader& reader, quint64 from, quint64 hint)
{
    const quint64 size = reader.size();
    if (hint >= from && hint < size && reader.seek(hint)) {
        const QByteArray line = reader.readLine();
        if (line.startsWith(kPlistDeclaration))
            return hint;
    }
    if (from >= size || !reader.seek(from))
        return size;
    while (!reader.atEnd()) {
        const QByteArray line = reader.readLine();
        const int at = line.indexOf(kPlistDeclaration);
        if (at >= 0)
            return reader.lineStart() + quint64(at);
    }
    return size;
}

quint64 levelPartEnd(const QList<quint64>& pos, const QList<quint32>& len, int i, quint64 dataStart,
                     LineReader& reader)
{
    const quint64 size = reader.size();
    const int n = qMin(pos.size(), len.size());
    for (int j = i + 1; j < n; ++j) {
        const quint64 lineStart = pos.at(j) >= len.at(j) ? pos.at(j) - len.at(j) : 0;
        if (lineStart >= dataStart)
            return qMin(lineStart, size);
    }
    // No later line of the level lies behind the data: it runs to the property list or the file's end.
    return qBound(dataStart, propertyListOffset(reader, dataStart), size);
}

quint64 messageDataEnd(LineReader& reader, quint64 dataStart)
{
    const quint64 size = reader.size();
    if (!reader.seek(0))
        return qMax(dataStart, size);
    const QByteArray first = reader.readLine();
    const quint64 afterFirst = reader.pos();
    bool ok = false;
    const QByteArray digits = first.trimmed();
    quint64 count = 0;
    if (!digits.isEmpty() && digits.at(0) >= '0' && digits.at(0) <= '9')
        count = digits.toULongLong(&ok);
    quint64 byCount = ~quint64(0);
    if (ok)
        byCount = count > size - qMin(afterFirst, size) ? size : afterFirst + count;
    const quint64 plist = propertyListOffset(reader, dataStart, byCount);
    const quint64 end = qMin(byCount, plist);
    return qBound(dataStart, end, qMax(dataStart, size));
}

// partMarkerPositions over a whole file in memory: every line that starts with the marker, and the
// position after its LF (the end of the file for a last line without one).
static void markerLineEnds(std::string_view bytes, QList<quint64>* positions)
{
    constexpr std::string_view marker(kPartMarker);
    static const std::string pattern = std::string("\n") + kPartMarker;
    size_t lineStart = 0;
    for (;;) {
        if (bytes.substr(lineStart, marker.size()) == marker) {
            const size_t nl = bytes.find('\n', lineStart + marker.size());
            if (nl == std::string_view::npos) {
                positions->append(quint64(bytes.size()));
                return;
            }
            positions->append(quint64(nl + 1));
            lineStart = nl + 1;
            continue;
        }
        const size_t hit = bytes.find(pattern, lineStart);
        if (hit == std::string_view::npos)
            return;
        lineStart = hit + 1;
    }
}

bool partMarkerPositions(const QString& path, QList<quint64>* positions)
{
    positions->clear();
    {
        // The message in hand is in memory already.
        LineReader reader;
        if (!reader.open(path))
            return false;
        if (const QByteArray* bytes = reader.wholeFile()) {
            if (!LineReader::stopSeen())
                markerLineEnds(std::string_view(bytes->constData(), size_t(bytes->size())), positions);
            return true;
        }
    }
    const int fd = OpenStoreFile(m_strInputfilepath, path);
    if (fd < 0)
        return false;
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    // Search "\n" + marker in large blocks; a leading "\n" stands for the start of the file.
    static const QByteArray pattern = QByteArray("\n") + kPartMarker;
    const QByteArrayMatcher matcher(pattern);
    QByteArray buf("\n");
    qint64 bufBase = -1; // file offset of buf[0]
    int from = 0;
    bool eof = false;
    bool inMarkerLine = false; // a marker line goes on past the bytes in hand; only its end is sought
    while (!eof) {
        if (LineReader::stopSeen())
            return true; // the message is dropped: its passes were cut short
        const QByteArray more = f.read(1 << 20);
        if (more.isEmpty())
            eof = true;
        buf.append(more);
        for (;;) {
            if (!inMarkerLine) {
                const int m = matcher.indexIn(buf, from);
                if (m < 0)
                    break;
                from = m + pattern.size();
                inMarkerLine = true;
            }
            const int nl = buf.indexOf('\n', from);
            if (nl < 0) {
                from = buf.size();
                if (eof) {
                    positions->append(quint64(bufBase + buf.size()));
                    inMarkerLine = false;
                }
                break;
            }
            positions->append(quint64(bufBase + nl + 1));
            inMarkerLine = false;
            from = nl; // its LF may begin the next marker line
        }
        if (eof)
            break;
        // The rest of a marker line is not kept; else only what may start a marker across the edge.
        const int keep = inMarkerLine ? buf.size() : qMax(0, qMax(from, buf.size() - pattern.size() + 1));
        buf.remove(0, keep);
        bufBase += keep;
        from = 0;
    }
    return f.error() == QFileDevice::NoError;
}

} // namespace AttachmentRules
