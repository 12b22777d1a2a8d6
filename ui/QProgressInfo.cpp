/*
 * Counts job steps ahead of the bar and turns the Stop button, Escape and the close button into
 * one confirmed stop. Steps gather in m_nSteps until TakeSteps moves them to the bar. After a Yes,
 * OnStop checks again that the job still runs, then raises the shared stop flag, hides the sheet
 * and takes the preview or the export path, depending on IsPreview.
 */
#include "QProgressInfo.h"
#include "Globals.h"
#include "ProgressResources.h"
#include "UserPrompt.h"

#include <QMessageBox>
#include <QMovie>

QProgressInfo::QProgressInfo(QWidget* parent)
    : QDialog(parent)
{
    ProgressResources::ensureLoaded();
    setupUi(this);
    setWindowFlags(Qt::Sheet);
    connect(stopButton, SIGNAL(clicked()), this, SLOT(OnStop()));
    stopButton->setStyleSheet(QStringLiteral(
        "QPushButton:enabled {border-image: url(:/images/img_Stop.png);height: 32px;width: 32px}"
        "QPushButton:pressed { border-image: url(:/images/img_StopPressed.png);height: 32px;width: 32px}"));
    m_pMovie = new QMovie(QStringLiteral(":/images/img_Save.gif"));
}

QProgressInfo::~QProgressInfo()
{
    delete m_pMovie;
}

void QProgressInfo::Step()
{
    // Counts on from the pending value, or from the bar when nothing is pending. With a maximum of
    // 100 and the bar at 98, the first step only sets m_nSteps to 99; the second makes it 100,
    // which goes to the bar at once.
    const int value = m_nSteps >= 0 ? m_nSteps : progressBar->value();
    if (value >= progressBar->maximum())
        return;
    m_nSteps = value + 1;
    if (m_nSteps == progressBar->maximum())
        TakeSteps();
}

void QProgressInfo::TakeSteps()
{
    if (m_nSteps < 0)
        return;
    const int value = m_nSteps;
    // Cleared before the bar is set, so a slot on its valueChanged that steps again counts from
    // the bar's new value.
    m_nSteps = -1;
    progressBar->setValue(value);
}

void QProgressInfo::CloseStopQuestion()
{
    // Ends the box's event loop with No, so the waiting OnStop returns without stopping anything.
    if (m_pStopQuestion)
        m_pStopQuestion->done(QMessageBox::No);
}

void QProgressInfo::reject()
{
    OnStop();
}

void QProgressInfo::OnStop()
{
    int answer;
    {
        QMessageBox box(this);
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QString());
        box.setText(tr("Process can't be resumed from the current stage."));
        box.setInformativeText(tr("Do you want to abort the current process?"));
        box.addButton(QMessageBox::Yes);
        box.addButton(QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        // The box lives on the stack, so the pointer is set only around exec, whose event loop
        // lets CloseStopQuestion run.
        m_pStopQuestion = &box;
        answer = UserPrompt::exec(&box);
        m_pStopQuestion = nullptr;
    }
    if (answer != QMessageBox::Yes)
        return;

    // The job may have ended while the question was open: its own end report has been given (or is
    // on its way), so the stop has nothing left to stop and must not report a second time.
    if (!bProcessRunning || isHidden())
        return;

    bStopFlag = true;
    m_bStopConfirmed = true;
    hide();

    if (IsPreview) {
        if (StartFldrAtrib.load() != nullptr)
            emit DisableToSave();
        QMessageBox box;
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(tr("Corvane"));
        box.setText(tr("Process aborted."));
        box.setStandardButtons(QMessageBox::Ok);
        UserPrompt::exec(&box);
        emit EnableToOpenFind();
    } else {
        StopExport();
    }
}
