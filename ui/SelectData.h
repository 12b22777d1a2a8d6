#pragma once
// The mail-store location dialog: offers the console user's mail store, lets the user choose another
// folder and starts the scan.
#include "ui_BrowseWindow.h"
#include <QDialog>

class SelectData : public QDialog, public Ui::BrowseWindow
{
    Q_OBJECT
public:
    explicit SelectData(QWidget* parent = nullptr);
    ~SelectData() override;

    void DefaultDatabaseLocation();
    // Where the folder chooser opens: the given folder when the user can read it, else the home folder.
    static QString ChooserStartFolder(const QString& wanted);

signals:
    void StartScanning();

public slots:
    void OpenFileDialog();
    void OnStartScan();
    void OnClose();

private:
    void init();
    void ConnectSignals();
};
