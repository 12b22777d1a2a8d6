/*
 * Looks up single keys in os-release, reading the file anew at each call, so a path set through
 * setOsReleasePath counts from the next call on.
 */
#include "SystemInfo.h"
#include <QFile>
#include <QTextStream>

namespace {
QString g_path;

QString osReleaseValue(const QString& key)
{
    QFile file(g_path.isEmpty() ? QStringLiteral("/etc/os-release") : g_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // A path that was set has no fallback: if it cannot be opened the value is empty, not the
        // real system's.
        if (!g_path.isEmpty())
            return QString();
        file.setFileName(QStringLiteral("/usr/lib/os-release"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return QString();
    }
    QTextStream in(&file);
    in.setCodec("UTF-8");
    // With the "=" included, a key does not match a longer one that starts alike. The first
    // matching line wins.
    const QString prefix = key + QLatin1Char('=');
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.startsWith(prefix))
            continue;
        QString value = line.mid(prefix.size());
        // Only a matching pair of quotes is taken off; the size test keeps a lone quote from
        // counting as both ends. NAME="Some OS" gives Some OS.
        if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\'')))
            && value.endsWith(value.at(0)))
            value = value.mid(1, value.size() - 2);
        value.replace(QLatin1String("\\\""), QLatin1String("\""));
        return value;
    }
    return QString();
}
} // namespace

QString SystemInfo::systemName() { return osReleaseValue(QStringLiteral("NAME")); }
QString SystemInfo::systemVersion() { return osReleaseValue(QStringLiteral("VERSION_ID")); }
void SystemInfo::setOsReleasePath(const QString& path) { g_path = path; }
