#include "AttachmentRules.h"
#include "EncodedWords.h"
#include "LineReader.h"
#include "MimeText.h"
#include <QByteArrayMatcher>
#include <QFile>
#include <cstring>

namespace AttachmentRules {

const char kPlistDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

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

QString fileName(const QByteArray& nameValue, const QByteArray& subtype)
{
    QString name = DecodeEncodedWords(QString::fromUtf8(nameValue));
    if (!name.contains(QLatin1Char('.')))
        name += QLatin1Char('.') + QString::fromUtf8(subtype);
    return name;
}

QByteArray nameParameter(const QByteArray& header, const QList<QByteArray>& contentTypeFields)
{
    for (int i = contentTypeFields.size() - 1; i >= 0; --i) {
        const QByteArray v = MimeParameter(contentTypeFields.at(i), "name");
        if (!v.isNull())
            return v;
    }
    return MimeParameter(header, "name");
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

bool partMarkerPositions(const QString& path, QList<quint64>* positions)
{
    positions->clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Search "\n" + marker in large blocks; a leading "\n" stands for the start of the file.
    static const QByteArray pattern = QByteArray("\n") + kPartMarker;
    const QByteArrayMatcher matcher(pattern);
    QByteArray buf("\n");
    qint64 bufBase = -1; // file offset of buf[0]
    int from = 0;
    bool eof = false;
    while (!eof) {
        const QByteArray more = f.read(1 << 20);
        if (more.isEmpty())
            eof = true;
        buf.append(more);
        int keep = -1;
        for (;;) {
            const int m = matcher.indexIn(buf, from);
            if (m < 0)
                break;
            const int nl = buf.indexOf('\n', m + pattern.size());
            if (nl < 0) {
                if (eof) {
                    positions->append(quint64(bufBase + buf.size()));
                    from = buf.size();
                } else {
                    keep = m; // the marker line goes on in the next block
                }
                break;
            }
            positions->append(quint64(bufBase + nl + 1));
            from = nl; // its LF may begin the next marker line
        }
        if (eof)
            break;
        if (keep < 0)
            keep = qMax(from, buf.size() - pattern.size() + 1);
        keep = qMax(0, keep);
        buf.remove(0, keep);
        bufBase += keep;
        from = 0;
    }
    return f.error() == QFileDevice::NoError;
}

} // namespace AttachmentRules
