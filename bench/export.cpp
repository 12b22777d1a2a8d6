// Export speed and memory: builds a synthetic mail store with its records (a tenth of the messages
// partial, with 1.5 part files each), then times the export against a plain copy of the same message
// bytes, in the same run, on a warm cache. Without --messages it does so at 5,000, 20,000 and 80,000
// messages in 50 mailboxes and at 20,000 in 2,000 and in 8,000 mailboxes, and prints the time per
// message at each size beside the copy's.
//   bench_export [--messages N] [--mailboxes M] [--big-mb S] [--rounds R]
#include "BenchUtil.h"
#include "BundleFiles.h"
#include "Globals.h"
#include "Records.h"
#include "SafeFile.h"
#include "ScaningThread.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <vector>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

// The DOCTYPE must stay on the line after the XML declaration: that pair is how the start of the
// property list is recognised, and so where the message ends.
static const QByteArray kPlist =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n<dict>\n\t<key>date-received</key>\n\t<integer>1393948862</integer>\n"
    "\t<key>flags</key>\n\t<integer>8590195713</integer>\n</dict>\n</plist>\n";

// The figure is the CPU time of the whole process since it started, so callers take the difference
// of two calls. 2 s and 500,000 us give 2500 ms.
static double cpuMs(bool user)
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    const timeval& tv = user ? ru.ru_utime : ru.ru_stime;
    return tv.tv_sec * 1e3 + tv.tv_usec / 1e3;
}

// The size asked for is that of the raw data; the result is about a third larger. 3000 bytes
// become 4000 letters in 53 lines, the last one short, which makes 4053 bytes with the line ends.
// The last line is ended too, so results can be joined or followed by a boundary.
static QByteArray base64Lines(int bytes, QRandomGenerator& rng)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        raw[i] = char(rng.bounded(256));
    const QByteArray b64 = raw.toBase64();
    QByteArray out;
    for (int i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\n";
    return out;
}

static QByteArray textLines(int bytes, QRandomGenerator& rng)
{
    // UTF-8 and Latin-1 spellings are mixed on purpose of variety within one body, whatever
    // charset its header names. Two literals are split because a hex escape takes in every hex
    // digit after it: unsplit, the "e" and the "12" would become part of the escape.
    static const char* words[] = {"caf\xc3\xa9", "na\xefve", "Gr\xc3\xbc\xc3\x9f" "e", "mail", "archive", "From", "the",
                                  "message", "\xe2\x82\xac" "12", "r\xe9sum\xe9", "line", "bytes"};
    QByteArray out;
    int col = 0;
    while (out.size() < bytes) {
        out += words[rng.bounded(int(sizeof words / sizeof *words))];
        // Each word counts as 8 columns whatever its length, so a line ends after 9 words (72 >
        // 66). A line may start with "From ", the text that separates messages in an mbox.
        col += 8;
        if (col > 66) {
            out += rng.bounded(9) == 0 ? "\r\n" : "\n";
            col = 0;
        } else {
            out += ' ';
        }
    }
    // The loop can stop in the middle of a line; the added line end makes sure that the boundary
    // after the text starts a line of its own.
    return out + "\n";
}

// The three lists run in parallel: index i is the same message in each of them. The byte total
// covers whole files, with byte-count line and property list, plus the part files, which is what
// the plain copy moves.
struct Store
{
    QStringList messages;           // export order
    // Empty for a message that is not partial.
    QList<QStringList> partsOf;     // per message
    QList<int> mailboxOf;
    quint64 bytes = 0;
};

// Writes the files and appends the matching folder, mail and part-file entries to the program's
// global records, so these must be emptied beforehand. The fixed seed makes the same count and
// number of mailboxes give the same contents on every run.
static Store buildStore(const QString& root, int count, int mailboxes)
{
    Store s;
    QRandomGenerator rng(42);
    QList<FldrAtrib*> folders;
    for (int b = 0; b < mailboxes; ++b) {
        QDir().mkpath(BenchUtil::mailboxDir(root, b));
        FldrAtrib* f = NewFldrAtrib();
        f->ucCheckState = 1;
        f->ullFolderId = 502 + b;
        AppendFolderRecord(f);
        folders << f;
    }
    for (int i = 0; i < count; ++i) {
        // Messages go round the mailboxes in turn. Where the number of mailboxes is a multiple of
        // 10, the partial messages all land in mailboxes whose number ends in 3.
        const int box = i % mailboxes;
        const QString dir = BenchUtil::mailboxDir(root, box);
        const bool partial = i % 10 == 3;
        const bool b64 = i % 3 == 0;
        QByteArray head = "From: Someone <s@example.org>\nTo: you@example.org\nSubject: Message " + QByteArray::number(i)
                          + "\nDate: Tue, 4 Mar 2014 17:01:02 +0100\nMIME-Version: 1.0\n"
                            "Content-Type: multipart/mixed; boundary=\"BOUND\"\n\n--BOUND\n"
                            "Content-Type: text/plain; charset=ISO-8859-1\nContent-Transfer-Encoding: 8bit\n\n";
        QByteArray msg = head + textLines(1000 + rng.bounded(6000), rng);
        QStringList parts;
        if (b64 || partial) {
            // A partial message follows the part-file count even when it is also due for inline
            // base64: message 3 gets one part file, message 13 two. Others have one attachment, or
            // none when i is not a multiple of 3.
            const int attachments = partial ? BenchUtil::partFileCount(i) : 1;
            for (int a = 0; a < attachments; ++a) {
                msg += "--BOUND\nContent-Type: application/octet-stream; name=\"data" + QByteArray::number(a)
                       + ".bin\"\nContent-Transfer-Encoding: base64\nContent-Disposition: attachment; filename=\"data"
                       + QByteArray::number(a) + ".bin\"\n";
                const QByteArray data = base64Lines(2000 + rng.bounded(14000), rng);
                if (partial) {
                    // The marker gives the size of the encoded data as stored in the part file,
                    // line ends included, and the part's body stays empty. For i = 13 the data go
                    // to 14.2.emlxpart and 14.3.emlxpart, beside 14.partial.emlx.
                    msg += "X-Apple-Content-Length: " + QByteArray::number(data.size()) + "\n\n";
                    const QString part = BenchUtil::partPath(dir, i, a);
                    BenchUtil::writeFile(part, data);
                    parts << part;
                    listOfPathOfEmlxPart << part;
                    s.bytes += quint64(data.size());
                } else {
                    // The empty line that ends the part's headers; the data then follow inside the
                    // message itself.
                    msg += "\n" + data;
                }
            }
        }
        msg += "--BOUND--\n";
        const QString path = BenchUtil::messagePath(dir, i, partial);
        const QByteArray file = BenchUtil::emlx(msg, kPlist);
        BenchUtil::writeFile(path, file);
        s.bytes += quint64(file.size());
        MailAtrib* m = NewMailAtrib();
        StoreUtf16(m->pPath, m->nPathBytes, path, true);
        // folders was filled in mailbox order, so the mailbox number is also the index of its
        // record.
        AppendMailRecord(folders[box], m);
        s.messages << path;
        s.partsOf << parts;
        s.mailboxOf << box;
    }
    return s;
}

// cat of every message file (and its part files) onto one file per mailbox, a file open per message.
static bool plainCopy(const Store& s, const QString& outDir)
{
    QDir().mkpath(outDir);
    QByteArray buf(256 * 1024, Qt::Uninitialized);
    for (int i = 0; i < s.messages.size(); ++i) {
        const QString out = outDir + QStringLiteral("/box%1").arg(s.mailboxOf[i]);
        // Opened for appending and never truncated, because the messages of one mailbox arrive one
        // at a time. Output left from an earlier run would therefore be added to, so the folder
        // has to be removed between rounds.
        const int o = OpenNoFollow(out, O_WRONLY | O_APPEND | O_CREAT, 0666);
        if (o < 0)
            return false;
        QStringList files = s.partsOf[i];
        // The message file goes first and its part files follow in their order.
        files.prepend(s.messages[i]);
        for (const QString& f : files) {
            const int in = ::open(QFile::encodeName(f).constData(), O_RDONLY | O_CLOEXEC);
            if (in < 0)
                return false;
            ssize_t n;
            while ((n = ::read(in, buf.data(), size_t(buf.size()))) > 0)
                WriteAll(o, buf.constData(), n);
            ::close(in);
        }
        // A write error may be reported as late as close(), so its result decides too.
        if (::close(o) != 0)
            return false;
    }
    return true;
}

static void warm(const Store& s)
{
    // The data are read and dropped; what counts is that the files are in the page cache before
    // the first round, so that the phase which happens to run first does not pay for disk reads.
    QByteArray buf(256 * 1024, Qt::Uninitialized);
    for (int i = 0; i < s.messages.size(); ++i) {
        QStringList files = s.partsOf[i];
        files.prepend(s.messages[i]);
        for (const QString& f : files) {
            QFile in(f);
            if (in.open(QIODevice::ReadOnly))
                while (in.read(buf.data(), buf.size()) > 0) {}
        }
    }
}

static quint64 treeBytes(const QString& dir)
{
    quint64 n = 0;
    // Leaving out "." and ".." keeps the recursion from running in circles. Folders add the sizes
    // of their contents, not a size of their own.
    for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        n += fi.isDir() ? treeBytes(fi.filePath()) : quint64(fi.size());
    }
    return n;
}

struct SizeFigures
{
    int messages = 0;
    int mailboxes = 0;
    double copyNsPerMessage = 0; // medians over the rounds
    double exportNsPerMessage = 0;
    // The median of the rounds' own ratios, not the ratio of the two medians. Copies of 100, 200
    // and 400 ms with exports of 300, 400 and 1000 ms give ratios 3, 2 and 2.5, so 2.5 here, while
    // the medians would give 400 / 200 = 2.
    double ratio = 0;
};

// The export of one store against the plain copy, `rounds` times each.
static bool timeStore(QTextStream& out, const QString& tmpDir, int count, int mailboxes, int rounds,
                      ScaningThread& worker, SizeFigures* fig)
{
    // Records and part-file paths of the store before must go first, since buildStore appends to
    // them and the export would otherwise be given messages whose files have been removed.
    FreeAllRecords();
    listOfPathOfEmlxPart.clear();
    const QString root = tmpDir + QStringLiteral("/store");
    m_strInputfilepath = root;
    const Store store = buildStore(root, count, mailboxes);
    out << "store: " << count << " messages in " << mailboxes << " mailboxes, " << listOfPathOfEmlxPart.size()
        << " part files, " << QString::number(double(store.bytes) / 1048576.0, 'f', 1) << " MiB\n";
    out.flush();
    warm(store);

    std::vector<double> copyMs, exportMs, ratios;
    // Each timed phase starts with no dirty pages left by the other, and the order alternates, so
    // neither pays for the other's write-back.
    for (int r = 0; r < rounds; ++r) {
        double roundCopy = 0, roundExport = 0;
        for (int phase = 0; phase < 2; ++phase) {
            // Even rounds copy first and export second, odd rounds the other way about: for r = 1,
            // phase 0 compares true with false and so exports.
            const bool copyPhase = (phase == 0) == (r % 2 == 0);
            ::sync();
            QElapsedTimer t;
            if (copyPhase) {
                const QString copyDir = tmpDir + QStringLiteral("/copy");
                const double u0 = cpuMs(true), s0 = cpuMs(false);
                t.start();
                if (!plainCopy(store, copyDir))
                    return false;
                if (qEnvironmentVariableIsSet("BENCH_CPU"))
                    out << "copy user " << cpuMs(true) - u0 << " ms, sys " << cpuMs(false) - s0 << " ms\n";
                roundCopy = t.nsecsElapsed() / 1e6;
                // Removed after the time is taken, so the removal is not counted, and the next
                // round's copy starts with new files instead of appending to these.
                RemoveTreeNoFollow(copyDir);
            } else {
                // EMLXConverter takes no arguments; its input root, destination and identity name
                // are set through globals. The identity starts with "/" because it is joined
                // directly to saveDir, which has to be made anew each round as the last one
                // removed it.
                saveDir = tmpDir + QStringLiteral("/dest");
                QDir().mkpath(saveDir);
                mainIdentity = QStringLiteral("/Main Identity_(bench).rge");
                const double u0 = cpuMs(true), s0 = cpuMs(false);
                t.start();
                worker.EMLXConverter();
                if (qEnvironmentVariableIsSet("BENCH_CPU"))
                    out << "export user " << cpuMs(true) - u0 << " ms, sys " << cpuMs(false) - s0 << " ms\n";
                roundExport = t.nsecsElapsed() / 1e6;
                // The tree is measured in the last round, before it is removed and after
                // roundExport is set, so walking it does not add to the export time.
                if (r == rounds - 1)
                    out << "exported: " << QString::number(double(treeBytes(saveDir)) / 1048576.0, 'f', 1) << " MiB, "
                        << g_nUnsavedMessages.load() << " messages not saved whole\n";
                RemoveTreeNoFollow(saveDir);
            }
        }
        out << "round " << r + 1 << ": plain copy " << QString::number(roundCopy, 'f', 1) << " ms, export "
            << QString::number(roundExport, 'f', 1) << " ms, ratio " << QString::number(roundExport / roundCopy, 'f', 2)
            << "\n";
        out.flush();
        copyMs.push_back(roundCopy);
        exportMs.push_back(roundExport);
        ratios.push_back(roundExport / roundCopy);
    }
    fig->messages = count;
    fig->mailboxes = mailboxes;
    // Milliseconds to nanoseconds, then per message: 2000 ms for 5000 messages are 400,000 ns,
    // shown in the table as 400.0 us.
    fig->copyNsPerMessage = BenchUtil::median(copyMs) * 1e6 / count;
    fig->exportNsPerMessage = BenchUtil::median(exportMs) * 1e6 / count;
    fig->ratio = BenchUtil::median(ratios);
    out << "plain copy (median of " << rounds << "): " << QString::number(BenchUtil::median(copyMs), 'f', 1) << " ms\n";
    out << "export     (median of " << rounds << "): " << QString::number(BenchUtil::median(exportMs), 'f', 1) << " ms\n";
    out << "ratio export / plain copy (median): " << QString::number(fig->ratio, 'f', 2) << "\n";
    out.flush();
    // Every size uses the same store path, so the files must be gone before the next one is built.
    RemoveTreeNoFollow(root);
    return true;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int count = 0, mailboxes = 50, bigMb = 0, rounds = 3;
    const QStringList args = app.arguments();
    // Options are read in pairs of name and value. An unknown name is skipped with its value, and
    // a last name without a value is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--messages")) count = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--mailboxes")) mailboxes = qMax(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--big-mb")) bigMb = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rounds")) rounds = qMax(1, args[i + 1].toInt());
    }
    std::vector<std::pair<int, int>> sizes;
    // A given message count replaces the whole series, and --mailboxes has an effect only together
    // with it. The first size of the series is the one the others are compared with.
    if (count > 0)
        sizes = {{count, mailboxes}};
    else
        sizes = {{5000, 50}, {20000, 50}, {80000, 50}, {20000, 2000}, {20000, 8000}};
    QTextStream out(stdout);
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;

    ScaningThread worker;
    std::vector<SizeFigures> results;
    for (const auto& size : sizes) {
        SizeFigures fig;
        if (!timeStore(out, tmp.path(), size.first, size.second, rounds, worker, &fig))
            return 2;
        results.push_back(fig);
    }
    if (results.size() > 1) {
        const SizeFigures& base = results.front();
        out << "\nmessages  mailboxes  copy us/msg  export us/msg  export/copy  export per msg vs " << base.messages
            << "  (export/copy) vs " << base.messages << "\n";
        // In the last two columns 1.00 means no growth per message. If the export goes from 100 to
        // 150 us and the copy from 50 to 75 us, they show 1.50 and 1.00: the export slowed down,
        // but no more than plain copying did.
        for (const SizeFigures& f : results)
            out << QStringLiteral("%1  %2  %3  %4  %5  %6  %7\n")
                       .arg(f.messages, 8)
                       .arg(f.mailboxes, 9)
                       .arg(f.copyNsPerMessage / 1e3, 11, 'f', 1)
                       .arg(f.exportNsPerMessage / 1e3, 13, 'f', 1)
                       .arg(f.ratio, 11, 'f', 2)
                       .arg(f.exportNsPerMessage / base.exportNsPerMessage, 20, 'f', 2)
                       .arg(f.ratio / base.ratio, 20, 'f', 2);
    }
    out << "peak RSS after the stores: " << BenchUtil::peakRssKb() / 1024 << " MiB\n";
    out.flush();

    if (bigMb > 0) {
        // One message of bigMb MiB: memory must not grow with it.
        FreeAllRecords();
        listOfPathOfEmlxPart.clear();
        const QString bigRoot = tmp.filePath(QStringLiteral("big"));
        QDir(bigRoot).mkpath(QStringLiteral("Big.mbox/Messages"));
        const QString path = bigRoot + QStringLiteral("/Big.mbox/Messages/1.emlx");
        QRandomGenerator rng(7);
        // The raw size is a multiple of 3, so the base64 has no "=" padding and the chunk can be
        // repeated without padding in the middle of the data.
        const QByteArray chunk = base64Lines(3 * 1024 * 1024, rng);
        const QByteArray head = "Subject: big\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\n";
        const qint64 target = qint64(bigMb) * 1048576;
        // Rounded down to whole chunks of 4,249,493 bytes, but at least one: 100 MiB gives 24
        // chunks, about 97 MiB, and 1 MiB still gives one chunk of about 4 MiB.
        const qint64 reps = qMax<qint64>(1, (target - head.size()) / chunk.size());
        {
            // The block closes the file, and so writes out what is still buffered, before the
            // export reads it.
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly))
                return 3;
            f.write(QByteArray::number(qint64(head.size()) + reps * chunk.size()) + "\n" + head);
            // Written chunk by chunk, because holding the whole message here would raise the very
            // peak that is measured below.
            for (qint64 i = 0; i < reps; ++i)
                f.write(chunk);
            f.write(kPlist);
        }
        FldrAtrib* folder = NewFldrAtrib();
        folder->ucCheckState = 1;
        AppendFolderRecord(folder);
        MailAtrib* m = NewMailAtrib();
        StoreUtf16(m->pPath, m->nPathBytes, path, true);
        AppendMailRecord(folder, m);
        m_strInputfilepath = bigRoot;
        // saveDir and mainIdentity still have the values set by timeStore, which has run at least
        // once by now, but the folder itself was removed after the last export.
        QDir().mkpath(saveDir);
        // The peak is a high-water mark that never falls, so it already includes the stores. The
        // big message shows up in the second figure only if it needs more than they did.
        const long before = BenchUtil::peakRssKb();
        QElapsedTimer t;
        t.start();
        worker.EMLXConverter();
        const double ms = t.nsecsElapsed() / 1e6;
        const QFileInfo mbox(saveDir + mainIdentity + QStringLiteral("/Mail/Big/Big.mbox"));
        out << "big message: " << QString::number(double(QFileInfo(path).size()) / 1048576.0, 'f', 0) << " MiB in "
            << QString::number(ms, 'f', 0) << " ms, mbox " << QString::number(double(mbox.size()) / 1048576.0, 'f', 0)
            << " MiB, " << g_nUnsavedMessages.load() << " not saved whole\n";
        out << "peak RSS before / after the big message: " << before / 1024 << " / " << BenchUtil::peakRssKb() / 1024 << " MiB\n";
        RemoveTreeNoFollow(saveDir);
    }
    FreeAllRecords();
    return 0;
}
