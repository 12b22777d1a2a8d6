#include "SystemOpener.h"
#include "SafeFile.h"
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

bool SystemOpener::open(const QString& path, const QString& outputFile)
{
    const int fd = OpenNoFollow(outputFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;

    // An absolute path can never be read as an option of the opener.
    const QString target = QFileInfo(path).absoluteFilePath();
    QProcess opener;
    opener.setProcessChannelMode(QProcess::MergedChannels);
    opener.setStandardInputFile(QProcess::nullDevice());
    opener.start(QStringLiteral("gio"), {QStringLiteral("open"), target});
    bool ok = opener.waitForStarted(-1);
    QByteArray output;
    if (ok) {
        opener.waitForFinished(-1);
        output = opener.readAll();
        ok = opener.exitStatus() == QProcess::NormalExit && opener.exitCode() == 0;
    }
    if (!ok)
        output.prepend("No application knows how to open " + target.toUtf8() + '\n');
    writeAll(fd, output);
    ::close(fd);
    return true;
}
