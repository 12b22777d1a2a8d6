#pragma once
#include <QMap>
#include <QString>

// Reads a property list whose top-level dictionary maps keys to strings. Every call reads the file
// afresh; a missing file, a missing key or a value that is not a string gives an empty text.
class PlistReader
{
public:
    static QMap<QString, QString> read(const QString& path);
    static QString value(const QString& path, const QString& key);
};
