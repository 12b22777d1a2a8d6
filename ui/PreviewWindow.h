#pragma once
// The program's one main window: mailbox tree, message list and preview pane, the actions, menus and
// toolbar, and the window's side of every worker job.
#include "ui_MainWindowUi.h"
#include <QMainWindow>
#include <QString>

class AnnouncementInbox;
class FolderItems;
class QAction;
class QCloseEvent;
class QMenu;
class QResizeEvent;
class QToolBar;
class QTreeWidgetItem;
class QInitialProcessInfo;
class QProgressInfo;
class ScaningThread;
class SelectData;
class TextBrowser;
struct FldrAtrib;
struct MailAtrib;

// The toolbar's "Open": the scan and save flows disable and enable it.
extern QAction* m_pOpenFile;
// Close requests the user has confirmed with Yes.
extern qint32 closeevent;

class PreviewWindow : public QMainWindow, public Ui::MainWindowUi
{
    Q_OBJECT
public:
    explicit PreviewWindow(QWidget* parent = nullptr);
    ~PreviewWindow() override;

    // Data role of message-list column 5 that links a row to its MailAtrib, so that messages sharing
    // a number are still told apart.
    static constexpr int MailRecordRole = Qt::UserRole;
    static MailAtrib* RowMail(const QTreeWidgetItem* row);

    // Construction steps.
    void OnInitialize();
    void ConnectSignals();
    void CreateMenu();
    void CreateMenuBar();
    void CreateToolBar();
    void CreateLeftDockWindows();

    // The preview's header fields and attachment list emptied, with the kept header texts.
    void ClearPreviewFields();
    // Records: freed all at once before a new scan.
    void CleanListAndHash();

    // Check states.
    void LeftTreeWidgetItem(QTreeWidgetItem* item);
    void MarkChildAccordingToParent(QTreeWidgetItem* item, unsigned char state);
    void MarkParentAccordingToChild(QTreeWidgetItem* item);
    void MarkDirToRootCheckedOrUnchecked(unsigned char state, unsigned long long id);
    // The save flow's steps at the end of an export (called by OnFinishScaning when IsPreview is false).
    void ExportEnded();
    // The folder created last, with its messages listed and the first previewed.
    void ListLastFolder();
    // Both actions of a pair alike: toolbar "Open" and menu "Open File", toolbar "Save" and menu
    // "Save File".
    void SetOpenEnabled(bool on);
    void SetSaveEnabled(bool on);
    // Starts the worker on a scan (true) or an export (false): Open and Save disabled, the busy mark set.
    void StartJob(bool scan);

    // Quoted-printable escapes of a text to bytes, as ScaningThread::QDecode.
    static QByteArray QDecode(const QString& text);

    TextBrowser* m_pTextBrowser = nullptr;
    SelectData* m_pSelectData = nullptr;
    ScaningThread* m_pScaningThread = nullptr;
    QProgressInfo* m_pProgressInfo = nullptr;
    QString m_strTo;
    QString m_strFrom;
    QString m_strSubject;
    QMenu* m_pProductMenu = nullptr;
    QMenu* m_pFileMenu = nullptr;
    QMenu* m_pHelpMenu = nullptr;
    QAction* m_pHelpTopicsAction = nullptr;
    QAction* m_pAboutAction = nullptr;
    QAction* m_pEmailSupportAction = nullptr;
    QAction* m_pViewSupportAction = nullptr;
    QAction* m_pSubmitEnquiryAction = nullptr;
    QAction* m_pKnowledgeBaseAction = nullptr;
    QAction* m_pOpenFileAction = nullptr;
    QAction* m_pSaveFileAction = nullptr;
    QAction* m_pSaveAction = nullptr;
    QAction* m_pHelpAction = nullptr;
    QToolBar* m_pToolBar = nullptr;
    QInitialProcessInfo* m_pInitialProcessInfo = nullptr;

    // Job bookkeeping of the window (GUI thread only).
    enum class HeldRequest { None, Open, Scan, Save };
    bool m_bWorkerBusy = false;            // from a job's start until the worker's finished()
    HeldRequest m_heldRequest = HeldRequest::None;
    bool m_bPendingListing = false;        // a stopped scan's last folder waits for the worker's end
    // Where the worker's announcements and folder calls arrive, a batch at a time.
    AnnouncementInbox* m_pInbox = nullptr;

public slots:
    void OpenAboutProduct();
    void OpenHelp();
    void OnGenerateTicket();
    void OnEmailSupport();
    void OnViewSupport();
    void OnKnowledgeBase();
    QString GetKnowledgebase();
    QString GetViewSupport();
    QString GetEmailSupport();
    QString GetGenerateTicket();
    void OnOpenFile();
    void OnSavingFiles();
    void OnNewItem(QString text, QString msgNo, void* treeItem, qulonglong folderId, qulonglong msgCount,
                   bool hasAttachment, int priority, int countShown);
    void OnClearLeftTree();
    void SetProgressValue();
    void ShowScanningProgBar();
    void SetInitialSettings(ulong maximum, QString caption);
    void OnFinishScaning();
    void OnDisableToSave();
    void OnEnableToOpenFind();
    void ShowindivisualMailItemsInfo(QTreeWidgetItem* item, int column);
    void OnMessageSubjectClicked(QTreeWidgetItem* item, int column);
    void OnMessageSubjectChanged();
    void OnStartScanning();
    void OnIndexChange(int Index);
    void OnWorkerFinished();
    // A folder's box toggled by mouse or keyboard: the check-state steps, or the box put back while a job runs.
    void OnFolderItemChanged(QTreeWidgetItem* item, int column);

    // The worker's one blocking request: creates a folder node and its record on the GUI thread.
    void LeftTreeView(qulonglong parentId, qulonglong folderId, QString name);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ConnectWorkerSignals();
    // The folder tree's items by folder id.
    FolderItems* m_pFolderItems = nullptr;
    // Where the last announced message row was found, so that a long folder is not walked per row.
    FldrAtrib* m_pRowFolder = nullptr;
    quint64 m_ullRowIndex = 0;
    MailAtrib* m_pRowMail = nullptr;
    MailAtrib* AnnouncedMail(void* treeItem, qulonglong folderId, qulonglong msgCount);
    // A batch of announcements taken in: the list scrolled to its newest row, both trees painted.
    void PaintAnnounced();
    static QTreeWidgetItem* MessageRow(const QString& text, const QString& msgNo, MailAtrib* mail, int priority,
                                       bool hasAttachment);
    void MakeCurrentFolder(QTreeWidgetItem* item);
};
