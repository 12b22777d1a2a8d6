// Times the structure scan, text-body step and header-field scan on one large message file.
// Usage: bench_structure [megabytes]   (default 100)
#include "BenchUtil.h"
#include "Records.h"
#include "MessageParts.h"
#include "MessagePasses.h"
#include "MessageReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

// Writes two message files into a temporary directory, one made large by its attachment and one
// crowded with delimiters, and times the parsing steps on each. The read must come first, since it
// fills the parts that the later steps work on. Failing to write a file ends the run with 1, while
// a failed read shows only as "failed" in the printed line.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // toInt gives 0 for an argument that is not a number.
    const int megabytes = argc > 1 ? QByteArray(argv[1]).toInt() : 100;
    QTemporaryDir dir;
    const QString path = dir.filePath("1.emlx");
    if (!BenchUtil::writeBig(path,
                             "0\nFrom: a@b\nTo: c@d\nSubject: big\nDate: Tue, 4 Mar 2014 17:01:02 -0500\n"
                             "Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\nContent-Type: text/plain; charset=utf-8\n\n"
                             "text\n--B\nContent-Type: application/octet-stream; name=\"big.bin\"\n"
                             "Content-Transfer-Encoding: base64\n\n",
                             "--B--\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist/>\n", megabytes))
        return 1;

    MessageParts parts;
    MailAtrib* mail = NewMailAtrib();
    QElapsedTimer timer;
    timer.start();
    const bool ok = MessageReader::read(path, &parts);
    // restart returns the time so far and begins again from zero, so each figure covers one step
    // alone.
    const qint64 structure = timer.restart();
    LocateTextBodies(parts, mail);
    const qint64 bodies = timer.restart();
    ScanHeaderFields(parts, mail);
    const qint64 headers = timer.elapsed();
    std::printf("%d MB: reading %lld ms, text bodies %lld ms, header fields %lld ms (%s)\n", megabytes,
                structure, bodies, headers, ok ? "ok" : "failed");

    // A message under 1 MB whose inner part holds 100,000 delimiters and whose outer level then has
    // as many: the text-body step orders the delimiters of both levels.
    const QString nestedPath = dir.filePath("2.emlx");
    QByteArray nested = "From: a@b\nSubject: nested\nContent-Type: multipart/mixed; boundary=\"A\"\n\n--A\n"
                        "Content-Type: multipart/alternative; boundary=\"B\"\n\n--B\nContent-Type: text/plain\n\nx\n";
    constexpr int kDelimiters = 100000;
    // Each delimiter line is 4 bytes, so the two loops add 2 x 400,000 = 800,000 bytes.
    for (int i = 0; i < kDelimiters; ++i)
        nested += "--B\n";
    // Boundary B is never closed with "--B--"; the first outer delimiter ends the inner level.
    for (int i = 0; i < kDelimiters; ++i)
        nested += "--A\n";
    nested += "--A--\n";
    QFile g(nestedPath);
    if (!g.open(QIODevice::WriteOnly))
        return 1;
    // The leading count covers the message alone, not the plist after it.
    g.write(QByteArray::number(nested.size()) + '\n' + nested + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist/>\n");
    // Closing flushes the buffered bytes before the file is read back by its path.
    g.close();
    MailAtrib* nestedMail = NewMailAtrib();
    // Drops the time spent building and writing the second file.
    timer.restart();
    const bool nestedOk = MessageReader::read(nestedPath, &parts);
    const qint64 nestedStructure = timer.restart();
    LocateTextBodies(parts, nestedMail);
    const qint64 nestedBodies = timer.elapsed();
    std::printf("2 x %d nested delimiters: reading %lld ms, text bodies %lld ms (%s)\n", kDelimiters,
                nestedStructure, nestedBodies, nestedOk ? "ok" : "failed");
    return 0;
}
