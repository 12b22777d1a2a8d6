#include "FolderPath.h"
#include <QStringMatcher>
#include <QStringView>

namespace {

// Index of the first place where needle stands in text as whole folder names: followed by "/"
// or the end of text. A needle that begins with "/" then also starts at a name boundary.
int IndexOfWholeNames(const QString& text, const QString& needle)
{
    if (needle.isEmpty())
        return -1;
    int from = 0;
    for (;;) {
        const int at = text.indexOf(needle, from);
        if (at < 0)
            return -1;
        const int end = at + needle.size();
        if (end == text.size() || text.at(end) == QLatin1Char('/'))
            return at;
        from = at + 1;
    }
}

// Drops a first level named exactly "V" or "V" and digits (the store's version folder).
QString DropVersionLevel(const QString& rest)
{
    if (!rest.startsWith(QLatin1String("/V")))
        return rest;
    int end = rest.indexOf(QLatin1Char('/'), 1);
    if (end < 0)
        end = rest.size();
    for (int i = 2; i < end; ++i) {
        if (rest.at(i).unicode() < '0' || rest.at(i).unicode() > '9')
            return rest;
    }
    return rest.mid(end);
}

} // namespace

const char* const kMailboxSuffixes[4] = {".rssmbox/", ".mbox/", ".imapmbox/", ".ewsmbox/"};
// Both tests run for every message: the paths are searched with skip tables.
bool InPassedOverFeed(const QString& messagePath)
{
    static const QStringMatcher feed(QStringLiteral("/RSS/Apple Hot News.rssmbox/"));
    return feed.indexIn(messagePath) >= 0;
}

bool LiesInMailbox(const QString& messagePath)
{
    // Every suffix ends in "mbox/": each place where that stands is tested for the whole suffix.
    static const QStringMatcher ending(QStringLiteral("mbox/"));
    constexpr int kEnding = 5;
    for (int at = ending.indexIn(messagePath); at >= 0; at = ending.indexIn(messagePath, at + 1)) {
        const QStringView before = QStringView(messagePath).left(at + kEnding);
        for (const char* suffix : kMailboxSuffixes) {
            if (before.endsWith(QLatin1String(suffix)))
                return true;
        }
    }
    return false;
}

QString FolderPathOfMessage(const QString& messagePath, const QString& userMailPath, const QString& inputRoot)
{
    const int lastSlash = messagePath.lastIndexOf(QLatin1Char('/'));
    QString rest = lastSlash < 0 ? messagePath : messagePath.left(lastSlash);

    const int home = IndexOfWholeNames(rest, userMailPath);
    if (home >= 0) {
        rest = rest.mid(home + userMailPath.size());
        rest = DropVersionLevel(rest);
    } else {
        // The root is cut only where it starts the path; a trailing "/" of it does not count,
        // so the root "/" cuts nothing.
        QString root = inputRoot;
        while (root.endsWith(QLatin1Char('/')))
            root.chop(1);
        if (!root.isEmpty() && rest.startsWith(root)
            && (rest.size() == root.size() || rest.at(root.size()) == QLatin1Char('/')))
            rest = rest.mid(root.size());
        if (rest.startsWith(QLatin1String("/Mail/")))
            rest = rest.mid(5);
        rest = DropVersionLevel(rest);
    }

    const int lastMbox = rest.lastIndexOf(QLatin1String(".mbox"));
    if (lastMbox >= 0)
        rest = rest.left(lastMbox);
    rest.remove(QLatin1String(".mbox"));
    return rest.mid(1);
}

QString MessageNumberText(const QString& messagePath)
{
    // One copy, of the number alone: the scan asks for every message.
    const int start = messagePath.lastIndexOf(QLatin1Char('/')) + 1;
    const int dot = messagePath.indexOf(QLatin1Char('.'), start);
    return messagePath.mid(start, dot < 0 ? -1 : dot - start);
}

quint64 MessageNumberValue(const QString& numberText)
{
    if (numberText.isEmpty())
        return 0;
    quint64 value = 0;
    for (const QChar c : numberText) {
        const ushort u = c.unicode();
        if (u < '0' || u > '9')
            return 0;
        const quint64 digit = u - '0';
        if (value > (~quint64(0) - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}
