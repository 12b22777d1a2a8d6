#pragma once
// The result dialog of a save: where the bundle lies, with a link to the import instructions.
#include "ui_ImportMsgDlg.h"
#include <QDialog>

class QImportWindow : public QDialog, public Ui::ImportMsgDlg
{
    Q_OBJECT
public:
    explicit QImportWindow(QWidget* parent = nullptr);
    ~QImportWindow() override;

    // Fills the import-instructions link from the link-settings file, read afresh.
    void HTImport();

public slots:
    void HideDlg();

private slots:
    void OpenImportLink(const QString& link);
};
