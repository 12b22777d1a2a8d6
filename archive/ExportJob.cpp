#include "BundleFiles.h"
#include "FinderInfo.h"
#include "Globals.h"
#include "MboxEntry.h"
#include "MboxPath.h"
#include "PartFiles.h"
#include "Records.h"
#include "ScaningThread.h"
#include <unistd.h>

static const QString kRssMailbox = QStringLiteral("/RSS/Apple Hot News.rssmbox/");

void ScaningThread::CreateRGEWraper(QString destination)
{
    if (destination.isEmpty())
        return;
    const QString bundle = destination + mainIdentity;
    // One level each: a missing destination folder is not made. Failures show up as messages that
    // cannot be written.
    BundleFiles::MakeFolder(bundle);
    BundleFiles::MakeFolder(bundle + QStringLiteral("/Contents"));
    BundleFiles::AppendToFile(bundle + QStringLiteral("/Contents/PkgInfo"), BundleFiles::PkgInfoBytes());
    BundleFiles::AppendToFile(bundle + QStringLiteral("/Contents/Info.plist"), BundleFiles::InfoPlistBytes());
    BundleFiles::AppendToFile(bundle + QStringLiteral("/Archive.xml"), BundleFiles::ArchiveXmlBytes());
}

QString ScaningThread::PathExtractor(QString bundle, QString messagePath)
{
    const MboxLocation loc = MboxLocationOf(bundle, m_strInputfilepath, messagePath);
    if (!loc.inside)
        return QString();
    BundleFiles::MakeFolder(bundle);
    BundleFiles::MakeFolders(bundle, loc.relativeFolder);
    const QString path = loc.filePath(bundle);
    bool created = false;
    const int fd = BundleFiles::CreateNewFile(path, &created);
    if (fd >= 0) {
        FinderInfo::set(fd, QByteArrayLiteral("MBOX"), QByteArrayLiteral("OPIM"));
        ::close(fd);
    }
    return path;
}

void ScaningThread::EMLXConverter()
{
    GetUserName();
    g_nUnsavedMessages = 0;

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
            if (!path.isEmpty() && !path.contains(kRssMailbox)) {
                // Every message that does not reach the archive whole is counted for the report.
                const QString mbox = saveDir.isEmpty() ? QString() : PathExtractor(bundle, path);
                bool whole = false;
                if (!mbox.isEmpty()) {
                    const bool partial = IsPartialMessagePath(path);
                    const QStringList parts = partial ? PartFilesOfMessage(path, listOfPathOfEmlxPart) : QStringList();
                    whole = AppendMboxEntry(path, mbox, partial, parts).whole;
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
