#include "PreviewWindow.h"
#include "AnnouncementInbox.h"
#include "CheckStates.h"
#include "FolderItems.h"
#include "Globals.h"
#include "HeaderTextBrowser.h"
#include "Records.h"
#include "ScaningThread.h"
#include "SelectData.h"
#include "TextBrowser.h"
#include "UserPrompt.h"
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopWidget>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QToolBar>
#include <QWebView>

QAction* m_pOpenFile = nullptr;
qint32 closeevent = 0;

namespace {
const QSize kItemSize(22, 22);

QFont ItemFont() { return QFont(QStringLiteral("Lucida Grande"), 11); }

const QIcon& Icon(const char* name)
{
    // A handful of icons, each loaded once and shared by every row.
    static QHash<QByteArray, QIcon> icons;
    auto it = icons.find(name);
    if (it == icons.end())
        it = icons.insert(name, QIcon(QStringLiteral(":/images/") + QLatin1String(name)));
    return *it;
}

// A message row as every row starts: size hints, fonts and the mail icon. A scan makes one row per
// message, and a copy of this one costs a fraction of setting each value on its own. Never freed:
// it holds fonts and icons, which must not outlive the application object.
QTreeWidgetItem* NewMessageRow()
{
    static QTreeWidgetItem* const prototype = [] {
        auto* row = new QTreeWidgetItem;
        const QFont font = ItemFont();
        for (int c = 0; c <= 4; ++c) {
            row->setSizeHint(c, kItemSize);
            row->setFont(c, font);
        }
        row->setIcon(2, Icon("img_Mail.png"));
        // Spares the list a look for child rows in every layout.
        row->setFlags(row->flags() | Qt::ItemNeverHasChildren);
        return row;
    }();
    return prototype->clone();
}

// A folder node as every one starts (unchecked, with the folder icon), copied as message rows are.
QTreeWidgetItem* NewFolderItem()
{
    static QTreeWidgetItem* const prototype = [] {
        auto* item = new QTreeWidgetItem;
        item->setSizeHint(0, kItemSize);
        item->setFont(0, ItemFont());
        item->setCheckState(0, Qt::Unchecked);
        item->setText(7, QStringLiteral("3"));
        item->setIcon(0, Icon("img_Folder.png"));
        return item;
    }();
    return prototype->clone();
}

// A subject keeps the line ends of its header lines; a list row shows it on one line.
QString ListText(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}
} // namespace

PreviewWindow::PreviewWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setupUi(this);
    m_pFolderItems = new FolderItems(m_pLeftTreeWidget);
    pMainWindow = this;
    bProcessRunning = false;
    OnInitialize();
    CreateLeftDockWindows();
    const QRect desktop = QApplication::desktop()->geometry();
    move((desktop.width() - width()) / 2 - 100, (desktop.height() - height()) / 2 - 50);
    ConnectSignals();
    setUnifiedTitleAndToolBarOnMac(true);
    setContextMenuPolicy(Qt::NoContextMenu);
}

PreviewWindow::~PreviewWindow()
{
    QObject* self = this;
    pMainWindow.compare_exchange_strong(self, nullptr);
}

MailAtrib* PreviewWindow::RowMail(const QTreeWidgetItem* row)
{
    return row ? static_cast<MailAtrib*>(row->data(5, MailRecordRole).value<void*>()) : nullptr;
}

void PreviewWindow::OnInitialize()
{
    m_pTextBrowser = new TextBrowser(this);
    m_pTextBrowser->comBoxAttch->hide();
    CreateMenu();
    CreateMenuBar();
    CreateToolBar();
}

void PreviewWindow::ConnectSignals()
{
    m_pSelectData = new SelectData(nullptr);
    connect(m_pSelectData, SIGNAL(StartScanning()), this, SLOT(OnStartScanning()));
    m_pSelectData->show();

    m_pScaningThread = new ScaningThread(nullptr);
    ConnectWorkerSignals();

    connect(m_pLeftTreeWidget, SIGNAL(itemClicked(QTreeWidgetItem*,int)), this,
            SLOT(ShowindivisualMailItemsInfo(QTreeWidgetItem*,int)));
    connect(m_pLeftTreeWidget, SIGNAL(itemChanged(QTreeWidgetItem*,int)), this,
            SLOT(OnFolderItemChanged(QTreeWidgetItem*,int)));
    connect(m_pCenterTreeWidget, SIGNAL(itemSelectionChanged()), this, SLOT(OnMessageSubjectChanged()));
    connect(m_pTextBrowser->comBoxAttch, SIGNAL(activated(int)), this, SLOT(OnIndexChange(int)));
}

void PreviewWindow::ConnectWorkerSignals()
{
    ScaningThread* worker = m_pScaningThread;
    // Folders that a folder call made join the tree with the held changes.
    m_pInbox = new AnnouncementInbox(
        this, worker->road(), [this] { m_pFolderItems->takeIn(); }, [this] { PaintAnnounced(); });
    // Each signal joins the road on the worker's thread, in the order sent. There the connection
    // touches only the road, which outlives a window that goes meanwhile; the inbox is its context,
    // so it ends with the inbox.
    const std::shared_ptr<WindowRoad> road = worker->road();
    auto forward = [this, worker, road](auto signal, auto slot, bool onceAJob) {
        connect(
            worker, signal, m_pInbox,
            [this, road, slot, onceAJob](auto... args) {
                auto call = [this, slot, args...] { (this->*slot)(args...); };
                if (onceAJob)
                    road->sendNow(std::move(call));
                else
                    road->send(std::move(call));
            },
            Qt::DirectConnection);
    };
    forward(&ScaningThread::ClearLeftTree, &PreviewWindow::OnClearLeftTree, false);
    forward(&ScaningThread::NewItem, &PreviewWindow::OnNewItem, false);
    forward(&ScaningThread::OnShowingScanProgBar, &PreviewWindow::ShowScanningProgBar, true);
    forward(&ScaningThread::OnSettingsForPrgBar, &PreviewWindow::SetInitialSettings, true);
    forward(&ScaningThread::CurrentValue, &PreviewWindow::SetProgressValue, false);
    forward(&ScaningThread::FinishScaning, &PreviewWindow::OnFinishScaning, true);
    connect(
        worker, &QThread::finished, m_pInbox, [this, road] { road->sendNow([this] { OnWorkerFinished(); }); },
        Qt::DirectConnection);
}

void PreviewWindow::CreateMenu()
{
    auto make = [this](const QString& text, const char* slot) {
        auto* action = new QAction(text, this);
        connect(action, SIGNAL(triggered()), this, slot);
        return action;
    };
    m_pHelpTopicsAction = make(tr("&Help Topics..."), SLOT(OpenHelp()));
    m_pAboutAction = make(tr("&About Corvane Tessalind"), SLOT(OpenAboutProduct()));
    m_pAboutAction->setMenuRole(QAction::AboutRole);
    m_pEmailSupportAction = make(tr("Email to Corvane Support"), SLOT(OnEmailSupport()));
    m_pViewSupportAction = make(tr("View Support Section"), SLOT(OnViewSupport()));
    m_pSubmitEnquiryAction = make(tr("Submit Enquiry"), SLOT(OnGenerateTicket()));
    m_pKnowledgeBaseAction = make(tr("View Knowledgebase Articles"), SLOT(OnKnowledgeBase()));

    m_pSaveAction = make(tr("Save"), SLOT(OnSavingFiles()));
    m_pSaveAction->setIcon(QIcon(QStringLiteral(":/images/img_SaveFile.png")));
    m_pSaveAction->setToolTip(tr("Save"));
    m_pSaveAction->setEnabled(false);

    m_pOpenFile = make(tr("Open"), SLOT(OnOpenFile()));
    m_pOpenFile->setIcon(QIcon(QStringLiteral(":/images/img_openFile.png")));
    m_pOpenFile->setToolTip(tr("Open"));

    m_pHelpAction = make(tr("Help"), SLOT(OpenHelp()));
    m_pHelpAction->setIcon(QIcon(QStringLiteral(":/images/img_HelpFile.png")));
    m_pHelpAction->setToolTip(tr("Help"));

    m_pOpenFileAction = make(tr("Open File"), SLOT(OnOpenFile()));
    m_pOpenFileAction->setToolTip(tr("Open File"));
    m_pOpenFileAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+N"), QKeySequence::NativeText));

    m_pSaveFileAction = make(tr("Save File"), SLOT(OnSavingFiles()));
    m_pSaveFileAction->setToolTip(tr("Save File"));
    m_pSaveFileAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+S"), QKeySequence::NativeText));
    m_pSaveFileAction->setEnabled(false);
}

void PreviewWindow::CreateMenuBar()
{
    auto* bar = new QMenuBar(nullptr);
    m_pProductMenu = bar->addMenu(tr("Corvane Tessalind"));
    m_pProductMenu->addAction(m_pAboutAction);
    m_pFileMenu = bar->addMenu(tr("&File"));
    m_pFileMenu->addAction(m_pOpenFileAction);
    m_pFileMenu->addAction(m_pSaveFileAction);
    m_pHelpMenu = bar->addMenu(tr("&Help"));
    m_pHelpMenu->addAction(m_pHelpTopicsAction);
    m_pHelpMenu->addSeparator();
    m_pHelpMenu->addAction(m_pEmailSupportAction);
    m_pHelpMenu->addAction(m_pViewSupportAction);
    m_pHelpMenu->addAction(m_pSubmitEnquiryAction);
    m_pHelpMenu->addAction(m_pKnowledgeBaseAction);
#ifndef Q_OS_MACOS
    // Without a global menu bar a parentless one is never shown and its shortcuts do nothing.
    setMenuBar(bar);
#endif
}

void PreviewWindow::CreateToolBar()
{
    m_pToolBar = addToolBar(tr("Open & Save File"));
    m_pToolBar->setOrientation(Qt::Horizontal);
    m_pToolBar->setIconSize(QSize(30, 28));
    m_pToolBar->setMovable(false);
    m_pToolBar->setFloatable(false);
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);

    auto* margin = new QLabel;
    margin->setFixedWidth(5);
    margin->setFixedHeight(40);
    m_pToolBar->addWidget(margin);
    m_pToolBar->addSeparator();
    m_pToolBar->addAction(m_pOpenFile);
    m_pToolBar->addAction(m_pSaveAction);
    auto* spacer = new QWidget;
    spacer->setFixedHeight(0);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pToolBar->addWidget(spacer);
    m_pToolBar->addAction(m_pHelpAction);
    m_pToolBar->setStyleSheet(QStringLiteral("QToolBar{spacing:0px;}"));
}

void PreviewWindow::CreateLeftDockWindows()
{
    QPalette palette = m_pLeftTreeWidget->palette();
    palette.setBrush(QPalette::All, QPalette::Base, QBrush(QColor(223, 226, 235)));
    m_pLeftTreeWidget->setPalette(palette);
    m_pLeftTreeWidget->setStyleSheet(QStringLiteral(
        "QTreeView {    selection-background-color: rgb(154,154,200);"
        "    alternate-background-color: rgb(223,226,235);    show-decoration-selected: 1;}"));
    m_pLeftTreeWidget->setFrameShape(QFrame::StyledPanel);
    m_pLeftTreeWidget->setFrameShadow(QFrame::Plain);

    m_pLeftTreeWidget->setHeaderLabel(QString());
    m_pCenterTreeWidget->setHeaderLabel(QString());
    m_pLeftTreeWidget->setColumnCount(8);
    m_pLeftTreeWidget->header()->resizeSection(0, 400);
    m_pCenterTreeWidget->setColumnCount(6);

    for (int c = 1; c <= 7; ++c)
        m_pLeftTreeWidget->setColumnHidden(c, true);
    m_pLeftTreeWidget->setHeaderHidden(true);
    m_pLeftTreeWidget->setBackgroundRole(QPalette::Window);
    m_pLeftTreeWidget->setAutoFillBackground(true);
    // Every folder row has the same font, icon and check box; the tree need not measure each row
    // again whenever a scan changes its count.
    m_pLeftTreeWidget->setUniformRowHeights(true);

    m_pCenterTreeWidget->setHeaderLabels({QString(), QString(), QString(), QString()});
    m_pCenterTreeWidget->setColumnHidden(0, true);
    m_pCenterTreeWidget->setColumnHidden(5, true);
    m_pCenterTreeWidget->header()->setSectionsMovable(false);
    QTreeWidgetItem* header = m_pCenterTreeWidget->headerItem();
    header->setIcon(1, Icon("img_Priority.png"));
    header->setToolTip(1, tr("Priority"));
    header->setIcon(2, Icon("img_FileType.png"));
    header->setToolTip(2, tr("Message"));
    header->setIcon(3, Icon("img_Attachment.png"));
    header->setToolTip(3, tr("Attachment"));
    header->setText(4, tr("Subject"));
    // The style's smallest section would be wider than the 24-pixel icon columns.
    m_pCenterTreeWidget->header()->setMinimumSectionSize(24);
    for (int c = 1; c <= 3; ++c)
        m_pCenterTreeWidget->setColumnWidth(c, 24);
    m_pCenterTreeWidget->setAlternatingRowColors(true);
    // Every row has the same size hint and font, so one height serves all; a scan adds thousands.
    m_pCenterTreeWidget->setUniformRowHeights(true);

    m_pLeftTreeWidget->setMinimumWidth(240);
    m_pCenterTreeWidget->setMinimumWidth(270);

    auto* inner = new QSplitter(Qt::Horizontal);
    inner->addWidget(m_pCenterTreeWidget);
    inner->addWidget(m_pTextBrowser);
    inner->setStretchFactor(1, 1);

    auto* outer = new QSplitter(Qt::Horizontal);
    outer->addWidget(m_pLeftTreeWidget);
    outer->addWidget(inner);
    outer->setStretchFactor(1, 1);

    setCentralWidget(outer); // the form's own central widget goes
    centralwidget = outer;
    setWindowTitle(tr("Mail Client"));
    inner->setChildrenCollapsible(false);
    outer->setChildrenCollapsible(false);

    // No images exist under the handle names, so each handle shows as a 1-pixel #ABABAB line.
    const QString splitterStyle = QStringLiteral(
        "QSplitter::handle:vertical   {height: 1px; image: url(:images/img_Vsplitter.png);}"
        "QSplitter::handle:horizontal {width:  1px; image: url(:images/img_Hsplitter.png);}"
        "QSplitter::handle {border: solid #ABABAB; background: #ABABAB;}");
    inner->setStyleSheet(splitterStyle);
    outer->setStyleSheet(splitterStyle);
}

void PreviewWindow::LeftTreeView(qulonglong parentId, qulonglong folderId, QString name)
{
    if (m_pLeftTreeWidget->topLevelItemCount() == 0) {
        auto* root = new QTreeWidgetItem;
        root->setSizeHint(0, kItemSize);
        root->setFont(0, ItemFont());
        root->setText(0, tr("Mailbox"));
        root->setText(1, QString::number(llRootId));
        root->setText(2, QStringLiteral("0"));
        root->setCheckState(0, Qt::Unchecked);
        root->setText(7, QStringLiteral("3"));
        m_pFolderItems->add(nullptr, root, true, false);

        FldrAtrib* record = NewFldrAtrib();
        record->ullFolderId = llRootId;
        record->ullParentId = 0;
        record->pTreeItem = root;
        record->ucCheckState = 3;
        AppendFolderRecord(record);
    }

    QTreeWidgetItem* parentItem = m_pFolderItems->item(parentId);
    QTreeWidgetItem* item = nullptr;
    if (parentItem) {
        // Filled before it joins the tree, so the tree takes in one new row instead of a dozen changes.
        item = NewFolderItem();
        item->setText(0, name);
        item->setText(1, QString::number(folderId));
        item->setText(2, QString::number(parentId));
        // While a job runs, a tree laid out again for each new folder would take most of the GUI
        // thread's time: new items join it with the next batch of announcements.
        m_pFolderItems->add(parentItem, item, true, m_bWorkerBusy);
    }

    FldrAtrib* record = NewFldrAtrib();
    record->ullFolderId = folderId;
    record->ullParentId = parentId;
    record->pTreeItem = item;
    AppendFolderRecord(record);
}

MailAtrib* PreviewWindow::AnnouncedMail(void* treeItem, qulonglong folderId, qulonglong msgCount)
{
    // The announced message is the msgCount-th of its folder: the scan counts a record as it appends it
    // and announces it before it appends the next one.
    if (msgCount == 0)
        return nullptr;
    FldrAtrib* folder = nullptr;
    if (m_pRowFolder && m_pRowFolder->ullFolderId == folderId && m_pRowFolder->pTreeItem == treeItem) {
        folder = m_pRowFolder;
    } else {
        folder = FindFolderRecordOfItem(folderId, treeItem);
    }
    if (!folder)
        return nullptr;

    MailAtrib* mail = folder->pFirstMail.load();
    quint64 index = 1;
    if (folder == m_pRowFolder && m_pRowMail && m_ullRowIndex <= msgCount) {
        mail = m_pRowMail;
        index = m_ullRowIndex;
    }
    while (mail && index < msgCount) {
        mail = mail->pNext.load();
        ++index;
    }
    if (!mail)
        return nullptr;
    m_pRowFolder = folder;
    m_ullRowIndex = index;
    m_pRowMail = mail;
    return mail;
}

void PreviewWindow::OnNewItem(QString text, QString msgNo, void* treeItem, qulonglong folderId,
                              qulonglong msgCount, bool hasAttachment, int priority, int countShown)
{
    auto* item = static_cast<QTreeWidgetItem*>(treeItem);
    if (!item)
        return;
    MailAtrib* mail = AnnouncedMail(treeItem, folderId, msgCount);
    if (!mail) {
        // Without a record the item is only trusted once it is found in the tree.
        if (m_pFolderItems->item(folderId) != item)
            return;
    }
    if (!m_pInbox->holdsNewest(m_pLeftTreeWidget, item))
        m_pInbox->changeNewest(m_pLeftTreeWidget, item, [this, item] { MakeCurrentFolder(item); });
    m_pInbox->setCount(item, msgCount, countShown == 2);
    // The list is scrolled to its newest row once for a whole batch, when it is painted.
    if (m_pInbox->takesRows()) {
        m_pInbox->addRow([this, text = ListText(text), msgNo, mail, priority, hasAttachment] {
            m_pCenterTreeWidget->addTopLevelItem(MessageRow(text, msgNo, mail, priority, hasAttachment));
        });
    }
}

void PreviewWindow::PaintAnnounced()
{
    const int rows = m_pCenterTreeWidget->topLevelItemCount();
    if (rows > 0)
        m_pCenterTreeWidget->scrollToItem(m_pCenterTreeWidget->topLevelItem(rows - 1));
    // The list shows or hides its scroll bar in a queued call of its own; made now, so that the
    // paint below has it.
    QCoreApplication::sendPostedEvents(m_pCenterTreeWidget, QEvent::MetaCall);
    // Painted now: a paint left to the event loop waits behind the batches already on their way.
    m_pCenterTreeWidget->repaint();
    m_pLeftTreeWidget->repaint();
}

QTreeWidgetItem* PreviewWindow::MessageRow(const QString& text, const QString& msgNo, MailAtrib* mail, int priority,
                                           bool hasAttachment)
{
    // Filled before it joins the list, so the list takes in one new row instead of a dozen changes.
    QTreeWidgetItem* row = NewMessageRow();
    if (priority == 1)
        row->setIcon(1, Icon("img_Priority.png"));
    if (hasAttachment)
        row->setIcon(3, Icon("img_Attachment.png"));
    row->setText(4, text);
    row->setText(5, msgNo);
    row->setData(5, MailRecordRole, QVariant::fromValue<void*>(mail));
    return row;
}

void PreviewWindow::MakeCurrentFolder(QTreeWidgetItem* item)
{
    if (m_pLeftTreeWidget->currentItem() != item || !item->isSelected())
        m_pLeftTreeWidget->setCurrentItem(item);
}

void PreviewWindow::OnClearLeftTree()
{
    m_pInbox->emptyList([this] { m_pCenterTreeWidget->clear(); });
}

void PreviewWindow::ShowindivisualMailItemsInfo(QTreeWidgetItem* item, int)
{
    if (bProcessRunning.load() || !item)
        return;
    // A click on the check box does not move the current item by itself; the folder listed below
    // must be the one highlighted, and the one the preview looks up.
    if (m_pLeftTreeWidget->currentItem() != item)
        m_pLeftTreeWidget->setCurrentItem(item);

    const quint64 mirror = CheckStates::NumberOf(item->text(7));
    const Qt::CheckState state = item->checkState(0);
    if ((state == Qt::Checked && mirror != 1) || (state == Qt::Unchecked && mirror != 0))
        LeftTreeWidgetItem(item);

    TextBrowser* pane = m_pTextBrowser;
    ClearPreviewFields();
    pane->comBoxAttch->hide();
    m_pCenterTreeWidget->clear();
    pane->m_pWebView->setHtml(QString(), QUrl());

    const quint64 folderId = CheckStates::NumberOf(item->text(1));
    const quint64 parentId = CheckStates::NumberOf(item->text(2));
    FldrAtrib* folder = FindFolderRecord(folderId, parentId);
    if (!folder || !folder->pFirstMail.load())
        return;

    bool first = true;
    for (MailAtrib* mail = folder->pFirstMail.load(); mail; mail = mail->pNext.load()) {
        // Filled before it joins the list, as the scan's rows are.
        QTreeWidgetItem* row = NewMessageRow();
        row->setText(5, QString::number(mail->ullMsgNo));
        row->setData(5, MailRecordRole, QVariant::fromValue<void*>(mail));
        if (mail->pSubject)
            row->setText(4, ListText(Utf16Text(mail->pSubject, mail->nSubjectBytes)));
        if (mail->pLastAttach.load())
            row->setIcon(3, Icon("img_Attachment.png"));
        if (mail->nPriority == 1)
            row->setIcon(1, Icon("img_Priority.png"));
        m_pCenterTreeWidget->addTopLevelItem(row);
        if (first) {
            first = false;
            {
                // Previewed once, here, rather than once more through the selection signal.
                const QSignalBlocker blocker(m_pCenterTreeWidget);
                row->setSelected(true);
            }
            OnMessageSubjectClicked(row, 0);
        }
    }
}

void PreviewWindow::ClearPreviewFields()
{
    TextBrowser* pane = m_pTextBrowser;
    pane->comBoxAttch->clear();
    pane->dateBrowser->clear();
    pane->fromBrowser->clear();
    pane->subjBrowser->clear();
    pane->toBrowser->clear();
    // The kept texts go with the fields, so that a resize never brings back a message shown before.
    m_strFrom.clear();
    m_strTo.clear();
    m_strSubject.clear();
}

void PreviewWindow::CleanListAndHash()
{
    FreeAllRecords();
    m_pRowFolder = nullptr;
    m_ullRowIndex = 0;
    m_pRowMail = nullptr;
}

void PreviewWindow::resizeEvent(QResizeEvent*)
{
    auto refit = [](QString& text, HeaderTextBrowser* field) {
        if (text.contains(QLatin1Char('\n')))
            text.remove(QLatin1Char('\n'));
        field->ShowElided(text);
    };
    refit(m_strSubject, m_pTextBrowser->subjBrowser);
    refit(m_strFrom, m_pTextBrowser->fromBrowser);
    refit(m_strTo, m_pTextBrowser->toBrowser);
}

void PreviewWindow::closeEvent(QCloseEvent* event)
{
    if (bProcessRunning.load()) {
        QMessageBox box(QMessageBox::Warning, tr("Corvane Tessalind"),
                        tr("Application Running !!\nPlease halt the current process to exit."), QMessageBox::Ok,
                        this);
        UserPrompt::exec(&box);
        event->ignore();
        return;
    }
    if (closeevent == 0) {
        QMessageBox box(QMessageBox::Warning, tr("Corvane Tessalind"), tr("Do you want to close Corvane \nTessalind?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        if (UserPrompt::exec(&box) != QMessageBox::Yes) {
            event->ignore();
            return;
        }
        ++closeevent;
    }
    event->accept();
    // A result dialog has no parent and would otherwise keep the program running.
    QCoreApplication::quit();
}
