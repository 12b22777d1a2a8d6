#pragma once
// Natural name order: runs of digits compare by value, everything else by UTF-16 unit, exact case,
// so 12345.2.emlxpart comes before 12345.10.emlxpart.
#include <QString>
#include <QtGlobal>

class NaturalOrder
{
public:
    static bool less(const ushort* a, int na, const ushort* b, int nb);
    static bool less(const QString& a, const QString& b);

    // Beyond any value of up to 19 significant digits.
    static constexpr quint64 kNoLeadingNumber = ~quint64(0);
    // Names of message and part files start with a number: where two such numbers differ, natural
    // order is the order of their values, and a sort need not look at the names. kNoLeadingNumber
    // when the text starts with no digit or with more than 19 significant ones.
    static quint64 leadingNumber(const ushort* text, int length);
};
