#include "FolderWalk.h"
#include "NaturalOrder.h"
#include "SafeFile.h"
#include "Utf8Names.h"
#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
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

namespace {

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

// A name below a folder's path relative to the root ("" for the root itself).
QByteArray Join(const QByteArray& dir, const char* name, int length)
{
    QByteArray path;
    path.reserve(dir.size() + 1 + length);
    path += dir;
    if (!dir.isEmpty())
        path += '/';
    path.append(name, length);
    return path;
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

    QByteArray native; // these two until it is listed; native relative to the root, "" for the root
    QString text;      // the path as lines spell it; empty when !usable
    bool usable = true; // false below a name that cannot stand in a list line: files only counted
    bool unreadable = false;
    int skippedNames = 0;
    std::vector<Item> items; // matching files and subfolders, in walk order
};

// A name as getdents64 gave it, kept in the reader's buffers while its folder is sorted.
struct Entry
{
    quint64 lead; // the value of the digits the name starts with, or NaturalOrder::kNoLeadingNumber
    int byteOffset;
    int byteLength;
    int unitOffset;
    int unitLength;
    unsigned char type;
    bool usable;
};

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
        // Every folder below is opened from here, so a link put in a folder's place after its parent
        // was listed is not followed; the root itself may be a link.
        m_rootFd = ::open(native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        Folder root;
        root.text = text;
        root.usable = usable;
        m_queue.push_back(&root);
        m_pending = 1;
        m_maxReaders = std::max(1, std::min(8, QThread::idealThreadCount()));
        read();
        for (std::thread& reader : m_readers)
            reader.join();
        if (m_rootFd >= 0)
            ::close(m_rootFd);
        result.messagePaths.reserve(m_messages);
        result.partPaths.reserve(m_parts);
        collect(root);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Folder*> m_queue;
    int m_rootFd = -1;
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
        const int fd = folder.native.isEmpty()
                           ? ::openat(m_rootFd, ".", O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC)
                           : OpenBeneath(m_rootFd, folder.native, O_RDONLY | O_DIRECTORY);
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
                entry.usable = folder.usable && Utf8Names::appendUsable(name, length, scratch.units);
                entry.unitLength = int(scratch.units.size()) - entry.unitOffset;
                entry.lead = entry.usable ? NaturalOrder::leadingNumber(scratch.units.data() + entry.unitOffset, entry.unitLength)
                                          : NaturalOrder::kNoLeadingNumber;
                scratch.entries.push_back(entry);
            }
        }

        // Every entry takes part in the sort, in the order the folder gave: two names can decode to
        // the same text, and such ties come out as the sort leaves them, the same for the same listing.
        const char* bytes = scratch.bytes.data();
        const ushort* units = scratch.units.data();
        if (folder.usable) {
            std::sort(scratch.entries.begin(), scratch.entries.end(), [bytes, units](const Entry& a, const Entry& b) {
                if (a.usable != b.usable)
                    return a.usable;
                if (a.usable) {
                    if (a.lead != b.lead && a.lead != NaturalOrder::kNoLeadingNumber && b.lead != NaturalOrder::kNoLeadingNumber)
                        return a.lead < b.lead;
                    return NaturalOrder::less(units + a.unitOffset, a.unitLength, units + b.unitOffset, b.unitLength);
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
                if (::fstatat(fd, QByteArray(name, entry.byteLength).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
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
        ::close(fd);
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

} // namespace

FileSearch::Result FolderWalk::walk(const QByteArray& native, const QString& text, bool usable)
{
    Walker walker;
    walker.walk(native, text, usable);
    return std::move(walker.result);
}

FileSearch::Result FolderWalk::file(const QByteArray& name, const QString& path, bool usable)
{
    Walker walker;
    walker.file(name, path, usable);
    return std::move(walker.result);
}
