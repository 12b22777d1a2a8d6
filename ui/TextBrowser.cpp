/*
 * Lays out the preview pane in code: header fields and attachment box on top, a line below them,
 * then the web view. The date field is first widened to fit the longest date in the current font.
 * The web view is created during layout, gets its page from SafeWebPage and then shows a blank
 * page, taken from a freshly created file or, failing that, from memory.
 */
#include "TextBrowser.h"
#include "HeaderTextBrowser.h"
#include "SafeFile.h"
#include "SafeWebPage.h"
#include "WorkingFolder.h"
#include <QBoxLayout>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QUrl>
#include <QWebView>
#include <fcntl.h>
#include <unistd.h>

TextBrowser::TextBrowser(QWidget* parent)
    : QWidget(parent)
{
    setupUi(this);
    SetWindowLayout();
}

TextBrowser::~TextBrowser() = default;

void TextBrowser::SetWindowLayout()
{
    // The form's 190 pixels hold the longest date only in the font the form was drawn with.
    const int dateWidth = dateBrowser->FieldWidthFor(
        dateBrowser->fontMetrics().horizontalAdvance(WidestDateText(dateBrowser->fontMetrics())));
    // Only ever widened: a narrower result keeps the form's width.
    if (dateWidth > dateBrowser->width())
        dateBrowser->setFixedWidth(dateWidth);

    auto* left = new QVBoxLayout;
    left->addWidget(fromBrowser, 0);
    left->addWidget(toBrowser, 0);
    left->addWidget(subjBrowser, 0);
    left->setSpacing(5);
    left->setContentsMargins(5, 5, 5, 5);

    auto* right = new QVBoxLayout;
    right->addWidget(dateBrowser);
    right->addWidget(new QLabel);
    right->addWidget(comBoxAttch);
    right->setSpacing(0);
    right->setContentsMargins(5, 5, 5, 5);

    auto* header = new QHBoxLayout;
    // The stretch of 1 gives spare width to the sender, recipients and subject; the date column
    // stays at its own width.
    header->addLayout(left, 1);
    header->addLayout(right, 0);
    header->setSpacing(100);
    header->setContentsMargins(0, 0, 0, 0);
    frame->setLayout(header);

    auto* lineRow = new QHBoxLayout;
    lineRow->addWidget(line, 1);

    m_pWebView = new QWebView;
    SafeWebPage::install(m_pWebView);
    // Needs the web view to exist, and comes after the install so that the first load already runs
    // in the installed page.
    LoadBlankPage();

    auto* body = new QHBoxLayout;
    body->addWidget(m_pWebView, 1);
    body->setSpacing(100);
    body->setContentsMargins(0, 0, 0, 0);

    auto* pane = new QVBoxLayout;
    pane->addWidget(frame, 0);
    pane->addLayout(lineRow, 1);
    pane->addLayout(body, 1);
    pane->setSpacing(0);
    pane->setContentsMargins(0, 0, 0, 0);
    // The web view was created without a parent; setting the layout makes this widget its parent
    // and so its owner.
    setLayout(pane);
}

QString TextBrowser::WidestDateText(const QFontMetrics& metrics)
{
    // Digits can differ in width in a proportional font, so the widest is measured. If that is 8,
    // a candidate reads "88 Sep 8888 88:88:88 PM", which is no real date but takes the most room.
    QChar digit = QLatin1Char('0');
    for (char c = '1'; c <= '9'; ++c) {
        if (metrics.horizontalAdvance(QLatin1Char(c)) > metrics.horizontalAdvance(digit))
            digit = QLatin1Char(c);
    }
    const QString two(2, digit);
    // The C locale gives English month names whatever the user's language.
    const QLocale c = QLocale::c();
    QString widest;
    // Below any real width, so the first of the 24 month and half-day candidates is taken.
    int widestWidth = -1;
    for (int month = 1; month <= 12; ++month) {
        for (const char* half : {"AM", "PM"}) {
            const QString text = two + QLatin1Char(' ') + c.monthName(month, QLocale::ShortFormat) + QLatin1Char(' ')
                                 + QString(4, digit) + QLatin1Char(' ') + two + QLatin1Char(':') + two
                                 + QLatin1Char(':') + two + QLatin1Char(' ') + QLatin1String(half);
            const int width = metrics.horizontalAdvance(text);
            if (width > widestWidth) {
                widest = text;
                widestWidth = width;
            }
        }
    }
    return widest;
}

void TextBrowser::LoadBlankPage()
{
    // The page lives in the private working folder and is made afresh by us; whatever else sits under
    // its name (a link, a file another program put there) is removed, never loaded.
    const QString path = WorkingFolder::filePath(QStringLiteral("Grivelmoor.html"));
    bool made = false;
    if (!path.isEmpty()) {
        ::unlink(QFile::encodeName(path).constData());
        // O_EXCL makes creation fail if something has taken the name since the unlink, and 0600
        // keeps the file to its owner.
        const int fd = OpenNoFollow(path, O_WRONLY | O_CREAT | O_EXCL | O_TRUNC, 0600);
        if (fd >= 0) {
            ::close(fd);
            made = true;
        }
    }
    // Without a folder or a new file, the view gets an empty page from memory and nothing is read
    // from disk.
    if (!made) {
        m_pWebView->setHtml(QString());
        return;
    }
    const QUrl url = QUrl::fromUserInput(path.trimmed());
    if (url.isValid())
        m_pWebView->load(url);
}
