#include "FolderItems.h"
#include <QAbstractItemModel>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

FolderItems::FolderItems(QTreeWidget* tree) : QObject(tree), m_tree(tree)
{
    QAbstractItemModel* model = tree->model();
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &FolderItems::drop);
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
    const quint64 id = item->text(1).toULongLong();
    if (!m_byId.contains(id))
        m_byId.insert(id, item);
}

QTreeWidgetItem* FolderItems::item(quint64 folderId)
{
    if (!m_valid) {
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
            file(*it);
        m_valid = true;
    }
    return m_byId.value(folderId, nullptr);
}

void FolderItems::add(QTreeWidgetItem* parent, QTreeWidgetItem* item)
{
    m_adding = true;
    if (parent)
        parent->addChild(item);
    else
        m_tree->addTopLevelItem(item);
    m_adding = false;
    // An invalid map files it with the rest at its next walk.
    if (m_valid && item->treeWidget() == m_tree)
        file(item);
}
