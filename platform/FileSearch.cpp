#include "FileSearch.h"
#include "SafeFile.h"
#include "WorkingFolder.h"
#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

const char* const FileSearch::MessageListUtf8 = "CorvaneHalvornEmlx";
const char* const FileSearch::MessageList = "CorvaneEmlx";
const char* const FileSearch::PartListUtf8 = "CorvaneHalvornEmlxPart";
const char* const FileSearch::PartList = "CorvaneEmlxPart";

namespace {

FileSearch::Fake g_fake;

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int n = bytes.size();
    int i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        unsigned min;
        unsigned cp;
        if ((c & 0xE0) == 0xC0) { len = 2; min = 0x80; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; min = 0x800; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; min = 0x10000; cp = c & 0x07; }
        else return false;
        if (i + len > n)
            return false;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

bool HasLineEnd(const QByteArray& bytes)
{
    return bytes.contains('\n') || bytes.contains('\r');
}

enum class Kind { None, Message, Part };

Kind KindOfName(const QByteArray& name)
{
    // The shell patterns "*.emlx" and "*.emlxpart", case-sensitive.
    if (name.endsWith(".emlx"))
        return Kind::Message;
    if (name.endsWith(".emlxpart"))
        return Kind::Part;
    return Kind::None;
}

QByteArray Join(const QByteArray& dir, const QByteArray& name)
{
    return dir.endsWith('/') ? dir + name : dir + '/' + name;
}

struct Entry
{
    QByteArray name;
    QString text;
    unsigned char type;
    bool usable;
};

class Walker
{
public:
    FileSearch::Result result;

    void file(const QByteArray& name, const QString& path, bool usable)
    {
        const Kind kind = KindOfName(name);
        if (kind == Kind::None)
            return;
        if (!usable)
            ++result.skippedNames;
        else if (kind == Kind::Message)
            result.messagePaths.append(path);
        else
            result.partPaths.append(path);
    }

    // usable is false below a folder whose name cannot stand in a list line: its files are
    // only counted.
    void walk(const QByteArray& dir, const QString& dirText, bool usable)
    {
        DIR* d = ::opendir(dir.constData());
        if (!d) {
            // Its messages cannot be found; the scan's report says so.
            ++result.unreadableFolders;
            return;
        }
        std::vector<Entry> entries;
        while (struct dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            Entry entry;
            entry.name = QByteArray(e->d_name);
            entry.type = e->d_type;
            entry.usable = usable && !HasLineEnd(entry.name) && IsValidUtf8(entry.name);
            if (entry.usable)
                entry.text = QString::fromUtf8(entry.name);
            entries.push_back(std::move(entry));
        }
        ::closedir(d);
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            if (a.usable != b.usable)
                return a.usable;
            if (a.usable)
                return FileSearch::naturalLess(a.text, b.text);
            return a.name < b.name;
        });
        const QString prefix = dirText.endsWith(QLatin1Char('/')) ? dirText : dirText + QLatin1Char('/');
        for (const Entry& entry : entries) {
            const QByteArray child = Join(dir, entry.name);
            unsigned char type = entry.type;
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (::lstat(child.constData(), &st) != 0)
                    continue;
                type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
            }
            if (type == DT_REG)
                file(entry.name, entry.usable ? prefix + entry.text : QString(), entry.usable);
            else if (type == DT_DIR)
                walk(child, entry.usable ? prefix + entry.text : QString(), entry.usable);
            // Links, FIFOs, devices and sockets are passed over.
        }
    }
};

QByteArray Utf8Lines(const QStringList& lines)
{
    QByteArray out;
    for (const QString& line : lines) {
        out += line.toUtf8();
        out += '\n';
    }
    return out;
}

// UTF-16 in the machine's byte order, a byte order mark first.
QByteArray Utf16Lines(const QStringList& lines)
{
    QByteArray out;
    const ushort bom = 0xFEFF;
    out.append(reinterpret_cast<const char*>(&bom), 2);
    const ushort lf = '\n';
    for (const QString& line : lines) {
        out.append(reinterpret_cast<const char*>(line.utf16()), line.size() * 2);
        out.append(reinterpret_cast<const char*>(&lf), 2);
    }
    return out;
}

bool WriteFresh(const QString& path, const QByteArray& bytes, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    if (::unlink(native.constData()) != 0 && errno != ENOENT) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const int fd = OpenNoFollow(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const bool ok = WriteAll(fd, bytes);
    const int saved = errno;
    const bool closed = ::close(fd) == 0;
    if (!ok || !closed) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(ok ? errno : saved)));
        return false;
    }
    return true;
}

} // namespace

FileSearch::Result FileSearch::search(const QString& root)
{
    if (g_fake)
        return g_fake(root);
    Walker walker;
    if (root.isEmpty())
        return walker.result;
    const QByteArray native = QFile::encodeName(root);
    const bool usable = !root.contains(QLatin1Char('\n')) && !root.contains(QLatin1Char('\r'));
    struct stat st;
    if (::lstat(native.constData(), &st) != 0)
        return walker.result;
    if (S_ISDIR(st.st_mode)) {
        walker.walk(native, root, usable);
    } else if (S_ISREG(st.st_mode)) {
        // Like find, the starting point itself is tested too.
        const int slash = native.lastIndexOf('/');
        walker.file(slash < 0 ? native : native.mid(slash + 1), root, usable);
    }
    return walker.result;
}

QString FileSearch::resolvedRoot(const QString& root)
{
    const QByteArray native = QFile::encodeName(root);
    struct stat st;
    if (root.isEmpty() || ::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return root;
    char* real = ::realpath(native.constData(), nullptr);
    if (!real)
        return root;
    const QString resolved = QFile::decodeName(real);
    std::free(real);
    if (::lstat(QFile::encodeName(resolved).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return root;
    return resolved;
}

void FileSearch::setFake(Fake fake)
{
    g_fake = std::move(fake);
}

QString FileSearch::listPath(const char* name)
{
    const QString dir = WorkingFolder::path();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + QLatin1String(name);
}

bool FileSearch::writeLists(const Result& result, QString* error)
{
    const QString dir = WorkingFolder::path(error);
    if (dir.isEmpty())
        return false;
    auto at = [&dir](const char* name) { return dir + QLatin1Char('/') + QLatin1String(name); };
    return WriteFresh(at(MessageListUtf8), Utf8Lines(result.messagePaths), error)
           && WriteFresh(at(MessageList), Utf16Lines(result.messagePaths), error)
           && WriteFresh(at(PartListUtf8), Utf8Lines(result.partPaths), error)
           && WriteFresh(at(PartList), Utf16Lines(result.partPaths), error);
}

bool FileSearch::naturalLess(const QString& a, const QString& b)
{
    auto isDigit = [](QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; };
    const int na = a.size();
    const int nb = b.size();
    int i = 0;
    int j = 0;
    int zeroTieBreak = 0; // fewer leading zeros first when the values are equal
    while (i < na && j < nb) {
        if (isDigit(a.at(i)) && isDigit(b.at(j))) {
            int si = i;
            int sj = j;
            while (si < na && a.at(si).unicode() == '0')
                ++si;
            while (sj < nb && b.at(sj).unicode() == '0')
                ++sj;
            int ei = si;
            int ej = sj;
            while (ei < na && isDigit(a.at(ei)))
                ++ei;
            while (ej < nb && isDigit(b.at(ej)))
                ++ej;
            const int li = ei - si;
            const int lj = ej - sj;
            if (li != lj)
                return li < lj;
            for (int k = 0; k < li; ++k) {
                if (a.at(si + k) != b.at(sj + k))
                    return a.at(si + k) < b.at(sj + k);
            }
            if (zeroTieBreak == 0 && (si - i) != (sj - j))
                zeroTieBreak = (si - i) < (sj - j) ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (a.at(i) != b.at(j))
            return a.at(i) < b.at(j);
        ++i;
        ++j;
    }
    if ((na - i) != (nb - j))
        return (na - i) < (nb - j);
    return zeroTieBreak < 0;
}
