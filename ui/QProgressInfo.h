#pragma once
// The progress sheet of a running job: caption, bar, animation and the Stop button.
#include "ui_ProgressDialog.h"
#include <QDialog>
#include <QPointer>

class QMessageBox;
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

    // One step of the job. A bar works out whether to repaint on every value it is given, and a scan
    // counts thousands of steps a second: the steps are counted, and the bar takes them when told,
    // and at once when it fills. A step beyond the maximum is lost, as the bar's own value would lose it.
    void Step();
    // The bar takes every step counted so far.
    void TakeSteps();
    // Steps not yet on the bar are forgotten: its value is being set anew.
    void ForgetSteps() { m_nSteps = -1; }
    // The job has ended: a stop question still open no longer applies and closes as if answered No.
    void CloseStopQuestion();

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
    QPointer<QMessageBox> m_pStopQuestion;   // while the stop question is open
    int m_nSteps = -1;          // the value the bar is to take, -1 when it shows it
};
