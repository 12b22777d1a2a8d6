#pragma once
// The file that remembers that the user has agreed: "Agree" and CR LF, in the private config folder,
// read and written without following links.
#include <QString>

class AgreementMarker
{
public:
    static QString Path(); // empty when the config folder is refused
    static bool IsAccepted(const QString& path);
    static bool WriteAccepted(const QString& path);
};
