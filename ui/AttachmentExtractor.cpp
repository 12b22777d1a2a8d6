#include "AttachmentExtractor.h"
#include "LineReader.h"
#include "Records.h"
#include "SafeFile.h"
#include "WorkingFolder.h"
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray linesAsData(LineReader& file, quint64 end)
{
    QByteArray data;
    while (file.pos() < end && !file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.isEmpty())
            break;
        if (line.endsWith('\n'))
            line.chop(1);
        const int nul = line.indexOf('\0');
        if (nul >= 0)
            line.truncate(nul);
        data.append(line);
    }
    return data;
}

} // namespace

QString AttachmentExtractor::folderPath()
{
    return WorkingFolder::filePath(QStringLiteral("sys_mail_att"));
}

QString AttachmentExtractor::outputFilePath()
{
    const QString folder = folderPath();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/sys_mail_att");
}

bool AttachmentExtractor::removeFolder()
{
    const QString folder = folderPath();
    return !folder.isEmpty() && RemoveTreeNoFollow(folder);
}

QString AttachmentExtractor::fileName(int index, const QString& name)
{
    QString base = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    for (int i = base.size() - 1; i >= 0; --i) {
        if (base.at(i).category() == QChar::Other_Control)
            base.remove(i, 1);
    }
    return QString::number(index) + base;
}

QByteArray AttachmentExtractor::dataFromMessage(LineReader& file, quint64 start, quint64 end)
{
    // Line ends right before end add nothing to the data, so reading up to end is the same as
    // reading up to the last data byte.
    end = qMin(end, file.size());
    if (start == 0 || start >= end || !file.seek(start))
        return QByteArray();
    return linesAsData(file, end);
}

bool AttachmentExtractor::dataFromPartFile(const QString& path, QByteArray* data)
{
    LineReader part;
    if (path.isEmpty() || !part.open(path))
        return false;
    *data = linesAsData(part, part.size());
    return true;
}

bool AttachmentExtractor::writeNewFile(const QString& path, const QByteArray& bytes)
{
    const int fd = OpenNoFollow(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;
    const char* p = bytes.constData();
    qint64 left = bytes.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        p += n;
        left -= n;
    }
    if (::close(fd) != 0)
        ok = false;
    // A half-written attachment would open as if it were whole.
    if (!ok)
        ::unlink(QFile::encodeName(path).constData());
    return ok;
}

QVector<AttachmentExtractor::Item> AttachmentExtractor::extractAll(LineReader& messageFile,
                                                                   const MailAtrib& mail, bool writeFiles)
{
    QVector<Item> items;
    int index = 0;
    for (AttachAtrib* a = mail.pFirstAttach.load(std::memory_order_acquire); a;
         a = a->pNext.load(std::memory_order_acquire), ++index) {
        Item item;
        item.name = Utf16Text(a->pName, a->nNameBytes);
        QByteArray data;
        bool haveData = true;
        if (!a->pPartPath)
            data = dataFromMessage(messageFile, a->ullStart, a->ullEnd);
        else
            haveData = dataFromPartFile(Utf16Text(a->pPartPath, a->nPartPathBytes), &data);

        const QString folder = folderPath();
        if (haveData && writeFiles && !folder.isEmpty() && WorkingFolder::ensurePrivateDir(folder, nullptr)) {
            const QString path = folder + QLatin1Char('/') + fileName(index, item.name);
            if (writeNewFile(path, QByteArray::fromBase64(data)))
                item.filePath = path;
        }
        items.append(item);
    }
    return items;
}
