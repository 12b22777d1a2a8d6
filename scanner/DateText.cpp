#include "DateText.h"

#include <QVarLengthArray>
#include <algorithm>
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

// Zone names and punctuation that the date forms below do not read, removed in this order: the
// names, then every "," and every line end. Removing a single character never makes or breaks a
// copy of another removal that comes before it, so the last two go in one walk.
const char* const kZoneRemovals[] = {" (UTC)", " CDT", " EDT", " EST", " CST", " DST"};
bool isDroppedChar(ushort u)
{
    return u == ',' || u == '\n';
}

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
// The same forms without the seconds, which RFC 5322 makes optional; tried only when none of the
// above reads the text. The AM/PM form has none to leave out.
const DateForm kFormatsWithoutSeconds[] = {
    {"%A %d %b %Y %H:%M %z", false},
    {"%d %b %y %H:%M", true},
    {"%d %b %Y %H:%M", true},
    {"%A %d %b %Y %H:%M", false},
};

// The position in text after what the format up to (not including) `at` reads, or null.
const char* ReadUpTo(const char* text, const char* format, const char* at, locale_t loc)
{
    char prefix[32];
    const size_t n = size_t(at - format);
    if (n >= sizeof prefix)
        return nullptr;
    std::memcpy(prefix, format, n);
    prefix[n] = '\0';
    struct tm scratch;
    std::memset(&scratch, 0, sizeof scratch);
    return n == 0 ? text : strptime_l(text, prefix, &scratch, loc);
}

// A year written with two digits, wherever the form reads it, as RFC 5322 reads it: 00-49 are
// 2000-2049, 50-99 are 1950-1999.
void ReadTwoDigitYear(const char* text, const char* format, struct tm* tm, locale_t loc)
{
    // Only these years can have come from two digits: %Y reads them as they stand, %y puts 00-68 in
    // 2000-2068. Any other is kept without a second look at the text.
    const int year = tm->tm_year + 1900;
    const char* at = std::strstr(format, "%Y");
    const bool twoDigitsRead = at ? year < 100 : (year >= 2050 && year <= 2068);
    if (!at)
        at = std::strstr(format, "%y");
    const char* p = at && twoDigitsRead ? ReadUpTo(text, format, at, loc) : nullptr;
    if (!p)
        return;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    int digits = 0;
    while (digits < 3 && p[digits] >= '0' && p[digits] <= '9')
        ++digits;
    if (digits != 2)
        return;
    const int value = (p[0] - '0') * 10 + (p[1] - '0');
    tm->tm_year = (value < 50 ? 2000 + value : 1900 + value) - 1900;
}

// For a form without seconds: the minutes end the time (no ":" and seconds follow them, which a
// form with seconds failed to read).
bool MinutesEndTheTime(const char* text, const char* format, locale_t loc)
{
    const char* at = std::strstr(format, "%M");
    const char* p = at ? ReadUpTo(text, format, at + 2, loc) : nullptr;
    return p && *p != ':';
}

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

// Reads n digits (1 to 4) at text into value; false when any of them is not a digit.
bool ReadDigits(const char* text, int n, int* value)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
    }
    *value = v;
    return true;
}

int NameIndex(const char* text, const char* const* names, int count)
{
    for (int i = 0; i < count; ++i) {
        if (std::memcmp(text, names[i], 3) == 0)
            return i;
    }
    return -1;
}

// Nearly every date reads "Mon 3 Feb 2014 10:10:00 +0100" once the comma is gone: the first form,
// with names as the C locale writes them. This reads that exact shape byte by byte, within the
// ranges strptime takes, and fills the fields it would (strptime compares every name in turn, ~10k
// instructions). Anything else - other spacing, case or digit counts, an hour offset of 12 or more -
// is left to strptime, so the result is the same either way.
bool ReadCommonForm(const char* text, struct tm* tm)
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int wday = NameIndex(text, days, 7);
    if (wday < 0 || text[3] != ' ')
        return false;
    const char* p = text + 4;
    const int dayDigits = (p[1] == ' ') ? 1 : 2;
    int mday = 0;
    if (!ReadDigits(p, dayDigits, &mday) || mday < 1 || mday > 31 || p[dayDigits] != ' ')
        return false;
    p += dayDigits + 1;
    const int mon = NameIndex(p, months, 12);
    if (mon < 0 || p[3] != ' ')
        return false;
    p += 4;
    int year = 0, hour = 0, min = 0, sec = 0, zone = 0;
    if (!ReadDigits(p, 4, &year) || p[4] != ' ')
        return false;
    p += 5;
    if (!ReadDigits(p, 2, &hour) || hour > 23 || p[2] != ':' || !ReadDigits(p + 3, 2, &min) || min > 59
        || p[5] != ':' || !ReadDigits(p + 6, 2, &sec) || sec > 59 || p[8] != ' ')
        return false;
    p += 9;
    if ((p[0] != '+' && p[0] != '-') || !ReadDigits(p + 1, 4, &zone) || zone / 100 >= 12 || zone % 100 >= 60)
        return false;
    tm->tm_wday = wday;
    tm->tm_mday = mday;
    tm->tm_mon = mon;
    tm->tm_year = year - 1900;
    tm->tm_hour = hour;
    tm->tm_min = min;
    tm->tm_sec = sec;
    return true;
}

// QString::remove of every copy of part, on characters in place: copies are found from left to
// right in what is left of the original text, so one that removing another makes is left alone.
int RemoveAll(ushort* text, int n, const char* part)
{
    const int m = int(std::strlen(part));
    const ushort head = uchar(part[0]);
    const auto find = [&](int from) {
        for (int i = from; i + m <= n; ++i) {
            if (text[i] != head)
                continue;
            int k = 1;
            while (k < m && text[i + k] == uchar(part[k]))
                ++k;
            if (k == m)
                return i;
        }
        return -1;
    };
    const int first = find(0);
    if (first < 0)
        return n;
    int dst = first;
    int src = first + m;
    while (src < n) {
        const int at = find(src);
        const int hit = at < 0 ? n : at;
        std::memmove(text + dst, text + src, size_t(hit - src) * sizeof(ushort));
        dst += hit - src;
        src = hit + m;
    }
    return dst;
}

void PutTwoDigits(char* out, int value)
{
    out[0] = char('0' + value / 10);
    out[1] = char('0' + value % 10);
}

// "%d %b %Y %I:%M:%S %p" as the C locale writes it, for a date ReadCommonForm read with a year of
// four digits and no leading zero: day, hour, minute and second in two digits, the English month
// abbreviation, the 12-hour clock with 12 for 0, and AM before noon.
QByteArray WriteCommonForm(const struct tm& tm)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char out[23];
    PutTwoDigits(out, tm.tm_mday);
    out[2] = ' ';
    std::memcpy(out + 3, months[tm.tm_mon], 3);
    out[6] = ' ';
    const int year = tm.tm_year + 1900;
    PutTwoDigits(out + 7, year / 100);
    PutTwoDigits(out + 9, year % 100);
    out[11] = ' ';
    const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    PutTwoDigits(out + 12, hour12);
    out[14] = ':';
    PutTwoDigits(out + 15, tm.tm_min);
    out[17] = ':';
    PutTwoDigits(out + 18, tm.tm_sec);
    out[20] = ' ';
    out[21] = tm.tm_hour < 12 ? 'A' : 'P';
    out[22] = 'M';
    return QByteArray(out, int(sizeof out));
}

} // namespace

QByteArray NormaliseDateText(const QString& dateText)
{
    // The removals work on a copy of the characters, in place.
    QVarLengthArray<ushort, 128> text(dateText.size());
    std::memcpy(text.data(), dateText.constData(), size_t(dateText.size()) * sizeof(ushort));
    int size = text.size();
    // Every zone name holds a "T": a date without one needs no closer look.
    const bool mayHoldZone = std::any_of(dateText.cbegin(), dateText.cend(), [](QChar c) { return c == QLatin1Char('T'); });
    if (mayHoldZone) {
        const CharSet present(dateText);
        for (const char* r : kZoneRemovals) {
            if (present.mayHold(r))
                size = RemoveAll(text.data(), size, r);
        }
    }

    // A bounded, zero-terminated copy without the dropped characters: a long date can never run
    // past the buffer.
    char input[kInputBytes + 1];
    std::memset(input, 0, sizeof input);
    int n = 0;
    for (int i = 0; i < size && n < kInputBytes; ++i) {
        const ushort u = text[i];
        if (!isDroppedChar(u))
            input[n++] = u <= 0xFF ? char(u) : '?';
    }

    const locale_t loc = cLocale();
    if (loc == locale_t(0))
        return QByteArray("");
    const auto written = [loc](const struct tm& tm) {
        char output[kInputBytes + 1];
        std::memset(output, 0, sizeof output);
        const size_t len = strftime_l(output, 32, "%d %b %Y %I:%M:%S %p", &tm, loc);
        return QByteArray(output, int(len));
    };
    {
        struct tm tm;
        std::memset(&tm, 0, sizeof tm);
        if (ReadCommonForm(input, &tm))
            return tm.tm_year + 1900 >= 1000 ? WriteCommonForm(tm) : written(tm);
    }
    const bool number = StartsWithNumber(input);
    for (const DateForm& form : kFormats) {
        if (form.startsWithNumber != number)
            continue;
        // Cleared for every try, so a form that failed half-way leaves nothing behind.
        struct tm tm;
        std::memset(&tm, 0, sizeof tm);
        if (!strptime_l(input, form.format, &tm, loc))
            continue;
        ReadTwoDigitYear(input, form.format, &tm, loc);
        return written(tm);
    }
    for (const DateForm& form : kFormatsWithoutSeconds) {
        if (form.startsWithNumber != number)
            continue;
        struct tm tm;
        std::memset(&tm, 0, sizeof tm); // the seconds stay 0
        if (!strptime_l(input, form.format, &tm, loc) || !MinutesEndTheTime(input, form.format, loc))
            continue;
        ReadTwoDigitYear(input, form.format, &tm, loc);
        return written(tm);
    }
    return QByteArray("");
}
