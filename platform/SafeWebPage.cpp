/*
 * Closes the page on two levels. The page object judges navigation, links and plugins, and its
 * network manager answers what still gets requested. A click ends in openLink, which passes three
 * schemes to the desktop, and the page itself stays where it is. Navigation that is let through
 * still loads through OfflineNetworkManager, where a GET of a data: URL is carried out and other
 * requests get an EmptyReply.
 */
#include "SafeWebPage.h"
#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QWebFrame>
#include <QWebSettings>
#include <QWebView>

namespace {

// A finished reply without a byte of content.
class EmptyReply : public QNetworkReply
{
public:
    EmptyReply(QNetworkAccessManager::Operation op, const QNetworkRequest& request, QObject* parent)
        : QNetworkReply(parent)
    {
        // Request, URL, operation and headers are set before the reply is marked finished, so a
        // reader finds a complete reply of length 0 even before the signals arrive.
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/html"));
        setHeader(QNetworkRequest::ContentLengthHeader, 0);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setFinished(true);
        // The signals wait for the event loop because the caller of createRequest can connect to
        // the reply only once it has it; emitted here they would be lost. With this as context, a
        // reply deleted earlier emits nothing.
        QTimer::singleShot(0, this, [this] {
            emit metaDataChanged();
            emit readChannelFinished();
            emit finished();
        });
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }
    bool isSequential() const override { return true; }

protected:
    // -1 tells the reader that no more data will come, where 0 would mean none for now.
    qint64 readData(char*, qint64) override { return -1; }
};

class OfflineNetworkManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override
    {
        // Data URLs carry their content in themselves, so the base class can decode them without a
        // connection. Only GET qualifies: a POST to a data: URL is answered empty too.
        if (op == GetOperation && request.url().scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0)
            return QNetworkAccessManager::createRequest(op, request, outgoingData);
        return new EmptyReply(op, request, this);
    }
};

} // namespace

SafeWebPage::SafeWebPage(QObject* parent)
    : QWebPage(parent)
{
    // Set before any content can be loaded. The page is the manager's parent and deletes it.
    setNetworkAccessManager(new OfflineNetworkManager(this));
    // These are the page's own settings, so other pages in the process keep theirs.
    QWebSettings* s = settings();
    s->setAttribute(QWebSettings::JavascriptEnabled, false);
    s->setAttribute(QWebSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebSettings::PluginsEnabled, false);
    s->setAttribute(QWebSettings::JavaEnabled, false);
    s->setAttribute(QWebSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebSettings::OfflineStorageDatabaseEnabled, false);
    s->setAttribute(QWebSettings::OfflineWebApplicationCacheEnabled, false);
    s->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebSettings::DeveloperExtrasEnabled, false);
    s->setAttribute(QWebSettings::NotificationsEnabled, false);
    setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    connect(this, &QWebPage::linkClicked, this, [](const QUrl& url) { openLink(url); });
}

void SafeWebPage::install(QWebView* view)
{
    // The cast keeps a second call from replacing the page and losing what it shows. The view
    // becomes the parent, so the page goes with it.
    if (view && !qobject_cast<SafeWebPage*>(view->page()))
        view->setPage(new SafeWebPage(view));
}

bool SafeWebPage::openLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // The list names what is allowed, so file:, javascript: or an unknown scheme is dropped
    // without being listed.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")
                           && scheme != QLatin1String("mailto")))
        return false;
    QDesktopServices::openUrl(url);
    return true;
}

bool SafeWebPage::acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request,
                                          NavigationType type)
{
    // Must come before the base class call, which would apply the delegation policy to the same
    // click. The frame is not touched here: it is null when a link asks for a new window.
    if (type == NavigationTypeLinkClicked) {
        openLink(request.url());
        return false;
    }
    // Forms are never sent, and no frame is sent to a remote page (a refresh, say).
    if (type == NavigationTypeFormSubmitted || type == NavigationTypeFormResubmitted)
        return false;
    const QString scheme = request.url().scheme().toLower();
    // A refresh to an https address stops here, while about:blank goes on. A file: address passes
    // this test, but its request is still answered empty by the network manager.
    if (!scheme.isEmpty() && scheme != QLatin1String("about") && scheme != QLatin1String("data")
        && scheme != QLatin1String("file"))
        return false;
    return QWebPage::acceptNavigationRequest(frame, request, type);
}

QObject* SafeWebPage::createPlugin(const QString&, const QUrl&, const QStringList&, const QStringList&)
{
    return nullptr;
}
