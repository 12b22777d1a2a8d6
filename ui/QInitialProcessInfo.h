#pragma once
// The small wait dialog shown from the start of a scan until the worker puts up its progress sheet.
#include "ui_InitialDlg.h"
#include <QDialog>

class QMovie;

class QInitialProcessInfo : public QDialog, public Ui::InitialDlg
{
    Q_OBJECT
public:
    explicit QInitialProcessInfo(QWidget* parent = nullptr);
    ~QInitialProcessInfo() override;

    // Played in MovieLabel by the window; the dialog only owns it.
    QMovie* m_pMovie = nullptr;
};
