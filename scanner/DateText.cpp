#include "DateText.h"

#include <clocale>
#include <cstring>
#include <ctime>
#include <locale.h>

namespace {

// One C locale for the whole process, made once: dates are read and written with English names
// whatever locale the user runs, and the process locale is never touched.
locale_t cLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

constexpr int kInputBytes = 34;

// Zone names and punctuation that the date forms below do not read.
const char* const kRemovals[] = {" (UTC)", " CDT", " EDT", " EST", " CST", " DST", ",", "\n"};

// Tried in this order; the first that reads the text wins. The AM/PM form reads a 12-hour clock.
// Each form starts with a day or month name or with a day number: a form of the other kind cannot
// read the text, so it is not tried (strptime looks at every name before it fails).
struct DateForm {
    const char* format;
    bool startsWithNumber;
};
const DateForm kFormats[] = {
    {"%A %d %b %Y %H:%M:%S %z", false},
    {"%d %b %y %H:%M:%S", true},
    {"%d %b %Y %H:%M:%S", true},
    {"%B %d %Y %I:%M %p", false},
    {"%A %d %b %Y %H:%M:%S", false},
};

// A date holds few of the removals, and a removal that finds nothing costs more than this look:
// the ASCII characters in the text, once. A removal only takes characters away, so a part with a
// character the text lacks cannot turn up later either.
struct CharSet {
    quint64 bits[2] = {0, 0};
    explicit CharSet(const QString& text)
    {
        for (const QChar c : text) {
            const ushort u = c.unicode();
            if (u < 128)
                bits[u >> 6] |= quint64(1) << (u & 63);
        }
    }
    bool mayHold(const char* part) const
    {
        for (; *part; ++part) {
            const uchar u = uchar(*part);
            if (!(bits[u >> 6] & (quint64(1) << (u & 63))))
                return false;
        }
        return true;
    }
};

// Whether the first character after leading white space is a digit: a number skips white space
// before it, and no name begins with a digit.
bool StartsWithNumber(const char* text)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    return *text >= '0' && *text <= '9';
}

} // namespace

QByteArray NormaliseDateText(const QString& dateText)
{
    QString text = dateText;
    const CharSet present(text);
    for (const char* r : kRemovals) {
        if (present.mayHold(r))
            text.remove(QLatin1String(r));
    }

    // A bounded, zero-terminated copy: a long date can never run past the buffer.
    char input[kInputBytes + 1];
    std::memset(input, 0, sizeof input);
    const int n = qMin(text.size(), kInputBytes);
    for (int i = 0; i < n; ++i) {
        const ushort u = text.at(i).unicode();
        input[i] = u <= 0xFF ? char(u) : '?';
    }

    const locale_t loc = cLocale();
    if (loc == locale_t(0))
        return QByteArray("");
    const bool number = StartsWithNumber(input);
    for (const DateForm& form : kFormats) {
        if (form.startsWithNumber != number)
            continue;
        // Cleared for every try, so a form that failed half-way leaves nothing behind.
        struct tm tm;
        std::memset(&tm, 0, sizeof tm);
        if (!strptime_l(input, form.format, &tm, loc))
            continue;
        char output[kInputBytes + 1];
        std::memset(output, 0, sizeof output);
        const size_t len = strftime_l(output, 32, "%d %b %Y %I:%M:%S %p", &tm, loc);
        return QByteArray(output, int(len));
    }
    return QByteArray("");
}
