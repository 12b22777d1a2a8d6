// The window's side of a job: starting a scan, the wait dialog and progress sheet, the stop, the end
// reports, and the hold of requests that arrive while a stopped worker is still winding down.
#include "PreviewWindow.h"
#include "Globals.h"
#include "QInitialProcessInfo.h"
#include "QProgressInfo.h"
#include "Records.h"
#include "AnnouncementInbox.h"
#include "ScaningThread.h"
#include "SelectData.h"
#include "TextBrowser.h"
#include "UserPrompt.h"
#include "WorkingFolder.h"

#include <QAction>
#include <QMessageBox>
#include <QMovie>
#include <QPointer>

namespace {

void HideWaitDialog(QInitialProcessInfo* dlg)
{
    if (!dlg)
        return;
    dlg->m_pMovie->stop();
    dlg->hide();
}

// Message files and folders the scan could not read or passed over, told after its end report.
QString UnreadableNote()
{
    QString note;
    const int files = g_nUnreadableFiles.load();
    if (files == 1)
        note += PreviewWindow::tr("\n1 message file could not be read.");
    else if (files > 1)
        note += PreviewWindow::tr("\n%1 message files could not be read.").arg(files);
    const int outside = g_nFilesOutsideMailboxes.load();
    if (outside == 1)
        note += PreviewWindow::tr("\n1 message file lies outside any mailbox and was not read.");
    else if (outside > 1)
        note += PreviewWindow::tr("\n%1 message files lie outside any mailbox and were not read.").arg(outside);
    const int folders = g_nUnreadableFolders.load();
    if (folders == 1)
        note += PreviewWindow::tr("\n1 folder could not be read.");
    else if (folders > 1)
        note += PreviewWindow::tr("\n%1 folders could not be read.").arg(folders);
    return note;
}

void Report(const QString& title, const QString& text)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(title);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    UserPrompt::exec(&box);
}

} // namespace

void PreviewWindow::SetOpenEnabled(bool on)
{
    m_pOpenFile->setEnabled(on);
    m_pOpenFileAction->setEnabled(on);
}

void PreviewWindow::SetSaveEnabled(bool on)
{
    m_pSaveAction->setEnabled(on);
    m_pSaveFileAction->setEnabled(on);
}

void PreviewWindow::OnOpenFile()
{
    if (m_bWorkerBusy) {
        m_heldRequest = HeldRequest::Open;
        return;
    }
    m_pSelectData->DefaultDatabaseLocation();
    m_pSelectData->show();
}

void PreviewWindow::OnStartScanning()
{
    // The worker reads and sets the store path while it runs: it is read here only once it is done.
    if (m_bWorkerBusy) {
        m_heldRequest = HeldRequest::Scan;
        return;
    }
    if (m_strInputfilepath.isEmpty())
        return;
    // The scan keeps its file lists in the private working folder; when that folder is refused, say
    // why instead of letting the scan end as if the store were damaged.
    QString folderError;
    if (WorkingFolder::path(&folderError).isEmpty()) {
        QMessageBox box(QMessageBox::Warning, tr("Corvane Tessalind"), folderError, QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        UserPrompt::exec(&box);
        return;
    }

    // The wait dialog of the scan before is hidden and nobody holds it any more.
    if (m_pInitialProcessInfo)
        m_pInitialProcessInfo->deleteLater();
    m_pInitialProcessInfo = new QInitialProcessInfo(nullptr);
    m_pInitialProcessInfo->MovieLabel->setMovie(m_pInitialProcessInfo->m_pMovie);
    m_pInitialProcessInfo->MovieLabel->show();
    m_pInitialProcessInfo->m_pMovie->start();
    m_pInitialProcessInfo->show();

    m_pTextBrowser->LoadBlankPage();

    m_pLeftTreeWidget->clear();
    m_pCenterTreeWidget->clear();
    ClearPreviewFields();
    m_pTextBrowser->comBoxAttch->hide();

    CleanListAndHash();

    StartJob(true);
}

void PreviewWindow::StartJob(bool scan)
{
    SetSaveEnabled(false);
    SetOpenEnabled(false);
    IsPreview = scan;
    m_bWorkerBusy = true;
    m_pInbox->jobStarts();
    m_pScaningThread->SetInitialSettings();
}

void PreviewWindow::ShowScanningProgBar()
{
    HideWaitDialog(m_pInitialProcessInfo);

    m_pProgressInfo = new QProgressInfo(this);
    connect(m_pProgressInfo, SIGNAL(DisableToSave()), this, SLOT(OnDisableToSave()));
    connect(m_pProgressInfo, SIGNAL(EnableToOpenFind()), this, SLOT(OnEnableToOpenFind()));

    m_pProgressInfo->show();
    m_pProgressInfo->InfoMovi->hide();
    m_pProgressInfo->stopButton->show();
    m_pProgressInfo->label_6->show();
    m_pProgressInfo->ForgetSteps();
    m_pProgressInfo->progressBar->reset();
    m_pProgressInfo->progressBar->show();
}

void PreviewWindow::SetInitialSettings(ulong maximum, QString caption)
{
    if (!m_pProgressInfo)
        return;
    QProgressInfo* sheet = m_pProgressInfo;
    sheet->InfoMovi->setMovie(sheet->m_pMovie);
    sheet->InfoMovi->show();
    sheet->m_pMovie->start();

    sheet->label_4->setText(caption);

    sheet->ForgetSteps();
    sheet->progressBar->reset();
    sheet->progressBar->setMaximum(static_cast<qint32>(maximum));
    sheet->progressBar->setMinimum(0);
    sheet->progressBar->setValue(0);
}

void PreviewWindow::SetProgressValue()
{
    QProgressInfo* sheet = m_pProgressInfo;
    if (!sheet)
        return;
    sheet->Step();
    // The bar takes the steps counted with the next paint of the announcements.
    if (!m_pInbox->holdsNewest(sheet, sheet)) {
        m_pInbox->changeNewest(sheet, sheet, [sheet = QPointer<QProgressInfo>(sheet)] {
            if (sheet)
                sheet->TakeSteps();
        });
    }
}

void PreviewWindow::ListLastFolder()
{
    FldrAtrib* last = EndFldrAtrib.load();
    if (!last || !last->pLastMail.load() || !last->pTreeItem)
        return;
    m_pLeftTreeWidget->setCurrentItem(last->pTreeItem);
    ShowindivisualMailItemsInfo(last->pTreeItem, 0);
}

void PreviewWindow::OnFinishScaning()
{
    // The end report must not stack on a stop question that no longer applies.
    if (m_pProgressInfo)
        m_pProgressInfo->CloseStopQuestion();
    m_pInbox->makeHeldChanges();
    // The bar shows every step the job made, whatever the end.
    if (m_pProgressInfo)
        m_pProgressInfo->TakeSteps();
    // A stop confirmed after the worker had done its job: the stop has given the report. The flag
    // alone tells it: a Yes that came too late for the worker stays set until the next job starts.
    // (The sheet may be a stopped job's of before, when this job ended before it put up its own.)
    if (bStopFlag.load()) {
        SetOpenEnabled(true);
        return;
    }

    SetSaveEnabled(true);
    SetOpenEnabled(true);
    if (m_pProgressInfo)
        m_pProgressInfo->hide();
    // A scan that ended before it put up its sheet leaves the (modal) wait dialog up otherwise.
    HideWaitDialog(m_pInitialProcessInfo);

    if (!IsPreview) {
        ExportEnded();
        return;
    }
    if (IsConverted.load()) {
        Report(tr("Corvane"), tr("File scan completed successfully.") + UnreadableNote());
        m_pCenterTreeWidget->clear();
        ListLastFolder();
    } else {
        Report(QString(), tr("Scanned file is either an invalid file or heavily damaged.") + UnreadableNote());
        SetSaveEnabled(false);
        SetOpenEnabled(true);
    }
}

void PreviewWindow::OnWorkerFinished()
{
    m_pInbox->jobEnds();
    m_bWorkerBusy = false;
    // The sheet's animation stops with the job: a hidden sheet would keep its timer going.
    if (m_pProgressInfo && m_pProgressInfo->isHidden())
        m_pProgressInfo->m_pMovie->stop();
    // Whatever ended the worker, its wait dialog must not stay up.
    HideWaitDialog(m_pInitialProcessInfo);

    if (m_bPendingListing) {
        m_bPendingListing = false;
        ListLastFolder();
    }
    // The layouts that the job's last changes asked for are made now, not by a timer after the job.
    m_pLeftTreeWidget->doItemsLayout();
    m_pCenterTreeWidget->doItemsLayout();

    const HeldRequest held = m_heldRequest;
    m_heldRequest = HeldRequest::None;
    switch (held) {
    case HeldRequest::Open:
        OnOpenFile();
        break;
    case HeldRequest::Scan:
        OnStartScanning();
        break;
    case HeldRequest::Save:
        OnSavingFiles();
        break;
    case HeldRequest::None:
        break;
    }
}
