// Scan benchmark: a synthetic mail store scanned by the worker while the GUI thread serves a
// stand-in window (the folder tree, message list and progress sheet, offscreen). Prints the scan
// time, the time to read every message file once, their ratio, and the longest stretch in which
// the GUI thread's event loop did not turn.
//
//   QT_QPA_PLATFORM=offscreen ./bench_scan [messages=20000] [mailboxes=50]
#include "FileSearch.h"
#include "Globals.h"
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
#include <QMainWindow>
#include <QProgressBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <cstdio>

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

struct RunFigures
{
    qint64 workerNs = 0;     // the worker's start to the end of run()
    qint64 windowNs = 0;     // until the window has taken in the worker's end
    qint64 longestStallNs = 0;
    int stallAtStep = 0;
    int announced = 0;
    int steps = 0;
};

// One scan of root; with windowSlots the worker's signals reach the stand-in window, else only
// the folder nodes are served (the scan's own cost).
RunFigures RunScan(bool windowSlots)
{
    FreeAllRecords();
    Receiver window;
    window.show();
    pMainWindow = &window;
    IsPreview = true;
    ScaningThread worker;
    if (windowSlots) {
        QObject::connect(&worker, &ScaningThread::NewItem, &window, &Receiver::OnNewItem);
        QObject::connect(&worker, &ScaningThread::ClearLeftTree, &window, &Receiver::OnClearLeftTree);
        QObject::connect(&worker, &ScaningThread::OnShowingScanProgBar, &window, &Receiver::ShowScanningProgBar);
        QObject::connect(&worker, &ScaningThread::OnSettingsForPrgBar, &window, &Receiver::SetInitialSettings);
        QObject::connect(&worker, &ScaningThread::CurrentValue, &window, &Receiver::SetProgressValue);
    }
    QCoreApplication::processEvents();

    RunFigures fig;
    // The longest gap between two turns of the GUI thread's event loop while the scan runs.
    QElapsedTimer sinceTurn;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 gap = sinceTurn.nsecsElapsed();
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE") && gap > 20000000)
            std::printf("  stall %.1f ms ending after step %d\n", gap / 1e6, window.steps);
        if (gap > fig.longestStallNs) {
            fig.longestStallNs = gap;
            fig.stallAtStep = window.steps;
        }
        sinceTurn.restart();
    });

    QEventLoop loop;
    QElapsedTimer scanClock;
    std::atomic<qint64> workerNs{0};
    QObject::connect(&worker, &QThread::finished, &worker, [&] { workerNs = scanClock.nsecsElapsed(); },
                     Qt::DirectConnection);
    QObject::connect(&worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    scanClock.start();
    sinceTurn.start();
    ticker.start();
    worker.SetInitialSettings();
    loop.exec();
    fig.windowNs = scanClock.nsecsElapsed();
    fig.longestStallNs = qMax(fig.longestStallNs, sinceTurn.nsecsElapsed());
    ticker.stop();
    worker.wait();
    fig.workerNs = workerNs;
    fig.announced = window.newItems;
    fig.steps = window.steps;
    if (windowSlots)
        std::printf("longest slot: OnNewItem %.1f ms, OnClearLeftTree %.1f ms\n", window.longestNewNs / 1e6,
                    window.longestClearNs / 1e6);
    FreeAllRecords();
    pMainWindow = nullptr;
    return fig;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int messages = argc > 1 ? atoi(argv[1]) : 20000;
    const int mailboxes = argc > 2 ? atoi(argv[2]) : 50;

    QTemporaryDir tmp;
    WorkingFolder::setOverride(tmp.filePath("cache"), tmp.filePath("config"));
    const QString root = tmp.filePath("Mail");
    qint64 bytes = 0;
    std::printf("writing %d messages in %d mailboxes...\n", messages, mailboxes);
    const QStringList paths = MakeStore(root, messages, mailboxes, &bytes);
    m_strInputfilepath = root;

    ReadAllOnce(paths); // warm the cache
    const qint64 readNs = ReadAllOnce(paths);
    const RunFigures withWindow = RunScan(true);
    const RunFigures alone = RunScan(false);

    std::printf("messages: %d in %d mailboxes, %.1f MB\n", messages, mailboxes, bytes / 1e6);
    std::printf("announced: %d, progress steps: %d, unreadable: %d\n", withWindow.announced, withWindow.steps,
                g_nUnreadableFiles.load());
    std::printf("plain read of every file: %.3f s\n", readNs / 1e9);
    std::printf("scan with the window: worker %.3f s, until the window has taken in its end %.3f s\n",
                withWindow.workerNs / 1e9, withWindow.windowNs / 1e9);
    std::printf("scan alone (folder nodes served only): %.3f s\n", alone.workerNs / 1e9);
    std::printf("ratio scan/read: with the window %.2f, alone %.2f\n", double(withWindow.windowNs) / double(readNs),
                double(alone.workerNs) / double(readNs));
    std::printf("longest GUI event-loop stall during the scan with the window: %.1f ms (ending after step %d)\n",
                withWindow.longestStallNs / 1e6, withWindow.stallAtStep);
    return 0;
}

#include "scan.moc"
