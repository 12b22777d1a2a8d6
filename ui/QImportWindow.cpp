#include "QImportWindow.h"
#include "Globals.h"
#include "PlistReader.h"
#include "UrlOpener.h"


QImportWindow::QImportWindow(QWidget* parent)
    : QDialog(parent)
{
    setupUi(this);
    connect(OKButton, SIGNAL(clicked()), this, SLOT(HideDlg()));
    HTImport();
}

QImportWindow::~QImportWindow() = default;

void QImportWindow::HideDlg()
{
    hide();
}

void QImportWindow::HTImport()
{
    const QMap<QString, QString> links = PlistReader::read(strPlistPath);
    const QString words = links.value(QStringLiteral("HowToImport"));
    const QString target = QStringLiteral("file://") + HelpFilePath + links.value(QStringLiteral("HowToImportLink"));
    // The values are bundle data, but a quote or "<" in them must not break out of the link.
    ImportLabel->setTextFormat(Qt::RichText);
    ImportLabel->setText(QStringLiteral("<a href=\"") + target.toHtmlEscaped() + QStringLiteral("\">")
                         + words.toHtmlEscaped() + QStringLiteral("</a>"));
    if (words.isEmpty()) {
        ImportLabel->hide();
        return;
    }
    // Opened through the URL layer, which hands on only allowed links and pages inside Resources.
    ImportLabel->setOpenExternalLinks(false);
    disconnect(ImportLabel, SIGNAL(linkActivated(QString)), this, SLOT(OpenImportLink(QString)));
    connect(ImportLabel, SIGNAL(linkActivated(QString)), this, SLOT(OpenImportLink(QString)));
    ImportLabel->setFont(QFont(QStringLiteral("Lucida Grande"), 12));
    ImportLabel->show();
}

void QImportWindow::OpenImportLink(const QString& link)
{
    // Formed from HelpFilePath as it stands, so a Resources path with blanks is no strict URL: the page
    // part is taken back out and opened as a file below Resources.
    const QString resources = QStringLiteral("file://") + HelpFilePath;
    if (link.startsWith(resources))
        UrlOpener::openResource(HelpFilePath, link.mid(resources.size()));
    else
        UrlOpener::openLink(link, HelpFilePath);
}
