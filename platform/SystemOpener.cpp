#include "SystemOpener.h"
#include "SafeFile.h"
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray readAllFrom(int fd)
{
    QByteArray bytes;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, off_t(bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(buf, int(n));
    }
    return bytes;
}

// The opener hands its own outputs on to the application it launches. They are the output file
// itself, not a pipe: a pipe closed once the opener has ended would kill that application with
// SIGPIPE the first time it prints anything.
class OpenerProcess : public QProcess
{
public:
    explicit OpenerProcess(int outputFd) : m_outputFd(outputFd) {}

protected:
    void setupChildProcess() override
    {
        ::dup2(m_outputFd, STDOUT_FILENO);
        ::dup2(m_outputFd, STDERR_FILENO);
    }

private:
    const int m_outputFd;
};

} // namespace

bool SystemOpener::open(const QString& path, const QString& outputFile)
{
    const int fd = OpenRegularFile(outputFile, O_RDWR | O_CREAT | O_TRUNC | O_APPEND, nullptr, 0600);
    if (fd < 0)
        return false;

    // An absolute path can never be read as an option of the opener.
    const QString target = QFileInfo(path).absoluteFilePath();
    OpenerProcess opener(fd);
    opener.setProcessChannelMode(QProcess::ForwardedChannels);
    opener.setStandardInputFile(QProcess::nullDevice());
    opener.start(QStringLiteral("gio"), {QStringLiteral("open"), target});
    bool ok = opener.waitForStarted(-1);
    if (ok) {
        opener.waitForFinished(-1);
        ok = opener.exitStatus() == QProcess::NormalExit && opener.exitCode() == 0;
    }
    if (!ok) {
        // Nothing was launched, so nobody else writes here: the sentence goes first.
        const QByteArray printed = readAllFrom(fd);
        if (::ftruncate(fd, 0) == 0)
            WriteAll(fd, "No application knows how to open " + target.toUtf8() + '\n' + printed);
    }
    ::close(fd);
    return true;
}
