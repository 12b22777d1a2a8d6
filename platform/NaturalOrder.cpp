/*
 * Orders names in one pass over both texts, and reads a leading digit run as a number so that a
 * sort can often skip that pass.
 */
#include "NaturalOrder.h"

bool NaturalOrder::less(const ushort* a, int na, const ushort* b, int nb)
{
    // Units below '0' wrap to large values, so one comparison tests both ends.
    auto isDigit = [](ushort c) { return ushort(c - '0') <= 9; };
    int i = 0;
    int j = 0;
    int zeroTieBreak = 0; // fewer leading zeros first when the values are equal
    while (i < na && j < nb) {
        const ushort ca = a[i];
        const ushort cb = b[j];
        if (isDigit(ca) && isDigit(cb)) {
            int si = i;
            int sj = j;
            while (si < na && a[si] == '0')
                ++si;
            while (sj < nb && b[sj] == '0')
                ++sj;
            int ei = si;
            int ej = sj;
            while (ei < na && isDigit(a[ei]))
                ++ei;
            while (ej < nb && isDigit(b[ej]))
                ++ej;
            // Without leading zeros the longer run is the larger value. No number is built, so no
            // run can overflow: 10 follows 2 by length, 15 follows 12 at the second digit.
            const int li = ei - si;
            const int lj = ej - sj;
            if (li != lj)
                return li < lj;
            for (int k = 0; k < li; ++k) {
                if (a[si + k] != b[sj + k])
                    return a[si + k] < b[sj + k];
            }
            // Only the first difference in zeros is kept, for names otherwise equal: "1" precedes
            // "01", yet "01a" precedes "1b".
            if (zeroTieBreak == 0 && (si - i) != (sj - j))
                zeroTieBreak = (si - i) < (sj - j) ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    if ((na - i) != (nb - j))
        return (na - i) < (nb - j);
    return zeroTieBreak < 0;
}

bool NaturalOrder::less(const QString& a, const QString& b)
{
    return less(reinterpret_cast<const ushort*>(a.constData()), a.size(), reinterpret_cast<const ushort*>(b.constData()),
                b.size());
}

quint64 NaturalOrder::leadingNumber(const ushort* text, int length)
{
    int i = 0;
    while (i < length && text[i] == '0')
        ++i;
    const bool zeros = i > 0;
    quint64 value = 0;
    int digits = 0;
    for (; i < length && ushort(text[i] - '0') <= 9; ++i) {
        // Nineteen digits stay below 10^19, which fits 64 bits.
        if (++digits > 19)
            return kNoLeadingNumber;
        value = value * 10 + (text[i] - '0');
    }
    return zeros || digits > 0 ? value : kNoLeadingNumber;
}
