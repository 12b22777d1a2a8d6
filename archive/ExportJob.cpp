#include "BundleFiles.h"
#include "FinderInfo.h"
#include "FolderPath.h"
#include "Globals.h"
#include "MboxEntry.h"
#include "MboxPath.h"
#include "PartFiles.h"
#include "Records.h"
#include "ScaningThread.h"
#include <QFile>
#include <QHash>
#include <QSet>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// mbox files whose folders this export has made and checked already, by bundle, root and message
// folder (the mapping reads nothing of a path after its last "/"): their later messages need only the
// check that the file is still a plain file.
static thread_local QHash<QString, QString> t_checkedMboxFiles;
// Folders in the bundle that this export has made or checked: each new mailbox tests only the
// levels below them (with thousands of mailboxes, testing the same upper levels again would be most
// of the export's work beyond the copying).
static thread_local QSet<QString> t_checkedFolders;

static bool isPlainFile(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

void ScaningThread::CreateRGEWraper(QString destination)
{
    if (destination.isEmpty())
        return;
    const QString bundle = destination + mainIdentity;
    // One level each: a missing destination folder is not made. Failures show up as messages that
    // cannot be written. Nothing is written through a link standing where a folder should be.
    if (!BundleFiles::MakeFolder(bundle))
        return;
    // Each file that is not written whole (a full disk, a folder that cannot be made) is counted:
    // the report then says the archive is incomplete.
    auto write = [](const QString& path, const QByteArray& bytes) {
        if (!BundleFiles::AppendToFile(path, bytes))
            ++g_nUnwrittenBundleFiles;
    };
    if (BundleFiles::MakeFolder(bundle + QStringLiteral("/Contents"))) {
        write(bundle + QStringLiteral("/Contents/PkgInfo"), BundleFiles::PkgInfoBytes());
        write(bundle + QStringLiteral("/Contents/Info.plist"), BundleFiles::InfoPlistBytes());
    } else {
        g_nUnwrittenBundleFiles += 2;
    }
    write(bundle + QStringLiteral("/Archive.xml"), BundleFiles::ArchiveXmlBytes());
}

QString ScaningThread::PathExtractor(QString bundle, QString messagePath)
{
    const QString cacheKey = bundle + QChar(0) + m_strInputfilepath + QChar(0)
                             + messagePath.left(messagePath.lastIndexOf(QLatin1Char('/')) + 1);
    const auto cached = t_checkedMboxFiles.constFind(cacheKey);
    if (cached != t_checkedMboxFiles.constEnd() && isPlainFile(cached.value()))
        return cached.value();
    const MboxLocation loc = MboxLocationOf(bundle, m_strInputfilepath, messagePath);
    if (!loc.inside)
        return QString();
    // A folder on the way that is missing and cannot be made, or is a link, takes the message
    // nowhere: the file is opened through these folders, and a link would carry it out of the bundle.
    if (!t_checkedFolders.contains(bundle)) {
        if (!BundleFiles::MakeFolder(bundle))
            return QString();
        t_checkedFolders.insert(bundle);
    }
    if (!BundleFiles::MakeFolders(bundle, loc.relativeFolder, &t_checkedFolders))
        return QString();
    const QString path = loc.filePath(bundle);
    const int fd = BundleFiles::CreateNewFile(path);
    if (fd >= 0) {
        FinderInfo::set(fd, QByteArrayLiteral("MBOX"), QByteArrayLiteral("OPIM"));
        ::close(fd);
    }
    if (isPlainFile(path))
        t_checkedMboxFiles.insert(cacheKey, path);
    return path;
}

void ScaningThread::EMLXConverter()
{
    GetUserName();
    g_nUnsavedMessages = 0;
    g_nUnwrittenBundleFiles = 0;
    t_checkedMboxFiles.clear();
    t_checkedFolders.clear();

    m_ulProgressMax = 0;
    for (FldrAtrib* f = StartFldrAtrib.load(); f; f = f->pNext.load()) {
        if (f->ucCheckState == 1)
            m_ulProgressMax += f->ullMsgCount;
    }
    CreateRGEWraper(saveDir);
    emit OnShowingScanProgBar();
    emit OnSettingsForPrgBar(ulong(m_ulProgressMax), tr("Saving .rge file. Please Wait..."));

    if (!StartFldrAtrib.load() || bStopFlag.load())
        return;

    const QString bundle = saveDir + mainIdentity;
    for (FldrAtrib* f = StartFldrAtrib.load(); f; f = f->pNext.load()) {
        if (f->ucCheckState != 1)
            continue;
        for (MailAtrib* m = f->pFirstMail.load(); m; m = m->pNext.load()) {
            const QString path = Utf16Text(m->pPath, m->nPathBytes);
            if (!path.isEmpty() && !InPassedOverFeed(path)) {
                // Every message that does not reach the archive whole is counted for the report.
                const QString mbox = saveDir.isEmpty() ? QString() : PathExtractor(bundle, path);
                bool whole = false;
                if (!mbox.isEmpty()) {
                    const bool partial = IsPartialMessagePath(path);
                    const QStringList parts = partial ? ListedPartFilesOf(path) : QStringList();
                    whole = AppendMboxEntry(path, mbox, partial, parts, &bStopFlag, m_strInputfilepath).whole;
                }
                if (!whole)
                    ++g_nUnsavedMessages;
            }
            emit CurrentValue();
            if (bStopFlag.load())
                return;
        }
    }
}
