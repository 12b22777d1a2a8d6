// Memory over line length: one message file whose data (2 GiB by default) holds no line end goes
// through the scan's readability check and passes and then through the export; prints the time and
// the peak resident size after each. The file starts with its byte-count line, as message files do;
// with --bare 1 it has no line end at all; with --partial 1 it is a partial message whose data is one
// part-file marker line.
//   bench_longline [--mb N] [--bare 1] [--partial 1] [--dir D]   (D: where the store is made, a
//   temporary folder by default)
#include "BenchUtil.h"
#include "Globals.h"
#include "LineReader.h"
#include "MboxEntry.h"
#include "Records.h"
#include "MessageParts.h"
#include "MessagePasses.h"
#include "MessageReader.h"
#include "PartFiles.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

bool writeFileWithoutLineEnds(const QString& path, qint64 bytes, bool bare, bool partial)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (!bare && f.write(QByteArray::number(bytes) + '\n') < 0)
        return false;
    if (partial && f.write("X-Apple-Content-Length: ") < 0)
        return false;
    const QByteArray block(1 << 20, 'x');
    for (qint64 left = bytes; left > 0; left -= block.size()) {
        const qint64 n = qMin<qint64>(left, block.size());
        if (f.write(block.constData(), n) != n)
            return false;
    }
    return f.flush();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qint64 mb = 2048;
    bool bare = false;
    bool partial = false;
    QString dir;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--mb"))
            mb = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--bare"))
            bare = args[i + 1].toInt() != 0;
        else if (args[i] == QLatin1String("--partial"))
            partial = args[i + 1].toInt() != 0;
        else if (args[i] == QLatin1String("--dir"))
            dir = args[i + 1];
    }
    QTextStream out(stdout);
    QTemporaryDir tmp(dir.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench_longline-XXXXXX")
                                    : dir + QStringLiteral("/bench_longline-XXXXXX"));
    if (!tmp.isValid())
        return 1;
    const QString root = tmp.filePath(QStringLiteral("store"));
    const QString path = root + (partial ? QStringLiteral("/W.mbox/Messages/1.partial.emlx")
                                         : QStringLiteral("/W.mbox/Messages/1.emlx"));
    if (!QDir().mkpath(root + QStringLiteral("/W.mbox/Messages")) || !writeFileWithoutLineEnds(path, mb << 20, bare, partial))
        return 2;
    m_strInputfilepath = root;
    out << "message file: " << mb << " MiB " << (bare ? "without a line end" : "after its byte-count line, without a line end")
        << "\n";
    out << "peak resident before: " << BenchUtil::peakRssKb() / 1024 << " MiB\n";
    out.flush();

    MessageParts parts;
    MailAtrib* mail = NewMailAtrib();
    QElapsedTimer t;
    t.start();
    const bool read = MessageReader::read(path, &parts);
    if (read) {
        LocateTextBodies(parts, mail);
        ScanAttachments(parts, partial, PartFilesOfMessage(path, listOfPathOfEmlxPart), mail);
        ScanHeaderFields(parts, mail);
    }
    out << "scan passes: " << (read ? "read" : "NOT READ") << ", " << t.elapsed() << " ms, peak resident "
        << BenchUtil::peakRssKb() / 1024 << " MiB\n";
    out.flush();

    t.restart();
    const MboxEntryResult r = AppendMboxEntry(path, tmp.filePath(QStringLiteral("out.mbox")), partial, {});
    out << "export: " << (r.whole ? "whole" : "NOT WHOLE") << ", " << t.elapsed() << " ms, "
        << QFile(tmp.filePath(QStringLiteral("out.mbox"))).size() / 1048576 << " MiB written, peak resident "
        << BenchUtil::peakRssKb() / 1024 << " MiB\n";
    // A partial message without its part file is not whole; that is its due.
    return read && (r.whole || partial) ? 0 : 3;
}
