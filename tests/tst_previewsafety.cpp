// The preview shows mail without running it: no script, no plugin, no request to the network or to
// local files; links go out only for http, https and mailto; header fields load no resource.
#include "HeaderTextBrowser.h"
#include "SafeWebPage.h"
#include "TestUtil.h"
#include <QDesktopServices>
#include <QTcpServer>
#include <QTextBrowser>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

// Stands in for the desktop while the tests run. QDesktopServices calls the slot by the name
// "handle", so it has to stay a slot with that name and a single QUrl parameter.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void handle(const QUrl& url) { urls.append(url); }
};

class TstPreviewSafety : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // Must stay ahead of the link tests: it expects an empty recorder but does not clear it, and
    // Qt Test runs the slots in the order of their declaration.
    void nothingRunsAndNothingLeaves();
    void links_data();
    void links();
    void clickedLinkIsHandedOut();
    void headerFieldsLoadNothing();

private:
    bool load(QWebView& view, const QString& html);
    UrlRecorder m_recorder;
};

void TstPreviewSafety::initTestCase()
{
    // file and ftp are caught as well, although they must never be handed out: a link that slips
    // through is then recorded and fails a test instead of opening a program on the desktop.
    for (const char* scheme : {"http", "https", "mailto", "file", "ftp"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_recorder, "handle");
}

void TstPreviewSafety::cleanupTestCase()
{
    // The list has to match the one in initTestCase; a scheme missing here would stay routed to
    // the recorder.
    for (const char* scheme : {"http", "https", "mailto", "file", "ftp"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

// The spy exists before setHtml because loadFinished may be emitted during that call. A wait
// started afterwards would then miss it and fail after 5 seconds, hence the check for a signal
// already caught.
bool TstPreviewSafety::load(QWebView& view, const QString& html)
{
    QSignalSpy loaded(&view, &QWebView::loadFinished);
    view.setHtml(html, QUrl());
    return !loaded.isEmpty() || loaded.wait(5000);
}

void TstPreviewSafety::nothingRunsAndNothingLeaves()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    // Every resource fetched from the remote address needs a TCP connection, so counting
    // connections covers all kinds of request at once. Deleting the socket ends the connection
    // without a reply.
    connect(&server, &QTcpServer::newConnection, [&] {
        ++connections;
        delete server.nextPendingConnection();
    });
    QTemporaryDir tmp;
    // The file really exists, so a frame allowed to read it would show SECRET; with a missing file
    // the check below would pass for the wrong reason.
    const QString local = TestUtil::writeFile(QDir(tmp.path()), "secret.html", "SECRET");
    const QString remote = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());

    QWebView view;
    SafeWebPage::install(&view);
    QVERIFY(qobject_cast<SafeWebPage*>(view.page()));
    // Each element tries another way out or another way to run code. The title is the witness for
    // scripts: the onload handler and the inline script would both replace "mail".
    const QString html =
        "<html><head><title>mail</title>"
        "<link rel=stylesheet href='" + remote + "style.css'>"
        "<script src='" + remote + "lib.js'></script></head>"
        "<body onload=\"document.title='onload ran'\">"
        "<p>visible</p>"
        "<script>document.write('SCRIPT RAN'); document.title='script ran';</script>"
        "<img src='" + remote + "pixel.png' width=1 height=1>"
        "<img src='file://" + local + "'>"
        "<iframe src='file://" + local + "'></iframe>"
        "<iframe src='" + remote + "frame.html'></iframe>"
        "<object data='" + remote + "x.swf' type='application/x-shockwave-flash'></object>"
        "<form action='" + remote + "post' method=post><input name=a value=b></form>"
        "<a href='" + remote + "link'>a link</a>"
        "</body></html>";
    QVERIFY(load(view, html));
    QWebFrame* frame = view.page()->mainFrame();
    // Submitting the form by hand goes nowhere either.
    frame->findFirstElement("form").evaluateJavaScript("this.submit()");
    // Requests and the form's submission go through the event loop, and so does the server's
    // newConnection. Without this pause the count could be read before a connection arrives.
    QTest::qWait(500);

    QCOMPARE(connections, 0);
    QCOMPARE(view.title(), QString("mail"));
    const QString text = frame->toPlainText();
    QVERIFY2(text.contains("visible"), qPrintable(text));
    QVERIFY(!text.contains("SCRIPT RAN"));
    for (QWebFrame* child : frame->childFrames())
        QVERIFY(!child->toHtml().contains("SECRET"));
    QVERIFY(m_recorder.urls.isEmpty());
    const QWebSettings* s = view.page()->settings();
    QVERIFY(!s->testAttribute(QWebSettings::JavascriptEnabled));
    QVERIFY(!s->testAttribute(QWebSettings::PluginsEnabled));
    QVERIFY(!s->testAttribute(QWebSettings::JavaEnabled));
    QVERIFY(!s->testAttribute(QWebSettings::LocalStorageEnabled));
    QVERIFY(!s->testAttribute(QWebSettings::LocalContentCanAccessFileUrls));
}

void TstPreviewSafety::links_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("handedOut");
    QTest::newRow("http") << "http://example.org/a?b=c" << true;
    // QUrl turns the scheme into lower case, so this link has to be accepted and reach the handler
    // registered for "https".
    QTest::newRow("https") << "HTTPS://example.org/" << true;
    QTest::newRow("mailto") << "mailto:someone@example.org" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("ftp") << "ftp://example.org/x" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("relative") << "x.html" << false;
}

void TstPreviewSafety::links()
{
    QFETCH(QString, url);
    QFETCH(bool, handedOut);
    m_recorder.urls.clear();
    // The return value and the recorder are checked separately: openLink could report false and
    // still have passed the link on.
    QCOMPARE(SafeWebPage::openLink(QUrl(url)), handedOut);
    QCOMPARE(m_recorder.urls.size(), handedOut ? 1 : 0);
}

void TstPreviewSafety::clickedLinkIsHandedOut()
{
    m_recorder.urls.clear();
    QWebView view;
    SafeWebPage::install(&view);
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Without a body margin the first link covers y 0 to 49 and the second y 50 to 99, so the
    // clicks at y 20 and y 70 hit one each.
    QVERIFY(load(view, "<body style='margin:0'><a id=l href='https://example.org/x' "
                       "style='display:block;width:200px;height:50px'>go</a>"
                       "<a id=f href='file:///etc/passwd' "
                       "style='display:block;width:200px;height:50px'>file</a></body>"));
    const QUrl before = view.url();
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(20, 70));
    QTest::qWait(200);
    // One entry after two clicks: the file link was dropped, although a handler for its scheme is
    // registered.
    QCOMPARE(m_recorder.urls, QList<QUrl>{QUrl("https://example.org/x")});
    QCOMPARE(view.url(), before);
    QVERIFY(view.page()->mainFrame()->toPlainText().contains("go"));
}

void TstPreviewSafety::headerFieldsLoadNothing()
{
    QTemporaryDir tmp;
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString png = tmp.filePath("a.png");
    QVERIFY(image.save(png));
    const QString subject = "<img src=\"" + png + "\"> <a href=\"https://example.org\">x</a>";

    // An ordinary field would read the file: the check can see a load.
    QTextBrowser plain;
    plain.setText(subject);
    // Asks the document for the image as its layout would; the document passes the request to the
    // browser that owns it. The size tells the results apart, 4 by 4 being the file's own image.
    auto imageSize = [&](QTextBrowser& b) {
        return b.document()->resource(QTextDocument::ImageResource, QUrl(png)).value<QImage>().size();
    };
    QCOMPARE(imageSize(plain), QSize(4, 4));

    HeaderTextBrowser field;
    field.setText(subject);
    field.resize(300, 40);
    field.grab(); // lays the text out, as showing it would
    // Not the file's 4 by 4, so the field answers the request with an image of its own and leaves
    // the file unread.
    QCOMPARE(imageSize(field), QSize(1, 1));
    QVERIFY(!field.openLinks());
    QVERIFY(!field.openExternalLinks());
    QVERIFY(field.toPlainText().contains("x"));
}

QTEST_MAIN(TstPreviewSafety)
#include "tst_previewsafety.moc"
