// Scan flow of the main window. Placeholder bodies until the scan flow lands.
#include "PreviewWindow.h"
#include "SelectData.h"

void PreviewWindow::OnOpenFile() { m_pSelectData->DefaultDatabaseLocation(); m_pSelectData->show(); }
void PreviewWindow::OnStartScanning() {}
void PreviewWindow::ShowScanningProgBar() {}
void PreviewWindow::SetInitialSettings(ulong, QString) {}
void PreviewWindow::SetProgressValue() {}
void PreviewWindow::OnFinishScaning() {}
void PreviewWindow::OnWorkerFinished() { m_bWorkerBusy = false; }
