/*
 * Settles where the two private folders lie and hands out a path only after ensurePrivateDir has
 * accepted the folder; otherwise callers get an empty string. An override set for the process
 * takes the place of the standard location, but passes the same checks.
 */
#include "WorkingFolder.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString g_cacheOverride;
QString g_configOverride;
} // namespace

bool WorkingFolder::ensurePrivateDir(const QString& dir, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("The working folder %1 cannot be used: %2.").arg(dir, why);
        return false;
    };
    if (dir.isEmpty())
        return fail(QStringLiteral("no location is known"));
    const QByteArray native = QFile::encodeName(dir);
    struct stat st;
    // lstat looks at the name itself, so a link is seen as a link and refused below, even when it
    // points to a proper folder.
    if (::lstat(native.constData(), &st) != 0) {
        if (errno != ENOENT)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        // Parents may be shared (e.g. ~/.cache); only the last level is ours and private.
        const QString parent = QFileInfo(dir).absolutePath();
        if (!QDir().mkpath(parent))
            return fail(QStringLiteral("its parent folder cannot be created"));
        // EEXIST is accepted because another process may have made the folder since the lstat.
        // Whatever now stands there is examined again and must pass the same tests.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        if (::lstat(native.constData(), &st) != 0)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (S_ISLNK(st.st_mode))
        return fail(QStringLiteral("it is a symbolic link"));
    if (!S_ISDIR(st.st_mode))
        return fail(QStringLiteral("it is not a folder"));
    if (st.st_uid != ::geteuid())
        return fail(QStringLiteral("it belongs to another user"));
    // No bit for group or others may be set: 0700 passes, 0750 leaves 050 and is refused. The mode
    // is not corrected here.
    if ((st.st_mode & 077) != 0)
        return fail(QStringLiteral("others may read or write it"));
    return true;
}

QString WorkingFolder::path(QString* error)
{
    QString dir = g_cacheOverride;
    if (dir.isEmpty()) {
        dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    }
    return ensurePrivateDir(dir, error) ? dir : QString();
}

QString WorkingFolder::configPath()
{
    QString dir = g_configOverride;
    if (dir.isEmpty()) {
        dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    }
    return ensurePrivateDir(dir, nullptr) ? dir : QString();
}

QString WorkingFolder::filePath(const QString& name)
{
    // The folder is checked again at each call, so a name is never joined to a refused folder.
    const QString dir = path();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + name;
}

void WorkingFolder::setOverride(const QString& cache, const QString& config)
{
    g_cacheOverride = cache;
    g_configOverride = config;
}
