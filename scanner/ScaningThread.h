#pragma once
// The one worker thread: runs the scan or the export, one job at a time, for the main window.
#include "Records.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <memory>

class PartFileIndex;
class WindowRoad;

class ScaningThread : public QThread
{
    Q_OBJECT
public:
    explicit ScaningThread(QObject* parent = nullptr);
    ~ScaningThread() override;

    // Starts the job that IsPreview names when idle; while a job runs it only asks it to stop.
    void SetInitialSettings();

    // An attachment name with its RFC 2047 words decoded; a line end left on it is dropped.
    static QString DecodeAttName(QString text);
    // The same for a name as the message holds it, in UTF-8: raw 8-bit bytes inside a word are
    // bytes in the word's charset.
    static QString DecodeAttName(QByteArray text);
    // Quoted-printable data decoded: "=" and two hexadecimal digits (either case) make a byte, a "="
    // at a line's end joins the next line, blanks at a line's end go; every other byte, line ends
    // and an "=" without two digits after it too, stays.
    static QByteArray QDecode(const QByteArray& data);
    // The same for a text, each character its Latin-1 byte (0 beyond Latin-1).
    static QByteArray QDecode(const QString& text);

    // The window whose tree receives the new folder nodes, taken from pMainWindow at a scan's start.
    QObject* m_pMainWindow = nullptr;
    // The road on which the window takes in this worker's announcements and folder calls.
    const std::shared_ptr<WindowRoad>& road() const { return m_road; }

    quint64 m_ulProgressMax = 0;
    QString m_strUserMailPath;

    // Jobs.
    void EMLXFinder();
    void EMLXConverter();

    // Folder ids and the console user.
    void treeCreator(QString path);
    bool GetParentId(QString name, unsigned long long parentId, unsigned long long* result);
    void GetUserName();

    // The part files of a partial message in listOfPathOfEmlxPart, through an index of the list
    // made once for each list.
    QStringList ListedPartFilesOf(const QString& messagePath);

    // Export steps.
    void CreateRGEWraper(QString destination);
    QString PathExtractor(QString bundle, QString messagePath);

signals:
    void NewItem(QString, QString, void*, qulonglong, qulonglong, bool, int, int);
    void ClearLeftTree();
    void FinishScaning();
    void CurrentValue();
    void OnShowingScanProgBar();
    void OnSettingsForPrgBar(ulong, QString);

protected:
    void run() override;

private:
    std::unique_ptr<PartFileIndex> m_partIndex;
    std::shared_ptr<WindowRoad> m_road;
};
