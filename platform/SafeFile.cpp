/*
 * Opens files without following symbolic links, writes whole buffers and removes folder trees.
 * OpenNoFollow covers only the last component of a path, while OpenBeneath refuses a link in any
 * component below a folder descriptor. OpenStoreFile splits a path into folder and remainder and
 * hands the remainder to OpenBeneath. The open functions report failure as -1 with the reason in
 * errno, so closes on the way out must preserve it.
 */
#include "SafeFile.h"
#include <QFile>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <linux/openat2.h>
#include <sys/syscall.h>

namespace {

void closeKeepingErrno(int fd)
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

// fd when it is a regular file (its fstat in *st when given); else it is closed and -1 returned.
int keepIfRegular(int fd, struct stat* st)
{
    struct stat own;
    struct stat* info = st ? st : &own;
    const bool statted = ::fstat(fd, info) == 0;
    if (!statted || !S_ISREG(info->st_mode)) {
        // After a successful fstat errno says nothing about the wrong file type, so EINVAL stands
        // for it.
        const int saved = statted ? EINVAL : errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

// A relative path whose components hold no "..": the walk below a folder never climbs out of it.
bool staysBelow(const QByteArray& relative)
{
    // An absolute path would make openat ignore the folder descriptor.
    if (relative.isEmpty() || relative.startsWith('/'))
        return false;
    // Each component looked at where it stands, not split into copies: every store file's open
    // asks (see docs/performance.md, "Components looked at in place").
    const char* const s = relative.constData();
    const int n = relative.size();
    // In "a/../b" the first round sees "a" at 0 to 1, the second sees ".." at 2 to 4 and refuses.
    // After a trailing slash start equals n and the last component is empty.
    for (int start = 0; start <= n;) {
        const void* slash = std::memchr(s + start, '/', size_t(n - start));
        const int end = slash ? int(static_cast<const char*>(slash) - s) : n;
        if (end - start == 2 && s[start] == '.' && s[start + 1] == '.')
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

int OpenNoFollow(const QString& path, int flags, int mode)
{
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        // O_NONBLOCK keeps the open of a FIFO without a writer from waiting.
        fd = ::open(native.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int OpenRegularFile(const QString& path, int flags, struct stat* st, int mode)
{
    const int fd = OpenNoFollow(path, flags, mode);
    return fd < 0 ? -1 : keepIfRegular(fd, st);
}

// Opens each folder from the one before, so a link in any position fails its own open: "a/b/c"
// opens a, then b, then c with the caller's flags. At most one intermediate folder is held between
// steps.
int SafeFileDetail::OpenBeneathByWalk(int dirFd, const QByteArray& relative, int flags)
{
    if (!staysBelow(relative)) {
        errno = EXDEV;
        return -1;
    }
    const QList<QByteArray> parts = relative.split('/');
    int at = dirFd;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i].isEmpty() || parts[i] == ".")
            continue;
        int next;
        do {
            next = ::openat(at, parts[i].constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        } while (next < 0 && errno == EINTR);
        // dirFd belongs to the caller and stays open. The errno of a failed openat must outlive
        // this close.
        if (at != dirFd)
            closeKeepingErrno(at);
        if (next < 0)
            return -1;
        at = next;
    }
    int fd;
    do {
        fd = ::openat(at, parts.last().constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (at != dirFd)
        closeKeepingErrno(at);
    return fd;
}

int OpenBeneath(int dirFd, const QByteArray& relative, int flags)
{
    if (!staysBelow(relative)) {
        errno = EXDEV;
        return -1;
    }
#ifdef SYS_openat2
    // Zeroed because openat2 refuses stray values, such as a mode without O_CREAT.
    struct open_how how = {};
    how.flags = quint64(flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    int fd;
    do {
        fd = int(::syscall(SYS_openat2, dirFd, relative.constData(), &how, sizeof how));
    } while (fd < 0 && errno == EINTR);
    // Kernels before 5.6 lack the call; some sandboxes refuse calls they do not know with EPERM.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
        return fd;
#endif
    return SafeFileDetail::OpenBeneathByWalk(dirFd, relative, flags);
}

int OpenStoreFile(const QString& root, const QString& path, struct stat* st)
{
    QByteArray base = QFile::encodeName(root);
    while (base.size() > 1 && base.endsWith('/'))
        base.chop(1);
    const QByteArray native = QFile::encodeName(path);
    QByteArray relative;
    // The slash in the prefix keeps "/mail2/x" from counting as below "/mail"; "/mail/5.emlx"
    // leaves "5.emlx".
    if (!root.isEmpty() && native.startsWith(base + '/')) {
        relative = native.mid(base.size() + 1);
    } else if (base == "/" && native.startsWith('/')) {
        // For a root of "/" the test above looks for "//", so "/a/b" arrives here and leaves
        // "a/b".
        relative = native.mid(1);
    } else {
        // Not below the store folder: the whole path counts, from / or from the working directory.
        base = native.startsWith('/') ? QByteArrayLiteral("/") : QByteArrayLiteral(".");
        relative = native.startsWith('/') ? native.mid(1) : native;
    }
    // The caller resolved a store folder chosen through a link once, when its scan began: one that
    // is a link now has been swapped since and is not followed either.
    int rootFd;
    do {
        // O_PATH with O_NOFOLLOW alone would open the link itself; O_DIRECTORY turns that into a
        // failure.
        rootFd = ::open(base.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (rootFd < 0 && errno == EINTR);
    if (rootFd < 0)
        return -1;

    const int fd = OpenBeneath(rootFd, relative, O_RDONLY);
    closeKeepingErrno(rootFd);
    return fd < 0 ? -1 : keepIfRegular(fd, st);
}

// write may take fewer bytes than offered: if 60 of 100 go out, the next round offers 40. *written
// is added to, not reset, so the caller sets its start value, and after a failure it still counts
// what went out.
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
        // A folder swapped for a link since the fstatat fails here instead of leading elsewhere.
        const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (error) *error = QStringLiteral("%1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        // On success dir owns fd and closedir closes it.
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return false;
        }
        bool ok = true;
        while (struct dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            // The call stands before ok so that one failure does not stop the removal of the other
            // entries; a later failure replaces the text in error.
            ok = removeAt(::dirfd(dir), e->d_name, error, shown) && ok;
        }
        ::closedir(dir);
        // Removing a folder that still holds entries would fail too and overwrite the first
        // reason.
        if (!ok)
            return false;
        if (::unlinkat(parentFd, name, AT_REMOVEDIR) != 0) {
            if (error) *error = QStringLiteral("%1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        return true;
    }
    // An entry that vanished since the fstatat counts as removed.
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
    // AT_FDCWD lets a relative path start at the working directory. Links among the parent folders
    // of path are followed; path itself is not when it is a link.
    return removeAt(AT_FDCWD, native.constData(), error, path);
}
