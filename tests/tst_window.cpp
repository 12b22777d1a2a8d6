// The main window: construction, actions, menus, toolbar, panes, folder tree, message list, close guard.
#include "ConsoleUser.h"
#include "Globals.h"
#include "HeaderTextBrowser.h"
#include "PreviewWindow.h"
#include "AnnouncementInbox.h"
#include "Records.h"
#include "ScaningThread.h"
#include "SelectData.h"
#include "TestUtil.h"
#include "TextBrowser.h"
#include "UserPrompt.h"
#include "WorkingFolder.h"
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <unistd.h>
#include <QToolBar>
#include <QTreeWidgetItemIterator>
#include <QWebFrame>
#include <QWebView>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace {
// Holds copies of what a message box showed, so a test can check its wording, buttons and icon
// after the call that raised it has returned.
struct Box
{
    QString title, text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon;
};

// Appends a message record straight to the folder, as a scan would leave it, but makes no row and
// no count in the window. A test must then call OnNewItem or click the folder to see it listed.
// Numbers need not be unique: several tests repeat one on purpose.
MailAtrib* AddMail(FldrAtrib* folder, quint64 number, const QString& subject, bool attach = false, int priority = 0)
{
    MailAtrib* mail = NewMailAtrib();
    mail->ullMsgNo = number;
    // StoreUtf16 sets the text pointer and its byte count together, so the two fields agree.
    StoreUtf16(mail->pSubject, mail->nSubjectBytes, subject);
    mail->nPriority = priority;
    AppendMailRecord(folder, mail);
    if (attach)
        AppendAttachRecord(mail, NewAttachAtrib());
    return mail;
}

// Walks the global chain from its start through pNext. The root has a record of its own, so one
// LeftTreeView call on an empty tree gives 2, and an empty chain gives 0.
int RecordCount()
{
    int n = 0;
    for (FldrAtrib* f = StartFldrAtrib.load(); f; f = f->pNext.load())
        ++n;
    return n;
}
} // namespace

// Each test slot runs between init() and cleanup(), with a window of its own. The records,
// closeevent, bProcessRunning and the prompt answerers live outside the window, so those two
// methods must reset them or one test would leak into the next.
class TestWindow : public QObject
{
    Q_OBJECT
    std::unique_ptr<PreviewWindow> w;
    // Every box raised through UserPrompt since init(), oldest first. Its size also tells whether
    // a call asked anything at all.
    QList<Box> boxes;
    // Replies for the coming boxes, used from the front, one for each box. A test queues its reply
    // before it makes the call that asks.
    QList<int> answers;

    // The folders A (502) and B (503) under the root, by their records.
    std::pair<FldrAtrib*, FldrAtrib*> twoFolders()
    {
        // On the empty tree this first call also makes the root item and record 501, so the second
        // call finds its parent. The two pointers stay good until the records are freed.
        w->LeftTreeView(501, 502, "A");
        w->LeftTreeView(501, 503, "B");
        return {FindFolderRecord(502), FindFolderRecord(503)};
    }

private slots:
    // Resets the shared state before the window is built. The answerer is also set first, so a box
    // raised during construction would be answered by code and not wait for a user.
    void init()
    {
        FreeAllRecords();
        closeevent = 0;
        bProcessRunning = false;
        boxes.clear();
        answers.clear();
        UserPrompt::setBoxAnswerer([this](QMessageBox* box) {
            boxes.append({box->windowTitle(), box->text(), box->standardButtons(), box->icon()});
            // With no reply queued the answer is No, so an unexpected question refuses the action.
            // It still lands in boxes, where a count check shows it.
            return answers.isEmpty() ? int(QMessageBox::No) : answers.takeFirst();
        });
        w.reset(new PreviewWindow);
    }
    // The order matters. The first wait keeps running the event loop, which a worker needs when it
    // is blocked on a call into this thread; a plain thread wait at that point could leave both
    // waiting for each other. Its limit is 20 seconds.
    void cleanup()
    {
        // The window never frees its parentless dialog and worker; a test that makes many windows does,
        // once a scan that a test started has ended.
        QTest::qWaitFor([this] { return !w->m_bWorkerBusy; }, 20000);
        // Returns at once if the thread never ran. It must come before the delete, because
        // destroying a QThread that is still running aborts the program.
        w->m_pScaningThread->wait();
        delete w->m_pSelectData;
        delete w->m_pScaningThread;
        w.reset();
        // The records go after the window, because the rows in its message list lead to them.
        FreeAllRecords();
        UserPrompt::setBoxAnswerer({});
        // A folder answerer set by a test may hold references to that test's locals, which are
        // gone by now, so it must not stay installed.
        UserPrompt::setFolderAnswerer({});
    }

    void construction()
    {
        // The worker reaches the window through this global, so the constructor must have set it
        // to the new window.
        QCOMPARE(pMainWindow.load(), static_cast<QObject*>(w.get()));
        QVERIFY(w->m_pSelectData && w->m_pSelectData->isVisible());
        // Without a parent the dialog is not deleted along with the window, which is why cleanup()
        // deletes it and the worker by hand.
        QVERIFY(!w->m_pSelectData->parent());
        QVERIFY(w->m_pScaningThread && !w->m_pScaningThread->parent() && !w->m_pScaningThread->isRunning());
        QVERIFY(w->m_pTextBrowser && w->m_pTextBrowser->parent());
        QVERIFY(w->m_pTextBrowser->comBoxAttch->isHidden());
        QCOMPARE(w->windowTitle(), QStringLiteral("Mail Client"));
        QCOMPARE(w->contextMenuPolicy(), Qt::NoContextMenu);
        QCOMPARE(w->size(), QSize(800, 600));
        QVERIFY(!w->m_pProgressInfo && !w->m_pInitialProcessInfo);
        QVERIFY(w->m_strFrom.isEmpty() && w->m_strTo.isEmpty() && w->m_strSubject.isEmpty());
        QVERIFY(!bProcessRunning.load());
    }

    // The rows name each action by a string because no window exists when Qt Test builds this
    // table: init() makes a fresh one for each row later, and actions() looks the name up there.
    void actions_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<bool>("icon");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("help topics") << "m_pHelpTopicsAction" << "&Help Topics..." << "Help Topics" << "" << false << true;
        QTest::newRow("about") << "m_pAboutAction" << "&About Corvane Tessalind" << "About Corvane Tessalind" << ""
                               << false << true;
        QTest::newRow("email") << "m_pEmailSupportAction" << "Email to Corvane Support" << "Email to Corvane Support"
                               << "" << false << true;
        QTest::newRow("view support") << "m_pViewSupportAction" << "View Support Section" << "View Support Section"
                                      << "" << false << true;
        QTest::newRow("enquiry") << "m_pSubmitEnquiryAction" << "Submit Enquiry" << "Submit Enquiry" << "" << false
                                 << true;
        QTest::newRow("kb") << "m_pKnowledgeBaseAction" << "View Knowledgebase Articles"
                            << "View Knowledgebase Articles" << "" << false << true;
        QTest::newRow("save") << "m_pSaveAction" << "Save" << "Save" << "" << true << false;
        QTest::newRow("open") << "m_pOpenFile" << "Open" << "Open" << "" << true << true;
        QTest::newRow("help") << "m_pHelpAction" << "Help" << "Help" << "" << true << true;
        QTest::newRow("open file") << "m_pOpenFileAction" << "Open File" << "Open File" << "Ctrl+N" << false << true;
        // Both save actions start disabled and both open actions enabled, since there is nothing
        // to save before a scan.
        QTest::newRow("save file") << "m_pSaveFileAction" << "Save File" << "Save File" << "Ctrl+S" << false << false;
    }
    void actions()
    {
        QFETCH(QString, member);
        QFETCH(QString, text);
        QFETCH(QString, tooltip);
        QFETCH(QString, shortcut);
        QFETCH(bool, icon);
        QFETCH(bool, enabled);
        // The map is built anew for each row from the current window. m_pOpenFile is the one entry
        // that is not a member of the window.
        const QMap<QString, QAction*> byName{
            {"m_pHelpTopicsAction", w->m_pHelpTopicsAction}, {"m_pAboutAction", w->m_pAboutAction},
            {"m_pEmailSupportAction", w->m_pEmailSupportAction}, {"m_pViewSupportAction", w->m_pViewSupportAction},
            {"m_pSubmitEnquiryAction", w->m_pSubmitEnquiryAction},
            {"m_pKnowledgeBaseAction", w->m_pKnowledgeBaseAction}, {"m_pSaveAction", w->m_pSaveAction},
            {"m_pOpenFile", m_pOpenFile}, {"m_pHelpAction", w->m_pHelpAction},
            {"m_pOpenFileAction", w->m_pOpenFileAction}, {"m_pSaveFileAction", w->m_pSaveFileAction}};
        QAction* a = byName.value(member);
        // value() gives null for a name that is not in the map, so a misspelt row fails here and
        // not by a null access below.
        QVERIFY(a);
        QCOMPARE(a->parent(), static_cast<QObject*>(w.get()));
        QCOMPARE(a->text(), text);
        QCOMPARE(a->toolTip(), tooltip); // without one Qt shows the text without '&'
        // An empty string makes an empty key sequence, so the rows with "" check that the action
        // has no shortcut.
        QCOMPARE(a->shortcut(), QKeySequence(shortcut));
        QCOMPARE(!a->icon().isNull(), icon);
        QCOMPARE(a->isEnabled(), enabled);
        // On macOS the role decides whether Qt moves an entry into the application menu. About
        // asks for that outright; the others keep Qt's default, which goes by their text.
        QCOMPARE(a->menuRole(), member == "m_pAboutAction" ? QAction::AboutRole : QAction::TextHeuristicRole);
    }

    void menus()
    {
        QMenuBar* bar = w->menuBar();
        // The product menu must belong to the window's own menu bar, or its place among the titles
        // below would mean nothing.
        QCOMPARE(bar, w->m_pProductMenu->parent());
        QStringList titles;
        for (QAction* a : bar->actions())
            titles << a->text();
        QCOMPARE(titles, QStringList({"Corvane Tessalind", "&File", "&Help"}));
        QCOMPARE(w->m_pProductMenu->actions(), QList<QAction*>({w->m_pAboutAction}));
        QCOMPARE(w->m_pFileMenu->actions(), QList<QAction*>({w->m_pOpenFileAction, w->m_pSaveFileAction}));
        const QList<QAction*> help = w->m_pHelpMenu->actions();
        // Six entries: the help topics, one separator, then the four support entries. The count
        // below proves that the separator at index 1 is the only one.
        QCOMPARE(help.size(), 6);
        QCOMPARE(help[0], w->m_pHelpTopicsAction);
        QVERIFY(help[1]->isSeparator());
        QCOMPARE(help.mid(2), QList<QAction*>({w->m_pEmailSupportAction, w->m_pViewSupportAction,
                                               w->m_pSubmitEnquiryAction, w->m_pKnowledgeBaseAction}));
        int separators = 0;
        for (QAction* a : help)
            separators += a->isSeparator();
        QCOMPARE(separators, 1);
    }

    void shortcuts()
    {
        // Ctrl+S does nothing before a scan; Ctrl+N shows the location dialog again.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The location dialog is application modal and open from the start. While it shows, the
        // main window takes no keys and cannot become active.
        w->m_pSelectData->hide();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QSignalSpy save(w->m_pSaveFileAction, &QAction::triggered);
        QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
        // The action is disabled, so its shortcut must not fire the signal.
        QCOMPARE(save.count(), 0);
        QSignalSpy open(w->m_pOpenFileAction, &QAction::triggered);
        QTest::keyClick(w->windowHandle(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(open.count(), 1);
        // The dialog was hidden above, so being visible again can only come from the open action.
        QVERIFY(w->m_pSelectData->isVisible());
    }

    void toolbar()
    {
        QToolBar* bar = w->m_pToolBar;
        QCOMPARE(bar->windowTitle(), QStringLiteral("Open & Save File"));
        QCOMPARE(w->toolBarArea(bar), Qt::TopToolBarArea);
        QCOMPARE(bar->orientation(), Qt::Horizontal);
        QCOMPARE(bar->iconSize(), QSize(30, 28));
        QVERIFY(!bar->isMovable());
        QVERIFY(!bar->isFloatable());
        QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QCOMPARE(bar->styleSheet(), QStringLiteral("QToolBar{spacing:0px;}"));
        const QList<QAction*> items = bar->actions();
        // The order is margin label, separator, Open, Save, spacer, Help. The indexes below depend
        // on it.
        QCOMPARE(items.size(), 6);
        auto* margin = qobject_cast<QLabel*>(bar->widgetForAction(items[0]));
        QVERIFY(margin && margin->text().isEmpty());
        // Equal minimum and maximum sizes fix the empty label at 5 by 40 pixels. It indents the
        // first button and keeps the bar from shrinking below that height.
        QCOMPARE(margin->minimumSize(), QSize(5, 40));
        QCOMPARE(margin->maximumSize(), QSize(5, 40));
        QVERIFY(items[1]->isSeparator());
        QCOMPARE(items[2], m_pOpenFile);
        QCOMPARE(items[3], w->m_pSaveAction);
        QWidget* spacer = bar->widgetForAction(items[4]);
        QVERIFY(spacer && !qobject_cast<QLabel*>(spacer));
        // The spacer takes all the spare width, which pushes Help to the right end. Its maximum
        // height of 0 keeps it from adding to the height of the bar.
        QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(spacer->maximumHeight(), 0);
        QCOMPARE(items[5], w->m_pHelpAction);

        // Help sits at the right end once the window is shown.
        w->setMinimumSize(1000, 520);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QWidget* help = bar->widgetForAction(w->m_pHelpAction);
        // The button's right edge must lie within 60 pixels of the bar's end: for a bar 1000
        // pixels wide, beyond 940. The layout is only settled once the window is exposed.
        QVERIFY(help->geometry().right() > bar->width() - 60);
    }

    void noContextMenu()
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // QMainWindow by itself answers this event with a popup that can hide its toolbars. The
        // window's NoContextMenu policy has to prevent that, even when the event starts on the
        // toolbar.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), w->m_pToolBar->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(w->m_pToolBar, &event);
        QVERIFY(!QApplication::activePopupWidget());
    }

    void treesAndPanes()
    {
        QTreeWidget* left = w->m_pLeftTreeWidget;
        // Only column 0 is shown. The hidden ones carry data as text, such as the folder id in
        // column 1 and the parent id in column 2, as leftTreeViewOnEmptyTree() checks.
        QCOMPARE(left->columnCount(), 8);
        QVERIFY(left->isHeaderHidden());
        QVERIFY(!left->isColumnHidden(0));
        for (int c = 1; c < 8; ++c)
            QVERIFY(left->isColumnHidden(c));
        QCOMPARE(left->header()->sectionSize(0), 400);
        QCOMPARE(left->palette().color(QPalette::Active, QPalette::Base), QColor(223, 226, 235));
        QCOMPARE(left->styleSheet(),
                 QStringLiteral("QTreeView {    selection-background-color: rgb(154,154,200);"
                                "    alternate-background-color: rgb(223,226,235);    "
                                "show-decoration-selected: 1;}"));
        QCOMPARE(left->frameShape(), QFrame::StyledPanel);
        QCOMPARE(left->frameShadow(), QFrame::Plain);
        QCOMPARE(left->minimumWidth(), 240);

        QTreeWidget* list = w->m_pCenterTreeWidget;
        QCOMPARE(list->columnCount(), 6);
        // Column 5 holds the message number as text and is hidden, like column 0. The user sees
        // three narrow icon columns and the subject.
        QVERIFY(list->isColumnHidden(0) && list->isColumnHidden(5));
        for (int c = 1; c <= 4; ++c)
            QVERIFY(!list->isColumnHidden(c));
        QVERIFY(!list->header()->sectionsMovable());
        QVERIFY(list->alternatingRowColors());
        QCOMPARE(list->minimumWidth(), 270);
        QTreeWidgetItem* header = list->headerItem();
        QCOMPARE(header->text(4), QStringLiteral("Subject"));
        // The first entry only fills index 0, so that an index into the list equals the column
        // number.
        const QStringList tips{"", "Priority", "Message", "Attachment"};
        for (int c = 1; c <= 3; ++c) {
            QVERIFY(header->text(c).isEmpty());
            QCOMPARE(header->toolTip(c), tips[c]);
            QVERIFY(!header->icon(c).isNull());
            QCOMPARE(list->columnWidth(c), 24);
        }

        // Two splitters are nested: the outer one holds the folder tree and the inner one, which
        // holds the message list and the preview. All three panes therefore stand side by side.
        auto* outer = qobject_cast<QSplitter*>(w->centralWidget());
        QVERIFY(outer);
        QCOMPARE(outer->count(), 2);
        QCOMPARE(outer->widget(0), static_cast<QWidget*>(left));
        auto* inner = qobject_cast<QSplitter*>(outer->widget(1));
        QVERIFY(inner);
        QCOMPARE(inner->widget(0), static_cast<QWidget*>(list));
        QCOMPARE(inner->widget(1), static_cast<QWidget*>(w->m_pTextBrowser));
        const QString style = QStringLiteral(
            "QSplitter::handle:vertical   {height: 1px; image: url(:images/img_Vsplitter.png);}QSplitter::handle:"
            "horizontal {width:  1px; image: url(:images/img_Hsplitter.png);}QSplitter::handle {border: solid "
            "#ABABAB; background: #ABABAB;}");
        for (QSplitter* s : {outer, inner}) {
            QCOMPARE(s->orientation(), Qt::Horizontal);
            QVERIFY(!s->childrenCollapsible());
            QCOMPARE(s->styleSheet(), style);
        }
        // The handles show as plain lines because no image bears these names.
        QVERIFY(!QFile::exists(":/images/img_Vsplitter.png"));
        QVERIFY(!QFile::exists(":/images/img_Hsplitter.png"));

        // Growing the window widens the preview; the mailbox tree keeps its width.
        w->setMinimumSize(1000, 520);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The widths are read only after the window is exposed, since they are not final before
        // the first layout.
        const int treeWidth = left->width(), listWidth = list->width(), paneWidth = w->m_pTextBrowser->width();
        w->resize(1300, 600);
        // A resize goes through the window system and may arrive late, so the test polls for the
        // new width before it compares the panes.
        QTRY_COMPARE(w->width(), 1300);
        QCOMPARE(left->width(), treeWidth);
        QCOMPARE(list->width(), listWidth);
        // The window grows from 1000 to 1300 pixels, and the whole 300 must go to the preview,
        // none to the tree or the list.
        QCOMPARE(w->m_pTextBrowser->width(), paneWidth + 300);
    }

    void images()
    {
        // A missing image raises no error in Qt but leaves a blank icon, so each name is loaded
        // here and the failing one is printed.
        for (const char* name : {"img_About.png", "img_SaveFile.png", "img_openFile.png", "img_HelpFile.png",
                                 "img_Folder.png", "img_Priority.png", "img_Mail.png", "img_Attachment.png",
                                 "img_FileType.png", "img_Start.png", "img_StartSymbol.png"})
            QVERIFY2(!QPixmap(QStringLiteral(":/images/") + name).isNull(), name);
    }

    void previewPane()
    {
        TextBrowser* pane = w->m_pTextBrowser;
        QVERIFY(pane->m_pWebView);
        QCOMPARE(pane->m_pWebView->parentWidget(), static_cast<QWidget*>(pane));
        // The same minimum and maximum fix the header area at 90 pixels, so extra height goes to
        // the page below it.
        QCOMPARE(pane->frame->minimumHeight(), 90);
        QCOMPARE(pane->frame->maximumHeight(), 90);
        // Fixed: the form's 190 pixels, or wider where the longest date needs it (the preview's tests).
        QCOMPARE(pane->dateBrowser->minimumSize(), pane->dateBrowser->maximumSize());
        QCOMPARE(pane->dateBrowser->minimumHeight(), 25);
        QVERIFY(pane->dateBrowser->minimumWidth() >= 190);
        QCOMPARE(pane->dateBrowser->font().family(), QStringLiteral("Lucida Grande"));
        for (QTextBrowser* b : {pane->dateBrowser, pane->fromBrowser, pane->toBrowser, pane->subjBrowser}) {
            QVERIFY(qobject_cast<HeaderTextBrowser*>(b));
            // With both off, a click on a link in a header field neither loads it into the field
            // nor hands it to another program.
            QVERIFY(!b->openLinks() && !b->openExternalLinks());
            QCOMPARE(b->font().pointSize(), 11);
            // Each field is one line with no wrapping and no scroll bars, so text that is too long
            // has to be shortened to fit, as resizeRefitsHeaders() shows.
            QCOMPARE(b->lineWrapMode(), QTextEdit::NoWrap);
            QCOMPARE(b->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QCOMPARE(b->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        }
        QCOMPARE(pane->subjBrowser->maximumHeight(), 25);
        QCOMPARE(pane->line->frameShape(), QFrame::HLine);
        QCOMPARE(pane->line->maximumHeight(), 1);
    }

    void headerFieldsLoadNothing()
    {
        QTemporaryDir dir;
        const QString secret = TestUtil::writeFile(QDir(dir.path()), "secret.txt", "top secret");
        HeaderTextBrowser* field = w->m_pTextBrowser->subjBrowser;
        // A file that never ends must not be read.
        field->append(QStringLiteral("<img src=\"/dev/zero\">"));
        // The same file is named once as an image and once as a style sheet, because the document
        // asks for the two as different resource types.
        field->append(QStringLiteral("<img src=\"%1\"><link rel=\"stylesheet\" href=\"%1\">").arg(secret));
        // resource() makes the document request the name again if it does not have it yet, so an
        // empty result means the field declined to load the file and not merely that it has not
        // been drawn.
        QVERIFY(field->document()->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(secret))
                    .toByteArray()
                    .isEmpty());
        QVERIFY(field->document()->resource(QTextDocument::StyleSheetResource, QUrl(secret)).toByteArray().isEmpty());
        // setSource() is the other way in: it would replace the field's whole content with the
        // file's text.
        field->setSource(QUrl::fromLocalFile(secret));
        QVERIFY(!field->toPlainText().contains("top secret"));
    }

    void blankPage()
    {
        const QString page = WorkingFolder::filePath("Grivelmoor.html");
        // Checked before the name is used to remove and link files below.
        QVERIFY(!page.isEmpty());
        QTemporaryDir dir;
        const QString target = TestUtil::writeFile(QDir(dir.path()), "target.html", "<p>not ours</p>");

        // A link in the way is removed, its target left alone and not shown.
        QFile::remove(page);
        QVERIFY(QFile::link(target, page));
        // The spy is attached before the load starts, so a quick finish is not missed.
        QSignalSpy loaded(w->m_pTextBrowser->m_pWebView, &QWebView::loadFinished);
        w->m_pTextBrowser->LoadBlankPage();
        QFileInfo info(page);
        // The link check must come first: QFileInfo follows links, so the size and permissions
        // below would otherwise be those of the target.
        QVERIFY(!info.isSymLink());
        QVERIFY(info.isFile());
        QCOMPARE(info.size(), 0);
        // The mask picks the bits for group read, others read and others write. A file with mode
        // 0600 gives 0, while 0644 would leave two bits set and fail.
        QCOMPARE(int(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther)), 0);
        QCOMPARE(TestUtil::readFile(target), QByteArray("<p>not ours</p>"));
        // The page loads asynchronously, so its text can only be judged after this signal.
        QVERIFY(loaded.wait(5000));
        QVERIFY(!w->m_pTextBrowser->m_pWebView->page()->mainFrame()->toPlainText().contains("not ours"));

        // A file someone else left there is replaced by a fresh empty one.
        QFile::remove(page);
        TestUtil::writeFile(QDir(QFileInfo(page).absolutePath()), "Grivelmoor.html", "<p>left over</p>");
        w->m_pTextBrowser->LoadBlankPage();
        // A new QFileInfo is made because an existing one may return the values it cached before
        // the file was replaced.
        QCOMPARE(QFileInfo(page).size(), 0);
    }

    void leftTreeViewOnEmptyTree()
    {
        // The arguments are parent id, folder id and name. As the tree is empty, this one call
        // makes two items and two records: the root from 501, titled "Mailbox" with parent 0, and
        // Inbox 502 below it.
        w->LeftTreeView(501, 502, "Inbox");
        QTreeWidget* tree = w->m_pLeftTreeWidget;
        QCOMPARE(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* root = tree->topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("Mailbox"));
        QCOMPARE(root->text(1), QStringLiteral("501"));
        QCOMPARE(root->text(2), QStringLiteral("0"));
        QCOMPARE(root->text(7), QStringLiteral("3"));
        QCOMPARE(root->checkState(0), Qt::Unchecked);
        QVERIFY(root->icon(0).isNull());
        QVERIFY(root->isExpanded());
        QCOMPARE(root->font(0).family(), QStringLiteral("Lucida Grande"));
        QCOMPARE(root->font(0).pointSize(), 11);
        QCOMPARE(root->sizeHint(0), QSize(22, 22));
        QCOMPARE(root->childCount(), 1);
        QTreeWidgetItem* inbox = root->child(0);
        QCOMPARE(inbox->text(0), QStringLiteral("Inbox"));
        QCOMPARE(inbox->text(1), QStringLiteral("502"));
        QCOMPARE(inbox->text(2), QStringLiteral("501"));
        QCOMPARE(inbox->text(7), QStringLiteral("3"));
        QCOMPARE(inbox->checkState(0), Qt::Unchecked);
        QVERIFY(!inbox->icon(0).isNull());
        QVERIFY(inbox->isExpanded());
        QVERIFY(inbox->flags() & Qt::ItemIsUserCheckable);
        // Without the auto-tristate flag Qt does not derive a folder's check mark from its
        // children.
        QVERIFY(!(inbox->flags() & Qt::ItemIsAutoTristate));

        // The chain keeps the order of arrival, root first. Start, pNext and End must agree, since
        // the scan and the window both reach the records through them.
        FldrAtrib* first = StartFldrAtrib.load();
        QVERIFY(first);
        QCOMPARE(first->ullFolderId, quint64(501));
        QCOMPARE(first->ullParentId, quint64(0));
        QCOMPARE(int(first->ucCheckState), 3);
        QCOMPARE(first->pTreeItem, root);
        FldrAtrib* second = first->pNext.load();
        QVERIFY(second);
        QCOMPARE(second->ullFolderId, quint64(502));
        QCOMPARE(second->ullParentId, quint64(501));
        // The root's record has state 3 and the folder's has 0, although column 7 reads "3" on
        // both items. The column and the record are separate values.
        QCOMPARE(int(second->ucCheckState), 0);
        QCOMPARE(second->pTreeItem, inbox);
        QCOMPARE(EndFldrAtrib.load(), second);
        QCOMPARE(RecordCount(), 2);

        // A later folder goes under the first item, in pre-order, that holds its parent id.
        w->LeftTreeView(502, 503, "Sub");
        // Parent 502 leads to Inbox and parent 501 to the root, so no second root is made: two
        // more calls add just two records, 4 in all.
        w->LeftTreeView(501, 504, "Sent");
        QCOMPARE(inbox->child(0)->text(0), QStringLiteral("Sub"));
        QCOMPARE(root->child(1)->text(0), QStringLiteral("Sent"));
        QCOMPARE(RecordCount(), 4);
    }

    void leftTreeViewUnknownParent()
    {
        w->LeftTreeView(501, 502, "Inbox");
        // No item has the id 999, so the folder gets a record, which keeps the unknown parent id,
        // but no item in the tree.
        w->LeftTreeView(999, 503, "Orphan");
        w->LeftTreeView(503, 504, "Child of orphan");
        QCOMPARE(RecordCount(), 4);
        QTreeWidgetItemIterator it(w->m_pLeftTreeWidget);
        int items = 0;
        for (; *it; ++it)
            ++items;
        // The iterator visits all levels and finds only the root and Inbox, against four records.
        // Code that goes through the records must therefore expect a null pTreeItem.
        QCOMPARE(items, 2);
        FldrAtrib* orphan = FindFolderRecord(503);
        QVERIFY(orphan && !orphan->pTreeItem);
        QCOMPARE(orphan->ullParentId, quint64(999));
        // Its parent does have a record, but that record has no item to hang this one under, so
        // the gap passes on to the child.
        QVERIFY(!FindFolderRecord(504)->pTreeItem);
    }

    void leftTreeViewDuringAJob()
    {
        // The busy flag and jobStarts() together put the window in the state of a running job,
        // without a real worker.
        w->m_bWorkerBusy = true;
        w->m_pInbox->jobStarts();
        w->LeftTreeView(501, 502, "Inbox");
        w->LeftTreeView(502, 503, "Sub");
        w->LeftTreeView(501, 504, "Sent");
        w->LeftTreeView(503, 505, "Deeper");
        QTreeWidget* tree = w->m_pLeftTreeWidget;
        // The root joins the tree at once; only the folders below it are held back.
        QCOMPARE(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* root = tree->topLevelItem(0);
        // The folders wait for the next batch of announcements, their records and items already made.
        QCOMPARE(root->childCount(), 0);
        QCOMPARE(RecordCount(), 5);
        QTreeWidgetItem* sub = FindFolderRecord(503)->pTreeItem;
        QTreeWidgetItem* deeper = FindFolderRecord(505)->pTreeItem;
        QVERIFY(sub && deeper);
        // Waiting folders are already linked to one another, so a whole branch can join the tree
        // in one step.
        QCOMPARE(deeper->parent(), sub);
        // They join the tree with the next batch that is due, before its folder is made current.
        AddMail(FindFolderRecord(505), 7, "deep");
        WindowRoad::Batch batch;
        batch.push_back([&] { w->OnNewItem("deep", "7", deeper, 505, 1, false, 3, 0); });
        // With false the batch is kept but not carried out. The next call passes an empty batch
        // with true, which carries out everything held so far.
        w->m_pInbox->takeIn(batch, false);
        QCOMPARE(root->childCount(), 0);
        WindowRoad::Batch due;
        w->m_pInbox->takeIn(due, true);
        QCOMPARE(root->childCount(), 2);
        QCOMPARE(root->child(0)->text(0), QStringLiteral("Inbox"));
        QCOMPARE(root->child(1)->text(0), QStringLiteral("Sent"));
        QCOMPARE(root->child(0)->child(0), sub);
        // Qt ignores setExpanded() on an item that is not in a tree yet, so the folders that
        // waited have to be expanded after they join.
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            QVERIFY2((*it)->isExpanded(), qPrintable((*it)->text(0)));
        QCOMPARE(tree->currentItem(), deeper);
        // The number in the label is the message count passed with the announcement, here 1.
        QCOMPARE(deeper->text(0), QStringLiteral("Deeper(1)"));
        QCOMPARE(w->m_pCenterTreeWidget->topLevelItemCount(), 1);
        w->m_pInbox->jobEnds();
        // cleanup() waits for this flag, so leaving it set would cost its full 20 seconds.
        w->m_bWorkerBusy = false;
        // Out of a job a folder joins at once, under one that waited.
        w->LeftTreeView(505, 506, "Deepest");
        QCOMPARE(deeper->childCount(), 1);
    }

    void newItemLabelsAndRows()
    {
        // The name itself ends in parentheses. The count must be added after the whole name and
        // replaced at the next message, giving "Notes (old)(1)" and then "Notes (old)(2)", with
        // "(old)" intact.
        w->LeftTreeView(501, 502, "Notes (old)");
        FldrAtrib* folder = FindFolderRecord(502);
        QTreeWidgetItem* item = folder->pTreeItem;
        MailAtrib* first = AddMail(folder, 0, "first");
        w->OnNewItem("first", "0", item, 502, folder->ullMsgCount, true, 1, 0);
        QCOMPARE(item->text(0), QStringLiteral("Notes (old)(1)"));
        MailAtrib* second = AddMail(folder, 0, "second");
        // The announced subject differs from the record's "second", and the row shows the
        // announced one.
        w->OnNewItem("Unknown", "0", item, 502, folder->ullMsgCount, false, 3, 2);
        QCOMPARE(item->text(0), QStringLiteral("Notes (old)(2)"));
        QCOMPARE(w->m_pLeftTreeWidget->currentItem(), item);

        QTreeWidget* list = w->m_pCenterTreeWidget;
        QCOMPARE(list->topLevelItemCount(), 2);
        QTreeWidgetItem* a = list->topLevelItem(0);
        QTreeWidgetItem* b = list->topLevelItem(1);
        QCOMPARE(a->text(4), QStringLiteral("first"));
        QCOMPARE(a->text(5), QStringLiteral("0"));
        // The first message has an attachment and priority 1, so all three icons are set. The
        // second has neither an attachment nor a raised priority (3), so only the message icon
        // remains.
        QVERIFY(!a->icon(1).isNull() && !a->icon(2).isNull() && !a->icon(3).isNull());
        QCOMPARE(b->text(4), QStringLiteral("Unknown"));
        QVERIFY(b->icon(1).isNull() && !b->icon(2).isNull() && b->icon(3).isNull());
        for (int c = 0; c <= 4; ++c) {
            QCOMPARE(a->sizeHint(c), QSize(22, 22));
            QCOMPARE(a->font(c).family(), QStringLiteral("Lucida Grande"));
        }
        // A stored subject keeps its header's line ends; its row shows it on one line.
        AddMail(folder, 5, "folded\n subject\r\n");
        w->OnNewItem("folded\n subject\r\n", "5", item, 502, folder->ullMsgCount, false, 0, 2);
        // The line ends are dropped and the space that began the folded line stays, so the words
        // remain apart.
        QCOMPARE(list->topLevelItem(2)->text(4), QStringLiteral("folded subject"));
        // Both are numbered 0, yet each row knows its own record.
        QCOMPARE(PreviewWindow::RowMail(a), first);
        QCOMPARE(PreviewWindow::RowMail(b), second);

        // Despite its name this empties the message list. The folder tree keeps its root.
        w->OnClearLeftTree();
        QCOMPARE(list->topLevelItemCount(), 0);
        QCOMPARE(w->m_pLeftTreeWidget->topLevelItemCount(), 1);
    }

    void newItemRowLinksAcrossFolders()
    {
        // Rows announced while the scan moves between folders and comes back still find their record.
        const auto [a, b] = twoFolders();
        QList<MailAtrib*> mails;
        // The appends run from left to right, so mails lists the records in the order of the
        // announcements below. Numbers restart in each folder: a1 and b1 are both 1, so a number
        // alone does not identify a record.
        mails << AddMail(a, 1, "a1") << AddMail(a, 2, "a2") << AddMail(b, 1, "b1") << AddMail(a, 3, "a3");
        w->OnNewItem("a1", "1", a->pTreeItem, 502, 1, false, 0, 0);
        w->OnNewItem("a2", "2", a->pTreeItem, 502, 2, false, 0, 2);
        w->OnNewItem("b1", "1", b->pTreeItem, 503, 1, false, 0, 0);
        // The scan returns to A after a message in B. The row must link to A's third record, and
        // the label takes the count 3 given here.
        w->OnNewItem("a3", "3", a->pTreeItem, 502, 3, false, 0, 2);
        QTreeWidget* list = w->m_pCenterTreeWidget;
        for (int i = 0; i < 4; ++i)
            QCOMPARE(PreviewWindow::RowMail(list->topLevelItem(i)), mails[i]);
        QCOMPARE(a->pTreeItem->text(0), QStringLiteral("A(3)"));
        QCOMPARE(b->pTreeItem->text(0), QStringLiteral("B(1)"));
    }

    void aBatchIsTakenInWhole()
    {
        // A batch's announcements run in their order, and while a job runs the trees change only
        // when a batch is due; once a stop is confirmed the stopped job's rows are no longer made,
        // while its counts still are.
        const auto [a, b] = twoFolders();
        AddMail(a, 1, "a1");
        AddMail(a, 2, "a2");
        QList<MailAtrib*> mails;
        for (int i = 1; i <= 5; ++i)
            mails << AddMail(b, quint64(i), QStringLiteral("b%1").arg(i));
        QTreeWidget* list = w->m_pCenterTreeWidget;
        WindowRoad::Batch batch;
        batch.push_back([&] { w->OnNewItem("a1", "1", a->pTreeItem, 502, 1, false, 0, 0); });
        batch.push_back([&] { w->OnNewItem("a2", "2", a->pTreeItem, 502, 2, false, 0, 2); });
        // The clear sits between the two folders' messages. It removes the rows of a1 and a2 but
        // not their counts, so the list ends with 3 rows while the first folder still reads
        // "A(2)".
        batch.push_back([&] { w->OnClearLeftTree(); });
        batch.push_back([&] { w->OnNewItem("b1", "1", b->pTreeItem, 503, 1, false, 0, 0); });
        batch.push_back([&] { w->OnNewItem("b2", "2", b->pTreeItem, 503, 2, true, 1, 2); });
        batch.push_back([&] { w->OnNewItem("b3", "3", b->pTreeItem, 503, 3, false, 0, 2); });
        w->m_pInbox->jobStarts();
        w->m_pInbox->takeIn(batch, false);
        // Nothing has changed yet: the batch was handed over as not due, so neither rows nor
        // labels have moved.
        QCOMPARE(list->topLevelItemCount(), 0);
        QCOMPARE(b->pTreeItem->text(0), QStringLiteral("B"));
        WindowRoad::Batch due;
        w->m_pInbox->takeIn(due, true);
        QCOMPARE(list->topLevelItemCount(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(list->topLevelItem(i)->text(4), QStringLiteral("b%1").arg(i + 1));
            QCOMPARE(PreviewWindow::RowMail(list->topLevelItem(i)), mails[i]);
        }
        QVERIFY(!list->topLevelItem(1)->icon(1).isNull() && !list->topLevelItem(1)->icon(3).isNull());
        QCOMPARE(a->pTreeItem->text(0), QStringLiteral("A(2)"));
        QCOMPARE(w->m_pLeftTreeWidget->currentItem(), b->pTreeItem);
        // The newest row is in view once the batch is painted.
        QVERIFY(!list->visualItemRect(list->topLevelItem(2)).isEmpty());

        // From here on announcements of this job still update the count but add no row: the label
        // goes from 3 to "B(5)" while the list stays at 3 rows.
        w->m_pInbox->jobStopped();
        WindowRoad::Batch afterStop;
        afterStop.push_back([&] { w->OnNewItem("b4", "4", b->pTreeItem, 503, 4, false, 0, 2); });
        afterStop.push_back([&] { w->OnNewItem("b5", "5", b->pTreeItem, 503, 5, false, 0, 2); });
        w->m_pInbox->takeIn(afterStop);
        QCOMPARE(list->topLevelItemCount(), 3);
        QCOMPARE(b->pTreeItem->text(0), QStringLiteral("B(5)"));
        w->m_pInbox->jobEnds();
        // A new start and end of a job clears the stopped state, so the announcement after it adds
        // a fourth row again.
        w->m_pInbox->jobStarts();
        w->m_pInbox->jobEnds();
        w->OnNewItem("b5", "5", b->pTreeItem, 503, 5, false, 0, 2);
        QCOMPARE(list->topLevelItemCount(), 4);
    }

    void folderClickListsRecords()
    {
        w->LeftTreeView(501, 502, "Inbox");
        FldrAtrib* folder = FindFolderRecord(502);
        MailAtrib* first = AddMail(folder, 7, "hello", true, 1);
        AddMail(folder, 8, QString());
        // It repeats number 7 of the first message and ends with a line break. Its row must still
        // lead to this record and show the subject without the break.
        MailAtrib* third = AddMail(folder, 7, "same number\n");
        w->m_strFrom = "x";
        // These leftovers stand for a message previewed earlier, and the click must clear them
        // all.
        w->m_pTextBrowser->subjBrowser->setPlainText("old");
        w->m_pTextBrowser->comBoxAttch->addItem("old.txt");
        w->m_pTextBrowser->comBoxAttch->show();

        w->ShowindivisualMailItemsInfo(folder->pTreeItem, 0);
        QTreeWidget* list = w->m_pCenterTreeWidget;
        QCOMPARE(list->topLevelItemCount(), 3);
        QCOMPARE(list->topLevelItem(0)->text(5), QStringLiteral("7"));
        QCOMPARE(list->topLevelItem(0)->text(4), QStringLiteral("hello"));
        QVERIFY(!list->topLevelItem(0)->icon(1).isNull());
        QVERIFY(!list->topLevelItem(0)->icon(3).isNull());
        QCOMPARE(list->topLevelItem(1)->text(4), QString());
        QVERIFY(list->topLevelItem(1)->icon(3).isNull());
        // A click on a folder selects its first row, and that in turn fills the preview.
        QVERIFY(list->topLevelItem(0)->isSelected());
        QCOMPARE(PreviewWindow::RowMail(list->topLevelItem(0)), first);
        QCOMPARE(PreviewWindow::RowMail(list->topLevelItem(2)), third);
        QCOMPARE(list->topLevelItem(2)->text(4), QStringLiteral("same number"));
        // The clicked folder became the current one, so its first message is previewed (the record
        // names no file: the header fields only) and the old texts are gone.
        QCOMPARE(w->m_pLeftTreeWidget->currentItem(), folder->pTreeItem);
        QCOMPARE(w->m_pTextBrowser->subjBrowser->toPlainText(), QStringLiteral("hello"));
        QVERIFY(w->m_strFrom.isEmpty());
        QCOMPARE(w->m_pTextBrowser->comBoxAttch->count(), 0);
        QVERIFY(w->m_pTextBrowser->comBoxAttch->isHidden());

        // The root holds no messages: the list stays empty.
        w->ShowindivisualMailItemsInfo(w->m_pLeftTreeWidget->topLevelItem(0), 0);
        QCOMPARE(list->topLevelItemCount(), 0);

        // While a job runs a click changes nothing.
        bProcessRunning = true;
        // The list is empty from the click on the root, so it staying empty shows that the click
        // was ignored. The same click listed three messages before.
        w->ShowindivisualMailItemsInfo(folder->pTreeItem, 0);
        QCOMPARE(list->topLevelItemCount(), 0);
        bProcessRunning = false;

        w->CleanListAndHash();
        QVERIFY(!StartFldrAtrib.load());
        QVERIFY(!EndFldrAtrib.load());
        // The records are gone but the tree items remain, so a click must cope with an empty
        // chain. The item is taken from the tree because the folder pointer no longer points to a
        // live record.
        w->ShowindivisualMailItemsInfo(w->m_pLeftTreeWidget->topLevelItem(0), 0);
        QCOMPARE(list->topLevelItemCount(), 0);
    }

    void blockingCrossingInNestedLoop()
    {
        // The worker waits on LeftTreeView while the GUI thread sits in a message box's own event loop.
        QMessageBox box(QMessageBox::Information, "Corvane", "busy", QMessageBox::Ok);
        // Written by the worker and read by this thread, hence atomic.
        std::atomic<bool> appended{false};
        std::thread worker;
        // A timer of 0 fires only once the box's own event loop runs, so the worker is sure to
        // call in while exec() is active.
        QTimer::singleShot(0, &box, [&] {
            worker = std::thread([&] {
                // The worker sleeps until this thread has run the slot, so the box's loop must
                // deliver the call. Made from this thread itself, the same call would deadlock.
                QMetaObject::invokeMethod(pMainWindow.load(), "LeftTreeView", Qt::BlockingQueuedConnection,
                                          Q_ARG(qulonglong, 501), Q_ARG(qulonglong, 502), Q_ARG(QString, "Inbox"));
                // Once the blocking call returns, the new record and its item must be in place for
                // the worker to use.
                FldrAtrib* end = EndFldrAtrib.load();
                appended = end && end->ullFolderId == 502 && end->pTreeItem;
                // The box belongs to this thread, so the worker may close it only through a queued
                // call.
                QMetaObject::invokeMethod(&box, "accept", Qt::QueuedConnection);
            });
        });
        // Closes the box after 10 seconds if the worker has not, so exec() does not wait for ever.
        QTimer::singleShot(10000, &box, &QMessageBox::reject);
        box.exec();
        // A std::thread that is destroyed without being joined ends the program.
        worker.join();
        QVERIFY(appended);
        QCOMPARE(w->m_pLeftTreeWidget->topLevelItem(0)->child(0)->text(0), QStringLiteral("Inbox"));
    }

    void closeGuard()
    {
        bProcessRunning = true;
        answers << QMessageBox::Yes;
        // The queued Yes is used up by the warning, yet the window stays open: the box only
        // informs, and its answer changes nothing while a job runs.
        QVERIFY(!w->close());
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Corvane Tessalind"));
        QCOMPARE(boxes[0].text, QStringLiteral("Application Running !!\nPlease halt the current process to exit."));
        QCOMPARE(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        // A refused close must not count as consent, or the later close would go through without a
        // question.
        QCOMPARE(closeevent, 0);
        bProcessRunning = false;

        answers << QMessageBox::No;
        QVERIFY(!w->close());
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[1].text, QStringLiteral("Do you want to close Corvane \nTessalind?"));
        QCOMPARE(boxes[1].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(boxes[1].icon, QMessageBox::Warning);

        answers << QMessageBox::Yes;
        w->show();
        QVERIFY(w->close());
        QCOMPARE(boxes.size(), 3);
        // Yes is remembered in closeevent, so the next close succeeds without asking and the
        // number of boxes stays at 3.
        QCOMPARE(closeevent, 1);
        w->show();
        QVERIFY(w->close());
        QCOMPARE(boxes.size(), 3);

        // Still refused while a job runs, even after Yes.
        w->show();
        bProcessRunning = true;
        // The check for a running job comes before the remembered Yes, so a fourth box appears and
        // the close is refused.
        QVERIFY(!w->close());
        QCOMPARE(boxes.size(), 4);
        bProcessRunning = false;
    }

    // Qt ends the event loop by itself only when the last visible window without a parent closes.
    // Here a dialog stays open, so closing the main window must end the loop on its own.
    void closeEndsProgramWithParentlessDialogOpen()
    {
        QDialog orphan;
        orphan.show();
        w->show();
        answers << QMessageBox::Yes;
        // Delayed so that the close happens inside exec(); a request to quit made before the loop
        // starts would be lost.
        QTimer::singleShot(0, w.get(), [this] { w->close(); });
        // If the close does not end the loop, this ends it with code 7 after 10 seconds, so the
        // comparison with 0 fails and the test does not hang.
        QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(7); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(orphan.isVisible());
    }

    void resizeRefitsHeaders()
    {
        w->setMinimumSize(1000, 520);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        TextBrowser* pane = w->m_pTextBrowser;
        // Resized first with no message loaded: refitting must leave the empty fields empty.
        w->resize(1001, 600);
        QTRY_COMPARE(w->width(), 1001);
        QVERIFY(pane->subjBrowser->toPlainText().isEmpty());
        QVERIFY(pane->toBrowser->toPlainText().isEmpty());

        w->m_strSubject = "Line one\nline two";
        QString recipients = "To: ";
        for (int i = 0; i < 60; ++i)
            recipients += QStringLiteral("person%1@example.com, ").arg(i);
        w->m_strTo = recipients;
        w->resize(1100, 600);
        QTRY_COMPARE(w->width(), 1100);
        // The resize also rewrites the stored subject. The line break goes and nothing takes its
        // place, hence "oneline".
        QCOMPARE(w->m_strSubject, QStringLiteral("Line oneline two"));
        QCOMPARE(pane->subjBrowser->toPlainText(), QStringLiteral("Line oneline two"));
        const QString narrow = pane->toBrowser->toPlainText();
        QVERIFY(narrow.startsWith("To: "));
        // Sixty addresses do not fit, so the text is cut and ends with an ellipsis character.
        QVERIFY(narrow.endsWith(QChar(0x2026)));
        w->resize(1350, 600);
        QTRY_COMPARE(w->width(), 1350);
        // A wider window shows more of the text again, so each refit must start from the full
        // recipients in m_strTo and not from the shortened text in the field.
        QVERIFY(pane->toBrowser->toPlainText().size() > narrow.size());
    }

    void locationDialog()
    {
        SelectData* dialog = w->m_pSelectData;
        const QString expected = MailStoreOfUser(ConsoleUserName());
        // The default path is built from the console user's home folder and the mail folder below
        // it. On the system this test expects, homes do not lie under /Users/.
        QVERIFY(expected.endsWith("/Library/Mail") && !expected.startsWith("/Users/"));
        QCOMPARE(m_strInputfilepath, expected);
        QCOMPARE(dialog->SelectPSTLEdit->text(), expected);
        QVERIFY(dialog->StartButton->isEnabled());
        QVERIFY(dialog->SelectPSTButton->isDefault());
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        QCOMPARE(dialog->size(), QSize(680, 220));
        QCOMPARE(dialog->label_3->geometry(), QRect(73, 165, 16, 16));
        QCOMPARE(dialog->StartButton->toolTip(), QStringLiteral("Start Scanning"));
        // The path is display only: read-only and never focused, so it changes only through the
        // chooser.
        QVERIFY(dialog->SelectPSTLEdit->isReadOnly());
        QCOMPARE(dialog->SelectPSTLEdit->focusPolicy(), Qt::NoFocus);

        QTemporaryDir dir;
        QString askedAt, caption;
        // The first reply is a chosen folder; the second, an empty string, stands for a cancelled
        // chooser. Each opening takes one reply, so a new one must be queued before every further
        // opening.
        QStringList replies{dir.path(), QString()};
        QWidget* askedBy = nullptr;
        UserPrompt::setFolderAnswerer([&](QWidget* parent, const QString& c, const QString& start) -> QString {
            askedBy = parent;
            caption = c;
            askedAt = start;
            return replies.takeFirst();
        });
        QTest::mouseClick(dialog->SelectPSTButton, Qt::LeftButton);
        QCOMPARE(askedBy, static_cast<QWidget*>(dialog));
        QCOMPARE(caption, QStringLiteral("Open Directory"));
        // The expected value comes from the same function the dialog is checked against, so the
        // test holds whether or not its user can read that folder.
        QCOMPARE(askedAt, SelectData::ChooserStartFolder("/root"));
        QCOMPARE(m_strInputfilepath, dir.path());
        QCOMPARE(dialog->SelectPSTLEdit->text(), dir.path());

        // Start hides the dialog first and then asks for the scan, once.
        bool hiddenWhenAsked = false;
        int asked = 0;
        connect(dialog, &SelectData::StartScanning, this, [&] {
            ++asked;
            // Visibility is recorded while the signal is being sent; after the click it could no
            // longer tell which came first.
            hiddenWhenAsked = !dialog->isVisible();
        });
        dialog->show();
        QTest::mouseClick(dialog->StartButton, Qt::LeftButton);
        QCOMPARE(asked, 1);
        QVERIFY(hiddenWhenAsked);
        // The scan that Start began reads the store path: it is read and written here once it is done.
        QTRY_VERIFY_WITH_TIMEOUT(!w->m_bWorkerBusy, 20000);
        QCOMPARE(m_strInputfilepath, dir.path());

        // A cancelled chooser brings the default back.
        dialog->OpenFileDialog();
        QCOMPARE(m_strInputfilepath, expected);
        QCOMPARE(dialog->SelectPSTLEdit->text(), expected);

        // Return opens the chooser (Browse is the default button); Escape hides without a scan.
        dialog->show();
        replies = QStringList{QString()};
        caption.clear();
        QTest::keyClick(dialog, Qt::Key_Return);
        QCOMPARE(caption, QStringLiteral("Open Directory"));
        // Also while Start has the focus: Return never starts a scan.
        replies = QStringList{QString()};
        caption.clear();
        dialog->StartButton->setFocus();
        QTest::keyClick(dialog->StartButton, Qt::Key_Return);
        QCOMPARE(caption, QStringLiteral("Open Directory"));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        // Still 1 from the click on Start: neither Return nor Escape has asked for another scan.
        QCOMPARE(asked, 1);

        // Close hides without a scan.
        dialog->show();
        QTest::mouseClick(dialog->closeButton, Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(asked, 1);
    }

    // The chooser opens at the given folder if it exists and can be read, and at the home folder
    // otherwise.
    void chooserStartFolder()
    {
        QTemporaryDir dir;
        QCOMPARE(SelectData::ChooserStartFolder(dir.path()), dir.path());
        QCOMPARE(SelectData::ChooserStartFolder(dir.path() + "/missing"), QDir::homePath());
        const QString closed = dir.path() + "/closed";
        QVERIFY(QDir().mkdir(closed));
        ::chmod(QFile::encodeName(closed).constData(), 0);
        // The superuser can read a folder even with mode 0, so the check only runs where access is
        // really denied. The mode is put back afterwards so that the temporary folder can be
        // removed.
        if (::access(QFile::encodeName(closed).constData(), R_OK) != 0)
            QCOMPARE(SelectData::ChooserStartFolder(closed), QDir::homePath());
        ::chmod(QFile::encodeName(closed).constData(), 0700);
    }
};

// Makes the QApplication that widgets need and runs the private slots in the order they are
// declared. The include below brings in the code moc generates, which is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
