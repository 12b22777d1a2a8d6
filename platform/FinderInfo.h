#pragma once
// Finder type and creator of a file, kept where Linux can hold them: the extended attribute
// "user.com.apple.FinderInfo" (32 bytes: type, creator, 24 zero bytes).
#include <QByteArray>
#include <QString>

class FinderInfo
{
public:
    static const char* attributeName();
    // The 32 bytes for a type and a creator of four bytes each.
    static QByteArray bytes(const QByteArray& type, const QByteArray& creator);
    // Sets them on an open file. A file system without extended attributes is not a failure; any
    // other refusal returns false.
    static bool set(int fd, const QByteArray& type, const QByteArray& creator);
    // Reads them back (tests); empty when the file has none.
    static QByteArray get(const QString& path);
};
