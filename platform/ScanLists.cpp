/*
 * Turns a search result into four line lists, two encodings for each kind of path. write() gets
 * the checked folder once, builds each list in memory and hands it to WriteFresh, which replaces
 * the file of that name. The lists are written in order, and the first failure stops the rest, so
 * new and former lists can then stand side by side.
 */
#include "ScanLists.h"
#include "SafeFile.h"
#include "WorkingFolder.h"
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

const char* const ScanLists::MessageListUtf8 = "CorvaneHalvornEmlx";
const char* const ScanLists::MessageList = "CorvaneEmlx";
const char* const ScanLists::PartListUtf8 = "CorvaneHalvornEmlxPart";
const char* const ScanLists::PartList = "CorvaneEmlxPart";

namespace {

// Each line ends in a line feed, the last one too; an empty list gives an empty file.
QByteArray Utf8Lines(const QStringList& lines)
{
    QByteArray out;
    for (const QString& line : lines) {
        out += line.toUtf8();
        out += '\n';
    }
    return out;
}

// UTF-16 in the machine's byte order, a byte order mark first.
QByteArray Utf16Lines(const QStringList& lines)
{
    QByteArray out;
    const ushort bom = 0xFEFF;
    out.append(reinterpret_cast<const char*>(&bom), 2);
    const ushort lf = '\n';
    for (const QString& line : lines) {
        // size() counts UTF-16 units of two bytes each, so "/a" takes 4 bytes, and with the mark
        // and the line feed a list of that one path is 8 bytes long.
        out.append(reinterpret_cast<const char*>(line.utf16()), line.size() * 2);
        out.append(reinterpret_cast<const char*>(&lf), 2);
    }
    return out;
}

bool WriteFresh(const QString& path, const QByteArray& bytes, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    // unlink removes a link itself, not its target, and a missing file is fine. O_EXCL below then
    // fails if something takes the name in between, so nothing that already exists is written to.
    if (::unlink(native.constData()) != 0 && errno != ENOENT) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const int fd = OpenNoFollow(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const bool ok = WriteAll(fd, bytes);
    // close may change errno, so the write's error is kept for the message; when only close
    // failed, errno is still its own.
    const int saved = errno;
    const bool closed = ::close(fd) == 0;
    if (!ok || !closed) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(ok ? errno : saved)));
        return false;
    }
    return true;
}

} // namespace

QString ScanLists::path(const char* name)
{
    const QString dir = WorkingFolder::path();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + QLatin1String(name);
}

bool ScanLists::write(const FileSearch::Result& result, QString* error)
{
    const QString dir = WorkingFolder::path(error);
    if (dir.isEmpty())
        return false;
    auto at = [&dir](const char* name) { return dir + QLatin1Char('/') + QLatin1String(name); };
    return WriteFresh(at(MessageListUtf8), Utf8Lines(result.messagePaths), error)
           && WriteFresh(at(MessageList), Utf16Lines(result.messagePaths), error)
           && WriteFresh(at(PartListUtf8), Utf8Lines(result.partPaths), error)
           && WriteFresh(at(PartList), Utf16Lines(result.partPaths), error);
}
