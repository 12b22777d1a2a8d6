/*
 * Both open functions build a URL and ask isAllowed before the desktop sees it; they return false
 * for a refused URL and otherwise what the desktop handler reports.
 */
#include "UrlOpener.h"
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

bool UrlOpener::isAllowed(const QUrl& url, const QString& resourcesDir)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("mailto"))
        return true;
    if (scheme != QLatin1String("file") || resourcesDir.isEmpty() || !url.host().isEmpty())
        return false;
    // Canonical paths have links and ".." resolved, so neither can lead out of the folder
    // unnoticed. A path that does not exist comes back empty and is refused.
    const QString root = QFileInfo(resourcesDir).canonicalFilePath();
    const QString target = QFileInfo(url.toLocalFile()).canonicalFilePath();
    // The added slash keeps a sibling out: /app/Resources2/x does not start with /app/Resources/.
    return !root.isEmpty() && !target.isEmpty() && (target == root || target.startsWith(root + QLatin1Char('/')));
}

bool UrlOpener::openLink(const QString& text, const QString& resourcesDir)
{
    if (text.isEmpty())
        return false;
    const QUrl url(text, QUrl::StrictMode);
    if (!isAllowed(url, resourcesDir))
        return false;
    return QDesktopServices::openUrl(url);
}

QUrl UrlOpener::resourceUrl(const QString& resourcesDir, const QString& relativePath)
{
    // Plain joining, so relativePath must bring its leading slash.
    return QUrl::fromLocalFile(resourcesDir + relativePath);
}

bool UrlOpener::openResource(const QString& resourcesDir, const QString& relativePath)
{
    const QUrl url = resourceUrl(resourcesDir, relativePath);
    if (!isAllowed(url, resourcesDir))
        return false;
    return QDesktopServices::openUrl(url);
}
