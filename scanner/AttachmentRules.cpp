/*
 * Turns header bytes and recorded file positions into the facts an attachment record needs: its
 * kind, its name and where its data ends. The media type is cut out of a field first, and the kind
 * tests then work on that view. Names come from a fixed order of look-ups in which the first
 * non-null answer wins. The end offsets are computed from positions gathered beforehand in
 * MessageParts, so no message data is read again here. Nothing is kept between calls.
 */
#include "AttachmentRules.h"
#include "AsciiPrefix.h"
#include "ByteText.h"
#include "MessageParts.h"
#include "MimeText.h"
#include "ScaningThread.h"
#include <algorithm>

namespace AttachmentRules {

static bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether a byte ends a media type or subtype (";" or white space), by one look in a table; the
// type is read on every Content-Type line (see docs/performance.md, "A media type's end by a table").
static bool endsType(char c)
{
    // Indexed through uchar because char may be signed: byte 0xE9 would otherwise give a negative
    // index.
    struct Ends
    {
        bool of[256] = {};
        constexpr Ends()
        {
            for (const char e : {' ', '\t', '\r', '\n', ';'})
                of[uchar(e)] = true;
        }
    };
    static constexpr Ends kEnds;
    return kEnds.of[uchar(c)];
}

// prefixLen must not exceed the line's length. For "Content-Type: image/png; name=x" and prefixLen
// 20, the walk stops at the ";" at 23 and gives "png".
QByteArray mimeSubtype(std::string_view line, int prefixLen)
{
    const int size = int(line.size());
    int end = prefixLen;
    while (end < size && !endsType(line[size_t(end)]))
        ++end;
    // Not null even when empty, as QByteArray::mid gives it.
    return QByteArray(line.data() + prefixLen, end - prefixLen);
}

// The result is a view into field, so it lives no longer than the field's bytes.
std::string_view mediaType(std::string_view field)
{
    const size_t colon = field.find(':');
    if (colon == std::string_view::npos)
        return std::string_view();
    size_t from = colon + 1;
    while (from < field.size() && isSpace(field[from]))
        ++from;
    size_t to = from;
    while (to < field.size() && !endsType(field[to]))
        ++to;
    return field.substr(from, to - from);
}

TextMedia textMedia(std::string_view field, std::string_view media)
{
    static constexpr AsciiPrefix kText("text/");
    if (EqualsNoCase(media, "text/plain"))
        return TextMedia::Plain;
    if (EqualsNoCase(media, "text/html"))
        return TextMedia::Html;
    if (kText.isStartOf(media))
        return TextMedia::Other;
    // media must be a view into field itself, as mediaType returns it, since the pointer
    // difference gives its offset. In "Content-Type: text" that is 14, so the search for ";"
    // starts at 18.
    if (EqualsNoCase(media, "text")
        && field.find(';', size_t(media.data() - field.data()) + media.size()) == std::string_view::npos)
        return TextMedia::Plain;
    return TextMedia::None;
}

bool isAttachmentKind(std::string_view media)
{
    static constexpr AsciiPrefix kImage("image/");
    static constexpr AsciiPrefix kAudio("audio/");
    static constexpr AsciiPrefix kVideo("video/");
    static constexpr AsciiPrefix kApplication("application/");
    static constexpr AsciiPrefix kFont("font/");
    static constexpr AsciiPrefix kModel("model/");
    return kImage.isStartOf(media) || kApplication.isStartOf(media) || kVideo.isStartOf(media)
           || kAudio.isStartOf(media) || kFont.isStartOf(media) || kModel.isStartOf(media);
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
    // Most headers name nothing: one walk says so for all four look-ups in the header.
    const bool headerNames = HasMimeParameter(header, QByteArrayLiteral("name"), QByteArrayLiteral("filename"));
    // Only null moves the search on: a parameter that is present but empty ends it. The fields are
    // searched even when headerNames is false.
    auto inTypeOrHeader = [&](auto lookUp) {
        for (int i = contentTypeFields.size() - 1; i >= 0; --i) {
            const auto v = lookUp(contentTypeFields.at(i));
            if (!v.isNull())
                return v;
        }
        return headerNames ? lookUp(header) : decltype(lookUp(header))();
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
    // Both filename look-ups read the header alone, so they can find nothing here.
    if (!headerNames)
        return QString();
    const QByteArray filename = MimeParameter(header, QByteArrayLiteral("filename"));
    if (!filename.isNull())
        return ScaningThread::DecodeAttName(filename);
    return MimeExtendedParameter(header, QByteArrayLiteral("filename"));
}

bool isTextAttachment(const QByteArray& typeField, const QByteArray& dispositionField)
{
    if (HasMimeParameter(typeField, QByteArrayLiteral("name"))
        || HasMimeParameter(dispositionField, QByteArrayLiteral("filename")))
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

quint64 propertyListOffset(const MessageParts& parts, quint64 from, quint64 hint)
{
    const quint64 size = parts.size;
    const QList<quint64>& at = parts.declarationPos;
    // Needs declarationPos in ascending order, as does the lower_bound below. The default hint,
    // the largest quint64, fails hint < size and so means no hint.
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
        // An entry's position lies after its delimiter line, so the line's length is taken off:
        // 500 with length 40 gives 460. The test keeps the unsigned difference from wrapping.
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
    // Asking for a leading digit rules out a sign; trailing text or an overflowing number leaves
    // ok false, and the count is then ignored.
    if (!digits.isEmpty() && digits.at(0) >= '0' && digits.at(0) <= '9')
        count = digits.toULongLong(&ok);
    quint64 byCount = ~quint64(0);
    // Compared by subtraction so that a huge count can't wrap the sum. With size 1000 and
    // afterFirst 5, a count of 900 ends at 905, while 2000 exceeds 995 and gives 1000.
    if (ok)
        byCount = count > size - qMin(afterFirst, size) ? size : afterFirst + count;
    // With the count's end as hint, a declaration exactly there beats an earlier one inside the
    // body: of 300 and 905, a byCount of 905 picks 905. If none stands there, the first one from
    // dataStart on cuts the data short.
    const quint64 plist = propertyListOffset(parts, dataStart, byCount);
    const quint64 end = qMin(byCount, plist);
    // The upper bound is raised to dataStart when that lies past the file's size, which keeps the
    // bounds in order and makes the data empty.
    return qBound(dataStart, end, qMax(dataStart, size));
}

} // namespace AttachmentRules
