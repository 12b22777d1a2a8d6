#include "QImportWindow.h"
#include "Globals.h"
#include "PlistReader.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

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
    // Links are opened by us, so that only a page inside the Resources folder is handed on.
    ImportLabel->setOpenExternalLinks(false);
    disconnect(ImportLabel, SIGNAL(linkActivated(QString)), this, SLOT(OpenImportLink(QString)));
    connect(ImportLabel, SIGNAL(linkActivated(QString)), this, SLOT(OpenImportLink(QString)));
    ImportLabel->setFont(QFont(QStringLiteral("Lucida Grande"), 12));
    ImportLabel->show();
}

void QImportWindow::OpenImportLink(const QString& link)
{
    const QString prefix = QStringLiteral("file://");
    if (!link.startsWith(prefix) || HelpFilePath.isEmpty())
        return;
    const QString root = QFileInfo(HelpFilePath).canonicalFilePath();
    const QString target = QFileInfo(link.mid(prefix.size())).canonicalFilePath();
    if (root.isEmpty() || target.isEmpty() || !(target == root || target.startsWith(root + QLatin1Char('/'))))
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(target));
}
