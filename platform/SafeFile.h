#pragma once
#include <QString>

// open(2) that never follows a symbolic link in the last component; -1 on failure (errno set).
int OpenNoFollow(const QString& path, int flags, int mode = 0600);
// Removes a file, a link (as a link) or a folder with everything in it, never descending through a
// link. A missing path counts as removed.
bool RemoveTreeNoFollow(const QString& path, QString* error = nullptr);
