#pragma once
#include <QString>

// Opens a file with the desktop's default application through `gio open`, started directly (no
// shell) with the file's path as its one argument, and waits for it to return (it returns once the
// application is launched). Everything the opener prints goes into outputFile, which is created new
// or emptied and never opened through a link. When the opener cannot be started or exits with a
// failure, the first line of outputFile is "No application knows how to open " and the path.
class SystemOpener
{
public:
    // False when outputFile cannot be created; the opener is then not started.
    static bool open(const QString& path, const QString& outputFile);
};
