// Times the attachment pass on large message files: a partial message (whose marker pre-scan reads
// the whole file) and a message without boundaries whose byte count is wrong (so its end is searched).
// Usage: bench_attach [megabytes]   (default 100)
#include "BenchUtil.h"
#include "Globals.h"
#include "Records.h"
#include "MessageParts.h"
#include "MessagePasses.h"
#include "MessageReader.h"
#include "PartFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // An argument that is not a number gives 0, and the files then hold just their head and tail.
    const int megabytes = argc > 1 ? QByteArray(argv[1]).toInt() : 100;
    QTemporaryDir dir;

    // The 200 small parts carry a length marker but no data. The last part has no marker: its data
    // are the base64 lines that writeBig puts after this head.
    QByteArray head = "0\nSubject: big\nContent-Type: multipart/mixed; boundary=\"B\"\n\n";
    for (int i = 0; i < 200; ++i)
        head += "--B\nContent-Type: application/pdf; name=\"p" + QByteArray::number(i)
              + ".pdf\"\nContent-Disposition: attachment; filename=\"p.pdf\"\nX-Apple-Content-Length: 10\n\n";
    head += "--B\nContent-Type: application/octet-stream; name=\"big.bin\"\n"
            "Content-Disposition: attachment; filename=\"big.bin\"\nContent-Transfer-Encoding: base64\n\n";
    const QString partial = dir.filePath("1.partial.emlx");
    const QByteArray tail = "--B--\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist/>\n";
    const QString single = dir.filePath("2.emlx");
    if (!BenchUtil::writeBig(partial, head, tail, megabytes)
        || !BenchUtil::writeBig(single, "5\nContent-Type: application/pdf; name=\"a.pdf\"\nContent-ID: <a>\n\n",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist/>\n", megabytes))
        return 1;
    // Numbers 2 to 201 give 200 paths, as many as there are marked parts. The paths are listed
    // without creating the part files.
    for (int i = 2; i <= 201; ++i)
        listOfPathOfEmlxPart << dir.filePath("1." + QString::number(i) + ".emlxpart");

    MessageParts parts;
    QElapsedTimer timer;
    for (const QString& path : {partial, single}) {
        // A new record for each file, so that the count below covers this file's attachments
        // alone.
        MailAtrib* mail = NewMailAtrib();
        timer.start();
        const bool ok = MessageReader::read(path, &parts);
        // restart() returns the reading time and starts again from zero, so the next figure covers
        // the part-file lookup and the scan but not the reading.
        const qint64 structure = timer.restart();
        const bool partial = IsPartialMessagePath(path);
        ScanAttachments(parts, partial, partial ? PartFilesOfMessage(path, listOfPathOfEmlxPart) : QStringList(), mail);
        const qint64 attach = timer.elapsed();
        int n = 0;
        for (AttachAtrib* a = mail->pFirstAttach.load(); a; a = a->pNext.load())
            ++n;
        std::printf("%s, %d MB: reading %lld ms, attachments %lld ms, %d records (%s)\n",
                    qPrintable(QFileInfo(path).fileName()), megabytes, structure, attach, n,
                    ok ? "ok" : "failed");
    }
    return 0;
}
