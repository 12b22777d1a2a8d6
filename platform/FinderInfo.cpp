/*
 * Packs a type and a creator into one fixed-size value, stores it on an open file and reads it
 * back by path.
 */
#include "FinderInfo.h"
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/xattr.h>

const char* FinderInfo::attributeName() { return "user.com.apple.FinderInfo"; }

QByteArray FinderInfo::bytes(const QByteArray& type, const QByteArray& creator)
{
    QByteArray out(32, '\0');
    // leftJustified pads a short code and cuts a long one, so four bytes are there to copy: "ab"
    // becomes "ab" and two spaces.
    std::memcpy(out.data(), type.leftJustified(4, ' ', true).constData(), 4);
    std::memcpy(out.data() + 4, creator.leftJustified(4, ' ', true).constData(), 4);
    return out;
}

bool FinderInfo::set(int fd, const QByteArray& type, const QByteArray& creator)
{
    const QByteArray value = bytes(type, creator);
    if (::fsetxattr(fd, attributeName(), value.constData(), size_t(value.size()), 0) == 0)
        return true;
    // No extended attributes here (or not for this namespace): the file simply stays untyped.
    return errno == ENOTSUP || errno == EOPNOTSUPP;
}

QByteArray FinderInfo::get(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    char buf[64];
    // A value longer than buf fails with ERANGE and comes back empty.
    const ssize_t n = ::lgetxattr(native.constData(), attributeName(), buf, sizeof buf);
    return n > 0 ? QByteArray(buf, int(n)) : QByteArray();
}
