#include "AboutDlg.h"
#include "Globals.h"
#include "PlistReader.h"
#include "SystemInfo.h"
#include "UrlOpener.h"
#include <QPalette>

namespace {
// The dialog is laid out in the points of a 72-dpi screen; drawing them as pixels keeps every
// text inside its fixed frame on any screen.
QFont layoutFont(QFont font)
{
    if (font.pointSize() > 0)
        font.setPixelSize(font.pointSize());
    return font;
}
} // namespace

AboutDlg::AboutDlg(QWidget* parent)
    : QDialog(parent)
{
    setupUi(this);
    init();
    GetSystemInfo();
    ConnectSignals();
}

AboutDlg::~AboutDlg() = default;

void AboutDlg::init()
{
    LabelPixmap->setPixmap(QPixmap(QStringLiteral(":/images/img_AboutDlg.png")));

    QPalette pal = palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (QPalette::ColorRole r : {QPalette::Base, QPalette::Window, QPalette::Shadow, QPalette::AlternateBase})
            pal.setColor(g, r, QColor(255, 255, 255));
    }
    setPalette(pal);
    QPalette framePal = frame->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        framePal.setColor(g, QPalette::Window, QColor(241, 241, 241));
    framePal.setColor(QPalette::Active, QPalette::Base, Qt::white);
    framePal.setColor(QPalette::Inactive, QPalette::Base, Qt::white);
    framePal.setColor(QPalette::Disabled, QPalette::Base, QColor(241, 241, 241));
    frame->setPalette(framePal);

    const QList<QLabel*> labels = findChildren<QLabel*>();
    for (QLabel* label : labels)
        label->setFont(layoutFont(label->font()));
    // The dialog's own font is 1 point; the buttons need one that can be read.
    const QFont buttonFont = layoutFont(QFont(QStringLiteral("Lucida Grande"), 12));
    LicenseButton->setFont(buttonFont);
    OKButton->setFont(buttonFont);
}

void AboutDlg::GetSystemInfo()
{
    OSLabel->setText(SystemInfo::systemName());
    VersionLabel->setText(SystemInfo::systemVersion());
}

void AboutDlg::ConnectSignals()
{
    GetSUpport();
    LiveChat();
    connect(LicenseButton, SIGNAL(clicked()), this, SLOT(OpenLicense()));
}

void AboutDlg::showLink(QLabel* label, const QString& target, const QString& text, bool shown)
{
    if (!shown) {
        label->hide();
        return;
    }
    label->setText(QStringLiteral("<a href=\"") + target + QStringLiteral("\">") + text + QStringLiteral("</a>"));
    // Links go through the opener so that only the allowed kinds of URL open.
    label->setOpenExternalLinks(false);
    connect(label, &QLabel::linkActivated, this, [](const QString& link) { UrlOpener::openLink(link, HelpFilePath); });
    QFont font(QStringLiteral("Lucida Grande"), 12);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    label->setFont(layoutFont(font));
    label->show();
}

void AboutDlg::GetSUpport()
{
    const QMap<QString, QString> links = PlistReader::read(strPlistPath);
    const QString name = links.value(QStringLiteral("SupportName"));
    const QString page = links.value(QStringLiteral("ViewSupportHelpLink"));
    // The page lies in Resources; its URL is escaped so that any folder name works.
    const QString target = UrlOpener::resourceUrl(HelpFilePath, page).toString(QUrl::FullyEncoded);
    showLink(TicketLabel, target, name, !name.isEmpty() && !page.isEmpty());
}

void AboutDlg::LiveChat()
{
    const QMap<QString, QString> links = PlistReader::read(strPlistPath);
    const QString name = links.value(QStringLiteral("ChatName"));
    const QString link = links.value(QStringLiteral("ChatLink"));
    showLink(ChatLabel, link, name, !name.isEmpty() && !link.isEmpty());
}

void AboutDlg::OpenLicense()
{
    UrlOpener::openResource(HelpFilePath, QStringLiteral("/Eula.pdf"));
}
