#pragma once
// The folder tree's items by folder id (the number in column 1), so that finding a folder's item
// does not walk the tree. Items added through add() are filed at once; anything else that changes
// the tree's rows drops the map, which is then made again from one walk at the next lookup.
#include <QHash>
#include <QObject>
#include <QtGlobal>

class QTreeWidget;
class QTreeWidgetItem;

class FolderItems : public QObject
{
    Q_OBJECT
public:
    explicit FolderItems(QTreeWidget* tree);

    // The item whose column 1 holds folderId (the first one filed, should ids repeat); null for none.
    QTreeWidgetItem* item(quint64 folderId);
    // Inserts item, its column 1 already filled, as the last child of parent (null: a top-level
    // item) and files it.
    void add(QTreeWidgetItem* parent, QTreeWidgetItem* item);

private:
    void drop();
    void file(QTreeWidgetItem* item);

    QTreeWidget* m_tree;
    QHash<quint64, QTreeWidgetItem*> m_byId;
    bool m_valid = true;
    bool m_adding = false;
};
