#pragma once
// The end-user agreement dialog shown at start-up until the user has once agreed.
#include "ui_ULADialog.h"
#include <QDialog>

class QLicenseAgreement : public QDialog, public Ui::ULADialog
{
    Q_OBJECT
public:
    explicit QLicenseAgreement(QWidget* parent = nullptr);
    ~QLicenseAgreement() override;

    void GetLicenseEntry();
};
