/*
 * Construction runs in order: form setup, palettes and fonts, system labels, then links, where
 * showLink replaces the font init gave each shown label.
 */
#pragma once
#include "ui_AboutDialog.h"
#include <QDialog>

class AboutDlg : public QDialog, public Ui::AboutDialog
{
    Q_OBJECT
public:
    explicit AboutDlg(QWidget* parent = nullptr);
    ~AboutDlg() override;

private slots:
    void OpenLicense();

private:
    void init();
    void GetSystemInfo();
    void ConnectSignals();
    void GetSUpport();
    void LiveChat();
    void showLink(QLabel* label, const QString& target, const QString& text, bool shown);
};
