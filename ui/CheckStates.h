#pragma once
// Small pieces of the folder tree's check-state bookkeeping: the box <-> record state encodings and the
// lookups of records and items by folder id.
#include <QString>
#include <Qt>

class QTreeWidget;
class QTreeWidgetItem;
struct FldrAtrib;

namespace CheckStates {

// The hidden column of a folder item that remembers the box as it was after the last check-state step.
constexpr int MirrorColumn = 7;

// Qt::Checked -> 1, Qt::PartiallyChecked -> 2, Qt::Unchecked -> 3.
unsigned char RecordState(Qt::CheckState box);
// The mirror text of a box: "1", "2" or "3".
QString MirrorText(Qt::CheckState box);
// The box a mirror stands for; false when the text is none of "1", "2", "3" (an item still being built).
bool MirrorBox(const QString& mirror, Qt::CheckState* box);

// A column text of either tree read as an unsigned decimal number; 0 when it is not one.
quint64 NumberOf(const QString& text);
quint64 ItemFolderId(const QTreeWidgetItem* item);   // column 1
quint64 ItemParentId(const QTreeWidgetItem* item);   // column 2
// First record in list order whose folder id is the item's column 1 number; null when none.
FldrAtrib* RecordOfItem(const QTreeWidgetItem* item);
// The item's column 2 number equals the first top-level item's (the root "Mailbox").
bool IsRootItem(const QTreeWidgetItem* item);
// Every item of the tree in pre-order.
template <typename F> void ForEachItem(QTreeWidget* tree, F f);

} // namespace CheckStates

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

template <typename F> void CheckStates::ForEachItem(QTreeWidget* tree, F f)
{
    if (!tree)
        return;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        f(*it);
}
