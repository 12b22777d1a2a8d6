// Check states and the save flow of the main window. Placeholder bodies until they land.
#include "PreviewWindow.h"

void PreviewWindow::LeftTreeWidgetItem(QTreeWidgetItem*) {}
void PreviewWindow::MarkChildAccordingToParent(QTreeWidgetItem*, unsigned char) {}
void PreviewWindow::MarkParentAccordingToChild(QTreeWidgetItem*) {}
void PreviewWindow::MarkDirToRootCheckedOrUnchecked(unsigned char, unsigned long long) {}
void PreviewWindow::OnSavingFiles() {}
void PreviewWindow::OnDisableToSave() {}
void PreviewWindow::OnEnableToOpenFind() {}
