#pragma once
#include "Globals.h"
#include "Records.h"
#include "WorkingFolder.h"
#include "UserPrompt.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/stat.h>

namespace TestUtil {

// Writes bytes to dir/name (creating folders on the way) and returns the full path.
inline QString writeFile(const QDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    f.write(bytes);
    return path;
}

// A message file: the byte-count line, data and the property list tail, all with CR LF line ends when
// crlf is set (the count is of the data as written).
inline QByteArray messageFile(QByteArray data, bool crlf, QByteArray tail)
{
    if (crlf) {
        data.replace("\n", "\r\n");
        tail.replace("\n", "\r\n");
    }
    return QByteArray::number(data.size()) + (crlf ? "\r\n" : "\n") + data + tail;
}

// Writes bytes as the next of the message files 1.emlx, 2.emlx, ... in dir; *n counts them.
inline QString writeNumbered(const QTemporaryDir& dir, int* n, const QByteArray& bytes)
{
    return writeFile(QDir(dir.path()), QStringLiteral("%1.emlx").arg(++*n), bytes);
}

// The end of a test that drove a main window, once its worker has ended: the scripted answers go,
// the window and the result dialogs it left (they have no parent) are deleted, the records freed.
template <class Window>
void endWindowTest(Window*& window)
{
    UserPrompt::setBoxAnswerer({});
    UserPrompt::setFolderAnswerer({});
    delete window;
    window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QImportWindow"))
            delete w;
    FreeAllRecords();
}

// Puts a special file where none stands at path: "fifo", "link" (to target) or "device link" (to
// /dev/zero).
inline bool makeSpecialFile(const QString& path, const QString& kind, const QString& target = QString())
{
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == QLatin1String("link"))
        return QFile::link(target, path);
    if (kind == QLatin1String("device link"))
        return QFile::link(QStringLiteral("/dev/zero"), path);
    return false;
}

// The columns "kind" (each kind makeSpecialFile makes) and "asPart": every kind as a message file
// and as a part file.
inline void addSpecialFileRows()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("asPart");
    for (const char* kind : {"fifo", "link", "device link"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 as message file").arg(kind))) << kind << false;
        QTest::newRow(qPrintable(QStringLiteral("%1 as part file").arg(kind))) << kind << true;
    }
}

// The column "crlf" with the rows "lf" and "crlf": a case with either line end.
inline void addLineEndRows()
{
    QTest::addColumn<bool>("crlf");
    QTest::newRow("lf") << false;
    QTest::newRow("crlf") << true;
}

// A new empty store and working folder in dir for the scan of the next test function (numbered, so
// that no test sees another's files), with the job's globals set for a scan into window.
inline void prepareScan(const QTemporaryDir& dir, QObject* window, QString* root, QString* cache)
{
    static int n = 0;
    *root = dir.filePath(QStringLiteral("store%1").arg(++n));
    QVERIFY(QDir().mkpath(*root));
    *cache = dir.filePath(QStringLiteral("cache%1").arg(n));
    WorkingFolder::setOverride(*cache, dir.filePath("config"));
    pMainWindow = window;
    m_strInputfilepath = *root;
    bStopFlag = false;
    IsPreview = true;
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An attachment record over a byte range of the message file, or in a part file, as the scan makes
// it for a part of the given transfer encoding.
inline AttachAtrib* addAttachment(MailAtrib* mail, const QString& name, quint64 start, quint64 end,
                                  const QString& partPath = QString(),
                                  const QString& transferEncoding = QStringLiteral("base64"))
{
    AttachAtrib* a = NewAttachAtrib();
    a->ullStart = start;
    a->ullEnd = end;
    StoreUtf16(a->pName, a->nNameBytes, name);
    if (!partPath.isEmpty())
        StoreUtf16(a->pPartPath, a->nPartPathBytes, partPath, true);
    StoreLatin1(a->pTransferEncoding, transferEncoding);
    AppendAttachRecord(mail, a);
    return a;
}

// A message record in a new folder record (id 501), both in the shared lists that FreeAllRecords frees.
inline MailAtrib* newMailInFolder()
{
    FldrAtrib* f = NewFldrAtrib();
    f->ullFolderId = 501;
    AppendFolderRecord(f);
    MailAtrib* mail = NewMailAtrib();
    AppendMailRecord(f, mail);
    return mail;
}

// A message record of a test's own, outside the shared lists, freed with everything it holds.
struct MailRecordDeleter
{
    void operator()(MailAtrib* mail) const { FreeMailRecord(mail); }
};
using Mail = std::unique_ptr<MailAtrib, MailRecordDeleter>;

// Without links: a store file read with no store folder around it is opened following no link at all.
inline QString fixturesDir() { return QFileInfo(QStringLiteral(CORVANE_FIXTURES_DIR)).canonicalFilePath(); }

} // namespace TestUtil
