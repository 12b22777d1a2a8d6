/*
 * Checks the About dialog, the support links and the main window's menu entries by what they show
 * and which URLs they open. A catcher registered with QDesktopServices records the URLs instead of
 * letting the system open them. The resources folder is built once in a temporary directory, and
 * the globals that name it and the link settings file are pointed there. Before each test function
 * and data row the catcher is emptied and the settings file removed, so a test that needs links
 * writes them first.
 */
#include "AboutDlg.h"
#include "Globals.h"
#include "PreviewWindow.h"
#include "UserPrompt.h"
#include "SupportLinks.h"
#include "SystemInfo.h"
#include "TestUtil.h"
#include "UrlOpener.h"
#include <QAction>
#include <QDesktopServices>
#include <QTextDocument>
#include <QtTest>

// Catches every URL handed to the system.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // In the order of opening; init() empties it, so the counts in a test start from zero.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by the name "open" given in initTestCase(), so it must stay a
    // slot of that name taking a QUrl.
    void open(const QUrl& url) { urls << url; }
};

class TstAbout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void fixedTextsAndSize();
    void systemRows();
    void linkLabels_data();
    void linkLabels();
    void licenseAndHelpOpenInsideResources();
    void supportLinks_data();
    void supportLinks();
    void linkSettingsReadAfresh();
    void windowEntries();

private:
    // Replaces the whole link settings file; entries are key and string pairs in plist XML,
    // inserted as they are.
    void writeLinks(const QByteArray& entries);
    QTemporaryDir m_tmp;
    QString m_resources;
    // Registered as URL handler from initTestCase() to cleanupTestCase(), so it must live at least
    // that long.
    UrlCatcher m_catcher;
};

void TstAbout::initTestCase()
{
    // A bundle under a folder whose name holds a blank and a letter outside ASCII.
    m_resources = m_tmp.filePath(QString::fromUtf8("My Apps/Corvane Tessalind é/Contents/Resources"));
    QDir().mkpath(m_resources + "/help");
    TestUtil::writeFile(QDir(m_resources), "Eula.pdf", "%PDF-1.4\n");
    TestUtil::writeFile(QDir(m_resources), "help/Vellomarch.htm", "<html></html>");
    TestUtil::writeFile(QDir(m_resources), "support.htm", "<html></html>");
    TestUtil::writeFile(QDir(m_tmp.path()), "outside.htm", "<html></html>");
    // Both globals are set before any test runs; strPlistPath has to name the same file that
    // writeLinks() writes.
    HelpFilePath = m_resources;
    strPlistPath = m_resources + "/CorvaneQuillarbyLink.plist";
    // A scheme left out here would go to the real system handler, and its URL would be missing
    // from the catcher.
    for (const char* scheme : {"file", "http", "https", "mailto"})
        QDesktopServices::setUrlHandler(scheme, &m_catcher, "open");
}

void TstAbout::cleanupTestCase()
{
    // The handlers go before the catcher they point to is destroyed with the test object.
    for (const char* scheme : {"file", "http", "https", "mailto"})
        QDesktopServices::unsetUrlHandler(scheme);
}

void TstAbout::init()
{
    m_catcher.urls.clear();
    // Without this, links written by one test or row would show up in the next; the "missing file"
    // row relies on the file being gone.
    QFile::remove(strPlistPath);
    // Replaces the path that systemRows() leaves behind.
    SystemInfo::setOsReleasePath(QString());
}

void TstAbout::writeLinks(const QByteArray& entries)
{
    TestUtil::writeFile(QDir(m_resources), "CorvaneQuillarbyLink.plist",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + entries + "</dict>\n</plist>\n");
}

void TstAbout::fixedTextsAndSize()
{
    AboutDlg dlg;
    QCOMPARE(dlg.windowTitle(), QString("Corvane Tessalind"));
    // Equal minimum, maximum and current sizes mean that the user can't resize the dialog.
    QCOMPARE(dlg.size(), QSize(563, 326));
    QCOMPARE(dlg.minimumSize(), QSize(563, 326));
    QCOMPARE(dlg.maximumSize(), QSize(563, 326));
    QVERIFY(dlg.isModal());
    // The labels may hold rich text, so their markup is stripped and only the text a user sees is
    // compared.
    auto plain = [](QLabel* l) {
        QTextDocument d;
        d.setHtml(l->text());
        return d.toPlainText();
    };
    QCOMPARE(plain(dlg.label_18), QString("Corvane Tessalind"));
    QCOMPARE(plain(dlg.label_20), QString("Product Information"));
    // Caption and value sit in two labels; joined, they are checked as the one row they form on
    // screen.
    QCOMPARE(plain(dlg.label_7) + plain(dlg.label_21), QString("Product Name : Corvane Tessalind"));
    QCOMPARE(plain(dlg.label_6) + plain(dlg.label_17), QString("Product Version : 2.0.0.0"));
    QCOMPARE(plain(dlg.label_16), QString("System Information"));
    QCOMPARE(plain(dlg.label_22), QString("Operating System : "));
    QCOMPARE(plain(dlg.label_15), QString("Version : "));
    QCOMPARE(dlg.LicenseButton->text(), QString("View User License"));
    QCOMPARE(dlg.OKButton->text(), QString("Close"));
    QVERIFY(dlg.OKButton->font().pixelSize() >= 11); // readable, unlike the dialog's own 1-point font
    QVERIFY(!dlg.LabelPixmap->pixmap()->isNull());
    QCOMPARE(dlg.LabelPixmap->pixmap()->size(), QSize(164, 293));
}

void TstAbout::systemRows()
{
    // The two names differ so that the test tells them apart: the dialog has to show NAME, not
    // PRETTY_NAME, and drop the quotes around the values.
    const QString release = TestUtil::writeFile(QDir(m_tmp.path()), "os-release",
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
    SystemInfo::setOsReleasePath(release);
    {
        AboutDlg dlg;
        QCOMPARE(dlg.OSLabel->text(), QString("Debian GNU/Linux"));
        QCOMPARE(dlg.VersionLabel->text(), QString("12"));
    }
    // Without a version the name still shows, and the other way round.
    SystemInfo::setOsReleasePath(TestUtil::writeFile(QDir(m_tmp.path()), "os-release2", "VERSION_ID=10.9.5\n"));
    {
        AboutDlg dlg;
        QCOMPARE(dlg.OSLabel->text(), QString());
        QCOMPARE(dlg.VersionLabel->text(), QString("10.9.5"));
    }
    // A file that can't be read leaves both rows empty, and the dialog can still be built.
    SystemInfo::setOsReleasePath(m_tmp.filePath("missing"));
    AboutDlg dlg;
    QCOMPARE(dlg.OSLabel->text(), QString());
    QCOMPARE(dlg.VersionLabel->text(), QString());
}

void TstAbout::linkLabels_data()
{
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<bool>("ticketShown");
    QTest::addColumn<bool>("chatShown");
    const QByteArray support = "<key>SupportName</key><string>Get Support</string>"
                               "<key>ViewSupportHelpLink</key><string>/support.htm</string>";
    const QByteArray chat = "<key>ChatName</key><string>Live Chat</string>"
                            "<key>ChatLink</key><string>https://example.com/chat</string>";
    QTest::newRow("full") << (support + chat) << true << true;
    QTest::newRow("no chat link") << (support + "<key>ChatName</key><string>Live Chat</string>") << true << false;
    // A link without a name to show gives no label, just as a name without a link does in the row
    // before.
    QTest::newRow("empty support name") << QByteArray("<key>SupportName</key><string></string>"
                                                      "<key>ViewSupportHelpLink</key><string>/support.htm</string>" + chat)
                                        << false << true;
    // A null array, not just an empty one: linkLabels() then writes no settings file at all.
    QTest::newRow("missing file") << QByteArray() << false << false;
}

void TstAbout::linkLabels()
{
    QFETCH(QByteArray, entries);
    QFETCH(bool, ticketShown);
    QFETCH(bool, chatShown);
    if (!entries.isNull())
        writeLinks(entries);
    AboutDlg dlg;
    // isVisible() is false for a child of a hidden window, so the dialog has to be shown before
    // its labels are checked.
    dlg.show();
    QCOMPARE(dlg.TicketLabel->isVisible(), ticketShown);
    QCOMPARE(dlg.ChatLabel->isVisible(), chatShown);
    if (ticketShown) {
        QVERIFY(dlg.TicketLabel->text().contains(">Get Support</a>"));
        // Stands in for a click: section() takes the text between the first two quotes, which is
        // the href of the anchor. The setting /support.htm must end up as the file in the
        // resources folder.
        emit dlg.TicketLabel->linkActivated(dlg.TicketLabel->text().section('"', 1, 1));
        QCOMPARE(m_catcher.urls.size(), 1);
        QCOMPARE(m_catcher.urls.last().toLocalFile(), m_resources + "/support.htm");
    }
    if (chatShown) {
        QCOMPARE(dlg.ChatLabel->text(), QString("<a href=\"https://example.com/chat\">Live Chat</a>"));
        QCOMPARE(dlg.ChatLabel->font().pixelSize(), 12);
    }
}

void TstAbout::licenseAndHelpOpenInsideResources()
{
    AboutDlg dlg;
    QTest::mouseClick(dlg.LicenseButton, Qt::LeftButton);
    QCOMPARE(m_catcher.urls.size(), 1);
    QCOMPARE(m_catcher.urls[0].toLocalFile(), m_resources + "/Eula.pdf");
    // The blank in "My Apps" must be encoded once, as %20, for the path to survive as a URL.
    QVERIFY(m_catcher.urls[0].toString(QUrl::FullyEncoded).contains("My%20Apps"));
    QVERIFY(SupportLinks::openHelp());
    QCOMPARE(m_catcher.urls.size(), 2);
    QCOMPARE(m_catcher.urls[1].toLocalFile(), m_resources + "/help/Vellomarch.htm");
}

void TstAbout::supportLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("opened"); // empty: nothing may open
    QTest::newRow("https") << "https://example.com/kb" << "https://example.com/kb";
    QTest::newRow("http") << "http://example.com/a?b=c" << "http://example.com/a?b=c";
    QTest::newRow("mailto") << "mailto:support@example.com" << "mailto:support@example.com";
    // Allowed because GetEmailSupport() gives just this when no address is set.
    QTest::newRow("mailto empty") << "mailto:" << "mailto:";
    QTest::newRow("blank in link") << "https://example.com/a b" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("other scheme") << "javascript:alert(1)" << "";
    QTest::newRow("ftp") << "ftp://example.com/x" << "";
    // A file URL is no free pass: this one lies in the temporary folder itself, not under the
    // resources.
    QTest::newRow("file outside resources") << QUrl::fromLocalFile(QDir::tempPath() + "/x").toString() << "";
    QTest::newRow("no host") << "https:///kb" << "";
}

void TstAbout::supportLinks()
{
    QFETCH(QString, link);
    QFETCH(QString, opened);
    const bool ok = SupportLinks::openLink(link);
    // The result must agree with what happened: true exactly when a URL was opened.
    QCOMPARE(ok, !opened.isEmpty());
    if (opened.isEmpty()) {
        QVERIFY(m_catcher.urls.isEmpty());
    } else {
        QCOMPARE(m_catcher.urls.size(), 1);
        QCOMPARE(m_catcher.urls[0].toString(), opened);
    }
}

void TstAbout::linkSettingsReadAfresh()
{
    // init() has removed the settings file, so this is the value without any address.
    QCOMPARE(SupportLinks::GetEmailSupport(), QString("mailto:"));
    writeLinks("<key>KBLink</key><string>https://example.com/kb</string>"
               "<key>EmailToSupport</key><string>support@example.com</string>");
    QCOMPARE(SupportLinks::GetKnowledgebase(), QString("https://example.com/kb"));
    QCOMPARE(SupportLinks::GetEmailSupport(), QString("mailto:support@example.com"));
    // Keys missing from a file that does exist give an empty string.
    QCOMPARE(SupportLinks::GetViewSupport(), QString());
    QCOMPARE(SupportLinks::GetGenerateTicket(), QString());
    // The file is replaced between two calls in one process; a value kept from the first read
    // would fail the next check.
    writeLinks("<key>KBLink</key><string>https://example.com/kb2</string>");
    QCOMPARE(SupportLinks::GetKnowledgebase(), QString("https://example.com/kb2"));
}

// The menu entries of the main window reach the same openers; every About is a new dialog.
void TstAbout::windowEntries()
{
    // Message boxes that ask through UserPrompt get Yes, so the test doesn't stop to wait for a
    // person.
    UserPrompt::setBoxAnswerer([](QMessageBox*) { return int(QMessageBox::Yes); });
    std::unique_ptr<PreviewWindow> w(new PreviewWindow);
    // Written after the window is built, so the actions pass only if they read the links when
    // triggered.
    writeLinks("<key>KBLink</key><string>https://example.com/kb</string>"
               "<key>EmailToSupport</key><string>support@example.com</string>"
               "<key>SubmitEnquiryLink</key><string>https://example.com/a b</string>");
    w->m_pHelpTopicsAction->trigger();
    w->m_pHelpAction->trigger();
    w->m_pKnowledgeBaseAction->trigger();
    w->m_pEmailSupportAction->trigger();
    w->m_pSubmitEnquiryAction->trigger(); // a blank in the link: nothing opens
    w->m_pViewSupportAction->trigger();   // no such key: nothing opens
    // Six actions, four URLs: both help actions open the same page, then come the knowledge base
    // and the mail address.
    QCOMPARE(m_catcher.urls.size(), 4);
    QCOMPARE(m_catcher.urls[0].toLocalFile(), m_resources + "/help/Vellomarch.htm");
    QCOMPARE(m_catcher.urls[1], m_catcher.urls[0]);
    QCOMPARE(m_catcher.urls[2].toString(), QString("https://example.com/kb"));
    QCOMPARE(m_catcher.urls[3].toString(), QString("mailto:support@example.com"));

    w->m_pAboutAction->trigger();
    // The dialogs are found as children of the window, which also means that they are deleted with
    // it.
    QList<AboutDlg*> dialogs = w->findChildren<AboutDlg*>();
    QCOMPARE(dialogs.size(), 1);
    QVERIFY(dialogs[0]->isModal());
    // Waits with the event loop running, since the dialog need not be visible as soon as the
    // action returns.
    QTRY_VERIFY(dialogs[0]->isVisible());
    dialogs[0]->OKButton->click();
    QVERIFY(!dialogs[0]->isVisible());
    w->m_pAboutAction->trigger();
    dialogs = w->findChildren<AboutDlg*>();
    // The closed dialog is still a child of the window, so a second About makes two rather than
    // showing the first again.
    QCOMPARE(dialogs.size(), 2);
    for (AboutDlg* d : dialogs)
        d->hide();
    // The window goes while the answerer is still set, so a question asked during its teardown is
    // answered too.
    w.reset();
    UserPrompt::setBoxAnswerer({});
}

// The moc output has to be included in this source because the Q_OBJECT classes are declared here
// and not in a header.
QTEST_MAIN(TstAbout)
#include "tst_about.moc"
