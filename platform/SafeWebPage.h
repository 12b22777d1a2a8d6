#pragma once
#include <QWebPage>

class QUrl;
class QWebView;

// A web page for showing mail: it runs no script, plugin or Java, keeps no local storage and reaches
// neither the network nor local files. Its own network manager answers every request except data:
// with an empty reply. Links are never followed inside the page: http, https and mailto links are
// handed to the desktop's URL handler, all others are dropped.
class SafeWebPage : public QWebPage
{
    Q_OBJECT
public:
    explicit SafeWebPage(QObject* parent = nullptr);

    // Gives the view a SafeWebPage unless it has one already.
    static void install(QWebView* view);
    // What a click on url does: true when it was handed to the desktop.
    static bool openLink(const QUrl& url);

protected:
    bool acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request,
                                 NavigationType type) override;
    QObject* createPlugin(const QString& classid, const QUrl& url, const QStringList& paramNames,
                          const QStringList& paramValues) override;
};
