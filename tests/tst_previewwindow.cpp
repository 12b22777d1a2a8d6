// The preview in the main window: header fields, body in the web view, the attachment list and the
// opening of an attachment.
#include "AttachmentExtractor.h"
#include "Globals.h"
#include "HeaderTextBrowser.h"
#include "PreviewWindow.h"
#include "Records.h"
#include "MessageParts.h"
#include "MessagePasses.h"
#include "MessageReader.h"
#include "ScaningThread.h"
#include "SelectData.h"
#include "TestUtil.h"
#include "TextBrowser.h"
#include "UserPrompt.h"
#include "WorkingFolder.h"
#include <QComboBox>
#include <QScrollBar>
#include <QTreeWidget>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>
#include <memory>
#include <sys/stat.h>

namespace {

// The source directory is a string literal supplied by the build and is joined to the path at
// compile time, so the macro must expand to a quoted string.
QString fixture(const QString& name)
{
    return QStringLiteral(CORVANE_SOURCE_DIR "/tests/fixtures/preview/") + name;
}

// What a message box looked like when it was answered. The values are copied because the tests
// look at them after the box has been dealt with.
struct Box
{
    QString title, text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    bool hasParent;
};

} // namespace

// Drives a real main window over message files written to a temporary folder. Each test turns
// files into global records with parse, lists them with listFolder, which also previews the first
// row, and then compares three places: the texts kept in the window, the header fields and the web
// view. init and cleanup build and remove everything around each test, since records, flags and
// the working folder are shared by the whole process.
class TstPreviewWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void previewsHeadersBodyAndAttachments();
    void selectionPreviewsTheSelectedRow();
    void failedPreviewClearsKeptTexts();
    void messagesSharingANumber();
    void unreadableMessageFile();
    void specialFileSinceTheScan_data();
    void specialFileSinceTheScan();
    void messageWithoutAttachmentsHidesTheList();
    void elidedHeaderFields();
    void dateFieldHoldsTheLongestDate_data();
    void dateFieldHoldsTheLongestDate();
    void openingAttachments();
    void partialMessageFixture();

private:
    // A message record parsed from path by the scan's own passes, in folder 502.
    MailAtrib* parse(const QString& path, quint64 number);
    QTreeWidgetItem* folderItem();
    QString frameText();
    void listFolder();

    // Made anew by init for each test. The selection window and the scan thread reached through it
    // are deleted separately in cleanup.
    std::unique_ptr<PreviewWindow> w;
    QTemporaryDir* m_tmp = nullptr;
    // Belongs to the global folder records, not to the test, and is looked up again in each init.
    FldrAtrib* m_folder = nullptr;
    QList<Box> m_boxes;
};

void TstPreviewWindow::init()
{
    m_tmp = new QTemporaryDir;
    // Set before the window is made, so that whatever it stores goes to the temporary folder and
    // not to the user's own cache and settings.
    WorkingFolder::setOverride(m_tmp->filePath("cache"), m_tmp->filePath("config"));
    FreeAllRecords();
    bProcessRunning = false;
    m_boxes.clear();
    // Answers each box with OK at once, so no test hangs on a click, and keeps a copy for the
    // checks.
    UserPrompt::setBoxAnswerer([this](QMessageBox* box) {
        m_boxes.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                        box->parent() != nullptr});
        return int(QMessageBox::Ok);
    });
    w.reset(new PreviewWindow);
    w->m_pSelectData->hide();
    w->resize(1200, 700);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Creates folder 502 below 501. Its record carries the tree item that listFolder selects, so
    // this has to come before any message is added.
    w->LeftTreeView(501, 502, QStringLiteral("Inbox"));
    m_folder = FindFolderRecord(502);
    QVERIFY(m_folder);
}

void TstPreviewWindow::cleanup()
{
    // Both are reached through the window's members, so they have to go before w.reset().
    delete w->m_pSelectData;
    delete w->m_pScaningThread;
    w.reset();
    FreeAllRecords();
    UserPrompt::setBoxAnswerer({});
    WorkingFolder::setOverride(QString(), QString());
    // The folder goes last, after the window that may still use files in it.
    delete m_tmp;
}

// Does for one file what the scan does: read it, note the byte ranges of the text bodies, then the
// header fields. A file that cannot be read still gives a record with path and number, so the test
// goes on and fails at its own check, with the warning as a hint.
MailAtrib* TstPreviewWindow::parse(const QString& path, quint64 number)
{
    MessageParts parts;
    MailAtrib* mail = NewMailAtrib();
    StoreUtf16(mail->pPath, mail->nPathBytes, path, true);
    mail->ullMsgNo = number;
    if (MessageReader::read(path, &parts)) {
        LocateTextBodies(parts, mail);
        ScanHeaderFields(parts, mail);
    } else {
        qWarning("the scan could not read %s", qPrintable(path));
    }
    // Messages are added in the order of the calls; the tests rely on this when they take row 1
    // for the second one.
    AppendMailRecord(m_folder, mail);
    return mail;
}

QTreeWidgetItem* TstPreviewWindow::folderItem()
{
    return m_folder->pTreeItem;
}

void TstPreviewWindow::listFolder()
{
    // The folder must be current before the listing, because the preview of a row looks at the
    // current folder and ends without one.
    w->m_pLeftTreeWidget->setCurrentItem(folderItem());
    w->ShowindivisualMailItemsInfo(folderItem(), 0);
}

// Waits up to a second for a first load, then until 200 ms pass without another, so that the text
// is not taken from the blank page. If everything had loaded before the call, the first wait
// merely runs out and the text is read all the same.
QString TstPreviewWindow::frameText()
{
    // The body is set after the blank page; wait until the view has settled on it.
    QWebView* view = w->m_pTextBrowser->m_pWebView;
    QSignalSpy loaded(view, &QWebView::loadFinished);
    loaded.wait(1000);
    while (loaded.wait(200)) {
    }
    return view->page()->mainFrame()->toPlainText();
}

void TstPreviewWindow::previewsHeadersBodyAndAttachments()
{
    const QString path = fixture("4711.emlx");
    const QByteArray bytes = TestUtil::readFile(path);
    // A missing fixture must stop the test here; otherwise the searches below would return -1 and
    // turn into huge offsets.
    QVERIFY(!bytes.isEmpty());
    MailAtrib* mail = parse(path, 4711);
    QVERIFY(mail->ullHtmlStart && mail->ullHtmlEnd);
    // Attachment records as the attachment pass would make them.
    const int notes = bytes.indexOf("SGVsbG8");
    const int data = bytes.indexOf("AAECAwQF");
    // An attachment is a byte range in the file, from its encoded text to the boundary after it.
    // The search for the boundary starts at the attachment, as the same boundary also stands
    // before earlier parts.
    TestUtil::addAttachment(mail, "../../notes.txt", quint64(notes), quint64(bytes.indexOf("--outer", notes)));
    TestUtil::addAttachment(mail, "data.bin", quint64(data), quint64(bytes.indexOf("--outer--", data)));

    listFolder();
    TextBrowser* pane = w->m_pTextBrowser;
    // The window keeps the text as it came, with its tags and a closing line break; the fields
    // show a version prepared for display.
    QCOMPARE(w->m_strFrom, QString("\"Alice <b>Bold</b>\" <alice@example.org>\n"));
    QVERIFY(w->m_strTo.startsWith("To: Bob <bob@example.org>,"));
    QVERIFY(w->m_strSubject.startsWith(QString::fromUtf8("Caf\xc3\xa9 report")));
    // The field's own choice: this sender looks like markup and is shown as rich text.
    QVERIFY(pane->fromBrowser->toPlainText().startsWith("\"Alice Bold\""));
    QVERIFY(!pane->toBrowser->toPlainText().contains('\n'));
    QVERIFY(pane->toBrowser->toPlainText().startsWith("To: Bob"));
    QVERIFY(pane->subjBrowser->toPlainText().startsWith(QString::fromUtf8("Caf\xc3\xa9 report")));
    QVERIFY(!pane->dateBrowser->toPlainText().isEmpty());

    const QString text = frameText();
    QVERIFY2(text.contains(QString::fromUtf8("Caf\xc3\xa9 report")), qPrintable(text));
    QVERIFY(text.contains("second sheet"));
    QVERIFY(!text.contains("SCRIPT RAN"));
    // The message has an HTML body, so its plain text alternative must not appear as well.
    QVERIFY(!text.contains("Plain caf"));

    QComboBox* box = pane->comBoxAttch;
    QVERIFY(box->isVisible());
    // Row 0 is the heading and attachment n stands in row n + 1, so two attachments make three
    // rows.
    QCOMPARE(box->count(), 3);
    QCOMPARE(box->itemText(0), QString("Attachment List"));
    QCOMPARE(box->itemText(1), QString("../../notes.txt"));
    QCOMPARE(box->itemText(2), QString("data.bin"));
    QCOMPARE(box->currentIndex(), 0);
    const QString folder = AttachmentExtractor::folderPath();
    // The file name is the attachment's index followed by the last part of its name:
    // "../../notes.txt" at index 0 becomes "0notes.txt". The list shows the full name, but the
    // path in it cannot lead out of the folder.
    QCOMPARE(TestUtil::readFile(folder + "/0notes.txt"), QByteArray("Hello attachment\n"));
    // The bytes 0 to 31 include the zero byte and the line breaks, which would get lost if the
    // data were handled as text anywhere.
    QByteArray expected;
    for (int i = 0; i < 32; ++i)
        expected.append(char(i));
    QCOMPARE(TestUtil::readFile(folder + "/1data.bin"), expected);
}

void TstPreviewWindow::selectionPreviewsTheSelectedRow()
{
    QDir dir(m_tmp->path());
    // The count of 9 is not the real length, which is 27 bytes; for this message only the subject
    // is checked.
    const QString a = TestUtil::writeFile(dir, "1.emlx", "9\nSubject: first\n\nfirst body\n");
    // The byte count ends the body, as in a real message file.
    const QByteArray second = "Subject: second\nContent-Type: text/plain\n\nsecond body\n";
    const QString b = TestUtil::writeFile(dir, "2.emlx", QByteArray::number(second.size()) + "\n" + second
                                                             + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    parse(a, 1);
    parse(b, 2);
    listFolder();
    // Listing alone has already previewed the first row.
    QCOMPARE(w->m_strSubject, QString("first\n"));
    QTreeWidget* list = w->m_pCenterTreeWidget;
    QCOMPARE(list->topLevelItemCount(), 2);
    // Changing the selection is enough here; no click handler is called.
    list->setCurrentItem(list->topLevelItem(1));
    QCOMPARE(w->m_strSubject, QString("second\n"));
    QVERIFY(frameText().contains("second body"));
    // An empty selection leaves the last preview.
    list->clearSelection();
    QCOMPARE(w->m_strSubject, QString("second\n"));
    QCOMPARE(w->m_pTextBrowser->subjBrowser->toPlainText(), QString("second"));
}

void TstPreviewWindow::failedPreviewClearsKeptTexts()
{
    QDir dir(m_tmp->path());
    const QString a = TestUtil::writeFile(dir, "1.emlx", "9\nFrom: someone\nSubject: kept\n\nbody\n");
    parse(a, 1);
    listFolder();
    QCOMPARE(w->m_strFrom, QString("someone\n"));
    // A row whose record is gone: the preview ends, and a resize shows nothing old.
    auto* stray = new QTreeWidgetItem(w->m_pCenterTreeWidget);
    // Column 5 carries the message number, and no record has the number 999.
    stray->setText(5, "999");
    w->OnMessageSubjectClicked(stray, 0);
    QVERIFY(w->m_strFrom.isEmpty() && w->m_strSubject.isEmpty() && w->m_strTo.isEmpty());
    // A resize fits the header lines again from the kept texts, so anything left in those would
    // reappear in the fields.
    w->resize(1100, 700);
    QTest::qWait(50);
    QVERIFY(w->m_pTextBrowser->fromBrowser->toPlainText().isEmpty());
    QVERIFY(w->m_pTextBrowser->subjBrowser->toPlainText().isEmpty());

    // Listing a folder without messages clears them as well.
    listFolder();
    QCOMPARE(w->m_strSubject, QString("kept\n"));
    // A second folder below the same parent, with a record but no messages.
    w->LeftTreeView(501, 503, QStringLiteral("Empty"));
    QTreeWidgetItem* empty = FindFolderRecord(503)->pTreeItem;
    w->m_pLeftTreeWidget->setCurrentItem(empty);
    w->ShowindivisualMailItemsInfo(empty, 0);
    QVERIFY(w->m_strFrom.isEmpty() && w->m_strSubject.isEmpty() && w->m_strTo.isEmpty());
    w->resize(1000, 700);
    QTest::qWait(50);
    QVERIFY(w->m_pTextBrowser->subjBrowser->toPlainText().isEmpty());
}

void TstPreviewWindow::messagesSharingANumber()
{
    // File names that are not numbers give both records the number 0; each row keeps its own.
    QDir dir(m_tmp->path());
    parse(TestUtil::writeFile(dir, "a.emlx", "9\nSubject: one\n\n"), 0);
    parse(TestUtil::writeFile(dir, "b.emlx", "9\nSubject: two\n\n"), 0);
    listFolder();
    QCOMPARE(w->m_strSubject, QString("one\n"));
    w->m_pCenterTreeWidget->setCurrentItem(w->m_pCenterTreeWidget->topLevelItem(1));
    QCOMPARE(w->m_strSubject, QString("two\n"));
    // Without a current folder the preview ends before the record is read.
    w->m_pLeftTreeWidget->setCurrentItem(nullptr);
    // The row is still in the list, so only the missing folder can end the preview.
    w->OnMessageSubjectClicked(w->m_pCenterTreeWidget->topLevelItem(0), 0);
    QVERIFY(w->m_strSubject.isEmpty());
    QVERIFY(w->m_pTextBrowser->subjBrowser->toPlainText().isEmpty());
}

// The record is filled by hand, as there is no file to parse. It claims a body and an attachment
// at bytes 3 to 10, so the preview has a reason to open the file and must cope when that fails:
// the subject comes from the record and still shows, while the attachment list and the body stay
// empty.
void TstPreviewWindow::unreadableMessageFile()
{
    MailAtrib* mail = NewMailAtrib();
    mail->ullMsgNo = 5;
    StoreUtf16(mail->pPath, mail->nPathBytes, m_tmp->filePath("absent.emlx"), true);
    StoreUtf16(mail->pSubject, mail->nSubjectBytes, "still shown");
    mail->ullPlainStart = 3;
    mail->ullPlainEnd = 10;
    TestUtil::addAttachment(mail, "a.pdf", 3, 10);
    AppendMailRecord(m_folder, mail);
    listFolder();
    QCOMPARE(w->m_pTextBrowser->subjBrowser->toPlainText(), QString("still shown"));
    QCOMPARE(w->m_pTextBrowser->comBoxAttch->count(), 0);
    QVERIFY(frameText().isEmpty());
}

// A message or part file that became a FIFO, a link out of the store or a link to a device after the
// scan: the preview neither waits on it nor shows what it leads to.
void TstPreviewWindow::specialFileSinceTheScan_data()
{
    TestUtil::addSpecialFileRows();
}

void TstPreviewWindow::specialFileSinceTheScan()
{
    QFETCH(QString, kind);
    QFETCH(bool, asPart);
    const QByteArray data = "From: a@example.org\nSubject: kept\nContent-Type: text/plain\n\nthe body\n";
    // The message lies inside Box.mbox, and the file "secret" written below lies beside it, so a
    // link to that one leads out of the store.
    const QString path = TestUtil::writeFile(QDir(m_tmp->path()), "Box.mbox/Messages/7.emlx",
                                             QByteArray::number(data.size()) + "\n" + data);
    const QString part = TestUtil::writeFile(QDir(m_tmp->path()), "Box.mbox/Messages/7.2.emlxpart", "QUJD\n");
    // The order matters: the file is parsed while it is still an ordinary one and replaced
    // afterwards, so the record holds valid ranges for something that has since changed.
    MailAtrib* mail = parse(path, 7);
    QVERIFY(mail->ullPlainStart && mail->ullPlainEnd);
    // An attachment kept in its own part file has no range in the message, so both offsets are 0
    // and the path is given instead.
    TestUtil::addAttachment(mail, "a.bin", 0, 0, part);
    const QString victim = asPart ? part : path;
    const QString outside = TestUtil::writeFile(QDir(m_tmp->path()), "secret", "SECRET\n");
    // The ordinary file has to go first, so that the special one can take over its name.
    QVERIFY(QFile::remove(victim));
    QVERIFY(TestUtil::makeSpecialFile(victim, kind, outside));

    listFolder();
    // Holds for both kinds of victim, as the subject comes from the record and not from the file.
    QCOMPARE(w->m_pTextBrowser->subjBrowser->toPlainText(), QString("kept"));
    QComboBox* box = w->m_pTextBrowser->comBoxAttch;
    if (asPart) {
        // The part is listed without a file, as a part file that is gone.
        QCOMPARE(box->count(), 2);
        QVERIFY(box->itemData(1).toString().isEmpty());
        QVERIFY(frameText().contains("the body"));
    } else {
        // Without the message file even the attachment in the intact part file is left out, as for
        // a file that is absent.
        QCOMPARE(box->count(), 0);
        QVERIFY(frameText().isEmpty());
    }
}

void TstPreviewWindow::messageWithoutAttachmentsHidesTheList()
{
    QDir dir(m_tmp->path());
    // The text before the attachment takes 17 bytes, so "YWJj" starts at 17 and "--b--" at 22. The
    // range between them includes the line break, which decoding has to ignore.
    const QByteArray file = "9\nSubject: with\n\n" + QByteArray("abc").toBase64() + "\n--b--\n";
    const QString a = TestUtil::writeFile(dir, "1.emlx", file);
    const QString b = TestUtil::writeFile(dir, "2.emlx", "9\nSubject: without\n\nplain\n");
    MailAtrib* with = parse(a, 1);
    TestUtil::addAttachment(with, "x.txt", quint64(file.indexOf("YWJj")), quint64(file.indexOf("--b--")));
    parse(b, 2);
    listFolder();
    QComboBox* box = w->m_pTextBrowser->comBoxAttch;
    QVERIFY(box->isVisible());
    QCOMPARE(TestUtil::readFile(AttachmentExtractor::folderPath() + "/0x.txt"), QByteArray("abc"));
    w->m_pCenterTreeWidget->setCurrentItem(w->m_pCenterTreeWidget->topLevelItem(1));
    QVERIFY(box->isHidden());
    QCOMPARE(box->count(), 0);
    // Moving to a message without attachments also removes the folder with the previous message's
    // files; an extracted file does not outlive its preview.
    QVERIFY(!QFileInfo::exists(AttachmentExtractor::folderPath()));
}

void TstPreviewWindow::elidedHeaderFields()
{
    QDir dir(m_tmp->path());
    QString subject;
    // Sixty words are far wider than the field, so the closing END can only be seen if nothing was
    // cut.
    for (int i = 0; i < 60; ++i)
        subject += QStringLiteral("word%1 ").arg(i);
    subject += "END";
    QByteArray from = "From: ";
    for (int i = 0; i < 30; ++i)
        from += "Wide Sender Name " + QByteArray::number(i) + " <w" + QByteArray::number(i) + "@example.org>, ";
    const QString a = TestUtil::writeFile(dir, "1.emlx", "9\nSubject: " + subject.toUtf8() + "\n" + from
                                          + "\nTo: a@x.org,\n b@y.org\n\nbody\n");
    parse(a, 1);
    // The desktop's font as Qt has it on X11 without a desktop theme: smaller than the fields' own.
    w->setFont(QFont(w->font().family(), 9));
    QCOMPARE(w->m_pTextBrowser->subjBrowser->font().pointSize(), 11);
    listFolder();
    TextBrowser* pane = w->m_pTextBrowser;
    const QString shown = pane->subjBrowser->toPlainText();
    // The cut is marked with the single ellipsis character, not with three dots. Only the field is
    // shortened; the window keeps the whole subject, which a wider field would need.
    QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
    QVERIFY(shown.startsWith("word0 word1"));
    QVERIFY(!shown.contains("END"));
    QVERIFY(w->m_strSubject.endsWith("END\n"));
    // Short enough to be shown whole, but its folded line becomes one line with a single space,
    // while the kept text still has the break.
    QCOMPARE(pane->toBrowser->toPlainText(), QString("To: a@x.org, b@y.org"));
    QVERIFY(w->m_strTo.contains('\n'));
    QVERIFY(pane->fromBrowser->toPlainText().endsWith(QChar(0x2026)));

    // Measured with each field's own font, the elided line ends inside the field: the ellipsis is the
    // last thing seen and no letter is cut at the edge; the same after a resize.
    auto whole = [](HeaderTextBrowser* field) {
        const int margins = int(2 * field->document()->documentMargin());
        return QFontMetrics(field->font()).horizontalAdvance(field->toPlainText()) + margins
                   <= field->viewport()->width()
               && field->horizontalScrollBar()->maximum() == 0;
    };
    for (HeaderTextBrowser* field : {pane->subjBrowser, pane->fromBrowser, pane->toBrowser})
        QVERIFY2(whole(field), qPrintable(field->toPlainText()));
    // Remembers the number of characters that fit at a window width of 1200; at 1050 fewer must
    // fit, which shows that the line was shortened again and not just clipped.
    const int wide = pane->subjBrowser->toPlainText().size();
    w->resize(1050, 700);
    // The window system may deliver the new size late, so the check is repeated until it holds.
    QTRY_COMPARE(w->width(), 1050);
    QVERIFY(pane->subjBrowser->toPlainText().size() < wide);
    for (HeaderTextBrowser* field : {pane->subjBrowser, pane->fromBrowser, pane->toBrowser})
        QVERIFY2(whole(field), qPrintable(field->toPlainText()));
}

void TstPreviewWindow::dateFieldHoldsTheLongestDate_data()
{
    QTest::addColumn<QByteArray>("date");
    QTest::newRow("afternoon") << QByteArray("28 Sep 2026 12:55:20 PM");
    QTest::newRow("morning") << QByteArray("30 May 2026 12:00:00 AM");
    QTest::newRow("wide digits") << QByteArray("08 Dec 2088 08:48:08 PM");
    // The field's font (checked below).
    QTest::newRow("widest") << TextBrowser::WidestDateText(QFontMetrics(QFont("Lucida Grande", 11))).toLatin1();
}

// Puts each date into the date field and checks that it is shown in full. Font and margins are
// part of the sum, so a change to either can make a long date too wide.
void TstPreviewWindow::dateFieldHoldsTheLongestDate()
{
    QFETCH(QByteArray, date);
    QDir dir(m_tmp->path());
    const QString a = TestUtil::writeFile(dir, "1.emlx", "9\nSubject: s\n\nbody\n");
    MailAtrib* mail = parse(a, 1);
    // Replaces the date after parsing and before the listing, which takes it from the record. The
    // length is kept separately and has to be set along with the text.
    StoreBytes(mail->pDate, date);
    mail->nDateLen = date.size();
    listFolder();
    HeaderTextBrowser* field = w->m_pTextBrowser->dateBrowser;
    QCOMPARE(field->toPlainText(), QString::fromLatin1(date));
    QCOMPARE(field->font().family(), QStringLiteral("Lucida Grande"));
    const int margins = int(2 * field->document()->documentMargin());
    QVERIFY2(field->fontMetrics().horizontalAdvance(QString::fromLatin1(date)) + margins <= field->viewport()->width(),
             qPrintable(QString::number(field->width())));
    QCOMPARE(field->horizontalScrollBar()->maximum(), 0);
    // The field may grow for a wide date but must not get narrower than 190, and its height stays
    // at 25.
    QVERIFY(field->width() >= 190);
    QCOMPARE(field->height(), 25);
}

void TstPreviewWindow::openingAttachments()
{
    QDir dir(m_tmp->path());
    QByteArray file = "9\nSubject: files\n\n";
    // Start is 18 and end is 31: the eight bytes of "%PDF-1.4" become twelve characters in base64,
    // and the line break adds one.
    const int start = file.size();
    file += QByteArray("%PDF-1.4").toBase64() + "\n";
    const int end = file.size();
    file += "--b--\n";
    const QString path = TestUtil::writeFile(dir, "1.emlx", file);
    MailAtrib* mail = parse(path, 1);
    // The first two attachments share the same bytes and differ only in their names, so any
    // difference in the outcome comes from the extension.
    TestUtil::addAttachment(mail, "a.pdf", quint64(start), quint64(end));
    TestUtil::addAttachment(mail, "b.xyz", quint64(start), quint64(end));
    TestUtil::addAttachment(mail, "gone.pdf", 0, 0, dir.filePath("missing.emlxpart"));
    listFolder();
    const QString folder = AttachmentExtractor::folderPath();

    const QString argsFile = dir.filePath("args.txt");
    const QString gio = TestUtil::writeFile(dir, "bin/gio",
        "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + argsFile.toUtf8() + "'\n"
        "case \"$2\" in *.xyz) echo 'gio: no handler' >&2; exit 2;; esac\nexit 0\n");
    // Without the execute permission the search through PATH would pass over the script and could
    // find the real program.
    QVERIFY(QFile::setPermissions(gio, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", dir.filePath("bin").toUtf8() + ":" + oldPath);

    // Row 0 is the heading of the list; choosing it must start nothing.
    w->OnIndexChange(0);
    QVERIFY(!QFile::exists(argsFile));
    w->OnIndexChange(1);
    // Read directly after the call, so the program must have finished by the time OnIndexChange
    // returns.
    QCOMPARE(TestUtil::readFile(argsFile), "open\n" + (folder + "/0a.pdf").toUtf8() + "\n");
    QVERIFY(m_boxes.isEmpty());
    // The script's exit code 2 has to come out as the message about the unknown format.
    w->OnIndexChange(2);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].text, QString("Unknown file format."));
    QCOMPARE(m_boxes[0].title, QString("Corvane Tessalind"));
    QCOMPARE(m_boxes[0].icon, QMessageBox::Information);
    QCOMPARE(m_boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!m_boxes[0].hasParent);
    // No file was written for the missing part file: nothing is opened and nothing is shown.
    QFile::remove(argsFile);
    w->OnIndexChange(3);
    QVERIFY(!QFile::exists(argsFile));
    QCOMPARE(m_boxes.size(), 1);
    qputenv("PATH", oldPath);
}

void TstPreviewWindow::partialMessageFixture()
{
    const QString messages = TestUtil::fixturesDir()
        + "/hoover-testdata/data/lists.mbox/F2D0D67E-7B19-4C30-B2E9-B58FE4789D51/Data/1/Messages";
    const QString path = messages + "/1498.partial.emlx";
    // The sample mails may be missing from a checkout; that is a skip and not a failure.
    if (!QFile::exists(path))
        QSKIP("hoover-testdata fixtures are absent");
    MailAtrib* mail = parse(path, 1498);
    if (!mail->pFirstAttach.load()) // the attachment pass fills these when it is there
        TestUtil::addAttachment(mail, "document.pdf", 0, 0, messages + "/1498.3.emlxpart");
    listFolder();
    QComboBox* box = w->m_pTextBrowser->comBoxAttch;
    QVERIFY(box->count() >= 2);
    int pdfRow = -1;
    // Starts at 1 to pass over the heading. Should several names end in .pdf, the last one counts.
    for (int i = 1; i < box->count(); ++i) {
        if (box->itemText(i).endsWith(".pdf"))
            pdfRow = i;
    }
    QVERIFY(pdfRow > 0);
    // The file name is built from the attachment's index, which is one less than its row.
    const QString file = AttachmentExtractor::folderPath() + "/"
        + AttachmentExtractor::fileName(pdfRow - 1, box->itemText(pdfRow));
    const QByteArray pdf = TestUtil::readFile(file);
    // The exact size shows that the part was written completely; the start alone would also match
    // a file cut short.
    QCOMPARE(pdf.size(), 55904);
    QVERIFY(pdf.startsWith("%PDF"));
    QVERIFY(!w->m_strSubject.isEmpty());
}

QTEST_MAIN(TstPreviewWindow)
#include "tst_previewwindow.moc"
