/*
 * Checks that the link settings can be used as they are, both in the source tree and in the built
 * bundle. The single test runs once per Resources folder, reads the whole plist into a map and
 * then tests the values by kind: visible text, https links, a mail address and pages that exist on
 * disk.
 */
#include "PlistReader.h"

#include <QFileInfo>
#include <QUrl>
#include <QtTest>

// The link-settings file that ships in the Resources folder.
class TstPlistLinks : public QObject
{
    Q_OBJECT
private slots:
    void everyKeyHasItsKindOfValue_data();
    void everyKeyHasItsKindOfValue();
};

void TstPlistLinks::everyKeyHasItsKindOfValue_data()
{
    QTest::addColumn<QString>("resources");
    // The folder macro must expand to a string literal, because it is joined to the rest at
    // compile time.
    QTest::newRow("source") << QStringLiteral(CORVANE_SOURCE_DIR "/resources/bundle");
    QTest::newRow("built bundle") << QStringLiteral(CORVANE_BUNDLE_DIR "/Resources");
}

void TstPlistLinks::everyKeyHasItsKindOfValue()
{
    QFETCH(QString, resources);
    const QString path = resources + QStringLiteral("/CorvaneQuillarbyLink.plist");
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    const QMap<QString, QString> v = PlistReader::read(path);

    // value() returns an empty string for an absent key, so a missing key and a blank one fail
    // alike, and the message names the key.
    for (const char* key : {"SupportName", "ChatName", "HowToImport"})
        QVERIFY2(!v.value(QLatin1String(key)).trimmed().isEmpty(), key);

    for (const char* key : {"ChatLink", "SubmitEnquiryLink", "ViewSupportLink", "KBLink"}) {
        // StrictMode reports malformed text as invalid, where the default mode would try to repair
        // it.
        const QUrl url(v.value(QLatin1String(key)), QUrl::StrictMode);
        QVERIFY2(url.isValid() && url.scheme() == QLatin1String("https"), key);
        QVERIFY2(url.host() == QLatin1String("example.com"), key);
    }

    const QString mail = v.value(QStringLiteral("EmailToSupport"));
    QVERIFY(mail.endsWith(QLatin1String("@example.com")));
    QVERIFY(QUrl(QStringLiteral("mailto:") + mail, QUrl::StrictMode).isValid());

    // Page keys are paths below Resources, appended to its path as they stand.
    for (const char* key : {"ViewSupportHelpLink", "HowToImportLink"}) {
        const QString page = v.value(QLatin1String(key));
        // The slash is needed because the folder path ends without one: "/a.html" gives
        // "Resources/a.html", while "a.html" would give "Resourcesa.html".
        QVERIFY2(page.startsWith(QLatin1Char('/')) && !page.contains(QLatin1String("..")), key);
        QVERIFY2(QFileInfo(resources + page).isFile(), qPrintable(resources + page));
    }
}

QTEST_MAIN(TstPlistLinks)
#include "tst_plist_links.moc"
