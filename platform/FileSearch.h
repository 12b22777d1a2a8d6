#pragma once
// The search for message and part files below a mail-store root (the walk is FolderWalk's, the list
// files it leaves are ScanLists'). No shell runs and no user text is ever read as an option.
#include <QString>
#include <QStringList>
#include <functional>

class FileSearch
{
public:
    struct Result
    {
        QStringList messagePaths;  // regular files named *.emlx, in walk order
        QStringList partPaths;     // regular files named *.emlxpart, in walk order
        int skippedNames = 0;      // matching files whose path holds a line end or is not UTF-8
        int unreadableFolders = 0; // folders that could not be listed: mail in them was not found
    };

    // Walks root depth first, each folder's entries in natural name order, never following a
    // symbolic link; paths start with root exactly as given. Folders are listed on up to eight
    // threads, the lists come out in that one order. Uses the fake when one is set.
    static Result search(const QString& root);

    // The store folder the walk starts from: root itself, or, when root is a symbolic link (the user
    // chose a folder through it), the folder it leads to, resolved once here. Nothing inside the
    // folder is followed.
    static QString resolvedRoot(const QString& root);

    // Replaces the walk (tests); {} restores it.
    using Fake = std::function<Result(const QString& root)>;
    static void setFake(Fake fake);
};
