#include "PartFileIndex.h"
#include "PartFiles.h"
#include <QStringMatcher>
#include <algorithm>
#include <climits>

PartFileIndex::PartFileIndex(const QStringList& list) : m_list(list)
{
    qint64 total = 0;
    for (const QString& p : list)
        total += p.size() + 1;
    if (total >= qint64(INT_MAX) / 2)
        return;
    m_joined.reserve(int(total));
    for (const QString& p : list) {
        if (p.contains(QLatin1Char('\n'))) {
            m_joined.clear();
            m_starts.clear();
            return;
        }
        m_starts.push_back(m_joined.size());
        m_joined += p;
        m_joined += QLatin1Char('\n');
    }
    m_joinedOk = true;
}

QStringList PartFileIndex::partFilesOf(const QString& messagePath) const
{
    const QString key = PartFileKey(messagePath);
    if (key.isEmpty())
        return QStringList();
    if (!m_joinedOk || key.contains(QLatin1Char('\n')))
        return PartFilesOfMessage(messagePath, m_list);
    QStringList out;
    const QStringMatcher matcher(key);
    int from = 0;
    while ((from = matcher.indexIn(m_joined, from)) >= 0) {
        // One hit is enough for an entry: go on at the next one.
        const auto next = std::upper_bound(m_starts.begin(), m_starts.end(), from);
        out << m_list.at(int(next - m_starts.begin()) - 1);
        if (next == m_starts.end())
            break;
        from = *next;
    }
    return out;
}
