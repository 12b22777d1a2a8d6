#pragma once
#include <QByteArray>
#include <QString>

struct stat;

// open(2) that never follows a symbolic link in the last component and never waits (a FIFO or
// device in a file's place cannot hang the caller); -1 on failure (errno set).
int OpenNoFollow(const QString& path, int flags, int mode = 0600);
// OpenNoFollow that goes on only for a regular file, as fstat sees the opened file: anything else
// is closed again and fails with EINVAL. *st, when given, gets the file's fstat.
int OpenRegularFile(const QString& path, int flags, struct stat* st = nullptr, int mode = 0600);
// Opens path read-only when it is a regular file below the store folder root, following no symbolic
// link anywhere below root nor root itself (a store folder chosen through a link is resolved once,
// by the scan, before it comes here). A path that does not lie below root is opened following no
// link at all, so an empty root makes the whole path count. Links and anything that is not a regular file fail (errno set); *st, when given,
// gets the file's fstat.
int OpenStoreFile(const QString& root, const QString& path, struct stat* st = nullptr);
// Opens relative (no leading "/", no "..") below the folder dirFd with flags, following no symbolic
// link on the way and not blocking: openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, or where the
// kernel lacks it one folder at a time with O_NOFOLLOW | O_DIRECTORY. -1 on failure (errno set).
int OpenBeneath(int dirFd, const QByteArray& relative, int flags);
// Writes all n bytes, going on after short writes and EINTR; adds what was written to *written.
bool WriteAll(int fd, const char* data, qint64 n, quint64* written = nullptr);
inline bool WriteAll(int fd, const QByteArray& bytes) { return WriteAll(fd, bytes.constData(), bytes.size()); }
// Removes a file, a link (as a link) or a folder with everything in it, never descending through a
// link. A missing path counts as removed.
bool RemoveTreeNoFollow(const QString& path, QString* error = nullptr);

namespace SafeFileDetail {
// The open below dirFd that OpenBeneath falls back on where the kernel has no openat2: one folder at
// a time with O_NOFOLLOW | O_DIRECTORY, then the last name with O_NOFOLLOW. Open to tests.
int OpenBeneathByWalk(int dirFd, const QByteArray& relative, int flags);
} // namespace SafeFileDetail
