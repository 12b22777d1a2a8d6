#include "MessageBounds.h"
#include "LineReader.h"
#include <cstring>

static const QByteArray kDeclaration(LineReader::kXmlDeclaration.data(), int(LineReader::kXmlDeclaration.size()));
static const QByteArray kDoctype = QByteArrayLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST ");

quint64 ParseByteCount(const QByteArray& line, bool* ok)
{
    const QByteArray t = line.trimmed();
    *ok = false;
    if (t.isEmpty() || t.size() > 20)
        return 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return 0;
    }
    return t.toULongLong(ok);
}

// Does the line that starts at lineStart hold the DOCTYPE? Streams through the line.
static bool lineHoldsDoctype(LineReader& file, quint64 lineStart, bool* readError)
{
    const qint64 overlap = kDoctype.size() - 1;
    quint64 pos = lineStart;
    while (pos < file.size()) {
        qint64 avail = 0;
        const char* p = file.at(pos, &avail, kDoctype.size());
        if (!p) {
            *readError = true;
            return false;
        }
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(avail)));
        const qint64 len = lf ? qint64(lf - p) : avail;
        if (QByteArray::fromRawData(p, int(len)).contains(kDoctype))
            return true;
        if (lf || pos + quint64(avail) >= file.size())
            return false;
        pos += quint64(qMax<qint64>(1, avail - overlap));
    }
    return false;
}

// The first LF at or after pos, or file.size() when there is none.
static quint64 nextLf(LineReader& file, quint64 pos, bool* readError)
{
    while (pos < file.size()) {
        qint64 avail = 0;
        const char* p = file.at(pos, &avail);
        if (!p) {
            *readError = true;
            return file.size();
        }
        if (const void* lf = std::memchr(p, '\n', size_t(avail)))
            return pos + quint64(static_cast<const char*>(lf) - p);
        pos += quint64(avail);
    }
    return file.size();
}

bool FindMessageBounds(LineReader& file, MessageBounds* b)
{
    *b = MessageBounds();
    bool readError = false;
    const quint64 size = file.size();

    // Line 1.
    const quint64 lf1 = nextLf(file, 0, &readError);
    if (readError)
        return false;
    b->begin = lf1 < size ? lf1 + 1 : size;
    if (lf1 <= 32) {
        qint64 avail = 0;
        const char* p = file.at(0, &avail, qint64(lf1));
        if (p)
            b->byteCount = ParseByteCount(QByteArray(p, int(qMin<quint64>(lf1, quint64(avail)))), &b->hasByteCount);
        else if (lf1 > 0)
            return false;
    }

    // The property list, searched backwards window by window. Candidates on one line share the line
    // after it, so each line is tested once.
    const qint64 declLen = kDeclaration.size();
    const qint64 window = LineReader::kBlock - declLen;
    quint64 upper = size;            // candidates starting below this are still to be looked at
    quint64 lfAtOrAfterUpper = size; // first LF at or after upper (size: none)
    quint64 testedLf = size + 1;
    bool testedResult = false;
    while (upper > b->begin && !b->hasPropertyList) {
        const quint64 start = upper - qMin<quint64>(quint64(window), upper - b->begin);
        const qint64 span = qint64(qMin<quint64>(size, upper + quint64(declLen - 1)) - start);
        qint64 avail = 0;
        const char* p = file.at(start, &avail, span);
        if (!p || avail < span)
            return false;
        QByteArray buf = QByteArray::fromRawData(p, int(span));
        const int limit = int(upper - start); // a candidate must start below upper
        // Qt reads a negative start as counted from the end: keep it in range.
        int from = qMin(limit - 1, int(span - declLen));
        while (from >= 0) {
            const int at = buf.lastIndexOf(kDeclaration, from);
            if (at < 0)
                break;
            const int afterDecl = at + int(declLen);
            quint64 lf = lfAtOrAfterUpper;
            if (afterDecl < limit) {
                if (const void* hit = std::memchr(p + afterDecl, '\n', size_t(limit - afterDecl)))
                    lf = start + quint64(static_cast<const char*>(hit) - p);
            }
            if (lf < size) {
                if (lf != testedLf) {
                    testedLf = lf;
                    testedResult = lineHoldsDoctype(file, lf + 1, &readError);
                    if (readError)
                        return false;
                    // lineHoldsDoctype moved the block; fetch the window again.
                    p = file.at(start, &avail, span);
                    if (!p || avail < span)
                        return false;
                    buf = QByteArray::fromRawData(p, int(span));
                }
                if (testedResult) {
                    b->hasPropertyList = true;
                    b->propertyListStart = start + quint64(at);
                    break;
                }
            }
            from = at - 1;
        }
        if (const void* hit = std::memchr(p, '\n', size_t(limit)))
            lfAtOrAfterUpper = start + quint64(static_cast<const char*>(hit) - p);
        upper = start;
    }

    // Without a property list nothing marks the end but the file's own: all of it is kept, and a
    // byte count that reaches past it tells a file cut short.
    b->end = b->hasPropertyList ? b->propertyListStart : size;
    b->cutShort = !b->hasPropertyList && (size == 0 || (b->hasByteCount && b->byteCount > size - b->begin));
    if (b->hasPropertyList && b->hasByteCount && b->byteCount < b->end - b->begin)
        b->end = b->begin + b->byteCount;
    return true;
}
