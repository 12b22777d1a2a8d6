/*
 * Runs ScaningThread on real files or on a list given by hand, and compares the signals it sends,
 * the list files it leaves and the linked folder and message records. init() prepares store, cache
 * folder, fake window and a new worker; a test then writes messages and calls runScan(), which
 * turns signals into strings such as "step" or "clear" and returns once the worker has ended. The
 * worker asks the fake window for folder nodes, and m_window.onCall hooks into that request to act
 * in mid-message. Results lie in globals, so tests read them after runScan() and before the next
 * one.
 */
#include "AttachmentExtractor.h"
#include "FakeTreeWindow.h"
#include "FileSearch.h"
#include "LineReader.h"
#include "MboxEntry.h"
#include "MessageBody.h"
#include "ScaningThread.h"
#include "TestUtil.h"
#include "WorkingFolder.h"
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

// The scan job end to end: set-up, list files, the per-message loop and its signals, with a fake
// window serving the folder nodes. The message passes are not what is checked here.
class TstScanJob : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void storeListsAndSignals();
    void listOrderEmptyLinesAndRss();
    void onlyEmptyAndRssLines();
    void emptyStore();
    void pathsKeptAsListed();
    void stopDuringAMessage();
    void stopInsideALargeMessage_data();
    void stopInsideALargeMessage();
    void unreadableInTheMiddle_data();
    void unreadableInTheMiddle();
    void fileVanishesDuringThePasses_data();
    void fileVanishesDuringThePasses();
    void folderWithoutNode();
    void emptyFolderPath();
    void refusedWorkingFolder();
    void fixtureStore();
    void longLines();
    void storeThroughALink_data();
    void storeThroughALink();

private:
    // Must be called from the GUI thread, since it serves the worker's requests for folder nodes
    // while waiting. A test may call it more than once on the same worker.
    QStringList runScan();
    // Gives the full path of the file written, or an empty string when writing failed, which
    // callers check.
    QString addMessage(const QString& rel);
    QStringList fakeList(const QStringList& lines); // lines relative to the store, "" stays empty
    bool listFileExists(const char* name) const { return QFileInfo::exists(m_cache + '/' + name); }
    QString m_root;
    QString m_cache;
    QTemporaryDir m_tmp;
    FakeTreeWindow m_window;
    ScaningThread* m_worker = nullptr;
    // Counted apart from the event strings: a scan that ends by itself sends the signal once, a
    // stopped one not at all.
    int m_finishes = 0;
};

// The node set and the hook are emptied separately from reset(), which tests also call between two
// scans.
void TstScanJob::init()
{
    m_window.reset();
    m_window.withoutNode.clear();
    m_window.onCall = {};
    TestUtil::prepareScan(m_tmp, &m_window, &m_root, &m_cache);
    m_worker = new ScaningThread;
}

void TstScanJob::cleanup()
{
    // The worker goes first, because the window, the search fake and the folder override cleared
    // below are things it uses while it runs.
    delete m_worker;
    m_worker = nullptr;
    m_window.reset();
    // Fake and override are process-wide; left in place they would feed this test's paths to the
    // next one.
    FileSearch::setFake({});
    WorkingFolder::setOverride(QString(), QString());
    pMainWindow = nullptr;
}

QString TstScanJob::addMessage(const QString& rel)
{
    return TestUtil::writeFile(QDir(m_root), rel, "20\nFrom: a@example.org\n\nbody\n");
}

// Lets a test fix the order of the list, repeat a folder later on, or name files that are missing
// or unusual, none of which a search of the disk would promise.
QStringList TstScanJob::fakeList(const QStringList& lines)
{
    QStringList paths;
    for (const QString& l : lines)
        paths.append(l.isEmpty() ? QString() : m_root + '/' + l);
    // The paths are captured by value because the worker calls the fake after this function has
    // returned. The folder it is asked to search is ignored.
    FileSearch::setFake([paths](const QString&) {
        FileSearch::Result r;
        r.messagePaths = paths;
        return r;
    });
    // Keeps the positions of the lines given, so paths[1] is the second line even when an empty
    // one stands before it.
    return paths;
}

// Runs one scan on the worker thread and gives its signals in the order they were sent.
QStringList TstScanJob::runScan()
{
    QStringList events;
    // The connections below are direct, so the lambdas run on the worker thread while this
    // function's locals live on the GUI thread; the lock guards the shared list.
    QMutex mutex;
    auto add = [&](const QString& e) {
        QMutexLocker lock(&mutex);
        events.append(e);
    };
    ScaningThread* w = m_worker;
    QList<QMetaObject::Connection> cs;
    // A direct connection records the signal at the moment it is sent. Queued ones would be
    // recorded later, when this thread gets to them.
    cs << connect(w, &ScaningThread::OnShowingScanProgBar, w, [&] { add("show"); }, Qt::DirectConnection);
    cs << connect(w, &ScaningThread::OnSettingsForPrgBar, w,
                  [&](ulong max, QString caption) { add(QStringLiteral("settings %1 %2").arg(max).arg(caption)); },
                  Qt::DirectConnection);
    cs << connect(w, &ScaningThread::ClearLeftTree, w, [&] { add("clear"); }, Qt::DirectConnection);
    cs << connect(w, &ScaningThread::CurrentValue, w, [&] { add("step"); }, Qt::DirectConnection);
    cs << connect(w, &ScaningThread::NewItem, w,
                  [&](QString subject, QString number, void* item, qulonglong id, qulonglong count, bool attach,
                      int priority, int shown) {
                      // Safe to read as an item since a node exists whenever this signal is sent;
                      // messages of a folder without one send none, as folderWithoutNode() checks.
                      const QString folder = static_cast<QTreeWidgetItem*>(item)->text(0);
                      QVERIFY(FindFolderRecord(id) && FindFolderRecord(id)->pTreeItem == item);
                      add(QStringLiteral("new %1|%2|%3|%4|%5|%6|%7")
                              .arg(subject, number, folder)
                              .arg(count)
                              .arg(int(attach))
                              .arg(priority)
                              .arg(shown));
                  },
                  Qt::DirectConnection);
    // Reset for each run, so a test with two scans sees the count of the latest. The worker writes
    // it and this thread reads it after the worker has ended.
    m_finishes = 0;
    cs << connect(w, &ScaningThread::FinishScaning, w, [&] { ++m_finishes; }, Qt::DirectConnection);
    // Starts the job; the connections must stand before this, or the first signals would be
    // missed.
    w->SetInitialSettings();
    // Bounds the loop to 30 seconds, so a worker stuck on a request gives a warning and a failed
    // comparison instead of a hang.
    QElapsedTimer clock;
    clock.start();
    // The GUI thread keeps serving the folder nodes until the worker has ended.
    while (!w->isFinished() && clock.elapsed() < 30000)
        QTest::qWait(2);
    if (!w->wait(1000))
        qWarning("scan did not end");
    // The lambdas refer to locals that end here, and on a second run of the same worker they would
    // fire beside the new ones.
    for (const auto& c : cs)
        disconnect(c);
    return events;
}

// Builds the string that runScan() records for a plain test message: newItem("10", "W", 3, 2)
// gives "new Unknown|10|W|3|0|0|2". The subject is Unknown because those messages have no Subject
// line; the two zeros are the attachment flag and the priority.
static QString newItem(const QString& number, const QString& folder, int count, int shown)
{
    return QStringLiteral("new Unknown|%1|%2|%3|0|0|%4").arg(number, folder).arg(count).arg(shown);
}

void TstScanJob::storeListsAndSignals()
{
    // A root that a shell or an option parser would misread.
    m_root = m_tmp.filePath("-st ore 'q' \"d\"; $HOME");
    QVERIFY(QDir().mkpath(m_root));
    m_strInputfilepath = m_root;
    for (const char* rel : {"W.mbox/Messages/10.emlx", "W.mbox/Messages/2.emlx", "W.mbox/Messages/1.emlx",
                            "X.mbox/Messages/5.partial.emlx", "RSS/Apple Hot News.rssmbox/Messages/7.emlx"})
        QVERIFY(!addMessage(rel).isEmpty());
    // Written as 2 and 10 so that the order shows: compared as text, 5.10 would come before 5.2,
    // while the list has to follow the numbers.
    const QString part2 = TestUtil::writeFile(QDir(m_root), "X.mbox/Messages/5.2.emlxpart", "QUJD\n");
    const QString part10 = TestUtil::writeFile(QDir(m_root), "X.mbox/Messages/5.10.emlxpart", "QUJD\n");

    // Taken before the scan, which moves PID on as it hands out ids to folders.
    const quint64 firstId = PID + 1;
    const QStringList events = runScan();
    // The first lone step is the RSS file, counted in the 5 but not listed. W then follows by
    // number as 1, 2, 10, and X last. "clear" comes when a folder's first message is reached, not
    // for its later ones.
    QCOMPARE(events, QStringList({"show", "settings 5 Scanning Database. Please Wait...", "step",
                                  "clear", newItem("1", "W", 1, 0), "step",
                                  newItem("2", "W", 2, 2), "step",
                                  newItem("10", "W", 3, 2), "step",
                                  "clear", newItem("5", "X", 1, 0), "step"}));
    // Read after the run, so these are the final values; one end signal belongs to a scan that was
    // not stopped.
    QCOMPARE(m_finishes, 1);
    QVERIFY(IsConverted.load());
    QCOMPARE(m_worker->m_ulProgressMax, quint64(5));
    QCOMPARE(listOfPathOfEmlxPart, QStringList({part2, part10}));
    QCOMPARE(g_nUnreadableFiles.load(), 0);

    // The UTF-8 message list and the UTF-16 part list stay; the two that were read are gone.
    const QString r = m_root;
    QCOMPARE(TestUtil::readFile(m_cache + "/CorvaneHalvornEmlx"),
             (r + "/RSS/Apple Hot News.rssmbox/Messages/7.emlx\n" + r + "/W.mbox/Messages/1.emlx\n" + r
              + "/W.mbox/Messages/2.emlx\n" + r + "/W.mbox/Messages/10.emlx\n" + r + "/X.mbox/Messages/5.partial.emlx\n")
                 .toUtf8());
    // FF FE is the byte order mark of little-endian UTF-16.
    QVERIFY(TestUtil::readFile(m_cache + "/CorvaneEmlxPart").startsWith("\xff\xfe"));
    QVERIFY(!listFileExists("CorvaneEmlx"));
    QVERIFY(!listFileExists("CorvaneHalvornEmlxPart"));

    // Records: path, number, count, marker, in scan order.
    QCOMPARE(m_window.calls.size(), 2);
    QCOMPARE(m_window.calls[0].newId, firstId);
    QCOMPARE(m_window.calls[0].parentId, quint64(501));
    FldrAtrib* w = FindFolderRecord(firstId);
    QVERIFY(w);
    QCOMPARE(w->ullMsgCount, quint64(3));
    // Stays at 2 although the folder holds 3: the expected signals above show 0 for the first
    // message of W and 2 for both that follow.
    QCOMPARE(w->nCountShown, 2);
    QList<quint64> numbers;
    for (MailAtrib* m = w->pFirstMail.load(); m; m = m->pNext.load())
        numbers.append(m->ullMsgNo);
    QCOMPARE(numbers, QList<quint64>({1, 2, 10}));
    MailAtrib* first = w->pFirstMail.load();
    QCOMPARE(Utf16Text(first->pPath, first->nPathBytes), r + "/W.mbox/Messages/1.emlx");
    // nPathBytes leaves out the closing zero. Half of it is the number of UTF-16 units, so this
    // index is the unit just past the text.
    QCOMPARE(first->pPath[first->nPathBytes / 2], ushort(0));

    // A second scan in the process: the ids go on after the last one.
    m_window.reset();
    runScan();
    // W and X took firstId and firstId + 1, so the next folder gets firstId + 2. The parent keeps
    // its number, because the store's own node is not numbered anew.
    QCOMPARE(m_window.calls.first().newId, firstId + 2);
    QCOMPARE(m_window.calls.first().parentId, quint64(501));
}

void TstScanJob::listOrderEmptyLinesAndRss()
{
    for (const char* rel : {"A.mbox/1.emlx", "A.mbox/2.emlx", "B.mbox/3.emlx", "A.mbox/4.emlx",
                            "RSS/Apple Hot News.rssmbox/5.emlx", "rss/apple hot news.rssmbox/6.emlx"})
        QVERIFY(!addMessage(rel).isEmpty());
    // Mixes the folders on purpose: A comes back after B, and empty lines stand at the start and
    // in between. A sorted search would give neither.
    fakeList({"", "A.mbox/1.emlx", "A.mbox/2.emlx", "RSS/Apple Hot News.rssmbox/5.emlx", "B.mbox/3.emlx", "",
              "A.mbox/4.emlx", "rss/apple hot news.rssmbox/6.emlx"});
    const QStringList events = runScan();
    // Eight lines give eight steps, empty and RSS lines included. On the return to A the list is
    // cleared again, but its count goes on to 3, so the old record was found and not made anew.
    QCOMPARE(events, QStringList({"show", "settings 8 Scanning Database. Please Wait...", "step",
                                  "clear", newItem("1", "A", 1, 0), "step",
                                  newItem("2", "A", 2, 2), "step",
                                  "step",
                                  "clear", newItem("3", "B", 1, 0), "step",
                                  "step",
                                  "clear", newItem("4", "A", 3, 2), "step",
                                  "clear", newItem("6", "apple hot news.rssmbox", 1, 0), "step"}));
    // Only the exact RSS mailbox is passed over; a feed of another name is listed like a mailbox.
    QCOMPARE(g_nFilesOutsideMailboxes.load(), 0);
    // Skipped lines do not keep the scan from ending in the ordinary way.
    QCOMPARE(m_finishes, 1);
}

void TstScanJob::onlyEmptyAndRssLines()
{
    IsConverted = true; // left from an earlier scan
    fakeList({"", "RSS/Apple Hot News.rssmbox/Messages/1.emlx", ""});
    const QStringList events = runScan();
    QCOMPARE(events, QStringList({"show", "settings 3 Scanning Database. Please Wait...", "step", "step", "step"}));
    // The worker has to set this back itself, since no message was listed; the old true would
    // report an empty scan as a success.
    QVERIFY(!IsConverted.load());
    // Not even a folder record is made for a line that is passed over.
    QVERIFY(StartFldrAtrib.load() == nullptr);
    QVERIFY(!listFileExists("CorvaneEmlx"));
    QCOMPARE(m_finishes, 1);
}

void TstScanJob::emptyStore()
{
    // A mailbox folder with a file that is no message, so the search has something to walk through
    // and still finds nothing.
    QVERIFY(!TestUtil::writeFile(QDir(m_root), "A.mbox/Info.plist", "x").isEmpty());
    const QStringList events = runScan();
    // A maximum of 0 is announced all the same, and no step follows. The list files that normally
    // stay are written even when they have no entries.
    QCOMPARE(events, QStringList({"show", "settings 0 Scanning Database. Please Wait..."}));
    QVERIFY(!IsConverted.load());
    QVERIFY(!listFileExists("CorvaneEmlx"));
    QVERIFY(listFileExists("CorvaneHalvornEmlx"));
    QVERIFY(listFileExists("CorvaneEmlxPart"));
    QCOMPARE(m_finishes, 1);
}

void TstScanJob::pathsKeptAsListed()
{
    // U+010D holds the byte 0x0D in UTF-16: nothing may take it for a CR.
    const QString mailbox = QString::fromUtf8("\u00dA\u010Det \u65e5");
    // The mailbox name has letters outside Latin-1 as well, and the part file lies in the same
    // folder, so both list files have to carry it.
    const QString message = addMessage(mailbox + ".mbox/8.emlx");
    const QString blank = addMessage(" W .mbox/9.emlx");
    const QString part = TestUtil::writeFile(QDir(m_root), mailbox + ".mbox/8.2.emlxpart", "x");
    QVERIFY(!message.isEmpty() && !blank.isEmpty() && !part.isEmpty());
    const QStringList events = runScan();
    QVERIFY(events.contains(newItem("8", mailbox, 1, 0)));
    // The blanks before and after the W belong to the folder's name; trimming a list line or a
    // name would lose the file.
    QVERIFY(events.contains(newItem("9", " W ", 1, 0)));
    QCOMPARE(listOfPathOfEmlxPart, QStringList(part));
    QStringList paths;
    for (FldrAtrib* f = StartFldrAtrib.load(); f; f = f->pNext.load())
        for (MailAtrib* m = f->pFirstMail.load(); m; m = m->pNext.load())
            paths.append(Utf16Text(m->pPath, m->nPathBytes));
    // The path with the leading blank comes first, since a blank sorts before the letter that
    // opens the other name.
    QCOMPARE(paths, QStringList({blank, message}));
}

void TstScanJob::stopDuringAMessage()
{
    for (const char* rel : {"W.mbox/1.emlx", "W.mbox/2.emlx", "W.mbox/3.emlx"})
        QVERIFY(!addMessage(rel).isEmpty());
    // The user confirms Stop while the first message is being handled.
    m_window.onCall = [](const QString&) { bStopFlag = true; };
    const QStringList events = runScan();
    QCOMPARE(events, QStringList({"show", "settings 3 Scanning Database. Please Wait...", "clear",
                                  newItem("1", "W", 1, 0), "step"}));
    // The message in hand is finished, with its item and its step, and the other two are not
    // begun. The worker sends no end signal after a stop and clears the flag itself.
    QCOMPARE(m_finishes, 0);
    QVERIFY(!bStopFlag.load());
    // The list files that were read are removed after a stop just as after a full scan; the other
    // two stay.
    QVERIFY(!listFileExists("CorvaneEmlx"));
    QVERIFY(!listFileExists("CorvaneHalvornEmlxPart"));
    QVERIFY(listFileExists("CorvaneHalvornEmlx"));
    QVERIFY(listFileExists("CorvaneEmlxPart"));
}

void TstScanJob::stopInsideALargeMessage_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("message") << "1.emlx";
    QTest::newRow("partial message") << "1.partial.emlx";
}

// A message read in blocks: the passes see the stop within one block, and the half-read message is
// neither listed nor counted as unreadable.
void TstScanJob::stopInsideALargeMessage()
{
    QFETCH(QString, name);
    QByteArray body = "From: a@example.org\nSubject: large\n\n";
    // More than three blocks, so that reading goes on well past the point where the flag is set
    // and a later block can notice it.
    while (body.size() < 3 * int(LineReader::kBlock))
        body += "a line of the body of a large message, read in blocks by every pass\n";
    QVERIFY(!TestUtil::writeFile(QDir(m_root), "W.mbox/" + name, QByteArray::number(body.size()) + "\n" + body)
                 .isEmpty());
    QVERIFY(!addMessage("W.mbox/2.emlx").isEmpty());
    // The flag is set while the folder node is made, before the body has been read through.
    m_window.onCall = [](const QString&) { bStopFlag = true; };
    const QStringList events = runScan();
    QCOMPARE(events, QStringList({"show", "settings 2 Scanning Database. Please Wait...", "clear", "step"}));
    QCOMPARE(g_nUnreadableFiles.load(), 0);
    // The folder's record was made before the stop and stays, but without a message: both ends of
    // its list are null and its count is 0.
    FldrAtrib* folder = FindFolderRecord(llParentIdRunning);
    QVERIFY(folder);
    QVERIFY(!folder->pFirstMail.load() && !folder->pLastMail.load());
    QCOMPARE(folder->ullMsgCount, quint64(0));
    QCOMPARE(m_finishes, 0);
}

void TstScanJob::unreadableInTheMiddle_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("vanished") << "vanished";
    QTest::newRow("fifo in its place") << "fifo";
    QTest::newRow("folder in its place") << "folder";
    QTest::newRow("link to a file outside the store") << "link";
    QTest::newRow("link to a device") << "device link";
    QTest::newRow("its folder swapped for a link after the listing") << "folder link";
    // Root may read a file whatever its mode, so under root this row would find the file readable
    // and fail.
    if (::geteuid() != 0)
        QTest::newRow("no permission") << "mode000";
}

void TstScanJob::unreadableInTheMiddle()
{
    QFETCH(QString, kind);
    QVERIFY(!addMessage("A.mbox/1.emlx").isEmpty());
    QVERIFY(!addMessage("A.mbox/3.emlx").isEmpty());
    // The path that the list names. What stands there depends on the row; for "vanished" nothing
    // is put there at all.
    const QString bad = m_root + "/B.mbox/2.emlx";
    QVERIFY(QDir().mkpath(m_root + "/B.mbox"));
    // A FIFO without a writer blocks a plain open for reading, and /dev/zero has no end, so a
    // worker that opened either like a file would hang until runScan() gives up.
    if (kind == "fifo" || kind == "device link")
        QVERIFY(TestUtil::makeSpecialFile(bad, kind));
    else if (kind == "folder")
        QVERIFY(QDir().mkpath(bad));
    else if (kind == "link")
        QVERIFY(TestUtil::makeSpecialFile(
            bad, kind, TestUtil::writeFile(QDir(m_tmp.path()), "outside.emlx", "20\nFrom: a@example.org\n\nbody\n")));
    else if (kind == "folder link")
        QVERIFY(QDir(m_root).rename("B.mbox", "B.away")
                && QFile::link(QFileInfo(TestUtil::writeFile(QDir(m_tmp.path()), "outside/2.emlx",
                                                             "20\nFrom: a@example.org\n\nbody\n"))
                                   .path(),
                               m_root + "/B.mbox"));
    else if (kind == "mode000")
        QVERIFY(!addMessage("B.mbox/2.emlx").isEmpty() && ::chmod(QFile::encodeName(bad).constData(), 0) == 0);
    // Names the file as a search would have found it before it was changed; the good messages
    // around it show that the scan goes on.
    fakeList({"A.mbox/1.emlx", "B.mbox/2.emlx", "A.mbox/3.emlx"});
    const QStringList events = runScan();
    // The unreadable file leaves no trace but its progress step and its count.
    QCOMPARE(events, QStringList({"show", "settings 3 Scanning Database. Please Wait...", "clear",
                                  newItem("1", "A", 1, 0), "step", "step", newItem("3", "A", 2, 2), "step"}));
    // Counted, so the user can be told. B is never asked for as a node, because its only file
    // could not be read, and the return to A needs no new node either.
    QCOMPARE(g_nUnreadableFiles.load(), 1);
    QCOMPARE(m_window.calls.size(), 1);
    QCOMPARE(m_finishes, 1);
    QVERIFY(IsConverted.load());
    QVERIFY(!listFileExists("CorvaneEmlx"));
}

// Removed after it was opened: the message is read from the descriptor opened, whatever stands in
// its place afterwards, small or read in blocks.
void TstScanJob::fileVanishesDuringThePasses_data()
{
    QTest::addColumn<bool>("large");
    QTest::addColumn<QString>("replacement"); // what stands in the file's place afterwards
    QTest::newRow("small") << false << QString();
    QTest::newRow("large") << true << QString();
    QTest::newRow("large, a FIFO in its place") << true << "fifo";
    QTest::newRow("large, a link in its place") << true << "link";
    QTest::newRow("large, a link to a device in its place") << true << "device link";
}

void TstScanJob::fileVanishesDuringThePasses()
{
    QFETCH(bool, large);
    QFETCH(QString, replacement);
    for (const char* rel : {"A.mbox/1.emlx", "B.mbox/2.emlx", "A.mbox/3.emlx"})
        QVERIFY(!addMessage(rel).isEmpty());
    // The given order puts B between the two messages of A, so the change happens with work both
    // done and still ahead.
    const QStringList paths = fakeList({"A.mbox/1.emlx", "B.mbox/2.emlx", "A.mbox/3.emlx"});
    const QString doomed = paths[1];
    if (large)
        TestUtil::writeFile(QDir(m_root), "B.mbox/2.emlx",
                            "20\nFrom: a@example.org\n\n" + QByteArray(int(LineReader::kBlock), 'x') + "\n");
    // Lies beside the store, not in it, so following the link put in the message's place would
    // leave the store.
    const QString outside = TestUtil::writeFile(QDir(m_tmp.path()), "outside.emlx", "20\nFrom: a@example.org\n\nbody\n");
    // Asked for B, the worker has its file open already; taking the name away now must not disturb
    // the reading. Other folders are left alone.
    m_window.onCall = [doomed, replacement, outside](const QString& name) {
        if (name != "B")
            return;
        QFile::remove(doomed);
        if (replacement == "fifo")
            ::mkfifo(QFile::encodeName(doomed).constData(), 0600);
        else if (replacement == "link")
            QFile::link(outside, doomed);
        else if (replacement == "device link")
            QFile::link("/dev/zero", doomed);
    };
    const QStringList events = runScan();
    // The second request is B's, since A came first. The later return to A finds its node and
    // makes no third request.
    FldrAtrib* b = FindFolderRecord(m_window.calls[1].newId);
    QVERIFY(b);
    QCOMPARE(events, QStringList({"show", "settings 3 Scanning Database. Please Wait...", "clear",
                                  newItem("1", "A", 1, 0), "step", "clear", newItem("2", "B", 1, 0), "step",
                                  "clear", newItem("3", "A", 2, 2), "step"}));
    // Not counted as unreadable: its count, its item and its sender all come from the file as it
    // was when opened.
    QCOMPARE(g_nUnreadableFiles.load(), 0);
    QCOMPARE(b->ullMsgCount, quint64(1));
    QCOMPARE(Utf16Text(b->pFirstMail.load()->pFrom, b->pFirstMail.load()->nFromBytes), QString("a@example.org\n"));
}

void TstScanJob::folderWithoutNode()
{
    for (const char* rel : {"Orphan.mbox/1.emlx", "Orphan.mbox/2.emlx", "W.mbox/3.emlx"})
        QVERIFY(!addMessage(rel).isEmpty());
    // The fake window gives no node for this name, as if the tree could not take the folder.
    m_window.withoutNode.insert("Orphan");
    const QStringList events = runScan();
    // The two messages of Orphan still make their steps, but no item is announced, as there is no
    // node to put it under. W after it is not affected.
    QCOMPARE(events, QStringList({"show", "settings 3 Scanning Database. Please Wait...", "clear", "step", "step",
                                  "clear", newItem("3", "W", 1, 0), "step"}));
    FldrAtrib* orphan = FindFolderRecord(m_window.calls[0].newId);
    QVERIFY(orphan && !orphan->pTreeItem);
    // The records are kept in full even without a node, while the shown count stays 0.
    QCOMPARE(orphan->ullMsgCount, quint64(2));
    QCOMPARE(orphan->nCountShown, 0);
}

void TstScanJob::emptyFolderPath()
{
    for (const char* rel : {"W.mbox/1.emlx", "42.emlx", "43.emlx", "Dragged/44.emlx"})
        QVERIFY(!addMessage(rel).isEmpty());
    // Message files in the store root or in a folder that is no mailbox have no folder to go in:
    // neither the id an earlier scan left nor the folder of the message before them.
    llParentIdRunning = 987654321;
    // Puts such files before and after a real mailbox, so both a stale id and the previous folder
    // are there to be picked up by mistake.
    fakeList({"42.emlx", "W.mbox/1.emlx", "43.emlx", "Dragged/44.emlx"});
    const QStringList events = runScan();
    QCOMPARE(events, QStringList({"show", "settings 4 Scanning Database. Please Wait...", "step", "clear",
                                  newItem("1", "W", 1, 0), "step", "step", "step"}));
    QVERIFY(IsConverted.load());
    // 42, 43 and 44 are counted as outside. They are not unreadable, so the other counter stays 0.
    QCOMPARE(g_nFilesOutsideMailboxes.load(), 3);
    QCOMPARE(g_nUnreadableFiles.load(), 0);
    // Sums the messages over all folders: had one of the three been put anywhere, this would
    // exceed 1.
    int records = 0;
    for (FldrAtrib* f = StartFldrAtrib.load(); f; f = f->pNext.load())
        records += int(f->ullMsgCount);
    QCOMPARE(records, 1);
}

void TstScanJob::refusedWorkingFolder()
{
    QVERIFY(!addMessage("W.mbox/1.emlx").isEmpty());
    // A plain file where a folder is needed, so the working folder cannot be used.
    const QString file = TestUtil::writeFile(QDir(m_tmp.path()), "not-a-folder", "x");
    WorkingFolder::setOverride(file, QString());
    IsConverted = true;
    const QStringList events = runScan();
    // The refusal comes before the progress sheet is announced, yet the end signal is still sent,
    // so a window waiting for it is released.
    QVERIFY(events.isEmpty());
    QVERIFY(!IsConverted.load());
    QCOMPARE(m_finishes, 1);
    // The file in the way keeps its content; the worker must not remove or overwrite it to make
    // room.
    QCOMPARE(TestUtil::readFile(file), QByteArray("x"));
}

void TstScanJob::fixtureStore()
{
    const QString root = TestUtil::fixturesDir() + "/hoover-testdata";
    if (!QFileInfo::exists(root))
        QSKIP("shared fixtures not present");
    m_strInputfilepath = root;
    const QStringList events = runScan();
    // The folder "emlx-4-missing-part" is no mailbox: its message file is told, not listed.
    QCOMPARE(events.size(), 6);
    // Two files are counted. The first makes a bare step because it lies outside any mailbox, the
    // second is the message that gets listed.
    QCOMPARE(events.mid(0, 4), QStringList({"show", "settings 2 Scanning Database. Please Wait...", "step", "clear"}));
    QVERIFY(events[4].startsWith("new ") && events[4].contains("|1498|lists|1|"));
    QCOMPARE(events[5], QString("step"));
    QCOMPARE(g_nFilesOutsideMailboxes.load(), 1);
    QCOMPARE(listOfPathOfEmlxPart,
             QStringList(root + "/data/lists.mbox/F2D0D67E-7B19-4C30-B2E9-B58FE4789D51/Data/1/Messages/1498.3.emlxpart"));
    // The mailbox hangs below the store's "data" folder.
    QCOMPARE(m_window.calls.size(), 2);
    QCOMPARE(m_window.calls[0].name, QString("data"));
    QCOMPARE(m_window.calls[1].name, QString("lists"));
    // Nodes are made from the top down, so the parent's id exists by the time the mailbox asks to
    // be hung below it.
    QCOMPARE(m_window.calls[1].parentId, m_window.calls[0].newId);
    QCOMPARE(m_finishes, 1);
}

// A Subject line and a body line of 64 MB each: the message is scanned, its body is shown and
// extracted whole and the export copies every byte.
void TstScanJob::longLines()
{
    // 67108864 bytes, far more than one read block, so such a line can only be handled in pieces.
    const int length = 64 * 1024 * 1024;
    const QByteArray subjectLine = "Subject: " + QByteArray(length, 's') + "\n";
    const QByteArray bodyLine = QByteArray(length, 'z') + "\n";
    // The part that the count in the file's first line covers. That line itself and the property
    // list after the message are left out of data, which the size check at the end relies on.
    const QByteArray data = "From: a@example.org\n" + subjectLine + "Content-Type: text/plain\n\n" + bodyLine + "end\n";
    const QString path = TestUtil::writeFile(QDir(m_root), "W.mbox/1.emlx",
                                             QByteArray::number(data.size()) + "\n" + data
                                                 + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                   "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"x\">\n"
                                                   "<plist version=\"1.0\"><dict/></plist>\n");
    QVERIFY(!path.isEmpty());
    const QStringList events = runScan();
    // show, settings, clear, new and step: one message, listed normally despite its size.
    QCOMPARE(events.size(), 5);
    QVERIFY(events[3].startsWith("new "));
    QCOMPARE(g_nUnreadableFiles.load(), 0);
    FldrAtrib* w = FindFolderRecord(m_window.calls[0].newId);
    QVERIFY(w && w->pFirstMail.load());
    const MailAtrib* mail = w->pFirstMail.load();
    // Of a field on one such line the start is kept.
    const QString subject = Utf16Text(mail->pSubject, mail->nSubjectBytes);
    // Cut, but not to nothing: the limit is that of one line read, and the lower bound guards
    // against a field dropped altogether.
    QVERIFY(subject.size() > 1000 && subject.size() <= LineReader::kLineMax);
    // Nothing but the filler is left, so neither the field name nor a line end has slipped into
    // the value.
    QVERIFY(subject.count(QLatin1Char('s')) == subject.size());
    // Filled by choose() with the range of the body; the two readers below work on the same range
    // and must agree.
    quint64 start = 0, end = 0;
    QCOMPARE(MessageBody::choose(*mail, &start, &end), MessageBody::PlainBody);
    LineReader reader;
    QVERIFY(reader.open(path));
    const QByteArray text = MessageBody::readLines(reader, start, end, MessageBody::LineEnds::Kept, true);
    QVERIFY(text.startsWith(bodyLine + "end"));
    // An attachment's bytes over the same range come whole too.
    QVERIFY(AttachmentExtractor::bytesFromMessage(reader, start, end).startsWith(bodyLine + "end"));

    // A new file, so its size is that of this one entry: the separator plus data, without the
    // leading count line or the property list.
    const QString mbox = m_tmp.path() + "/long.mbox";
    QVERIFY(AppendMboxEntry(path, mbox, false, {}).whole);
    QFile out(mbox);
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.size(), qint64(kMboxSeparator.size() + data.size()));
    QVERIFY(out.readAll().endsWith(bodyLine + "end\n"));
}

// The store folder chosen through a link is read from where the link leads; links inside it are not
// followed.
void TstScanJob::storeThroughALink_data()
{
    // With a trailing slash the system resolves the link by itself, so the two spellings can take
    // different ways through the code and both are tried.
    QTest::addColumn<QString>("suffix"); // after the link's name as the store folder is given
    QTest::newRow("link") << "";
    QTest::newRow("link with a trailing /") << "/";
}

void TstScanJob::storeThroughALink()
{
    QFETCH(QString, suffix);
    QVERIFY(!addMessage("W.mbox/Messages/1.emlx").isEmpty());
    // Outside the store, so its message can be reached only through the links placed below.
    const QString elsewhere = m_tmp.filePath(QStringLiteral("elsewhere%1").arg(quintptr(this)));
    QVERIFY(!TestUtil::writeFile(QDir(elsewhere), "E.mbox/Messages/2.emlx", "20\nFrom: a@example.org\n\nbody\n").isEmpty());
    // Two kinds of link inside the store, one to a whole mailbox and one to a single message.
    // Following either would raise the announced number above 1.
    QVERIFY(QFile::link(elsewhere + "/E.mbox", m_root + "/E.mbox"));
    QVERIFY(QFile::link(elsewhere + "/E.mbox/Messages/2.emlx", m_root + "/W.mbox/Messages/3.emlx"));
    const QString link = m_root + ".link";
    QVERIFY(QFile::link(m_root, link));
    m_strInputfilepath = link + suffix;
    const QStringList events = runScan();
    QCOMPARE(events, QStringList({"show", "settings 1 Scanning Database. Please Wait...", "clear",
                                  newItem("1", "W", 1, 0), "step"}));
    QVERIFY(IsConverted.load());
    // The links were left out when the list was made, so they do not turn up as unreadable files
    // either.
    QCOMPARE(g_nUnreadableFiles.load(), 0);
    // The scan replaces the path given with the real one, and the message paths recorded below
    // start from it, not from the link.
    QCOMPARE(m_strInputfilepath, QFileInfo(m_root).canonicalFilePath());
    const MailAtrib* mail = EndFldrAtrib.load()->pFirstMail.load();
    QCOMPARE(Utf16Text(mail->pPath, mail->nPathBytes), QFileInfo(m_root).canonicalFilePath() + "/W.mbox/Messages/1.emlx");
}

QTEST_MAIN(TstScanJob)
#include "tst_scanjob.moc"
#include "moc_FakeTreeWindow.cpp"
