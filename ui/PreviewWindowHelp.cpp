// Help, About and support links of the main window.
#include "AboutDlg.h"
#include "PreviewWindow.h"
#include "SupportLinks.h"

void PreviewWindow::OpenAboutProduct()
{
    // A new dialog for every request, so that it reads the system and link files afresh; closed
    // ones stay hidden children of the window.
    AboutDlg* dlg = new AboutDlg(this);
    dlg->setModal(true);
    dlg->show();
}

void PreviewWindow::OpenHelp() { SupportLinks::openHelp(); }
void PreviewWindow::OnGenerateTicket() { SupportLinks::openLink(GetGenerateTicket()); }
void PreviewWindow::OnEmailSupport() { SupportLinks::openLink(GetEmailSupport()); }
void PreviewWindow::OnViewSupport() { SupportLinks::openLink(GetViewSupport()); }
void PreviewWindow::OnKnowledgeBase() { SupportLinks::openLink(GetKnowledgebase()); }
QString PreviewWindow::GetKnowledgebase() { return SupportLinks::GetKnowledgebase(); }
QString PreviewWindow::GetViewSupport() { return SupportLinks::GetViewSupport(); }
QString PreviewWindow::GetEmailSupport() { return SupportLinks::GetEmailSupport(); }
QString PreviewWindow::GetGenerateTicket() { return SupportLinks::GetGenerateTicket(); }
