#include "StartUp.h"
#include "AgreementMarker.h"
#include "Globals.h"
#include "PreviewWindow.h"
#include "QLicenseAgreement.h"
#include "SelectData.h"
#include <QDir>

QString StartUp::ResourcesFolder(const QString& programDir)
{
    QDir dir(programDir);
    dir.cdUp();
    dir.cd(QStringLiteral("Resources"));
    return dir.absolutePath();
}

void StartUp::SetPaths(const QString& programDir)
{
    const QString resources = ResourcesFolder(programDir);
    strPlistPath = resources + QStringLiteral("/CorvaneQuillarbyLink.plist");
    HelpFilePath = resources;
}

bool StartUp::PassAgreementGate()
{
    const QString marker = AgreementMarker::Path();
    if (AgreementMarker::IsAccepted(marker))
        return true;
    // Never deleted: it lives until the process ends, like the other parentless dialogs.
    auto* dialog = new QLicenseAgreement(nullptr);
    dialog->setModal(true);
    if (dialog->exec() != QDialog::Accepted || !dialog->AgreeButton->isChecked())
        return false;
    AgreementMarker::WriteAccepted(marker);
    return true;
}

PreviewWindow* StartUp::ShowMainWindow()
{
    auto* window = new PreviewWindow(nullptr);
    window->setMinimumWidth(1000);
    window->setMinimumHeight(520);
    window->setWindowTitle(QObject::tr("Corvane Tessalind"));
    window->show();
    // The location dialog came up first; keep it in front of the window that now covers it.
    if (window->m_pSelectData->isVisible()) {
        window->m_pSelectData->raise();
        window->m_pSelectData->activateWindow();
    }
    return window;
}
