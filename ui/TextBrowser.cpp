#include "TextBrowser.h"
#include "SafeFile.h"
#include "SafeWebPage.h"
#include "WorkingFolder.h"
#include <QBoxLayout>
#include <QFile>
#include <QLabel>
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
    header->addLayout(left, 1);
    header->addLayout(right, 0);
    header->setSpacing(100);
    header->setContentsMargins(0, 0, 0, 0);
    frame->setLayout(header);

    auto* lineRow = new QHBoxLayout;
    lineRow->addWidget(line, 1);

    m_pWebView = new QWebView;
    SafeWebPage::install(m_pWebView);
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
    setLayout(pane);
}

void TextBrowser::LoadBlankPage()
{
    // The page lives in the private working folder and is made afresh by us; whatever else sits under
    // its name (a link, a file another program put there) is removed, never loaded.
    const QString path = WorkingFolder::filePath(QStringLiteral("Grivelmoor.html"));
    bool made = false;
    if (!path.isEmpty()) {
        ::unlink(QFile::encodeName(path).constData());
        const int fd = OpenNoFollow(path, O_WRONLY | O_CREAT | O_EXCL | O_TRUNC, 0600);
        if (fd >= 0) {
            ::close(fd);
            made = true;
        }
    }
    if (!made) {
        m_pWebView->setHtml(QString());
        return;
    }
    const QUrl url = QUrl::fromUserInput(path.trimmed());
    if (url.isValid())
        m_pWebView->load(url);
}
