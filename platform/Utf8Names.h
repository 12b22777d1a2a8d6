#pragma once
// The names the file search can put in a list line: valid UTF-8 without a line end.
#include <QByteArray>
#include <QtGlobal>
#include <vector>

class Utf8Names
{
public:
    // Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
    static bool isValid(const QByteArray& bytes);
    // Appends the UTF-16 units of a name that can stand in a list line (no line end, valid UTF-8, as
    // QString::fromUtf8 spells it); false and nothing appended otherwise.
    static bool appendUsable(const char* name, int length, std::vector<ushort>& units);
};
