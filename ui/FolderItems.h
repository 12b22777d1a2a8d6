#pragma once
// The folder tree's items by folder id (the number in column 1), so that finding a folder's item
// does not walk the tree. Items added through add() are filed at once; anything else that changes
// the tree's rows drops the map, which is then made again from one walk at the next lookup.
//
// Items may also be added to wait: a tree that takes in a row under a shown, expanded parent lays
// itself out again at the next turn of the event loop, so a scan that adds thousands of folders
// would have the tree laid out once for each. Waiting items are filed at once (and an item may be
// added under one that waits) and join the tree together at takeIn().
#include <QHash>
#include <QList>
#include <QObject>
#include <QtGlobal>

class QTreeWidget;
class QTreeWidgetItem;

class FolderItems : public QObject
{
    Q_OBJECT
public:
    explicit FolderItems(QTreeWidget* tree);

    // The item whose column 1 holds folderId (the first one filed, should ids repeat), in the tree
    // or waiting; null for none.
    QTreeWidgetItem* item(quint64 folderId);
    // Inserts item, its column 1 already filled, as the last child of parent (null: a top-level
    // item), expanded when asked, and files it; with wait, it joins the tree at takeIn().
    void add(QTreeWidgetItem* parent, QTreeWidgetItem* item, bool expanded, bool wait);
    // The waiting items join the tree, each parent's in one insertion, in the order they came.
    void takeIn();

private:
    void drop();
    void file(QTreeWidgetItem* item);
    void fileWithChildren(QTreeWidgetItem* item);

    QTreeWidget* m_tree;
    QHash<quint64, QTreeWidgetItem*> m_byId;
    bool m_valid = true;
    bool m_adding = false;
    // Waiting items whose parent is in the tree (null: top level), by parent in the order they came;
    // an item added under a waiting one is its child already.
    QList<QPair<QTreeWidgetItem*, QList<QTreeWidgetItem*>>> m_waiting;
    QHash<QTreeWidgetItem*, int> m_waitingUnder; // parent -> its entry in m_waiting
    QList<QTreeWidgetItem*> m_toExpand;          // waiting items, in the order they came
};
