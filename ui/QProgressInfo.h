#pragma once
// The progress sheet of a running job: caption, bar, animation and the Stop button.
#include "ui_ProgressDialog.h"
#include <QDialog>

class QMovie;
class QImportWindow;

class QProgressInfo : public QDialog, public Ui::ProgressDialog
{
    Q_OBJECT
public:
    explicit QProgressInfo(QWidget* parent = nullptr);
    ~QProgressInfo() override;

    // True once a stop was confirmed on this sheet and took effect.
    bool StopConfirmed() const { return m_bStopConfirmed; }

    // Played in InfoMovi once the job has given its caption.
    QMovie* m_pMovie = nullptr;
    // The result dialog shown last for this sheet's job (save flow), or null.
    QImportWindow* m_pImportWindow = nullptr;

signals:
    void DisableToSave();
    void EnableToOpenFind();

public slots:
    void OnStop();

protected:
    // Escape and the close button must not dismiss the sheet while the job runs: they ask to stop.
    void reject() override;

private:
    void StopExport();   // the save flow's part of a stop

    bool m_bStopConfirmed = false;
};
