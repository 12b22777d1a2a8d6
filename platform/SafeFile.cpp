#include "SafeFile.h"
#include <QFile>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenNoFollow(const QString& path, int flags, int mode)
{
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int OpenRegularFile(const QString& path, int flags, struct stat* st, int mode)
{
    const int fd = OpenNoFollow(path, flags, mode);
    if (fd < 0)
        return -1;
    struct stat own;
    struct stat* info = st ? st : &own;
    const bool statted = ::fstat(fd, info) == 0;
    if (!statted || !S_ISREG(info->st_mode)) {
        const int saved = statted ? EINVAL : errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const char* data, qint64 n, quint64* written)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, data, size_t(n));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += w;
        n -= w;
        if (written)
            *written += quint64(w);
    }
    return true;
}

namespace {

bool removeAt(int parentFd, const char* name, QString* error, const QString& shown)
{
    struct stat st;
    if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) {
        const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (error) *error = QStringLiteral("%1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return false;
        }
        bool ok = true;
        while (struct dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            ok = removeAt(::dirfd(dir), e->d_name, error, shown) && ok;
        }
        ::closedir(dir);
        if (!ok)
            return false;
        if (::unlinkat(parentFd, name, AT_REMOVEDIR) != 0) {
            if (error) *error = QStringLiteral("%1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        return true;
    }
    if (::unlinkat(parentFd, name, 0) != 0 && errno != ENOENT) {
        if (error) *error = QStringLiteral("%1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

} // namespace

bool RemoveTreeNoFollow(const QString& path, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    return removeAt(AT_FDCWD, native.constData(), error, path);
}
