#pragma once
// The fixed files of an ".rge" bundle and the file-system steps the export takes inside it. Every
// folder and file below the destination folder is made without following a symbolic link, so a link
// planted in the bundle can never send mail out of it.
#include <QByteArray>
#include <QSet>
#include <QString>

namespace BundleFiles {

QByteArray PkgInfoBytes();    // "rge OPIM", no line end
QByteArray InfoPlistBytes();  // 14 lines
QByteArray ArchiveXmlBytes(); // 10 lines

// One folder level: created when missing, else it must be a real folder (not a link).
bool MakeFolder(const QString& path);
// Every level of relative (split at "/", empty pieces skipped) below base, each as MakeFolder does.
// base itself must exist already and is not tested. Levels found in known (the folders one export
// has made or checked already) are not tested again; each level made or checked is added to it.
bool MakeFolders(const QString& base, const QString& relative, QSet<QString>* known = nullptr);
// Appends bytes to a file, creating it when missing (mode "a+"); writes and the close are checked.
bool AppendToFile(const QString& path, const QByteArray& bytes);
// Creates an empty file when nothing stands at path. Returns the descriptor of the new file (the
// caller closes it), or -1 when something exists there or it cannot be made.
int CreateNewFile(const QString& path);

} // namespace BundleFiles
