/*
 * Matches a partial message to its part files by path text alone: the message path is reduced to a
 * key, and a listed path that contains the key belongs to the message.
 */
#include "PartFiles.h"
#include <QStringMatcher>

static const QString kPartial = QStringLiteral(".partial.emlx");

bool IsPartialMessagePath(const QString& path)
{
    // Searched with a skip table: the test runs for every message.
    static const QStringMatcher partial(kPartial);
    return partial.indexIn(path) >= 0;
}

QString PartFileKey(const QString& messagePath)
{
    const int at = messagePath.lastIndexOf(kPartial);
    if (at < 0)
        return QString();
    // "Messages/12.partial.emlx" gives "Messages/12."; the dot kept at the end stops message 12
    // from matching "Messages/123.".
    return messagePath.left(at) + QLatin1Char('.') + messagePath.mid(at + kPartial.size());
}

QStringList PartFilesOfMessage(const QString& messagePath, const QStringList& partList)
{
    QStringList out;
    const QString key = PartFileKey(messagePath);
    // Every string contains the empty one, so without this return a message that is not partial
    // would take the whole list.
    if (key.isEmpty())
        return out;
    for (const QString& p : partList) {
        if (p.contains(key))
            out << p;
    }
    return out;
}
