#include "ScaningThread.h"
#include "ConsoleUser.h"
#include "Globals.h"
#include "WindowRoad.h"
#include <QMetaMethod>
#include <QMetaObject>

bool ScaningThread::GetParentId(QString name, unsigned long long parentId, unsigned long long* result)
{
    // find() gives the newest entry of a name first, and the older ones follow it.
    for (auto it = objMapName_FID.constFind(name); it != objMapName_FID.cend() && it.key() == name; ++it) {
        if (objMapFID_PID.value(it.value(), 0) == parentId) {
            *result = it.value();
            return true;
        }
    }
    return false;
}

namespace {

// The window's folder call, looked up once for each kind of window rather than by name every time
// (on the window's thread only).
QMetaMethod FolderCallOf(QObject* window)
{
    thread_local const QMetaObject* meta = nullptr;
    thread_local QMetaMethod method;
    if (window->metaObject() != meta) {
        meta = window->metaObject();
        method = meta->method(meta->indexOfMethod("LeftTreeView(qulonglong,qulonglong,QString)"));
    }
    return method;
}

} // namespace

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
        // The next step looks up the record this call appends, so wait for it. The window is looked
        // at only on its own thread, where it cannot go meanwhile.
        const auto call = [window, parentId, id, part] {
            const QMetaMethod method = FolderCallOf(window);
            if (method.isValid())
                method.invoke(window, Qt::DirectConnection, Q_ARG(qulonglong, parentId), Q_ARG(qulonglong, id),
                              Q_ARG(QString, part));
            else // says that the window has no such call
                QMetaObject::invokeMethod(window, "LeftTreeView", Qt::DirectConnection, Q_ARG(qulonglong, parentId),
                                          Q_ARG(qulonglong, id), Q_ARG(QString, part));
        };
        m_road->callAndWait(window, call);
    }
}

void ScaningThread::GetUserName()
{
    m_strUserMailPath = DefaultMailStore();
}
