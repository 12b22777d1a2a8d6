// Message preview of the main window: header fields, body, and the attachments of the shown message.
#include "AttachmentExtractor.h"
#include "CheckStates.h"
#include "Globals.h"
#include "HeaderTextBrowser.h"
#include "LineReader.h"
#include "MessageBody.h"
#include "PreviewWindow.h"
#include "Records.h"
#include "SafeFile.h"
#include "ScaningThread.h"
#include "SystemOpener.h"
#include "TextBrowser.h"
#include "UserPrompt.h"
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QTreeWidget>
#include <QUrl>
#include <QWebView>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The message of a row: by the row's link to its record, else by the folder ids of the current
// folder item and the row's message number.
MailAtrib* MailOfRow(const QTreeWidgetItem* row, const QTreeWidgetItem* folderItem)
{
    if (MailAtrib* mail = PreviewWindow::RowMail(row))
        return mail;
    if (!row || !folderItem)
        return nullptr;
    const quint64 folderId = CheckStates::NumberOf(folderItem->text(1));
    const quint64 parentId = CheckStates::NumberOf(folderItem->text(2));
    FldrAtrib* folder = FindFolderRecord(folderId, parentId);
    if (!folder)
        return nullptr;
    const quint64 number = CheckStates::NumberOf(row->text(5));
    for (MailAtrib* mail = folder->pFirstMail.load(std::memory_order_acquire); mail;
         mail = mail->pNext.load(std::memory_order_acquire)) {
        if (mail->ullMsgNo == number)
            return mail;
    }
    return nullptr;
}

} // namespace

// The preview's name for the quoted-printable escape decoder; ScaningThread::QDecode is the one implementation.
QByteArray PreviewWindow::QDecode(const QString& text)
{
    return ScaningThread::QDecode(text);
}

void PreviewWindow::OnMessageSubjectChanged()
{
    const int count = m_pCenterTreeWidget->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* row = m_pCenterTreeWidget->topLevelItem(i);
        if (row->isSelected()) {
            OnMessageSubjectClicked(row, 0);
            return;
        }
    }
}

void PreviewWindow::OnMessageSubjectClicked(QTreeWidgetItem* item, int)
{
    TextBrowser* pane = m_pTextBrowser;
    pane->LoadBlankPage();

    // A preview that stops early leaves nothing of the last message, for the next resize either.
    ClearPreviewFields();

    const bool folderRemoved = AttachmentExtractor::removeFolder();

    QTreeWidgetItem* folderItem = m_pLeftTreeWidget->currentItem();
    if (!folderItem)
        return;
    MailAtrib* mail = MailOfRow(item, folderItem);
    if (!mail)
        return;

    auto fill = [](HeaderTextBrowser* field, QString& kept, const ushort* text, qint32 bytes, const QString& prefix) {
        if (!text)
            return;
        kept = prefix + Utf16Text(text, bytes);
        field->ShowElided(kept);
    };
    fill(pane->fromBrowser, m_strFrom, mail->pFrom, mail->nFromBytes, QString());
    fill(pane->toBrowser, m_strTo, mail->pTo, mail->nToBytes, QStringLiteral("To: "));
    fill(pane->subjBrowser, m_strSubject, mail->pSubject, mail->nSubjectBytes, QString());
    if (mail->pDate)
        pane->dateBrowser->setText(QString::fromUtf8(mail->pDate));

    LineReader file;
    if (!file.open(Utf16Text(mail->pPath, mail->nPathBytes)))
        return;

    const QString page = MessageBody::page(file, *mail);
    if (!page.isNull())
        pane->m_pWebView->setHtml(page, QUrl());

    if (!mail->pFirstAttach.load(std::memory_order_acquire)) {
        pane->comBoxAttch->hide();
        return;
    }
    pane->comBoxAttch->insertItem(0, tr("Attachment List"));
    pane->comBoxAttch->setCurrentIndex(0);
    const auto items = AttachmentExtractor::extractAll(file, *mail, folderRemoved);
    pane->comBoxAttch->show();
    // Each row keeps the file written for it, so that only this preview's files are opened.
    for (const auto& attachment : items)
        pane->comBoxAttch->addItem(attachment.name, attachment.filePath);
}

void PreviewWindow::OnIndexChange(int Index)
{
    if (Index <= 0)
        return;
    QComboBox* box = m_pTextBrowser->comBoxAttch;
    const QString folder = AttachmentExtractor::folderPath();
    if (folder.isEmpty() || Index >= box->count())
        return;
    const QString path = folder + QLatin1Char('/') + AttachmentExtractor::fileName(Index - 1, box->itemText(Index));
    // Not written by this preview: a missing file is never handed to the opener.
    if (box->itemData(Index).toString() != path)
        return;
    const QString output = AttachmentExtractor::outputFilePath();
    if (!SystemOpener::open(path, output))
        return;
    const int fd = OpenRegularFile(output, O_RDONLY);
    if (fd < 0)
        return;
    QFile out;
    if (!out.open(fd, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return;
    }
    if (!LineReader::decode(out.readLine()).contains(QLatin1String("No application knows how to open")))
        return;
    QMessageBox message(QMessageBox::Information, tr("Corvane Tessalind"), tr("Unknown file format."),
                        QMessageBox::Ok);
    UserPrompt::exec(&message);
}
