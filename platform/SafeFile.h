#pragma once
#include <QString>

struct stat;

// open(2) that never follows a symbolic link in the last component and never waits (a FIFO or
// device in a file's place cannot hang the caller); -1 on failure (errno set).
int OpenNoFollow(const QString& path, int flags, int mode = 0600);
// OpenNoFollow that goes on only for a regular file, as fstat sees the opened file: anything else
// is closed again and fails with EINVAL. *st, when given, gets the file's fstat.
int OpenRegularFile(const QString& path, int flags, struct stat* st = nullptr, int mode = 0600);
// Writes all n bytes, going on after short writes and EINTR; adds what was written to *written.
bool WriteAll(int fd, const char* data, qint64 n, quint64* written = nullptr);
inline bool WriteAll(int fd, const QByteArray& bytes) { return WriteAll(fd, bytes.constData(), bytes.size()); }
// Removes a file, a link (as a link) or a folder with everything in it, never descending through a
// link. A missing path counts as removed.
bool RemoveTreeNoFollow(const QString& path, QString* error = nullptr);
