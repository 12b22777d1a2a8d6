// Message preview of the main window. Placeholder bodies until the preview lands.
#include "PreviewWindow.h"
#include "ScaningThread.h"

void PreviewWindow::OnMessageSubjectChanged() {}
void PreviewWindow::OnMessageSubjectClicked(QTreeWidgetItem*, int) {}
void PreviewWindow::OnIndexChange(int) {}
QByteArray PreviewWindow::QDecode(const QString& text) { return ScaningThread::QDecode(text); }
