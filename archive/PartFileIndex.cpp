/*
 * Files the position of each list entry under the name starts found in its path, then answers a
 * lookup by running the full substring test on just the entries filed under the key's last name.
 */
#include "PartFileIndex.h"
#include "PartFiles.h"

PartFileIndex::PartFileIndex(const QStringList& list) : m_list(list)
{
    for (int i = 0; i < list.size(); ++i) {
        const QString& entry = list.at(i);
        for (int slash = entry.indexOf(QLatin1Char('/')); slash >= 0;) {
            const int next = entry.indexOf(QLatin1Char('/'), slash + 1);
            const int dot = entry.indexOf(QLatin1Char('.'), slash + 1);
            if (dot >= 0 && (next < 0 || dot < next)) {
                std::vector<int>& entries = m_byNameStart[entry.mid(slash + 1, dot - slash)];
                // An entry can hold one name start twice, as "/1.mbox/1.2.emlxpart" does with
                // "1.". Since i only rises, checking the last position is enough to keep
                // duplicates out.
                if (entries.empty() || entries.back() != i)
                    entries.push_back(i);
            }
            slash = next;
        }
    }
}

QStringList PartFileIndex::partFilesOf(const QString& messagePath) const
{
    const QString key = PartFileKey(messagePath);
    if (key.isEmpty())
        return QStringList();
    // The key's last name, from its last "/" to its first "." after it; the key ends in ".".
    const int slash = key.lastIndexOf(QLatin1Char('/'));
    // Without a "/" there is no name start to look up, so the whole list is searched.
    if (slash < 0)
        return PartFilesOfMessage(messagePath, m_list);
    const int dot = key.indexOf(QLatin1Char('.'), slash + 1);
    QStringList out;
    const auto found = m_byNameStart.constFind(key.mid(slash + 1, dot - slash));
    if (found == m_byNameStart.constEnd())
        return out;
    for (int i : found.value()) {
        if (m_list.at(i).contains(key))
            out << m_list.at(i);
    }
    return out;
}
