#pragma once
// Stands in for the main window where the worker meets it: LeftTreeView appends folder records the
// way the window does (root 501/0/3 first while the tree is empty), and the scan's signals are
// recorded in order. Include "moc_FakeTreeWindow.cpp" once in a test that uses it.
#include "Globals.h"
#include "Records.h"
#include <QCoreApplication>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <QTreeWidgetItem>
#include <functional>
#include <memory>

class FakeTreeWindow : public QObject
{
    Q_OBJECT
public:
    struct Call
    {
        quint64 parentId;
        quint64 newId;
        QString name;
        bool onGuiThread;
    };
    QList<Call> calls;
    QSet<QString> withoutNode;                 // names whose node is not made (record without item)
    std::function<void(const QString&)> onCall; // runs inside LeftTreeView, on the GUI thread

    ~FakeTreeWindow() override { reset(); }

    void reset()
    {
        FreeAllRecords();
        m_root.reset();
        m_items.clear();
        calls.clear();
    }

public slots:
    void LeftTreeView(qulonglong parentId, qulonglong newId, QString name)
    {
        calls.append({parentId, newId, name, QThread::currentThread() == qApp->thread()});
        if (!m_root) {
            m_root.reset(new QTreeWidgetItem(QStringList(QStringLiteral("Mailbox"))));
            m_items.insert(llRootId, m_root.get());
            FldrAtrib* root = NewFldrAtrib();
            root->ullFolderId = llRootId;
            root->ullParentId = 0;
            root->ucCheckState = 3;
            root->pTreeItem = m_root.get();
            AppendFolderRecord(root);
        }
        QTreeWidgetItem* parent = m_items.value(parentId);
        QTreeWidgetItem* item = nullptr;
        if (parent && !withoutNode.contains(name)) {
            item = new QTreeWidgetItem(parent, QStringList(name));
            m_items.insert(newId, item);
        }
        FldrAtrib* folder = NewFldrAtrib();
        folder->ullFolderId = newId;
        folder->ullParentId = parentId;
        folder->pTreeItem = item;
        AppendFolderRecord(folder);
        if (onCall)
            onCall(name);
    }

private:
    std::unique_ptr<QTreeWidgetItem> m_root;
    QMap<quint64, QTreeWidgetItem*> m_items;
};
