#pragma once
#include <QString>
#include <QUrl>

// Opens links with the system's default handler. Link values are used only when they are valid
// URLs in strict mode with the scheme http, https or mailto, or file URLs of something inside the
// given Resources folder; anything else opens nothing.
class UrlOpener
{
public:
    static bool openLink(const QString& text, const QString& resourcesDir);
    // A file inside the Resources folder, named by its path below it ("/help/page.htm").
    static bool openResource(const QString& resourcesDir, const QString& relativePath);
    static QUrl resourceUrl(const QString& resourcesDir, const QString& relativePath);
    static bool isAllowed(const QUrl& url, const QString& resourcesDir);
};
