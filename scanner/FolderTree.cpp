#include "ScaningThread.h"
#include "ConsoleUser.h"
#include "Globals.h"
#include <QMetaObject>

bool ScaningThread::GetParentId(QString name, unsigned long long parentId, unsigned long long* result)
{
    // values() gives the ids of one name newest first.
    const QList<quint64> ids = objMapName_FID.values(name);
    for (const quint64 id : ids) {
        if (objMapFID_PID.value(id, 0) == parentId) {
            *result = id;
            return true;
        }
    }
    return false;
}

void ScaningThread::treeCreator(QString path)
{
    if (path.isEmpty())
        return;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    bool first = true;
    for (const QString& part : parts) {
        const quint64 parentId = first ? llRootId : llParentIdRunning;
        first = false;
        unsigned long long found = llParentIdRunning;
        if (GetParentId(part, parentId, &found)) {
            llParentIdRunning = found;
            continue;
        }
        const quint64 id = ++PID;
        objMapName_FID.insert(part, id);
        objMapFID_PID.insert(id, parentId);
        llParentIdRunning = id;
        QObject* window = m_pMainWindow;
        if (!window)
            continue;
        // The next step looks up the record this call appends, so wait for it; when already on
        // the window's thread (no scan thread in between) call it straight away.
        const Qt::ConnectionType type = QThread::currentThread() == window->thread() ? Qt::DirectConnection
                                                                                      : Qt::BlockingQueuedConnection;
        QMetaObject::invokeMethod(window, "LeftTreeView", type, Q_ARG(qulonglong, parentId), Q_ARG(qulonglong, id),
                                  Q_ARG(QString, part));
    }
}

void ScaningThread::GetUserName()
{
    m_strUserMailPath = DefaultMailStore();
}
