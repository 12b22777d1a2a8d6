#include "AgreementMarker.h"
#include "SafeFile.h"
#include "WorkingFolder.h"
#include <QFile>
#include <QTextStream>
#include <fcntl.h>
#include <unistd.h>

QString AgreementMarker::Path()
{
    const QString dir = WorkingFolder::configPath();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/DUVERIX");
}

bool AgreementMarker::IsAccepted(const QString& path)
{
    if (path.isEmpty())
        return false;
    // Non-blocking so that a FIFO in its place cannot stall start-up; only a plain file counts.
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0)
        return false;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    QTextStream stream(&file);
    return stream.readLine().toLatin1() == "Agree";
}

bool AgreementMarker::WriteAccepted(const QString& path)
{
    if (path.isEmpty())
        return false;
    // Without waiting, and only into a plain file: a FIFO in its place must not hang "I Agree".
    const int fd = OpenRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC, nullptr, 0600);
    if (fd < 0)
        return false;
    static const char bytes[] = "Agree\r\n";
    const bool ok = ::write(fd, bytes, 7) == 7;
    ::close(fd);
    return ok;
}
