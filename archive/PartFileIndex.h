#pragma once
// The part-file list as one text, its entries each followed by an LF (no listed path holds one), so
// that a message's key is searched once over the whole list instead of once per entry. Selects what
// PartFilesOfMessage selects: the entries that contain the key, in list order.
#include <QString>
#include <QStringList>
#include <vector>

class PartFileIndex
{
public:
    explicit PartFileIndex(const QStringList& list); // list must outlive the index
    QStringList partFilesOf(const QString& messagePath) const;

private:
    const QStringList& m_list;
    QString m_joined;
    std::vector<int> m_starts; // where each entry starts in m_joined
    bool m_joinedOk = false;   // else every entry is searched on its own
};
