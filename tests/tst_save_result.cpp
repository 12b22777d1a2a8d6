/*
 * Checks the save's result dialog through its widgets and the text helpers through their return
 * values. The dialog takes its import link from a plist on disk when it is constructed, so the
 * tests steer it through two globals, HelpFilePath and strPlistPath, which init() points into a
 * temporary folder. A plist a test needs must therefore be written before its QImportWindow is
 * created. Report texts go from SaveReportText() through ShowResultDialog() into the dialog's
 * InfoLabels, where they are read back.
 */
#include "Globals.h"
#include "QImportWindow.h"
#include "QProgressInfo.h"
#include "SaveReport.h"
#include "TestUtil.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The result dialog of a save, its import-instructions link and the texts it reports.
class TstSaveResult : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void form();
    void okHides();
    void importLink_data();
    void importLink();
    void importLinkReadsAfresh();
    void reportIsPlainText();
    void timeStampAndName_data();
    void timeStampAndName();
    void reportText_data();
    void reportText();
    void countStaysInView();

private:
    // One folder serves the whole run, so a plist written for one data row would still be there
    // for the next if init() did not remove it.
    QTemporaryDir m_dir;
};

// Builds a plist of string values in the order given. Keys and values are escaped, so
// "<b>Import</b> & go" is stored as text and an XML reader gives back the same characters;
// unescaped, it would turn into elements and a stray ampersand.
static QByteArray plist(const QList<QPair<QString, QString>>& entries)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& e : entries)
        out += "<key>" + e.first.toHtmlEscaped().toUtf8() + "</key><string>" + e.second.toHtmlEscaped().toUtf8()
               + "</string>\n";
    return out + "</dict>\n</plist>\n";
}

// Qt Test calls this before each test function and again before each data row, so every row starts
// with the same paths and no plist.
void TstSaveResult::init()
{
    QVERIFY(m_dir.isValid());
    HelpFilePath = m_dir.path() + QStringLiteral("/Resources");
    strPlistPath = HelpFilePath + QStringLiteral("/CorvaneQuillarbyLink.plist");
    // The result is not checked because remove() returns false when there is no file, as on the
    // first run.
    QFile::remove(strPlistPath);
}

void TstSaveResult::form()
{
    QImportWindow w;
    QCOMPARE(w.objectName(), QStringLiteral("ImportMsgDlg"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Corvane Tessalind"));
    QVERIFY(!w.isModal());
    QCOMPARE(w.parent(), nullptr);
    QCOMPARE(w.size(), QSize(467, 200));
    // Equal minimum and maximum sizes keep the window from being resized, so a text too long for
    // its label cannot be brought into view by enlarging the window.
    QCOMPARE(w.minimumSize(), QSize(467, 200));
    QCOMPARE(w.maximumSize(), QSize(467, 200));
    QCOMPARE(w.OKButton->geometry(), QRect(390, 160, 70, 32));
    QCOMPARE(w.OKButton->text(), QStringLiteral("OK"));
    QCOMPARE(w.ImportLabel->geometry(), QRect(20, 167, 201, 17));
    QCOMPARE(w.InfoLabels->geometry(), QRect(108, 10, 344, 121));
    QCOMPARE(w.InfoLabels->font().pointSize(), 12);
    QVERIFY(w.InfoLabels->wordWrap());
    QCOMPARE(w.InfoLabels->indent(), 0);
    // The mask ignores other alignment flags and demands that both of these are set.
    QCOMPARE(w.InfoLabels->alignment() & (Qt::AlignLeft | Qt::AlignTop), Qt::AlignLeft | Qt::AlignTop);
    QCOMPARE(w.label->geometry(), QRect(10, 7, 81, 81));
    QVERIFY(w.label->hasScaledContents());
}

void TstSaveResult::okHides()
{
    QImportWindow w;
    w.show();
    QVERIFY(w.isVisible());
    // The click is delivered before mouseClick() returns, so the next line needs no wait.
    QTest::mouseClick(w.OKButton, Qt::LeftButton);
    QVERIFY(!w.isVisible());
}

// The words alone decide whether the link is shown; the page only changes its address. The label's
// text is compared in the hidden rows too, where the anchor has no words.
void TstSaveResult::importLink_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("text");   // with "@" standing for HelpFilePath

    QTest::newRow("both keys") << plist({{"HowToImport", "How to import"}, {"HowToImportLink", "/help/Import.htm"}})
                               << true << "<a href=\"file://@/help/Import.htm\">How to import</a>";
    // The address is HelpFilePath followed by the HowToImportLink value, so with no value it ends
    // at the folder itself.
    QTest::newRow("no page: the link points at Resources")
        << plist({{"HowToImport", "How to import"}}) << true << "<a href=\"file://@\">How to import</a>";
    QTest::newRow("no words: hidden") << plist({{"HowToImportLink", "/help/Import.htm"}}) << false
                                      << "<a href=\"file://@/help/Import.htm\"></a>";
    // A null byte array makes importLink() write no file at all, which differs from writing an
    // empty one.
    QTest::newRow("no file: hidden") << QByteArray() << false << "<a href=\"file://@\"></a>";
    // The input breaks off inside the value, after a reader has already met the key and "x". None
    // of that may reach the label.
    QTest::newRow("broken file: hidden") << QByteArray("<plist><dict><key>HowToImport</key><string>x")
                                         << false << "<a href=\"file://@\"></a>";
    // The values are escaped twice: once by plist() for XML, and again by the dialog for rich
    // text. Without the second step the quote in /a"b.htm would end the href after /a.
    QTest::newRow("markup in values stays text")
        << plist({{"HowToImport", "<b>Import</b> & go"}, {"HowToImportLink", "/a\"b.htm"}}) << true
        << "<a href=\"file://@/a&quot;b.htm\">&lt;b&gt;Import&lt;/b&gt; &amp; go</a>";
}

void TstSaveResult::importLink()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, shown);
    QFETCH(QString, text);
    if (!file.isNull())
        QVERIFY(!TestUtil::writeFile(QDir(HelpFilePath), QStringLiteral("CorvaneQuillarbyLink.plist"), file).isEmpty());
    QImportWindow w;
    // A child label counts as visible only once its window is shown; without this the hidden rows
    // would pass whatever the dialog did.
    w.show();
    QCOMPARE(w.ImportLabel->isVisible(), shown);
    QCOMPARE(w.ImportLabel->text(), text.replace(QLatin1Char('@'), HelpFilePath));
    if (shown) {
        QCOMPARE(w.ImportLabel->font().family(), QStringLiteral("Lucida Grande"));
        QCOMPARE(w.ImportLabel->font().pointSize(), 12);
        QCOMPARE(w.ImportLabel->textFormat(), Qt::RichText);
    }
}

// The file is rewritten between two windows of one process. A text kept from the first read would
// show "First" again in the second window.
void TstSaveResult::importLinkReadsAfresh()
{
    const QDir res(HelpFilePath);
    TestUtil::writeFile(res, QStringLiteral("CorvaneQuillarbyLink.plist"), plist({{"HowToImport", "First"}}));
    QImportWindow first;
    QVERIFY(first.ImportLabel->text().contains(QLatin1String(">First<")));
    TestUtil::writeFile(res, QStringLiteral("CorvaneQuillarbyLink.plist"), plist({{"HowToImport", "Second"}}));
    QImportWindow second;
    QVERIFY(second.ImportLabel->text().contains(QLatin1String(">Second<")));
}

void TstSaveResult::reportIsPlainText()
{
    // A folder name may hold markup; the report must show it as it is.
    const QString path = QStringLiteral("/home/u/<b>x</b> & <img src=\"/dev/zero\">/Main Identity_(1 Jan 2020,00-00-00).rge");
    QProgressInfo sheet;
    QImportWindow* first = ShowResultDialog(&sheet, SaveReportText(SaveOutcome::Ended, path, 0, true));
    QCOMPARE(sheet.m_pImportWindow, first);
    QCOMPARE(first->parent(), nullptr);
    QVERIFY(first->isVisible());
    QCOMPARE(first->InfoLabels->textFormat(), Qt::PlainText);
    QCOMPARE(first->InfoLabels->text(), QStringLiteral("\nFile saved successfully at location ") + path);
    // A second report gets a new dialog, and the sheet's pointer must move on to it.
    QImportWindow* second = ShowResultDialog(&sheet, QStringLiteral("x"));
    QCOMPARE(sheet.m_pImportWindow, second);
    QVERIFY(second != first);
    delete second;
}

// The day has no leading zero while hours, minutes and seconds have two digits: 9:05:03 on the 7th
// gives "(7 Dec 2014,09-05-03)". Time parts are joined by dashes, and the month's short name comes
// from the locale passed in, not from the system's.
void TstSaveResult::timeStampAndName_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("stamp");
    QTest::newRow("morning, one-digit day") << QDateTime(QDate(2014, 12, 7), QTime(9, 5, 3)) << "en_US"
                                            << "(7 Dec 2014,09-05-03)";
    QTest::newRow("evening, two-digit day") << QDateTime(QDate(2021, 3, 28), QTime(23, 59, 59)) << "en_GB"
                                            << "(28 Mar 2021,23-59-59)";
    QTest::newRow("midnight") << QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0)) << "en_US" << "(1 Jan 2000,00-00-00)";
    QTest::newRow("locale's month name") << QDateTime(QDate(2014, 12, 7), QTime(9, 5, 3)) << "de_DE"
                                         << "(7 Dez. 2014,09-05-03)";
}

void TstSaveResult::timeStampAndName()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, locale);
    QFETCH(QString, stamp);
    QCOMPARE(SaveTimeStamp(when, QLocale(locale)), stamp);
    // The name begins with a slash, so it can be appended directly to a folder path.
    QCOMPARE(MainIdentityName(stamp), QStringLiteral("/Main Identity_") + stamp + QStringLiteral(".rge"));
}

// A missing bundle gives the failure text, and a stopped save gives the partial text without any
// counts. Only an ended save lists messages not whole and files not written, in that order; either
// count above zero also drops "successfully" from the last line.
void TstSaveResult::reportText_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("unsaved");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("unwritten"); // files of the bundle's skeleton not written
    const int ended = int(SaveOutcome::Ended), stopped = int(SaveOutcome::Stopped);
    QTest::newRow("ended whole") << ended << 0 << true << "\nFile saved successfully at location /d/M.rge" << 0;
    QTest::newRow("ended, three not whole")
        << ended << 3 << true << "\n3 messages could not be saved whole.\nFile saved at location /d/M.rge" << 0;
    QTest::newRow("ended, one not whole")
        << ended << 1 << true << "\n1 message could not be saved whole.\nFile saved at location /d/M.rge" << 0;
    QTest::newRow("stopped") << stopped << 0 << true << "\nProcess aborted. File saved partially at location /d/M.rge" << 0;
    QTest::newRow("stopped, count not final yet")
        << stopped << 2 << true << "\nProcess aborted. File saved partially at location /d/M.rge" << 0;
    QTest::newRow("ended, skeleton not written")
        << ended << 0 << true << "\nThe archive is incomplete: 3 of its files could not be written.\nFile saved at location /d/M.rge"
        << 3;
    QTest::newRow("ended, a message and a skeleton file")
        << ended << 1 << true
        << "\n1 message could not be saved whole.\nThe archive is incomplete: 1 of its files could not be written."
           "\nFile saved at location /d/M.rge"
        << 1;
    QTest::newRow("stopped, skeleton not written")
        << stopped << 0 << true << "\nProcess aborted. File saved partially at location /d/M.rge" << 3;
    QTest::newRow("no bundle") << ended << 0 << false << "\nThe file could not be saved at location /d/M.rge" << 0;
}

void TstSaveResult::reportText()
{
    QFETCH(int, outcome);
    QFETCH(int, unsaved);
    QFETCH(bool, exists);
    QFETCH(QString, text);
    QFETCH(int, unwritten);
    QCOMPARE(SaveReportText(SaveOutcome(outcome), QStringLiteral("/d/M.rge"), unsaved, exists, unwritten), text);
}

// Guards the order of the report's lines: the count has to come before the path, because the path
// may wrap past the bottom of the label.
void TstSaveResult::countStaysInView()
{
    // A long destination fills the fixed label; the count of damaged messages must still be readable.
    const QString path = QStringLiteral("/Users/margaret/Documents/Mail Archives/Old Accounts/Work/2014/Projects/"
                                        "Main Identity_(17 Dec 2014,09-05-03).rge");
    QScopedPointer<QImportWindow> dialog(ShowResultDialog(nullptr, SaveReportText(SaveOutcome::Ended, path, 3, true)));
    QLabel* label = dialog->InfoLabels;
    const QString text = label->text();
    const QString count = QStringLiteral("3 messages could not be saved whole.");
    const int end = text.indexOf(count);
    QVERIFY(end >= 0);
    const QFontMetrics metrics(label->font());
    // Measures only the text up to the end of the count, wrapped at the label's width; the height
    // of 10000 just leaves room to grow. The leading line break puts the count at index 1, and its
    // 36 characters make that the first 37, so the blank first line is included.
    const int needed = metrics.boundingRect(QRect(0, 0, label->width(), 10000), Qt::AlignLeft | Qt::TextWordWrap,
                                            text.left(end + count.size())).height();
    QVERIFY2(needed <= label->height(), qPrintable(QStringLiteral("%1 > %2").arg(needed).arg(label->height())));
}

QTEST_MAIN(TstSaveResult)
#include "tst_save_result.moc"
