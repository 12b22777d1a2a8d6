#pragma once
#include <QString>

// The user's private working folder (scan lists, blank page, attachments) and config folder
// (agreement marker). Both are created 0700 and checked before every use: a real directory,
// not a link, owned by the user and closed to others; otherwise they are refused.
class WorkingFolder
{
public:
    static QString path(QString* error = nullptr);
    static QString configPath();
    static QString filePath(const QString& name); // empty when the folder is refused
    static void setOverride(const QString& cache, const QString& config); // empty strings restore
    // Creates (mode 0700) or checks one private folder.
    static bool ensurePrivateDir(const QString& dir, QString* error);
};
