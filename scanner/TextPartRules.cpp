/*
 * Cuts charset and other values out of raw header lines that may still carry their LF.
 */
#include "TextPartRules.h"
#include <cstring>

namespace TextPartRules {

static QByteArray withoutLineEnd(const QByteArray& text)
{
    return text.endsWith('\n') ? text.left(text.size() - 1) : text;
}

QByteArray charsetValue(const QByteArray& line, int valueStart, CharsetLine kind)
{
    // Empty but not null: a null charset means that the header names none.
    if (valueStart > line.size())
        return QByteArray("");
    // The opening quote is taken to stand at valueStart: for charset="utf-8" and valueStart 8, the
    // value is the five bytes from 9 up to the last quote at 14.
    if (line.endsWith("\";\n") || line.endsWith("\"\n")) {
        const int open = valueStart + 1;
        const int close = line.lastIndexOf('"');
        return close > open ? line.mid(open, close - open) : QByteArray("");
    }
    const bool toSemicolon = line.endsWith(";\n")
        || (kind == CharsetLine::Plain && line.endsWith("; format=flowed\n"));
    if (toSemicolon) {
        const int semi = line.lastIndexOf(';');
        return semi > valueStart ? line.mid(valueStart, semi - valueStart) : QByteArray("");
    }
    return withoutLineEnd(line.mid(valueStart));
}

QByteArray valueAfter(const QByteArray& line, int prefixLen)
{
    return withoutLineEnd(line.mid(prefixLen));
}

int indexOfNoCase(const QByteArray& line, const char* needle)
{
    const int n = int(std::strlen(needle));
    // A needle longer than the line never enters the loop and gives -1.
    for (int i = 0; i + n <= line.size(); ++i) {
        if (qstrnicmp(line.constData() + i, needle, uint(n)) == 0)
            return i;
    }
    return -1;
}

} // namespace TextPartRules
