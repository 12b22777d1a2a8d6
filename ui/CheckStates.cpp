/*
 * Converts a folder item's check box to and from the number used for records and mirror text, and
 * reads the ids in an item's columns to find its record or recognise a root item.
 */
#include "CheckStates.h"
#include "Globals.h"
#include "Records.h"

namespace CheckStates {

unsigned char RecordState(Qt::CheckState box)
{
    switch (box) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 3;
    }
}

QString MirrorText(Qt::CheckState box)
{
    return QString::number(RecordState(box));
}

// On false *box keeps its old value, so test the result before using it.
bool MirrorBox(const QString& mirror, Qt::CheckState* box)
{
    if (mirror == QLatin1String("1"))
        *box = Qt::Checked;
    else if (mirror == QLatin1String("2"))
        *box = Qt::PartiallyChecked;
    else if (mirror == QLatin1String("3"))
        *box = Qt::Unchecked;
    else
        return false;
    return true;
}

// Empty or overflowing text gives 0, just like a real "0".
quint64 NumberOf(const QString& text)
{
    bool ok = false;
    const quint64 n = text.toULongLong(&ok);
    return ok ? n : 0;
}

quint64 ItemFolderId(const QTreeWidgetItem* item)
{
    return item ? NumberOf(item->text(1)) : 0;
}

quint64 ItemParentId(const QTreeWidgetItem* item)
{
    return item ? NumberOf(item->text(2)) : 0;
}

FldrAtrib* RecordOfItem(const QTreeWidgetItem* item)
{
    if (!item)
        return nullptr;
    return FindFolderRecord(ItemFolderId(item));
}

// Column 2 text that is no number reads as 0, so it matches a first top-level item whose parent id
// is 0.
bool IsRootItem(const QTreeWidgetItem* item)
{
    if (!item || !item->treeWidget() || item->treeWidget()->topLevelItemCount() == 0)
        return false;
    return ItemParentId(item) == ItemParentId(item->treeWidget()->topLevelItem(0));
}

} // namespace CheckStates
