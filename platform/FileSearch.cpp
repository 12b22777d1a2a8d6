/*
 * Chooses by the type of the starting point how a search runs: a folder is walked, a regular file
 * is tested alone, other kinds give an empty result. search does not resolve a root that is a
 * link, so resolvedRoot has to run first.
 */
#include "FileSearch.h"
#include "FolderWalk.h"
#include <QFile>
#include <cstdlib>
#include <sys/stat.h>

namespace {
FileSearch::Fake g_fake;
}

FileSearch::Result FileSearch::search(const QString& root)
{
    if (g_fake)
        return g_fake(root);
    if (root.isEmpty())
        return Result();
    const QByteArray native = QFile::encodeName(root);
    // A line end in root would stand in every path below it, so matching files are then only
    // counted.
    const bool usable = !root.contains(QLatin1Char('\n')) && !root.contains(QLatin1Char('\r'));
    struct stat st;
    if (::lstat(native.constData(), &st) != 0)
        return Result();
    if (S_ISDIR(st.st_mode))
        return FolderWalk::walk(native, root, usable);
    if (S_ISREG(st.st_mode)) {
        // Like find, the starting point itself is tested too.
        const int slash = native.lastIndexOf('/');
        return FolderWalk::file(slash < 0 ? native : native.mid(slash + 1), root, usable);
    }
    return Result();
}

QString FileSearch::resolvedRoot(const QString& root)
{
    // A trailing "/" would have lstat look through the link.
    QByteArray native = QFile::encodeName(root);
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    struct stat st;
    if (root.isEmpty() || ::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return root;
    char* real = ::realpath(native.constData(), nullptr);
    if (!real)
        return root;
    const QString resolved = QFile::decodeName(real);
    std::free(real);
    // Only a folder replaces root; a link to a file is handed back as given.
    if (::lstat(QFile::encodeName(resolved).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return root;
    return resolved;
}

void FileSearch::setFake(Fake fake)
{
    g_fake = std::move(fake);
}
