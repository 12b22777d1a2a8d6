#pragma once
#include <QString>
#include <QStringList>

bool IsPartialMessagePath(const QString& path);
// The path with its final ".partial.emlx" cut to "."; empty for a path that is not partial.
QString PartFileKey(const QString& messagePath);
// The part files of a partial message, in list order (the file search lists them in part order).
QStringList PartFilesOfMessage(const QString& messagePath, const QStringList& partList);
