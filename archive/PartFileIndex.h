#pragma once
// Finds a partial message's part files without testing every entry of the part-file list: an entry
// that contains the key "…/N." has a folder name beginning with "N.", so the entries are filed once
// by the start of each of their folder and file names, up to its first ".". Selects exactly what
// PartFilesOfMessage selects: the entries that contain the key, in list order.
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

class PartFileIndex
{
public:
    explicit PartFileIndex(const QStringList& list);
    QStringList partFilesOf(const QString& messagePath) const;
    // Whether the index was made from this very list, unchanged since (the index keeps a shared
    // copy, so a change to the list detaches it).
    bool isOf(const QStringList& list) const { return m_list.isSharedWith(list); }

private:
    const QStringList m_list;
    QHash<QString, std::vector<int>> m_byNameStart; // "N." -> entries, ascending
};
