// Help, About and support links of the main window. Placeholder bodies until they land.
#include "PreviewWindow.h"

void PreviewWindow::OpenAboutProduct() {}
void PreviewWindow::OpenHelp() {}
void PreviewWindow::OnGenerateTicket() {}
void PreviewWindow::OnEmailSupport() {}
void PreviewWindow::OnViewSupport() {}
void PreviewWindow::OnKnowledgeBase() {}
QString PreviewWindow::GetKnowledgebase() { return QString(); }
QString PreviewWindow::GetViewSupport() { return QString(); }
QString PreviewWindow::GetEmailSupport() { return QString(); }
QString PreviewWindow::GetGenerateTicket() { return QString(); }
