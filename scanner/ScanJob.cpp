#include "ScaningThread.h"
#include "FileSearch.h"
#include "FolderPath.h"
#include "Globals.h"
#include "HeaderTexts.h"
#include "LineReader.h"
#include "MessageParts.h"
#include "MessagePasses.h"
#include "MessagePrefetch.h"
#include "MessageReader.h"
#include "PartFiles.h"
#include "Records.h"
#include "SafeFile.h"
#include "ScanLists.h"
#include "Utf16ListReader.h"
#include <QFile>
#include <QTextStream>
#include <cstdlib>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Records taken back out of a folder's list because a later pass could not read their file.
// The window may still be walking past one at that moment, so they are freed only when the
// next scan starts, after the window has dropped every record.
std::vector<MailAtrib*> g_retired;

void FreeRetired()
{
    for (MailAtrib* mail : g_retired)
        FreeMailRecord(mail);
    g_retired.clear();
}

// Unlinks the folder's last message record, which was appended after previousLast.
void TakeBackLastMail(FldrAtrib* folder, MailAtrib* previousLast)
{
    MailAtrib* mail = folder->pLastMail.load(std::memory_order_acquire);
    if (previousLast)
        previousLast->pNext.store(nullptr, std::memory_order_release);
    else
        folder->pFirstMail.store(nullptr, std::memory_order_release);
    folder->pLastMail.store(previousLast, std::memory_order_release);
    folder->ullMsgCount -= 1;
    g_retired.push_back(mail);
}

// The lines of the message-path list that name a message file.
bool IsMessageLine(const QString& path)
{
    return !path.isEmpty() && !InPassedOverFeed(path);
}

// Those of them that are scanned: a message file outside every mailbox has no folder to go in.
bool IsScannedLine(const QString& path)
{
    return IsMessageLine(path) && LiesInMailbox(path);
}

bool OpenListFile(QFile& file, const QString& path)
{
    if (path.isEmpty())
        return false;
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

void RemoveListFile(const QString& path)
{
    if (!path.isEmpty())
        ::unlink(QFile::encodeName(path).constData());
}

// What one message of the loop leaves for the next.
struct LoopState
{
    quint64 llPrevFolderId = 0;
    // The message file in hand, and what its reading gave; their room serves message after message.
    LineReader file;
    MessageParts parts;
    MessagePrefetch* prefetch = nullptr;
    // The folder walk of the message before: a message in the same directory maps to the same
    // folder path, and walking that path again finds the folders it found then, changing nothing.
    bool walked = false;
    QString walkedDirectory;
    FldrAtrib* folder = nullptr; // the record of llParentIdRunning, once found
};

QStringView DirectoryOf(const QString& path)
{
    const int lastSlash = path.lastIndexOf(QLatin1Char('/'));
    return lastSlash < 0 ? QStringView(path) : QStringView(path).left(lastSlash);
}

// Opens a listed message file into state.file, as the prefetch opened it or here; no link followed,
// no wait (a FIFO in a file's place cannot hang the scan), a regular file only.
bool OpenMessageFile(const QString& path, LoopState& state)
{
    MessagePrefetch::Opened opened;
    if (!state.prefetch || !state.prefetch->take(path, &opened))
        return state.file.open(path);
    if (opened.fd < 0)
        return false;
    state.file.adopt(opened.fd, opened.size);
    return true;
}

// One accepted line of the message-path list.
void ScanOneMessage(ScaningThread& scan, const QString& path, LoopState& state)
{
    struct MessageEnd
    {
        ~MessageEnd() { LineReader::endMessage(); }
    } messageEnd;
    // A file that cannot be opened is passed over and counted; the rest of the store is scanned. The
    // file is read from this one descriptor, whatever takes its path meanwhile.
    if (!OpenMessageFile(path, state)) {
        ++g_nUnreadableFiles;
        return;
    }
    IsConverted = true;
    const QString numberText = MessageNumberText(path);
    const QStringView directory = DirectoryOf(path);
    if (!state.walked || directory != state.walkedDirectory) {
        const quint64 before = llParentIdRunning;
        scan.treeCreator(FolderPathOfMessage(path, scan.m_strUserMailPath, m_strInputfilepath));
        state.walked = true;
        state.walkedDirectory = directory.toString();
        if (llParentIdRunning != before)
            state.folder = nullptr;
    }
    if (llParentIdRunning != state.llPrevFolderId)
        emit scan.ClearLeftTree();
    state.llPrevFolderId = llParentIdRunning;

    if (!state.folder || state.folder->ullFolderId != llParentIdRunning)
        state.folder = FindFolderRecord(llParentIdRunning);
    FldrAtrib* folder = state.folder;
    if (!folder)
        return;

    MailAtrib* mail = NewMailAtrib();
    StoreUtf16(mail->pPath, mail->nPathBytes, path, true);
    mail->ullMsgNo = MessageNumberValue(numberText);
    MailAtrib* previousLast = folder->pLastMail.load(std::memory_order_acquire);
    AppendMailRecord(folder, mail);

    const bool read = MessageReader::read(state.file, &state.parts);
    state.file.close();
    // A stop seen inside the reading leaves the message half read: it is neither listed nor counted.
    if (LineReader::stoppedInMessage()) {
        TakeBackLastMail(folder, previousLast);
        return;
    }
    if (!read) {
        TakeBackLastMail(folder, previousLast);
        ++g_nUnreadableFiles;
        return;
    }
    RunMessagePasses(state.parts, path, IsPartialMessagePath(path) ? scan.ListedPartFilesOf(path) : QStringList(),
                     mail);

    if (!folder->pTreeItem)
        return;
    emit scan.NewItem(DisplaySubject(mail), numberText, static_cast<void*>(folder->pTreeItem), folder->ullFolderId,
                      folder->ullMsgCount, mail->pLastAttach.load(std::memory_order_acquire) != nullptr,
                      mail->nPriority, folder->nCountShown);
    folder->nCountShown = 2;
}

} // namespace

void ScaningThread::EMLXFinder()
{
    FreeRetired();
    g_nUnreadableFiles = 0;
    g_nUnreadableFolders = 0;
    g_nFilesOutsideMailboxes = 0;

    IsConverted = false;
    objMapName_FID.clear();
    objMapFID_PID.clear();
    m_pMainWindow = pMainWindow;
    GetUserName();
    listOfPathOfEmlxPart.clear();

    // A store chosen through a link is read from the folder the link leads to at this moment: the
    // listed paths, the folder paths and the export's mapping all start from that one folder.
    m_strInputfilepath = FileSearch::resolvedRoot(m_strInputfilepath);
    // Both searches in one walk: the lists are the same as two walks would give.
    const FileSearch::Result found = FileSearch::search(m_strInputfilepath);
    g_nUnreadableFiles += found.skippedNames;
    g_nUnreadableFolders = found.unreadableFolders;
    const QString messageListPath = ScanLists::path(ScanLists::MessageList);
    const QString partListPath = ScanLists::path(ScanLists::PartListUtf8);
    if (!ScanLists::write(found)) {
        RemoveListFile(messageListPath);
        RemoveListFile(partListPath);
        return;
    }

    {
        QFile partList;
        if (!OpenListFile(partList, partListPath)) {
            RemoveListFile(messageListPath);
            return;
        }
        QTextStream in(&partList);
        in.setCodec("UTF-8");
        while (!in.atEnd()) {
            const QString line = in.readLine();
            if (!line.isEmpty())
                listOfPathOfEmlxPart.append(line.trimmed());
        }
        partList.close();
        RemoveListFile(partListPath);
    }

    QFile messageList;
    if (!OpenListFile(messageList, messageListPath)) {
        RemoveListFile(messageListPath);
        return;
    }
    // The files are opened ahead of the loop on a thread of their own, from a second reading of the
    // same list.
    std::unique_ptr<MessagePrefetch> prefetch;
    const int aheadFd = OpenRegularFile(messageListPath, O_RDONLY);
    if (aheadFd >= 0)
        prefetch = std::make_unique<MessagePrefetch>(aheadFd, IsScannedLine);
    Utf16ListReader in(messageList);
    m_ulProgressMax = 0;
    while (!in.atEnd()) {
        in.skipLine();
        ++m_ulProgressMax;
    }
    in.rewind();

    emit OnShowingScanProgBar();
    emit OnSettingsForPrgBar(ulong(m_ulProgressMax), QStringLiteral("Scanning Database. Please Wait..."));

    struct StopWatch
    {
        StopWatch() { LineReader::watchStop(&bStopFlag); }
        ~StopWatch() { LineReader::watchStop(nullptr); }
    } stopWatch;
    LoopState state;
    state.prefetch = prefetch.get();
    while (!in.atEnd() && !bStopFlag.load()) {
        const QString path = in.readLine();
        if (IsScannedLine(path))
            ScanOneMessage(*this, path, state);
        else if (IsMessageLine(path))
            ++g_nFilesOutsideMailboxes;
        emit CurrentValue();
    }
    prefetch.reset();
    messageList.close();
    RemoveListFile(messageListPath);
}

