// Scan benchmark: a synthetic mail store scanned by the worker while the GUI thread serves the
// main window, offscreen (the location dialog hidden, every end report answered). For comparison
// it also scans with a plain stand-in window (tree, list and progress sheet) and with the folder
// nodes served only. Prints the scan times, the time to read every message file once, their
// ratios, and the longest stretch in which the GUI thread's event loop did not turn.
//
//   QT_QPA_PLATFORM=offscreen ./bench_scan [messages=20000] [mailboxes=50]
//   (BENCH_ROUNDS=n main-window rounds, 5 by default; BENCH_ONLY=main|standin|folders; BENCH_VERBOSE=1)
#include "FileSearch.h"
#include "Globals.h"
#include "PreviewWindow.h"
#include "SelectData.h"
#include "UserPrompt.h"
#include "QProgressInfo.h"
#include "Records.h"
#include "ScaningThread.h"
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

namespace {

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

QByteArray MessageText(int n)
{
    QByteArray body;
    body += "From: =?utf-8?q?J=C3=B6rg_Sample?= <joerg" + QByteArray::number(n % 97) + "@example.org>\n";
    body += "To: Team <team@example.org>\n";
    body += "Subject: =?iso-8859-1?Q?Bericht_=FCber_Woche?= " + QByteArray::number(n) + "\n";
    body += "Date: Mon, 3 Feb 2014 10:" + QByteArray::number(10 + n % 50) + ":00 +0100\n";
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
    QByteArray file = QByteArray::number(body.size()) + "\n" + body;
    file += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n"
            "\t<key>flags</key>\n\t<integer>8590195713</integer>\n</dict>\n</plist>\n";
    return file;
}

QStringList MakeStore(const QString& root, int messages, int mailboxes, qint64* bytes)
{
    QStringList paths;
    *bytes = 0;
    for (int m = 0; m < mailboxes; ++m) {
        const QString dir = QStringLiteral("%1/V2/Mailboxes/Box%2.mbox/Messages").arg(root).arg(m, 2, 10, QChar('0'));
        QDir().mkpath(dir);
    }
    for (int n = 0; n < messages; ++n) {
        const QString path = QStringLiteral("%1/V2/Mailboxes/Box%2.mbox/Messages/%3.emlx")
                                 .arg(root).arg(n % mailboxes, 2, 10, QChar('0')).arg(n + 1);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        const QByteArray text = MessageText(n);
        f.write(text);
        *bytes += text.size();
        paths.append(path);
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
    fig.windowNs = scanClock.nsecsElapsed();
    fig.guiCpuNs = ThreadCpuNs() - guiCpuStart;
    fig.longestStallNs = qMax(fig.longestStallNs, sinceTurn.nsecsElapsed());
    ticker.stop();
    worker->wait();
    QCoreApplication::processEvents();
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

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApp app(argc, argv);
    const int messages = argc > 1 ? atoi(argv[1]) : 20000;
    const int mailboxes = argc > 2 ? atoi(argv[2]) : 50;

    QTemporaryDir tmp;
    WorkingFolder::setOverride(tmp.filePath("cache"), tmp.filePath("config"));
    const QString root = tmp.filePath("Mail");
    qint64 bytes = 0;
    std::printf("writing %d messages in %d mailboxes...\n", messages, mailboxes);
    const QStringList paths = MakeStore(root, messages, mailboxes, &bytes);
    m_strInputfilepath = root;

    // Every end report is answered at once, as a user would.
    UserPrompt::setBoxAnswerer([](QMessageBox*) { return int(QMessageBox::Ok); });

    ReadAllOnce(paths); // warm the cache
    // BENCH_ONLY=main|standin|folders runs that scan alone (for profiling).
    const QByteArray only = qgetenv("BENCH_ONLY");
    auto wanted = [&only](const char* name) { return only.isEmpty() || only == name; };
    // This machine's speed drifts between runs, so the main-window scan is timed in several rounds,
    // each against a plain read made right before it, and the median ratio is the figure.
    const int rounds = qMax(1, qEnvironmentVariableIntValue("BENCH_ROUNDS") ?: 5);
    std::printf("messages: %d in %d mailboxes, %.1f MB\n", messages, mailboxes, bytes / 1e6);

    auto report = [](const char* what, qint64 readNs, const RunFigures& f) {
        std::printf("%s: plain read of every file once (warm cache) %.3f s; scan: worker %.3f s, until the window"
                    " has taken in its end %.3f s, ratio to the read %.2f; longest GUI stall %.1f ms (ending after"
                    " step %d); announced %d, steps %d, unreadable %d\n",
                    what, readNs / 1e9, f.workerNs / 1e9, f.windowNs / 1e9, double(f.windowNs) / double(readNs),
                    f.longestStallNs / 1e6, f.stallAtStep, f.announced, f.steps, g_nUnreadableFiles.load());
        std::printf("  CPU time: worker %.3f s, GUI thread %.3f s\n", f.workerCpuNs / 1e9, f.guiCpuNs / 1e9);
    };
    if (wanted("main")) {
        std::vector<double> ratios;
        qint64 longestStall = 0;
        for (int r = 1; r <= rounds; ++r) {
            const qint64 readNs = ReadAllOnce(paths);
            app.setOn(true);
            const RunFigures f = RunScan(Serve::MainWindow, root);
            app.setOn(false);
            const QByteArray what = "round " + QByteArray::number(r) + ", scan with the main window";
            report(what.constData(), readNs, f);
            ratios.push_back(double(f.windowNs) / double(readNs));
            longestStall = qMax(longestStall, f.longestStallNs);
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf("main window, %d rounds: ratio to the read median %.2f (best %.2f, worst %.2f); longest GUI"
                    " stall %.1f ms\n",
                    rounds, ratios[ratios.size() / 2], ratios.front(), ratios.back(), longestStall / 1e6);
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE")) {
            for (auto it = app.nsByType.begin(); it != app.nsByType.end(); ++it)
                if (it.value() > 1000000)
                    std::printf("  main window runs, GUI events of type %d: %d taking %.1f ms\n", it.key(),
                                app.countByType.value(it.key()), it.value() / 1e6);
        }
    }
    if (wanted("standin")) {
        const qint64 readNs = ReadAllOnce(paths);
        report("scan with the stand-in window", readNs, RunScan(Serve::StandIn, root));
    }
    if (wanted("folders")) {
        const qint64 readNs = ReadAllOnce(paths);
        report("scan with folder nodes served only", readNs, RunScan(Serve::FoldersOnly, root));
    }
    return 0;
}

#include "scan.moc"
