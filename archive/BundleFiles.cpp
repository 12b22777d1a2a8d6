/*
 * Builds the fixed texts of the bundle and makes its folders and files. The text functions only
 * return bytes, which AppendToFile() can put on disk; MakeFolders() walks a path and calls
 * MakeFolder() for each level not yet known. A failure is returned to the caller, and what was
 * made before it stays.
 */
#include "BundleFiles.h"
#include "SafeFile.h"
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BundleFiles {

static const char kPlistHead[] =
    "<?xml version=\"1.1\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.1//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.1.dtd\">\n"
    "<plist version=\"1.1\">\n"
    "<dict>\n";

// InfoPlistBytes() repeats these two codes as package type and signature, so they must change
// together.
QByteArray PkgInfoBytes() { return QByteArrayLiteral("rge OPIM"); }

QByteArray InfoPlistBytes()
{
    return QByteArray(kPlistHead) + QByteArrayLiteral(
        "\t<key>CFBundleDevelopmentRegion</key>\n"
        "\t<string>English</string>\n"
        "\t<key>CFBundleInfoDictionaryVersion</key>\n"
        "\t<string>6.0</string>\n"
        "\t<key>CFBundlePackageType</key>\n"
        "\t<string>rge </string>\n"
        "\t<key>CFBundleSignature</key>\n"
        "\t<string>OPIM</string>\n"
        "</dict>\n"
        "</plist>\n");
}

QByteArray ArchiveXmlBytes()
{
    return QByteArray(kPlistHead) + QByteArrayLiteral(
        "\t<key>Type</key>\n"
        "\t<string>All</string>\n"
        "\t<key>Version</key>\n"
        "\t<integer>1</integer>\n"
        "</dict>\n"
        "</plist>\n");
}

bool MakeFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0777) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat st;
    // lstat sees a link itself, not its target, so a link to a folder fails S_ISDIR.
    return ::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolders(const QString& base, const QString& relative, QSet<QString>* known)
{
    QString path = base;
    const QStringList pieces = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        // Base "/a" with "/Mail//x/" tests "/a/Mail", then "/a/Mail/x".
        path += QLatin1Char('/') + piece;
        if (known && known->contains(path))
            continue;
        if (!MakeFolder(path))
            return false;
        if (known)
            known->insert(path);
    }
    return true;
}

bool AppendToFile(const QString& path, const QByteArray& bytes)
{
    const int fd = OpenNoFollow(path, O_WRONLY | O_APPEND | O_CREAT, 0666);
    if (fd < 0)
        return false;
    const bool ok = ::WriteAll(fd, bytes.constData(), bytes.size());
    // close() stands first so that the descriptor is released even after a failed write.
    return ::close(fd) == 0 && ok;
}

int CreateNewFile(const QString& path)
{
    // O_EXCL makes the open fail on an existing file, whose content thus stays untouched.
    return OpenNoFollow(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
}

} // namespace BundleFiles
