// Check states of the folder tree and the save flow of the main window.
#include "PreviewWindow.h"
#include "CheckStates.h"
#include "AnnouncementInbox.h"
#include "FolderItems.h"
#include "Globals.h"
#include "QProgressInfo.h"
#include "Records.h"
#include "SafeFile.h"
#include "SaveReport.h"
#include "UserPrompt.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QQueue>
#include <QTreeWidget>

using namespace CheckStates;

namespace {

// Boxes set by the steps below must not be taken for the user's own toggles.
int g_nSettingChecks = 0;
struct SettingChecks
{
    SettingChecks() { ++g_nSettingChecks; }
    ~SettingChecks() { --g_nSettingChecks; }
    SettingChecks(const SettingChecks&) = delete;
    SettingChecks& operator=(const SettingChecks&) = delete;
};

void SetMirror(QTreeWidgetItem* item, const QString& text)
{
    if (item->text(MirrorColumn) != text)
        item->setText(MirrorColumn, text);
}

// Every mirror follows its box, so that the folder click and the box watcher compare against the box
// as the last step left it, not as it was before a push from above or the root.
void SyncMirrors(QTreeWidget* tree)
{
    ForEachItem(tree, [](QTreeWidgetItem* item) { SetMirror(item, MirrorText(item->checkState(0))); });
}

QMessageBox::StandardButton Ask(QMessageBox& box)
{
    return QMessageBox::StandardButton(UserPrompt::exec(&box));
}

} // namespace

void PreviewWindow::LeftTreeWidgetItem(QTreeWidgetItem* item)
{
    if (!item)
        return;
    SettingChecks guard;
    if (IsRootItem(item)) {
        const Qt::CheckState box = item->checkState(0);
        if (box == Qt::Checked)
            MarkDirToRootCheckedOrUnchecked(1, 0);
        else if (box == Qt::Unchecked)
            MarkDirToRootCheckedOrUnchecked(3, 0);
    } else {
        const unsigned char state = RecordState(item->checkState(0));
        if (FldrAtrib* record = RecordOfItem(item))
            record->ucCheckState = state;
        if (state != 2)
            MarkChildAccordingToParent(item, state);
        MarkParentAccordingToChild(item);
    }
    SyncMirrors(m_pLeftTreeWidget);
}

void PreviewWindow::MarkChildAccordingToParent(QTreeWidgetItem* item, unsigned char state)
{
    if (!item)
        return;
    SettingChecks guard;
    QQueue<quint64> ids;
    ids.enqueue(ItemFolderId(item));
    while (!ids.isEmpty()) {
        const quint64 id = ids.dequeue();
        for (FldrAtrib* record = StartFldrAtrib.load(); record; record = record->pNext.load()) {
            if (record->ullParentId != id)
                continue;
            if (QTreeWidgetItem* child = m_pFolderItems->item(record->ullFolderId))
                child->setCheckState(0, state == 1 ? Qt::Checked : Qt::Unchecked);
            ids.enqueue(record->ullFolderId);
            record->ucCheckState = state;
        }
    }
}

void PreviewWindow::MarkParentAccordingToChild(QTreeWidgetItem* item)
{
    SettingChecks guard;
    while (item && item->parent() && !IsRootItem(item)) {
        QTreeWidgetItem* parent = item->parent();
        const bool itemChecked = item->checkState(0) != Qt::Unchecked;
        Qt::CheckState result = itemChecked ? Qt::Checked : Qt::Unchecked;
        for (int i = 0; i < parent->childCount(); ++i) {
            const Qt::CheckState child = parent->child(i)->checkState(0);
            const bool differs = itemChecked ? child != Qt::Checked : child != Qt::Unchecked;
            if (differs) {
                result = Qt::PartiallyChecked;
                break;
            }
        }
        parent->setCheckState(0, result);
        SetMirror(parent, MirrorText(result));
        if (FldrAtrib* record = RecordOfItem(parent))
            record->ucCheckState = RecordState(result);
        item = parent;
    }
}

void PreviewWindow::MarkDirToRootCheckedOrUnchecked(unsigned char state, unsigned long long)
{
    SettingChecks guard;
    const unsigned char recordState = state == 1 ? 1 : 3;
    for (FldrAtrib* record = StartFldrAtrib.load(); record; record = record->pNext.load())
        record->ucCheckState = recordState;
    const Qt::CheckState box = state == 1 ? Qt::Checked : Qt::Unchecked;
    ForEachItem(m_pLeftTreeWidget, [box](QTreeWidgetItem* item) { item->setCheckState(0, box); });
}

void PreviewWindow::OnFolderItemChanged(QTreeWidgetItem* item, int column)
{
    if (column != 0 || !item || g_nSettingChecks > 0)
        return;
    Qt::CheckState before;
    if (!MirrorBox(item->text(MirrorColumn), &before))
        return;   // an item still being built
    if (item->checkState(0) == before)
        return;   // a text change, not the box
    if (bProcessRunning.load() || m_bWorkerBusy) {
        // The records are the job's while it runs: the box goes back to what they say.
        SettingChecks guard;
        item->setCheckState(0, before);
        return;
    }
    // Mouse and keyboard toggles alike; the folder click that may follow finds the mirror in step.
    LeftTreeWidgetItem(item);
}

void PreviewWindow::OnSavingFiles()
{
    if (m_bWorkerBusy) {
        m_heldRequest = HeldRequest::Save;
        return;
    }

    FldrAtrib* root = StartFldrAtrib.load();
    if (!root || (root->ucCheckState != 1 && root->ucCheckState != 2)) {
        QMessageBox box(QMessageBox::Information, tr("Corvane Tessalind"), tr("Select a folder to save."),
                        QMessageBox::Ok);
        UserPrompt::exec(&box);
        return;
    }

    strTime = SaveTimeStamp(QDateTime::currentDateTime());
    const QFileDialog::Options options = QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks;
    saveDir = UserPrompt::getExistingDirectory(this, tr("Open Directory"), QDir::homePath(), options);

    // Each pass is one destination; answering No to the replace question picks another one.
    for (;;) {
        if (saveDir.isEmpty())
            return;

        const QFileInfo destination(saveDir + QLatin1Char('/'));
        if (!destination.isDir() || !destination.isWritable()) {
            QMessageBox box(QMessageBox::Information, tr("Corvane Tessalind"),
                            tr("No write permission for selected destination. Choose another location to save "
                               "converted file."),
                            QMessageBox::Ok, this);
            UserPrompt::exec(&box);
            return;
        }

        mainIdentity = MainIdentityName(strTime);
        const QString bundle = saveDir + mainIdentity;
        const QFileInfo existing(bundle);
        // A link or a file by that name counts too: the export must never write through it.
        if (!existing.exists() && !existing.isSymLink())
            break;

        QMessageBox question(QMessageBox::Warning, tr("Corvane Tessalind"),
                             tr("MBOX file already exists at this location, Do you want to replace it?"),
                             QMessageBox::Yes | QMessageBox::No, this);
        if (Ask(question) == QMessageBox::Yes) {
            QString error;
            if (!RemoveTreeNoFollow(bundle, &error)) {
                QMessageBox failed(QMessageBox::Warning, tr("Corvane Tessalind"),
                                   tr("The existing file could not be replaced, so nothing was saved.\n%1")
                                       .arg(error.isEmpty() ? bundle : error),
                                   QMessageBox::Ok, this);
                failed.setTextFormat(Qt::PlainText);
                UserPrompt::exec(&failed);
                return;
            }
            break;
        }
        saveDir = UserPrompt::getExistingDirectory(this, tr("Open Directory"), QDir::homePath(), options);
    }

    StartJob(false);
}

void PreviewWindow::ExportEnded()
{
    {
        SettingChecks guard;
        for (FldrAtrib* record = StartFldrAtrib.load(); record; record = record->pNext.load())
            record->ucCheckState = 3;
        ForEachItem(m_pLeftTreeWidget, [](QTreeWidgetItem* item) {
            item->setCheckState(0, Qt::Unchecked);
            SetMirror(item, MirrorText(Qt::Unchecked));
        });
    }
    IsPreview = true;
    const QString bundle = BundlePath();
    ShowResultDialog(m_pProgressInfo, SaveReportText(SaveOutcome::Ended, bundle, g_nUnsavedMessages.load(),
                                                     QFileInfo(bundle).isDir(), g_nUnwrittenBundleFiles.load()));
}

void PreviewWindow::OnDisableToSave()
{
    SetSaveEnabled(true);
}

void PreviewWindow::OnEnableToOpenFind()
{
    SetOpenEnabled(true);
    if (!IsPreview.load()) {
        SetSaveEnabled(true);
        return;
    }
    // What the stopped scan still sends on its way out lists nothing: the last folder is listed
    // from its records.
    m_pInbox->jobStopped();
    if (m_bWorkerBusy)
        m_bPendingListing = true;
    else
        ListLastFolder();
}
