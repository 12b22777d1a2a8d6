// Scan flow of the main window. Placeholder bodies until the scan flow lands.
#include "PreviewWindow.h"
#include "Globals.h"
#include <QAction>
#include "SelectData.h"

void PreviewWindow::OnOpenFile() { m_pSelectData->DefaultDatabaseLocation(); m_pSelectData->show(); }
void PreviewWindow::OnStartScanning() {}
void PreviewWindow::ShowScanningProgBar() {}
void PreviewWindow::SetInitialSettings(ulong, QString) {}
void PreviewWindow::SetProgressValue() {}
void PreviewWindow::OnFinishScaning()
{
    // Until the scan flow lands: the common steps, then the export's end from the save flow.
    if (bStopFlag.load()) {
        m_pOpenFile->setEnabled(true);
        m_pOpenFileAction->setEnabled(true);
        return;
    }
    m_pSaveAction->setEnabled(true);
    m_pSaveFileAction->setEnabled(true);
    m_pOpenFile->setEnabled(true);
    m_pOpenFileAction->setEnabled(true);
    if (!IsPreview.load())
        ExportEnded();
}
void PreviewWindow::OnWorkerFinished() { m_bWorkerBusy = false; }
