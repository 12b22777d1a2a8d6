#include "AttachmentRules.h"
#include "AsciiPrefix.h"
#include "MessageParts.h"
#include "MimeText.h"
#include "ScaningThread.h"
#include <algorithm>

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

QString attachmentName(const QByteArray& header, const QList<QByteArray>& contentTypeFields)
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
    const QByteArray name = inTypeOrHeader(plain);
    if (!name.isNull())
        return ScaningThread::DecodeAttName(name);
    const QString nameStar = inTypeOrHeader(extended);
    if (!nameStar.isNull())
        return nameStar;
    const QByteArray filename = MimeParameter(header, QByteArrayLiteral("filename"));
    if (!filename.isNull())
        return ScaningThread::DecodeAttName(filename);
    return MimeExtendedParameter(header, QByteArrayLiteral("filename"));
}

bool isTextAttachment(const QByteArray& typeField, const QByteArray& dispositionField)
{
    if (!MimeParameter(typeField, QByteArrayLiteral("name")).isNull()
        || !MimeExtendedParameter(typeField, QByteArrayLiteral("name")).isNull()
        || !MimeParameter(dispositionField, QByteArrayLiteral("filename")).isNull()
        || !MimeExtendedParameter(dispositionField, QByteArrayLiteral("filename")).isNull())
        return true;
    // The disposition type: the value's first token.
    const int colon = dispositionField.indexOf(':');
    if (colon < 0)
        return false;
    const QByteArray value = dispositionField.mid(colon + 1).trimmed();
    int end = 0;
    while (end < value.size() && value.at(end) != ';' && !isSpace(value.at(end)))
        ++end;
    return value.left(end).compare("attachment", Qt::CaseInsensitive) == 0;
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

quint64 propertyListOffset(const MessageParts& parts, quint64 from, quint64 hint)
{
    const quint64 size = parts.size;
    const QList<quint64>& at = parts.declarationPos;
    if (hint >= from && hint < size && std::binary_search(at.begin(), at.end(), hint))
        return hint;
    if (from >= size)
        return size;
    const auto next = std::lower_bound(at.begin(), at.end(), from);
    return next == at.end() ? size : qMin(*next, size);
}

quint64 levelPartEnd(const QList<quint64>& pos, const QList<quint32>& len, int i, quint64 dataStart,
                     const MessageParts& parts)
{
    const quint64 size = parts.size;
    const int n = qMin(pos.size(), len.size());
    for (int j = i + 1; j < n; ++j) {
        const quint64 lineStart = pos.at(j) >= len.at(j) ? pos.at(j) - len.at(j) : 0;
        if (lineStart >= dataStart)
            return qMin(lineStart, size);
    }
    // No later line of the level lies behind the data: it runs to the property list or the file's end.
    return qBound(dataStart, propertyListOffset(parts, dataStart), size);
}

quint64 messageDataEnd(const MessageParts& parts, quint64 dataStart)
{
    const quint64 size = parts.size;
    const quint64 afterFirst = parts.afterFirstLine;
    bool ok = false;
    const QByteArray digits = parts.firstLine.trimmed();
    quint64 count = 0;
    if (!digits.isEmpty() && digits.at(0) >= '0' && digits.at(0) <= '9')
        count = digits.toULongLong(&ok);
    quint64 byCount = ~quint64(0);
    if (ok)
        byCount = count > size - qMin(afterFirst, size) ? size : afterFirst + count;
    const quint64 plist = propertyListOffset(parts, dataStart, byCount);
    const quint64 end = qMin(byCount, plist);
    return qBound(dataStart, end, qMax(dataStart, size));
}

} // namespace AttachmentRules
