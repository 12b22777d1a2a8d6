// Scan benchmark: a synthetic mail store (a tenth of the messages partial, with 1.5 part files each)
// scanned by the worker while the GUI thread serves the main window, offscreen (the location dialog
// hidden, every end report answered). Prints the scan times, the time to read every message file
// once, the time of the folder walk alone, their ratios, and the longest stretch in which the GUI
// thread's event loop did not turn.
// Without arguments it runs at 5,000, 20,000 and 80,000 messages in 50 mailboxes and at 20,000 in
// 2,000 and in 8,000 mailboxes, and prints the time per message at each size beside the read's and
// the walk's;
// first it times the decoding of long unclosed encoded words. Given a size, it scans that store
// alone, and for comparison also with a plain stand-in window (tree, list and progress sheet) and
// with the folder nodes served only.
//
//   QT_QPA_PLATFORM=offscreen ./bench_scan [messages mailboxes]
//   (BENCH_ROUNDS=n main-window rounds, 5 by default; BENCH_ONLY=main|standin|folders; BENCH_VERBOSE=1)
#include "BenchUtil.h"
#include "EncodedWords.h"
#include "FileSearch.h"
#include "Globals.h"
#include "PreviewWindow.h"
#include "SelectData.h"
#include "UserPrompt.h"
#include "QProgressInfo.h"
#include "Records.h"
#include "ScaningThread.h"
#include "WindowRoad.h"
#include "WorkingFolder.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QMessageBox>
#include <QMainWindow>
#include <QProgressBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <ctime>
#include <cstdio>
#include <functional>
#include <memory>
#include <algorithm>
#include <vector>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// sched_yield calls of the whole process, counted where every caller reaches it (the library's
// own yield functions call it by name).
std::atomic<long> g_yields{0};

} // namespace

extern "C" int sched_yield()
{
    ++g_yields;
    return int(syscall(SYS_sched_yield));
}

namespace {

// Timer events the GUI thread's objects receive while it runs an idle loop for ms milliseconds
// (the loop's own timer not counted).
int TimerEventsWhileIdle(int ms)
{
    struct Counter : QObject
    {
        QObject* own = nullptr;
        int timers = 0;
        bool eventFilter(QObject* receiver, QEvent* event) override
        {
            if (event->type() == QEvent::Timer && receiver != own) {
                ++timers;
                if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
                    std::printf("  timer event after the scan to a %s of a %s\n", receiver->metaObject()->className(), receiver->parent() ? receiver->parent()->metaObject()->className() : "-");
            }
            return false;
        }
    } counter;
    QEventLoop loop;
    QTimer end;
    end.setSingleShot(true);
    counter.own = &end;
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    qApp->installEventFilter(&counter);
    end.start(ms);
    loop.exec();
    qApp->removeEventFilter(&counter);
    return counter.timers;
}

// The window's side of a scan, with the slots the worker's signals and folder walk reach.
class Receiver : public QMainWindow
{
    Q_OBJECT
public:
    Receiver()
    {
        auto* split = new QSplitter(this);
        m_tree = new QTreeWidget(split);
        m_tree->setColumnCount(3);
        m_list = new QTreeWidget(split);
        m_list->setColumnCount(4);
        setCentralWidget(split);
        resize(1200, 700);
    }
    int newItems = 0;
    int steps = 0;
    qint64 longestClearNs = 0;
    qint64 longestNewNs = 0;

public slots:
    void LeftTreeView(qulonglong parentId, qulonglong newId, QString name)
    {
        if (m_tree->topLevelItemCount() == 0) {
            auto* root = new QTreeWidgetItem(m_tree, QStringList({"Mailbox", "0", "501"}));
            FldrAtrib* r = NewFldrAtrib();
            r->ullFolderId = 501;
            r->ucCheckState = 3;
            r->pTreeItem = root;
            AppendFolderRecord(r);
        }
        QTreeWidgetItem* parent = nullptr;
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
            if ((*it)->text(2) == QString::number(parentId)) {
                parent = *it;
                break;
            }
        }
        QTreeWidgetItem* item = nullptr;
        if (parent)
            item = new QTreeWidgetItem(parent, QStringList({name, QString::number(parentId), QString::number(newId)}));
        FldrAtrib* f = NewFldrAtrib();
        f->ullFolderId = newId;
        f->ullParentId = parentId;
        f->pTreeItem = item;
        AppendFolderRecord(f);
    }
    void OnNewItem(QString subject, QString number, void* item, qulonglong, qulonglong count, bool, int, int shown)
    {
        QElapsedTimer t;
        t.start();
        auto* node = static_cast<QTreeWidgetItem*>(item);
        m_tree->setCurrentItem(node);
        QString text = node->text(0);
        if (shown == 2)
            text = text.left(text.lastIndexOf('('));
        node->setText(0, text + '(' + QString::number(count) + ')');
        auto* row = new QTreeWidgetItem(m_list, QStringList({subject, number}));
        m_list->scrollToItem(row);
        ++newItems;
        longestNewNs = qMax(longestNewNs, t.nsecsElapsed());
    }
    void OnClearLeftTree()
    {
        QElapsedTimer t;
        t.start();
        m_list->clear();
        longestClearNs = qMax(longestClearNs, t.nsecsElapsed());
    }
    void ShowScanningProgBar()
    {
        m_sheet = new QProgressInfo(this);
        m_bar = m_sheet->findChild<QProgressBar*>();
        m_sheet->show();
    }
    void SetInitialSettings(ulong max, QString caption)
    {
        if (m_bar) {
            m_bar->setRange(0, int(max));
            m_bar->setValue(0);
        }
        Q_UNUSED(caption);
    }
    void SetProgressValue()
    {
        ++steps;
        if (m_bar)
            m_bar->setValue(m_bar->value() + 1);
    }

private:
    QTreeWidget* m_tree;
    QTreeWidget* m_list;
    QProgressInfo* m_sheet = nullptr;
    QProgressBar* m_bar = nullptr;
};

QByteArray EmlxOf(const QByteArray& body)
{
    static const QByteArray plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n"
        "\t<key>flags</key>\n\t<integer>8590195713</integer>\n</dict>\n</plist>\n";
    return BenchUtil::emlx(body, plist);
}

QByteArray HeaderLines(int n)
{
    QByteArray head;
    head += "From: =?utf-8?q?J=C3=B6rg_Sample?= <joerg" + QByteArray::number(n % 97) + "@example.org>\n";
    head += "To: Team <team@example.org>\n";
    head += "Subject: =?iso-8859-1?Q?Bericht_=FCber_Woche?= " + QByteArray::number(n) + "\n";
    head += "Date: Mon, 3 Feb 2014 10:" + QByteArray::number(10 + n % 50) + ":00 +0100\n";
    return head;
}

QByteArray MessageText(int n)
{
    QByteArray body = HeaderLines(n);
    body += "X-Priority: " + QByteArray::number(1 + n % 5) + "\n";
    body += "MIME-Version: 1.0\n";
    body += "Content-Type: multipart/mixed; boundary=\"outer" + QByteArray::number(n) + "\"\n\n";
    body += "--outer" + QByteArray::number(n) + "\n";
    body += "Content-Type: multipart/alternative; boundary=\"alt" + QByteArray::number(n) + "\"\n\n";
    body += "--alt" + QByteArray::number(n) + "\nContent-Type: text/plain; charset=utf-8\n"
            "Content-Transfer-Encoding: quoted-printable\n\n";
    for (int i = 0; i < 20; ++i)
        body += "Line " + QByteArray::number(i) + " of the plain text body, with some words in it.\n";
    body += "--alt" + QByteArray::number(n) + "\nContent-Type: text/html; charset=utf-8\n\n<html><body>\n";
    for (int i = 0; i < 20; ++i)
        body += "<p>Line " + QByteArray::number(i) + " of the HTML body, with some words in it.</p>\n";
    body += "</body></html>\n--alt" + QByteArray::number(n) + "--\n";
    if (n % 4 == 0) {
        body += "--outer" + QByteArray::number(n) + "\nContent-Type: application/pdf; name=\"report.pdf\"\n"
                "Content-Disposition: attachment; filename=\"report.pdf\"\nContent-Transfer-Encoding: base64\n\n";
        const QByteArray data = QByteArray(3000 + (n % 7) * 500, char('A' + n % 26)).toBase64();
        for (int i = 0; i < data.size(); i += 76)
            body += data.mid(i, 76) + '\n';
    }
    body += "--outer" + QByteArray::number(n) + "--\n";
    return EmlxOf(body);
}

// A partial message: its attachments' data lie in part files "N.2.emlxpart", "N.3.emlxpart" beside it.
QByteArray PartialMessageText(int n, int parts)
{
    QByteArray body = HeaderLines(n);
    body += "MIME-Version: 1.0\n";
    body += "Content-Type: multipart/mixed; boundary=\"outer" + QByteArray::number(n) + "\"\n\n";
    body += "--outer" + QByteArray::number(n) + "\nContent-Type: text/plain; charset=utf-8\n\n";
    for (int i = 0; i < 20; ++i)
        body += "Line " + QByteArray::number(i) + " of the plain text body, with some words in it.\n";
    for (int p = 0; p < parts; ++p) {
        body += "--outer" + QByteArray::number(n) + "\nContent-Type: application/pdf; name=\"part" + QByteArray::number(p)
                + ".pdf\"\nContent-Disposition: attachment; filename=\"part" + QByteArray::number(p)
                + ".pdf\"\nContent-Transfer-Encoding: base64\nX-Apple-Content-Length: 4000\n\n";
    }
    body += "--outer" + QByteArray::number(n) + "--\n";
    return EmlxOf(body);
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    if (!BenchUtil::writeFile(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
}

// Messages in the stores' layout (BenchUtil), the partial ones with their part files.
QStringList MakeStore(const QString& root, int messages, int mailboxes, qint64* bytes)
{
    QStringList paths;
    *bytes = 0;
    const int width = QString::number(mailboxes - 1).size();
    for (int m = 0; m < mailboxes; ++m)
        QDir().mkpath(BenchUtil::mailboxDir(root, m, width));
    const QByteArray partData = QByteArray(3000, 'P').toBase64();
    for (int n = 0; n < messages; ++n) {
        const QString dir = BenchUtil::mailboxDir(root, n % mailboxes, width);
        const bool partial = n % 10 == 5;
        const int parts = BenchUtil::partFileCount(n);
        const QString path = BenchUtil::messagePath(dir, n, partial);
        const QByteArray text = partial ? PartialMessageText(n, parts) : MessageText(n);
        WriteFile(path, text);
        *bytes += text.size();
        paths.append(path);
        for (int p = 0; partial && p < parts; ++p)
            WriteFile(BenchUtil::partPath(dir, n, p), partData);
    }
    return paths;
}

qint64 ReadAllOnce(const QStringList& paths)
{
    QElapsedTimer t;
    t.start();
    QByteArray buf(1 << 16, Qt::Uninitialized);
    qint64 total = 0;
    for (const QString& p : paths) {
        QFile f(p);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        qint64 n;
        while ((n = f.read(buf.data(), buf.size())) > 0)
            total += n;
    }
    Q_UNUSED(total);
    return t.nsecsElapsed();
}

// The search for message and part files alone, as the scan starts it.
qint64 WalkOnce(const QString& root, int* found)
{
    QElapsedTimer t;
    t.start();
    const FileSearch::Result r = FileSearch::search(root);
    const qint64 ns = t.nsecsElapsed();
    *found = r.messagePaths.size();
    return ns;
}

qint64 ThreadCpuNs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct RunFigures
{
    qint64 workerNs = 0;     // the worker's start to the end of run()
    qint64 workerCpuNs = 0;  // CPU time the worker thread used for the job
    qint64 guiCpuNs = 0;     // CPU time the GUI thread used during the scan
    qint64 windowNs = 0;     // until the window has taken in the worker's end
    qint64 longestStallNs = 0;
    int stallAtStep = 0;
    int announced = 0;
    int steps = 0;
    long yields = 0;      // sched_yield calls during the scan
    int timersAfter = 0;  // timer events in the GUI thread once the scan has ended
};

enum class Serve { MainWindow, StandIn, FoldersOnly };

// One scan of m_strInputfilepath with the GUI thread serving it as `serve` says.
RunFigures RunScan(Serve serve, const QString& root)
{
    FreeAllRecords();
    std::unique_ptr<PreviewWindow> main;
    std::unique_ptr<Receiver> standIn;
    ScaningThread* worker = nullptr;
    std::unique_ptr<ScaningThread> ownWorker;
    std::function<int()> steps;
    std::function<int()> announced;
    std::atomic<int> mainSteps{0};
    std::atomic<int> mainAnnounced{0};
    if (serve == Serve::MainWindow) {
        main.reset(new PreviewWindow);
        main->m_pSelectData->hide();
        main->show();
        worker = main->m_pScaningThread;
        // Counted as the worker sends them (the window takes them all in before the worker's end):
        // queued counters would add two calls per message to the GUI thread's work.
        QObject::connect(worker, &ScaningThread::CurrentValue, worker, [&] { ++mainSteps; }, Qt::DirectConnection);
        QObject::connect(worker, &ScaningThread::NewItem, worker, [&] { ++mainAnnounced; }, Qt::DirectConnection);
        steps = [&] { return mainSteps.load(); };
        announced = [&] { return mainAnnounced.load(); };
    } else {
        standIn.reset(new Receiver);
        standIn->show();
        pMainWindow = standIn.get();
        ownWorker.reset(new ScaningThread);
        worker = ownWorker.get();
        Receiver* w = standIn.get();
        if (serve == Serve::StandIn) {
            QObject::connect(worker, &ScaningThread::NewItem, w, &Receiver::OnNewItem);
            QObject::connect(worker, &ScaningThread::ClearLeftTree, w, &Receiver::OnClearLeftTree);
            QObject::connect(worker, &ScaningThread::OnShowingScanProgBar, w, &Receiver::ShowScanningProgBar);
            QObject::connect(worker, &ScaningThread::OnSettingsForPrgBar, w, &Receiver::SetInitialSettings);
            QObject::connect(worker, &ScaningThread::CurrentValue, w, &Receiver::SetProgressValue);
        }
        steps = [w] { return w->steps; };
        announced = [w] { return w->newItems; };
    }
    QCoreApplication::processEvents();
    m_strInputfilepath = root; // after the location dialog has set its default

    RunFigures fig;
    // The longest gap between two turns of the GUI thread's event loop while the scan runs.
    QElapsedTimer sinceTurn;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 gap = sinceTurn.nsecsElapsed();
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE") && gap > 20000000)
            std::printf("  stall %.1f ms ending after step %d\n", gap / 1e6, steps());
        if (gap > fig.longestStallNs) {
            fig.longestStallNs = gap;
            fig.stallAtStep = steps();
        }
        sinceTurn.restart();
    });

    QEventLoop loop;
    QElapsedTimer scanClock;
    std::atomic<qint64> workerNs{0};
    std::atomic<qint64> workerCpuStart{0}, workerCpuNs{0};
    QObject::connect(worker, &QThread::started, worker, [&] { workerCpuStart = ThreadCpuNs(); },
                     Qt::DirectConnection);
    QObject::connect(worker, &QThread::finished, worker, [&] { workerCpuNs = ThreadCpuNs() - workerCpuStart; },
                     Qt::DirectConnection);
    QObject::connect(worker, &QThread::finished, worker, [&] { workerNs = scanClock.nsecsElapsed(); },
                     Qt::DirectConnection);
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    const qint64 guiCpuStart = ThreadCpuNs();
    g_yields = 0;
    scanClock.start();
    sinceTurn.start();
    ticker.start();
    if (main) {
        IsPreview = true;
        main->OnStartScanning();
        if (!worker->isRunning() && !worker->isFinished()) // the window's scan flow not in place yet
            worker->SetInitialSettings();
    } else {
        IsPreview = true;
        worker->SetInitialSettings();
    }
    loop.exec();
    fig.yields = g_yields.load();
    fig.windowNs = scanClock.nsecsElapsed();
    fig.guiCpuNs = ThreadCpuNs() - guiCpuStart;
    fig.longestStallNs = qMax(fig.longestStallNs, sinceTurn.nsecsElapsed());
    ticker.stop();
    worker->wait();
    QCoreApplication::processEvents();
    if (main)
        fig.timersAfter = TimerEventsWhileIdle(300);
    fig.workerNs = workerNs;
    fig.workerCpuNs = workerCpuNs;
    fig.announced = announced();
    fig.steps = steps();
    if (serve == Serve::StandIn)
        std::printf("stand-in longest slot: OnNewItem %.1f ms, OnClearLeftTree %.1f ms\n",
                    standIn->longestNewNs / 1e6, standIn->longestClearNs / 1e6);
    if (main) {
        main->CleanListAndHash();
        delete main->m_pSelectData;
        delete main->m_pScaningThread;
        main.reset();
    }
    FreeAllRecords();
    pMainWindow = nullptr;
    return fig;
}

// Times every event the GUI thread dispatches from its loop, by event type (BENCH_VERBOSE=1).
class TimingApp : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0 || !m_on)
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer t;
        t.start();
        const int type = event->type();
        const bool done = QApplication::notify(receiver, event);
        nsByType[type] += t.nsecsElapsed();
        ++countByType[type];
        --m_depth;
        return done;
    }
    void setOn(bool on) { m_on = on; }
    QMap<int, qint64> nsByType;
    QMap<int, int> countByType;

private:
    int m_depth = 0;
    bool m_on = false;
};

// The floor under a new mailbox's cost: a thread's call run on the GUI thread and waited for, as
// the folder call goes, with nothing else on the road (median of 2,000).
void TimeRoundTrips()
{
    QObject window;
    auto road = std::make_shared<WindowRoad>();
    std::vector<double> us;
    QEventLoop loop;
    QThread* caller = QThread::create([&] {
        for (int i = 0; i < 2000; ++i) {
            QElapsedTimer t;
            t.start();
            road->callAndWait(&window, [] {});
            us.push_back(t.nsecsElapsed() / 1e3);
        }
    });
    QObject::connect(caller, &QThread::finished, &loop, &QEventLoop::quit);
    caller->start();
    loop.exec();
    caller->wait();
    delete caller;
    std::printf("a call run on the GUI thread and waited for: median %.1f us\n", BenchUtil::median(us));
    std::fflush(stdout);
}

// Long unclosed encoded words in one field: the decoder's time must grow with the field's length only.
void TimeUnclosedWords()
{
    const QString unit = QStringLiteral("=?utf-8?q?abc ");
    for (int mb : {1, 4, 16}) {
        const QString field = unit.repeated(mb * (1 << 20) / unit.size());
        QElapsedTimer t;
        t.start();
        const QString decoded = DecodeEncodedWords(field);
        const qint64 ns = t.nsecsElapsed();
        std::printf("unclosed encoded words, %d M characters in one field: %.1f ms (%.2f ms per M)%s\n", mb,
                    ns / 1e6, ns / 1e6 / mb, decoded == field ? "" : ", NOT KEPT AS THEY STAND");
    }
}

struct SizeFigures
{
    int messages = 0;
    int mailboxes = 0;
    double readNsPerMessage = 0; // medians over the rounds
    double scanNsPerMessage = 0;
    double walkNsPerMessage = 0;
    double ratio = 0;
    qint64 longestStallNs = 0;
    double guiToWorkerCpu = 0; // median
    long yields = 0;           // most in a round
    int timersAfter = 0;       // most in a round
};

// The figures of the road between the worker and the window, per size, and the cost of a new
// mailbox at the last size against the first.
void PrintWindowRoad(const std::vector<SizeFigures>& results)
{
    std::printf("\nmessages  mailboxes  GUI/worker CPU  longest GUI stall ms  sched_yield  timer events after\n");
    for (const SizeFigures& f : results)
        std::printf("%8d  %9d  %14.2f  %20.1f  %11ld  %18d\n", f.messages, f.mailboxes, f.guiToWorkerCpu,
                    f.longestStallNs / 1e6, f.yields, f.timersAfter);
    const SizeFigures& base = results.front();
    const SizeFigures& last = results.back();
    if (last.mailboxes > base.mailboxes) {
        const double extraNs = (last.scanNsPerMessage - base.scanNsPerMessage) * last.messages;
        std::printf("at %d mailboxes: %.1f us per mailbox beyond the time per message of %d messages in %d\n",
                    last.mailboxes, extraNs / 1e3 / (last.mailboxes - base.mailboxes), base.messages,
                    base.mailboxes);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApp app(argc, argv);
    const bool table = argc < 3;
    std::vector<std::pair<int, int>> sizes;
    if (table)
        sizes = {{5000, 50}, {20000, 50}, {80000, 50}, {20000, 2000}, {20000, 8000}};
    else
        sizes = {{atoi(argv[1]), qMax(1, atoi(argv[2]))}};

    // Every end report is answered at once, as a user would.
    UserPrompt::setBoxAnswerer([](QMessageBox*) { return int(QMessageBox::Ok); });
    if (table)
        TimeUnclosedWords();
    if (table)
        TimeRoundTrips();

    // BENCH_ONLY=main|standin|folders runs that scan alone (for profiling).
    const QByteArray only = qgetenv("BENCH_ONLY");
    auto wanted = [&only](const char* name) { return only.isEmpty() || only == name; };
    // This machine's speed drifts between runs, so the main-window scan is timed in several rounds,
    // each against a plain read made right before it, and the medians are the figures.
    const int rounds = qMax(1, qEnvironmentVariableIntValue("BENCH_ROUNDS") ?: 5);
    auto report = [](const char* what, qint64 readNs, const RunFigures& f) {
        std::printf("%s: plain read of every file once (warm cache) %.3f s; scan: worker %.3f s, until the window"
                    " has taken in its end %.3f s, ratio to the read %.2f; longest GUI stall %.1f ms (ending after"
                    " step %d); announced %d, steps %d, unreadable %d\n",
                    what, readNs / 1e9, f.workerNs / 1e9, f.windowNs / 1e9, double(f.windowNs) / double(readNs),
                    f.longestStallNs / 1e6, f.stallAtStep, f.announced, f.steps, g_nUnreadableFiles.load());
        std::printf("  CPU time: worker %.3f s, GUI thread %.3f s (%.2f of the worker's); sched_yield calls %ld;"
                    " timer events in the 300 ms after the scan %d\n",
                    f.workerCpuNs / 1e9, f.guiCpuNs / 1e9, double(f.guiCpuNs) / double(qMax<qint64>(1, f.workerCpuNs)),
                    f.yields, f.timersAfter);
    };

    std::vector<SizeFigures> results;
    for (const auto& size : sizes) {
        const int messages = size.first;
        const int mailboxes = size.second;
        QTemporaryDir tmp;
        WorkingFolder::setOverride(tmp.filePath("cache"), tmp.filePath("config"));
        const QString root = tmp.filePath("Mail");
        qint64 bytes = 0;
        std::printf("writing %d messages in %d mailboxes...\n", messages, mailboxes);
        std::fflush(stdout);
        const QStringList paths = MakeStore(root, messages, mailboxes, &bytes);
        m_strInputfilepath = root;
        ReadAllOnce(paths); // warm the cache
        std::printf("messages: %d in %d mailboxes, %.1f MB\n", messages, mailboxes, bytes / 1e6);

        if (wanted("main")) {
            SizeFigures fig;
            fig.messages = messages;
            fig.mailboxes = mailboxes;
            std::vector<double> ratios, readNs, scanNs, walkNs, guiToWorker;
            for (int r = 1; r <= rounds; ++r) {
                const qint64 read = ReadAllOnce(paths);
                int found = 0;
                const qint64 walk = WalkOnce(root, &found);
                std::printf("round %d, folder walk alone %.1f ms, %d message files\n", r, walk / 1e6, found);
                app.setOn(true);
                const RunFigures f = RunScan(Serve::MainWindow, root);
                app.setOn(false);
                const QByteArray what = "round " + QByteArray::number(r) + ", scan with the main window";
                report(what.constData(), read, f);
                std::fflush(stdout);
                ratios.push_back(double(f.windowNs) / double(read));
                readNs.push_back(double(read) / messages);
                scanNs.push_back(double(f.windowNs) / messages);
                walkNs.push_back(double(walk) / messages);
                fig.longestStallNs = qMax(fig.longestStallNs, f.longestStallNs);
                guiToWorker.push_back(double(f.guiCpuNs) / double(qMax<qint64>(1, f.workerCpuNs)));
                fig.yields = qMax(fig.yields, f.yields);
                fig.timersAfter = qMax(fig.timersAfter, f.timersAfter);
            }
            fig.guiToWorkerCpu = BenchUtil::median(guiToWorker);
            fig.ratio = BenchUtil::median(ratios);
            fig.readNsPerMessage = BenchUtil::median(readNs);
            fig.scanNsPerMessage = BenchUtil::median(scanNs);
            fig.walkNsPerMessage = BenchUtil::median(walkNs);
            std::printf("main window, %d rounds: ratio to the read median %.2f (best %.2f, worst %.2f); longest GUI"
                        " stall %.1f ms; folder walk alone median %.1f ms (best %.1f)\n",
                        rounds, fig.ratio, *std::min_element(ratios.begin(), ratios.end()),
                        *std::max_element(ratios.begin(), ratios.end()), fig.longestStallNs / 1e6,
                        fig.walkNsPerMessage * messages / 1e6,
                        *std::min_element(walkNs.begin(), walkNs.end()) * messages / 1e6);
            results.push_back(fig);
            if (qEnvironmentVariableIsSet("BENCH_VERBOSE")) {
                for (auto it = app.nsByType.begin(); it != app.nsByType.end(); ++it)
                    if (it.value() > 1000000)
                        std::printf("  main window runs, GUI events of type %d: %d taking %.1f ms\n", it.key(),
                                    app.countByType.value(it.key()), it.value() / 1e6);
            }
        }
        if (!table && wanted("standin")) {
            const qint64 readNs = ReadAllOnce(paths);
            report("scan with the stand-in window", readNs, RunScan(Serve::StandIn, root));
        }
        if (!table && wanted("folders")) {
            const qint64 readNs = ReadAllOnce(paths);
            report("scan with folder nodes served only", readNs, RunScan(Serve::FoldersOnly, root));
        }
    }

    if (results.size() > 1) {
        // Per message against the first size; the scan's own figure is also given against the
        // read's, which drifts with the machine in the same way.
        const SizeFigures& base = results.front();
        std::printf("\nmessages  mailboxes  read us/msg  scan us/msg  scan/read  scan per msg vs %d  (scan/read) vs %d"
                    "  walk us/msg\n",
                    base.messages, base.messages);
        for (const SizeFigures& f : results)
            std::printf("%8d  %9d  %11.1f  %11.1f  %9.2f  %18.2f  %20.2f  %11.2f\n", f.messages, f.mailboxes,
                        f.readNsPerMessage / 1e3, f.scanNsPerMessage / 1e3, f.ratio,
                        f.scanNsPerMessage / base.scanNsPerMessage, f.ratio / base.ratio, f.walkNsPerMessage / 1e3);
        PrintWindowRoad(results);
    }
    return 0;
}

#include "scan.moc"
