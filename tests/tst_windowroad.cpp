// The road from the worker to the window, as the window shows it: order and drop, with the real
// worker scanning a store while the GUI thread serves the main window.
#include "Globals.h"
#include "PreviewWindow.h"
#include "QProgressInfo.h"
#include "Records.h"
#include "ScaningThread.h"
#include "SelectData.h"
#include "TestUtil.h"
#include "UserPrompt.h"

#include <QAbstractItemModel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTreeWidgetItemIterator>
#include <QtTest>

class TstWindowRoad : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void orderAndDrop_data();
    void orderAndDrop();
    void windowGoneWhileAFolderCallWaits();

private:
    enum Action { Nothing, Stop, StopThenScan, BoxOpen };
    bool waitIdle();
    // The folders the tree shows under the root, each with its label.
    QStringList folderLabels() const;

    std::unique_ptr<PreviewWindow> m_w;
    QStringList m_texts;
};

namespace {

const QString kQuestion = QStringLiteral("Process can't be resumed from the current stage.");
const QString kDone = QStringLiteral("File scan completed successfully.");

// prefix00.mbox ... with perFolder messages each, the folders scanned in name order.
void WriteStore(const QString& root, const QString& prefix, int folders, int perFolder)
{
    int n = 1;
    for (int f = 0; f < folders; ++f)
        for (int m = 0; m < perFolder; ++m, ++n)
            TestUtil::writeFile(QDir(root),
                                QStringLiteral("%1%2.mbox/Messages/%3.emlx").arg(prefix).arg(f, 2, 10, QLatin1Char('0')).arg(n),
                                "40\nFrom: a@example.org\nSubject: Note " + QByteArray::number(n) + "\n\nbody\n");
}

QStringList ExpectedLabels(const QString& prefix, int folders, int perFolder)
{
    QStringList labels;
    for (int f = 0; f < folders; ++f)
        labels << QStringLiteral("%1%2(%3)").arg(prefix).arg(f, 2, 10, QLatin1Char('0')).arg(perFolder);
    return labels;
}

FldrAtrib* RecordOfItem(const QTreeWidgetItem* item)
{
    for (FldrAtrib* f = StartFldrAtrib.load(); f; f = f->pNext.load())
        if (f->pTreeItem == item)
            return f;
    return nullptr;
}

bool InFolder(const FldrAtrib* folder, const MailAtrib* mail)
{
    for (MailAtrib* m = folder ? folder->pFirstMail.load() : nullptr; m; m = m->pNext.load())
        if (m == mail)
            return true;
    return false;
}

// The message list holds exactly the folder's records, in their order.
bool ListsExactly(QTreeWidget* list, const FldrAtrib* folder)
{
    int i = 0;
    for (MailAtrib* m = folder ? folder->pFirstMail.load() : nullptr; m; m = m->pNext.load(), ++i)
        if (i >= list->topLevelItemCount() || PreviewWindow::RowMail(list->topLevelItem(i)) != m)
            return false;
    return i == list->topLevelItemCount();
}

} // namespace

void TstWindowRoad::init()
{
    FreeAllRecords();
    m_texts.clear();
    m_w.reset(new PreviewWindow);
    m_w->m_pSelectData->hide();
    m_w->show();
}

void TstWindowRoad::cleanup()
{
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    if (m_w) {
        QVERIFY(waitIdle());
        m_w->m_pScaningThread->wait();
        delete m_w->m_pSelectData;
        delete m_w->m_pScaningThread;
        m_w.reset();
    }
    FreeAllRecords();
    UserPrompt::setBoxAnswerer({});
}

bool TstWindowRoad::waitIdle()
{
    return QTest::qWaitFor([this] { return !m_w->m_bWorkerBusy && !m_w->m_pScaningThread->isRunning(); }, 30000);
}

QStringList TstWindowRoad::folderLabels() const
{
    QStringList labels;
    if (QTreeWidgetItem* root = m_w->m_pLeftTreeWidget->topLevelItem(0))
        for (int i = 0; i < root->childCount(); ++i)
            labels << root->child(i)->text(0);
    return labels;
}

void TstWindowRoad::orderAndDrop_data()
{
    QTest::addColumn<int>("folders");
    QTest::addColumn<int>("perFolder");
    QTest::addColumn<int>("action");
    // The action comes at this progress step, as the window takes it in.
    QTest::addColumn<int>("atStep");
    // Many folders of few messages, so that folder calls and rows keep alternating.
    QTest::newRow("folder nodes and their rows, to the job's end") << 40 << 3 << int(Nothing) << 0;
    QTest::newRow("one folder of many rows") << 1 << 400 << int(Nothing) << 0;
    QTest::newRow("a stop mid-batch") << 40 << 5 << int(Stop) << 12;
    QTest::newRow("a stop, then a scan held until the worker's end") << 40 << 5 << int(StopThenScan) << 12;
    QTest::newRow("a message box open while batches keep coming") << 40 << 5 << int(BoxOpen) << 3;
}

void TstWindowRoad::orderAndDrop()
{
    QFETCH(int, folders);
    QFETCH(int, perFolder);
    QFETCH(int, action);
    QFETCH(int, atStep);
    QTemporaryDir store, second;
    WriteStore(store.path(), QStringLiteral("A"), folders, perFolder);
    WriteStore(second.path(), QStringLiteral("B"), 3, 2);
    const int lines = folders * perFolder;
    QTreeWidget* list = m_w->m_pCenterTreeWidget;

    // Every row joins the list while its folder is the current one, and holds a record of that folder.
    int strayRows = 0;
    int rowsSeen = 0;
    connect(list->model(), &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex&, int first, int last) {
        const FldrAtrib* folder = RecordOfItem(m_w->m_pLeftTreeWidget->currentItem());
        for (int i = first; i <= last; ++i, ++rowsSeen)
            if (!InFolder(folder, PreviewWindow::RowMail(list->topLevelItem(i))))
                ++strayRows;
    });

    // At the end report, everything the job sent is in: each folder's count, every step, the caption.
    QStringList labelsAtReport;
    int barAtReport = -1, barMaxAtReport = -1;
    QString captionAtReport;
    bool movedWhileOpen = false;
    UserPrompt::setBoxAnswerer([&](QMessageBox* box) {
        m_texts << box->text();
        if (box->text() == kQuestion) {
            if (action != BoxOpen)
                return int(QMessageBox::Yes);
            // The box's own loop serves the worker: steps, folders and rows keep coming.
            const int before = m_w->m_pProgressInfo->progressBar->value();
            movedWhileOpen = QTest::qWaitFor(
                [&] { return m_w->m_pProgressInfo->progressBar->value() >= before + 2 * perFolder; }, 20000);
            return int(QMessageBox::No);
        }
        if (box->text().startsWith(kDone) && labelsAtReport.isEmpty()) {
            labelsAtReport = folderLabels();
            barAtReport = m_w->m_pProgressInfo->progressBar->value();
            barMaxAtReport = m_w->m_pProgressInfo->progressBar->maximum();
            captionAtReport = m_w->m_pProgressInfo->label_4->text();
        }
        return int(QMessageBox::Ok);
    });

    bool acted = false;
    int stepsTaken = 0;
    connect(m_w->m_pScaningThread, &ScaningThread::CurrentValue, this, [&] {
        if (acted || ++stepsTaken < atStep || action == Nothing)
            return;
        acted = true;
        m_w->m_pProgressInfo->OnStop();
        if (action == StopThenScan) {
            m_strInputfilepath = second.path();
            m_w->OnStartScanning(); // held: the stopped worker is still winding down
        }
    });

    m_strInputfilepath = store.path();
    m_w->OnStartScanning();
    QVERIFY(waitIdle());
    disconnect(m_w->m_pScaningThread, &ScaningThread::CurrentValue, this, nullptr);
    // Nothing of the job comes after its end.
    const int rowsAtIdle = list->topLevelItemCount();
    QTest::qWait(100);
    QCOMPARE(list->topLevelItemCount(), rowsAtIdle);
    QCOMPARE(strayRows, 0);
    QVERIFY(rowsSeen > 0);

    switch (action) {
    case Nothing:
    case BoxOpen:
        QCOMPARE(m_texts.last(), kDone);
        QCOMPARE(labelsAtReport, ExpectedLabels(QStringLiteral("A"), folders, perFolder));
        QCOMPARE(barMaxAtReport, lines);
        QCOMPARE(barAtReport, lines);
        QCOMPARE(captionAtReport, QStringLiteral("Scanning Database. Please Wait..."));
        if (action == BoxOpen) {
            QVERIFY(movedWhileOpen);
            QCOMPARE(m_texts, (QStringList{kQuestion, kDone}));
        }
        break;
    case Stop: {
        QCOMPARE(m_texts, (QStringList{kQuestion, "Process aborted."}));
        // The stopped scan's folders stay, each label with the count of its announced messages;
        // the list shows the last folder's records and nothing that came after the stop.
        const QStringList labels = folderLabels();
        QVERIFY(labels.size() < folders);
        FldrAtrib* last = EndFldrAtrib.load();
        QVERIFY(last);
        if (last->pLastMail.load()) {
            QCOMPARE(m_w->m_pLeftTreeWidget->currentItem(), last->pTreeItem);
            QVERIFY(ListsExactly(list, last));
        }
        break;
    }
    case StopThenScan: {
        QCOMPARE(m_texts, (QStringList{kQuestion, "Process aborted.", kDone}));
        // Nothing of the stopped scan reaches the next one's tree or list.
        QCOMPARE(folderLabels(), ExpectedLabels(QStringLiteral("B"), 3, 2));
        QVERIFY(ListsExactly(list, EndFldrAtrib.load()));
        break;
    }
    }
    if (action == Nothing || action == BoxOpen) {
        // The end lists the folder made last.
        QCOMPARE(m_w->m_pLeftTreeWidget->currentItem(), EndFldrAtrib.load()->pTreeItem);
        QVERIFY(ListsExactly(list, EndFldrAtrib.load()));
    }
}

void TstWindowRoad::windowGoneWhileAFolderCallWaits()
{
    // The window goes while its worker waits for a folder call: the worker is let go, makes no call
    // to the window that went for the folders after it, and ends.
    QTemporaryDir store;
    WriteStore(store.path(), QStringLiteral("A"), 3, 2);
    UserPrompt::setBoxAnswerer([](QMessageBox*) { return int(QMessageBox::Ok); });
    ScaningThread* worker = m_w->m_pScaningThread;
    SelectData* dialog = m_w->m_pSelectData;
    m_strInputfilepath = store.path();
    m_w->OnStartScanning();
    // The worker marks the scan converted right before it walks the first message's folder path; the
    // GUI thread does not turn its loop, so the folder call waits.
    QElapsedTimer t;
    t.start();
    while (!IsConverted.load() && t.elapsed() < 20000)
        QThread::msleep(1);
    QVERIFY(IsConverted.load());
    QThread::msleep(50);
    m_w.reset();
    QVERIFY(worker->wait(20000));
    QCoreApplication::processEvents();
    delete dialog;
    delete worker;
}

QTEST_MAIN(TstWindowRoad)
#include "tst_windowroad.moc"
