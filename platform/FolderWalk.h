#pragma once
// The walk below a mail-store root: every folder listed in natural name order on a few threads, no
// symbolic link followed, the message and part files collected in walk order.
#include "FileSearch.h"
#include <QByteArray>
#include <QString>

class FolderWalk
{
public:
    // Walks the folder native (spelt text in the lists) depth first. usable false: a name on the way
    // cannot stand in a list line, so files below it are only counted.
    static FileSearch::Result walk(const QByteArray& native, const QString& text, bool usable);
    // A regular file as the starting point: listed when its name matches, as find tests it too.
    static FileSearch::Result file(const QByteArray& name, const QString& path, bool usable);
};
