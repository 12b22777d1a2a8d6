/*
 * Finds tree items by folder id through a map that is rebuilt lazily: item() walks the tree and
 * the waiting groups only while m_valid is false, and drop() makes it false when rows change by
 * other means. add() either inserts an item at once or parks it in a group for its parent, and
 * takeIn() later inserts the groups. Both raise m_adding around their insertions, so that
 * rowsInserted leaves the map standing.
 */
#include "FolderItems.h"
#include <QAbstractItemModel>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

FolderItems::FolderItems(QTreeWidget* tree) : QObject(tree), m_tree(tree)
{
    QAbstractItemModel* model = tree->model();
    // Waiting items are the tree's too: they go when it is emptied.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        for (const auto& group : qAsConst(m_waiting))
            qDeleteAll(group.second);
        m_waiting.clear();
        m_waitingUnder.clear();
        // Its items were just deleted, those under a waiting item along with their parent, so the
        // pointers must go too.
        m_toExpand.clear();
        drop();
    });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &FolderItems::drop);
    connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, &FolderItems::drop);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &FolderItems::drop);
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!m_adding)
            drop();
    });
}

void FolderItems::drop()
{
    m_byId.clear();
    m_valid = false;
}

void FolderItems::file(QTreeWidgetItem* item)
{
    // Text that is not a number gives 0, so such items share id 0 and the first one filed keeps
    // it.
    const quint64 id = item->text(1).toULongLong();
    if (!m_byId.contains(id))
        m_byId.insert(id, item);
}

void FolderItems::fileWithChildren(QTreeWidgetItem* item)
{
    file(item);
    for (int i = 0; i < item->childCount(); ++i)
        fileWithChildren(item->child(i));
}

QTreeWidgetItem* FolderItems::item(quint64 folderId)
{
    if (!m_valid) {
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
            file(*it);
        for (const auto& group : qAsConst(m_waiting))
            for (QTreeWidgetItem* waiting : group.second)
                fileWithChildren(waiting);
        m_valid = true;
    }
    return m_byId.value(folderId, nullptr);
}

void FolderItems::add(QTreeWidgetItem* parent, QTreeWidgetItem* item, bool expanded, bool wait)
{
    const bool parentInTree = parent ? parent->treeWidget() == m_tree : true;
    if (!parentInTree) {
        // Under a waiting item: it joins the tree with it.
        parent->addChild(item);
        // setExpanded() has no effect on an item outside a tree, so the wish is kept until
        // takeIn().
        if (expanded)
            m_toExpand.append(item);
    } else if (wait) {
        auto at = m_waitingUnder.constFind(parent);
        if (at == m_waitingUnder.constEnd()) {
            // The size before the append is the new entry's index: 0 for the first parent, 1 for
            // the second. A null parent is a key like the others.
            at = m_waitingUnder.insert(parent, m_waiting.size());
            m_waiting.append(qMakePair(parent, QList<QTreeWidgetItem*>()));
        }
        m_waiting[at.value()].second.append(item);
        if (expanded)
            m_toExpand.append(item);
    } else {
        m_adding = true;
        if (parent)
            parent->addChild(item);
        else
            m_tree->addTopLevelItem(item);
        m_adding = false;
        if (expanded)
            item->setExpanded(true);
    }
    // An invalid map files it with the rest at its next walk.
    if (m_valid)
        file(item);
}

void FolderItems::takeIn()
{
    if (m_waiting.isEmpty())
        return;
    const auto waiting = std::move(m_waiting);
    const QList<QTreeWidgetItem*> toExpand = std::move(m_toExpand);
    m_waiting.clear();
    // Its indexes point into m_waiting, so the two must be emptied together.
    m_waitingUnder.clear();
    m_toExpand.clear();
    m_adding = true;
    for (const auto& group : waiting) {
        if (group.first)
            group.first->addChildren(group.second);
        else
            m_tree->addTopLevelItems(group.second);
    }
    m_adding = false;
    // The layout the insertions asked for is still to come, so each of these is only noted.
    for (QTreeWidgetItem* item : toExpand)
        item->setExpanded(true);
}
