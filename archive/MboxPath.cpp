#include "MboxPath.h"
#include "FolderPath.h"
#include <QDir>
#include <QStringList>

static const QString kMbox = QStringLiteral(".mbox");

// A folder name that ends up "." or ".." once ".mbox" is cut from it would climb out of the bundle.
static QString guardTraversal(const QString& path)
{
    QStringList pieces = path.split(QLatin1Char('/'));
    for (QString& piece : pieces) {
        if (piece == QLatin1String(".") || piece == QLatin1String(".."))
            piece.prepend(QLatin1Char('_'));
    }
    return pieces.join(QLatin1Char('/'));
}

MboxLocation MboxLocationOf(const QString& bundle, const QString& root, const QString& messagePath)
{
    // The last test that finds its suffix decides: ".ewsmbox/" over ".imapmbox/" over ".mbox/" over
    // ".rssmbox/".
    QString mailbox;
    for (const char* suffix : kMailboxSuffixes) {
        const int at = messagePath.lastIndexOf(QLatin1String(suffix));
        if (at >= 0)
            mailbox = messagePath.left(at);
    }
    const QString name = mailbox.mid(mailbox.lastIndexOf(QLatin1Char('/')) + 1);
    const QString mailboxFolder = mailbox + QLatin1Char('/');

    QString mapped;
    if (root.startsWith(mailbox)) {
        // The root lies at or inside the mailbox.
        QString x = root;
        if (!mailbox.isEmpty())
            x.remove(mailbox);
        x += QLatin1Char('/') + name;
        x.remove(kMbox);
        mapped = x + QLatin1Char('/');
    } else {
        // The mailbox lies below the root. A path from elsewhere keeps its own folders, so that its
        // messages are still written, inside the bundle.
        QString y = mailboxFolder;
        if (!root.isEmpty() && y.startsWith(root))
            y.remove(root);
        y.remove(kMbox);
        if (!y.startsWith(QLatin1Char('/')))
            y.prepend(QLatin1Char('/'));
        mapped = y;
    }

    MboxLocation loc;
    loc.relativeFolder = QStringLiteral("/Mail") + guardTraversal(mapped);
    loc.fileName = name + kMbox;
    const QString mailTop = QDir::cleanPath(bundle + QStringLiteral("/Mail")) + QLatin1Char('/');
    const QString cleaned = QDir::cleanPath(loc.filePath(bundle));
    loc.inside = cleaned.startsWith(mailTop);
    return loc;
}
