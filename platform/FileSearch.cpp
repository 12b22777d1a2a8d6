#include "FileSearch.h"
#include "SafeFile.h"
#include "WorkingFolder.h"
#include <QFile>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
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

// Appends the UTF-16 units of a name that can stand in a list line (no line end, valid UTF-8, as
// QString::fromUtf8 spells it); false and nothing appended otherwise.
bool AppendUsableName(const char* name, int length, std::vector<ushort>& units)
{
    bool ascii = true;
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '\n' || c == '\r')
            return false;
        ascii = ascii && c < 0x80;
    }
    if (ascii) {
        units.insert(units.end(), name, name + length); // the common case
        return true;
    }
    const QByteArray bytes = QByteArray::fromRawData(name, length);
    if (!IsValidUtf8(bytes))
        return false;
    const QString text = QString::fromUtf8(bytes);
    const auto* p = reinterpret_cast<const ushort*>(text.constData());
    units.insert(units.end(), p, p + text.size());
    return true;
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

QByteArray Join(const QByteArray& dir, const char* name, int length)
{
    QByteArray path;
    path.reserve(dir.size() + 1 + length);
    path += dir;
    if (!dir.endsWith('/'))
        path += '/';
    path.append(name, length);
    return path;
}

// Natural order over UTF-16 units: the one rule behind FileSearch::naturalLess.
bool NaturalLess(const ushort* a, int na, const ushort* b, int nb)
{
    auto isDigit = [](ushort c) { return ushort(c - '0') <= 9; };
    int i = 0;
    int j = 0;
    int zeroTieBreak = 0; // fewer leading zeros first when the values are equal
    while (i < na && j < nb) {
        const ushort ca = a[i];
        const ushort cb = b[j];
        if (isDigit(ca) && isDigit(cb)) {
            int si = i;
            int sj = j;
            while (si < na && a[si] == '0')
                ++si;
            while (sj < nb && b[sj] == '0')
                ++sj;
            int ei = si;
            int ej = sj;
            while (ei < na && isDigit(a[ei]))
                ++ei;
            while (ej < nb && isDigit(b[ej]))
                ++ej;
            const int li = ei - si;
            const int lj = ej - sj;
            if (li != lj)
                return li < lj;
            for (int k = 0; k < li; ++k) {
                if (a[si + k] != b[sj + k])
                    return a[si + k] < b[sj + k];
            }
            if (zeroTieBreak == 0 && (si - i) != (sj - j))
                zeroTieBreak = (si - i) < (sj - j) ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    if ((na - i) != (nb - j))
        return (na - i) < (nb - j);
    return zeroTieBreak < 0;
}

// One folder of the walk: listed and sorted by one reader, then taken in by the serial pass.
struct Folder
{
    struct Item
    {
        QString path;                // a matching file's path, when sub is null
        std::unique_ptr<Folder> sub; // a subfolder, walked where it stands
        Kind kind = Kind::None;
    };

    QByteArray native; // these two until it is listed
    QString text;      // the path as lines spell it; empty when !usable
    bool usable = true; // false below a name that cannot stand in a list line: files only counted
    bool unreadable = false;
    int skippedNames = 0;
    std::vector<Item> items; // matching files and subfolders, in walk order
};

// A name as getdents64 gave it, kept in the reader's buffers while its folder is sorted.
struct Entry
{
    quint64 lead; // the value of the digits the name starts with, or NoLeadingNumber
    int byteOffset;
    int byteLength;
    int unitOffset;
    int unitLength;
    unsigned char type;
    bool usable;
};

// Beyond any value of up to 19 significant digits.
constexpr quint64 NoLeadingNumber = ~quint64(0);

// Names of message and part files start with a number: where two such numbers differ, natural
// order is the order of their values, and the sort need not look at the names.
quint64 LeadingNumber(const ushort* text, int length)
{
    int i = 0;
    while (i < length && text[i] == '0')
        ++i;
    const bool zeros = i > 0;
    quint64 value = 0;
    int digits = 0;
    for (; i < length && ushort(text[i] - '0') <= 9; ++i) {
        if (++digits > 19)
            return NoLeadingNumber;
        value = value * 10 + (text[i] - '0');
    }
    return zeros || digits > 0 ? value : NoLeadingNumber;
}

// A reader's buffers, kept from folder to folder.
struct Scratch
{
    std::vector<char> block; // what getdents64 gives
    std::vector<char> bytes;
    std::vector<ushort> units;
    std::vector<Entry> entries;
};

// Lists every folder below the root on a few threads (each folder read and sorted on its own, its
// subfolders queued), then one depth-first pass over the finished tree gives the lists in walk order.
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

    void walk(const QByteArray& native, const QString& text, bool usable)
    {
        Folder root;
        root.native = native;
        root.text = text;
        root.usable = usable;
        m_queue.push_back(&root);
        m_pending = 1;
        m_maxReaders = std::max(1, std::min(8, QThread::idealThreadCount()));
        read();
        for (std::thread& reader : m_readers)
            reader.join();
        result.messagePaths.reserve(m_messages);
        result.partPaths.reserve(m_parts);
        collect(root);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Folder*> m_queue;
    int m_pending = 0; // folders queued or being read
    int m_maxReaders = 1;
    int m_idle = 0; // readers waiting for a folder
    std::vector<std::thread> m_readers; // besides the calling thread
    std::atomic<int> m_messages{0};
    std::atomic<int> m_parts{0};

    // One reader: takes folders until every folder is read, going on down one subfolder of each
    // without the queue and queueing the others.
    void read()
    {
        Scratch scratch;
        std::vector<Folder*> subs;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_wake.wait(lock, [this] { return !m_queue.empty() || m_pending == 0; });
            --m_idle;
            if (m_queue.empty())
                return;
            Folder* folder = m_queue.back();
            m_queue.pop_back();
            lock.unlock();
            while (folder) {
                subs.clear();
                list(*folder, scratch, subs);
                folder = nullptr;
                if (subs.empty())
                    break;
                folder = subs.back();
                subs.pop_back();
                if (!subs.empty())
                    share(subs);
            }
            lock.lock();
            if (--m_pending == 0)
                m_wake.notify_all();
        }
    }

    void share(const std::vector<Folder*>& subs)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.insert(m_queue.end(), subs.begin(), subs.end());
        m_pending += int(subs.size());
        if (m_idle > 0)
            m_wake.notify_all();
        // More readers only while more is queued than the other readers take.
        while (int(m_readers.size()) + 1 < m_maxReaders && m_readers.size() < m_queue.size()) {
            try {
                m_readers.emplace_back([this] { read(); });
            } catch (const std::system_error&) {
                m_maxReaders = int(m_readers.size()) + 1; // go on with the readers there are
            }
        }
    }

    void list(Folder& folder, Scratch& scratch, std::vector<Folder*>& subs)
    {
        // As opendir opens a folder, without its fstat and buffer per folder.
        const int fd = ::open(folder.native.constData(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            // Its messages cannot be found; the scan's report says so.
            folder.unreadable = true;
            forget(folder);
            return;
        }
        scratch.bytes.clear();
        scratch.units.clear();
        scratch.entries.clear();
        scratch.block.resize(32768);
        for (;;) {
            const ssize_t got = ::getdents64(fd, scratch.block.data(), scratch.block.size());
            if (got <= 0)
                break; // the end, or a folder that cannot be read on: what was listed stands, as with readdir
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const struct dirent64*>(scratch.block.data() + at);
                at += e->d_reclen;
                const char* name = e->d_name;
                if (e->d_ino == 0 || (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))))
                    continue; // deleted entries, as readdir skips them; the folder and its parent
                const int length = int(std::strlen(name));
                Entry entry;
                entry.type = e->d_type;
                entry.byteOffset = int(scratch.bytes.size());
                entry.byteLength = length;
                scratch.bytes.insert(scratch.bytes.end(), name, name + length);
                entry.unitOffset = int(scratch.units.size());
                entry.usable = folder.usable && AppendUsableName(name, length, scratch.units);
                entry.unitLength = int(scratch.units.size()) - entry.unitOffset;
                entry.lead = entry.usable ? LeadingNumber(scratch.units.data() + entry.unitOffset, entry.unitLength)
                                          : NoLeadingNumber;
                scratch.entries.push_back(entry);
            }
        }
        ::close(fd);

        // Every entry takes part in the sort, in the order the folder gave: two names can decode to
        // the same text, and such ties come out as they always have.
        const char* bytes = scratch.bytes.data();
        const ushort* units = scratch.units.data();
        if (folder.usable) {
            std::sort(scratch.entries.begin(), scratch.entries.end(), [bytes, units](const Entry& a, const Entry& b) {
                if (a.usable != b.usable)
                    return a.usable;
                if (a.usable) {
                    if (a.lead != b.lead && a.lead != NoLeadingNumber && b.lead != NoLeadingNumber)
                        return a.lead < b.lead;
                    return NaturalLess(units + a.unitOffset, a.unitLength, units + b.unitOffset, b.unitLength);
                }
                const int c = std::memcmp(bytes + a.byteOffset, bytes + b.byteOffset,
                                          size_t(std::min(a.byteLength, b.byteLength)));
                return c != 0 ? c < 0 : a.byteLength < b.byteLength;
            });
        } // below an unusable name only counts come out: no order needed

        const QString prefix = folder.text.endsWith(QLatin1Char('/')) ? folder.text : folder.text + QLatin1Char('/');
        int messages = 0;
        int parts = 0;
        folder.items.reserve(scratch.entries.size());
        for (const Entry& entry : scratch.entries) {
            const char* name = bytes + entry.byteOffset;
            unsigned char type = entry.type;
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (::lstat(Join(folder.native, name, entry.byteLength).constData(), &st) != 0)
                    continue;
                type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
            }
            if (type != DT_REG && type != DT_DIR)
                continue; // links, FIFOs, devices and sockets are passed over
            const Kind kind = type == DT_REG ? KindOfName(QByteArray::fromRawData(name, entry.byteLength)) : Kind::None;
            if (type == DT_REG && kind == Kind::None)
                continue;
            if (type == DT_REG && !entry.usable) {
                ++folder.skippedNames;
                continue;
            }
            QString path;
            if (entry.usable) {
                path = QString(prefix.size() + entry.unitLength, Qt::Uninitialized); // its one allocation
                ushort* out = reinterpret_cast<ushort*>(path.data());
                std::memcpy(out, prefix.constData(), size_t(prefix.size()) * sizeof(ushort));
                std::memcpy(out + prefix.size(), units + entry.unitOffset, size_t(entry.unitLength) * sizeof(ushort));
            }
            Folder::Item item;
            if (type == DT_REG) {
                item.kind = kind;
                item.path = std::move(path);
                ++(kind == Kind::Message ? messages : parts);
            } else {
                item.sub.reset(new Folder);
                item.sub->native = Join(folder.native, name, entry.byteLength);
                item.sub->text = std::move(path);
                item.sub->usable = entry.usable;
                subs.push_back(item.sub.get());
            }
            folder.items.push_back(std::move(item));
        }
        m_messages += messages;
        m_parts += parts;
        forget(folder);
    }

    // A listed folder keeps only its items: many folders may wait for the serial pass.
    static void forget(Folder& folder)
    {
        folder.native = QByteArray();
        folder.text = QString();
    }

    // The serial pass: appends each folder's files where its entries stand, freeing as it goes.
    void collect(Folder& folder)
    {
        if (folder.unreadable) {
            ++result.unreadableFolders;
            return;
        }
        result.skippedNames += folder.skippedNames;
        for (Folder::Item& item : folder.items) {
            if (item.sub) {
                collect(*item.sub);
                item.sub.reset();
            } else if (item.kind == Kind::Message) {
                result.messagePaths.append(item.path);
            } else {
                result.partPaths.append(item.path);
            }
        }
        std::vector<Folder::Item>().swap(folder.items);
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
    return NaturalLess(reinterpret_cast<const ushort*>(a.constData()), a.size(),
                       reinterpret_cast<const ushort*>(b.constData()), b.size());
}
