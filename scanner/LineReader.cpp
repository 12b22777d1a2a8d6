#include "LineReader.h"
#include "Globals.h"
#include "SafeFile.h"
#include <cerrno>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// memmem for a needle whose second byte is rare in mail (the "?" of "<?xml"): a memchr for that
// byte, then a compare, is cheaper than a general search over text full of "<".
const void* find(const char* from, size_t n, std::string_view needle)
{
    if (n < needle.size())
        return nullptr;
    const char* const last = from + (n - needle.size()); // the last place the needle may start
    const char* p = from + 1;
    while (p <= last + 1) {
        p = static_cast<const char*>(std::memchr(p, needle[1], size_t(last + 1 - p) + 1));
        if (!p)
            return nullptr;
        if (p[-1] == needle[0] && std::memcmp(p + 1, needle.data() + 2, needle.size() - 2) == 0)
            return p - 1;
        ++p;
    }
    return nullptr;
}

// The room every reader needs at most: a line's start kept and a block behind it.
constexpr size_t kRoom = size_t(LineReader::kLineMax) + size_t(LineReader::kBlock) + 64;

// Rooms of readers that ended, for the thread's next ones: a fresh room would be mapped and faulted
// in anew for every file.
struct RoomPool
{
    std::vector<std::unique_ptr<char[]>> free;
};
thread_local RoomPool t_rooms;

thread_local const std::atomic<bool>* t_stop = nullptr;
thread_local bool t_stoppedInMessage = false;

} // namespace

LineReader::~LineReader() { close(); }

LineReader::Room::~Room()
{
    if (bytes && size == kRoom && t_rooms.free.size() < 4)
        t_rooms.free.push_back(std::move(bytes));
}

bool LineReader::open(const QString& path)
{
    return open(path, m_strInputfilepath);
}

bool LineReader::open(const QString& path, const QString& storeRoot)
{
    close();
    quint64 size = 0;
    const int fd = openFile(path, storeRoot, &size);
    if (fd < 0)
        return false;
    adopt(fd, size);
    return true;
}

int LineReader::openFile(const QString& path, quint64* size)
{
    return openFile(path, m_strInputfilepath, size);
}

int LineReader::openFile(const QString& path, const QString& storeRoot, quint64* size)
{
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    struct stat st;
    const int fd = OpenStoreFile(storeRoot, path, &st);
    if (fd >= 0)
        *size = quint64(st.st_size);
    return fd;
}

void LineReader::roomFor(size_t n)
{
    if (m_buf.size >= n)
        return;
    std::unique_ptr<char[]> bytes;
    size_t size = qMax(n, kRoom);
    if (size == kRoom && !t_rooms.free.empty()) {
        bytes = std::move(t_rooms.free.back());
        t_rooms.free.pop_back();
    } else {
        bytes.reset(new char[size]);
    }
    if (m_len > 0)
        std::memcpy(bytes.get(), m_buf.data(), size_t(m_len));
    m_buf.bytes = std::move(bytes);
    m_buf.size = size;
}

const char* LineReader::at(quint64 offset, qint64* avail, qint64 want)
{
    *avail = 0;
    if (m_fd < 0 || offset >= m_size)
        return nullptr;
    want = qMin(qMin(want, qint64(kBlock)), qint64(m_size - offset));
    const quint64 end = m_bufFileOffset + quint64(m_len);
    if (offset < m_bufFileOffset || offset >= end || qint64(end - offset) < want) {
        // A whole block from offset, or what is left of the file.
        const int get = int(qMin(quint64(kBlock), m_size - offset));
        m_len = 0;
        roomFor(size_t(get));
        m_bufFileOffset = offset;
        m_bufPos = m_scanFrom = 0;
        m_pos = m_lineStart = offset;
        m_eof = false;
        m_readBlock = true;
        m_nul.from = m_nul.at = m_nul.to = 0;
        m_declaration.from = m_declaration.at = m_declaration.to = 0;
        if (::lseek(m_fd, off_t(offset), SEEK_SET) < 0) {
            m_failed = true;
            return nullptr;
        }
        while (m_len < get) {
            const ssize_t n = ::read(m_fd, m_buf.data() + m_len, size_t(get - m_len));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_failed = true;
                return nullptr;
            }
            m_len += int(n);
        }
    }
    *avail = qint64(m_bufFileOffset + quint64(m_len) - offset);
    return m_buf.data() + (offset - m_bufFileOffset);
}

void LineReader::adopt(int fd, quint64 size)
{
    close();
    m_fd = fd;
    m_size = size;
}

void LineReader::watchStop(const std::atomic<bool>* stop)
{
    t_stop = stop;
}

bool LineReader::stopSeen()
{
    if (!t_stop || !t_stop->load(std::memory_order_relaxed))
        return false;
    t_stoppedInMessage = true;
    return true;
}

bool LineReader::stoppedInMessage()
{
    return t_stoppedInMessage;
}

void LineReader::endMessage()
{
    t_stoppedInMessage = false;
}

void LineReader::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_line = QByteArray();
    resetPositions();
}

void LineReader::resetPositions()
{
    m_len = 0;
    m_bufPos = 0;
    m_scanFrom = 0;
    m_bufFileOffset = 0;
    m_pos = m_lineStart = m_size = 0;
    m_eof = false;
    m_failed = false;
    m_readBlock = false;
    m_nul.from = m_nul.at = m_nul.to = 0;
    m_declaration.from = m_declaration.at = m_declaration.to = 0;
}

quint64 LineReader::search(Search& s, quint64 from)
{
    const quint64 bufEnd = m_bufFileOffset + quint64(m_len);
    if (from < m_bufFileOffset || from > bufEnd)
        return from; // a long line whose bytes are no longer in memory: it may hold anything
    const char* at = m_buf.data() + (from - m_bufFileOffset);
    const size_t n = size_t(bufEnd - from);
    const void* hit = s.needle.size() == 1 ? std::memchr(at, s.needle[0], n) : find(at, n, s.needle);
    s.from = from;
    s.to = bufEnd;
    // An occurrence that begins in a line ends before its LF, which is in memory by then.
    s.at = hit ? from + quint64(static_cast<const char*>(hit) - at) : bufEnd;
    return s.at;
}

bool LineReader::skipLinesOfNoMark()
{
    if (m_scanFrom != m_bufPos || m_bufPos >= m_len)
        return false;
    const quint64 here = m_bufFileOffset + quint64(m_bufPos);
    const int limit = int(qMin(nextAt(m_declaration, here) - m_bufFileOffset, quint64(m_len)));
    const char* base = m_buf.data();
    int at = m_bufPos;
    while (at < limit) {
        const char c = base[at];
        if (c == '-' || (c | 0x20) == 'c' || c == 'X')
            break;
        const void* nl = std::memchr(base + at, '\n', size_t(limit - at));
        if (!nl)
            break; // the line goes on past the declaration or the bytes in memory
        at = int(static_cast<const char*>(nl) - base) + 1;
    }
    if (at == m_bufPos)
        return false;
    m_lineStart = m_pos = m_bufFileOffset + quint64(at);
    m_bufPos = m_scanFrom = at;
    return true;
}

bool LineReader::fill()
{
    if (m_fd < 0 || m_eof)
        return false;
    if (m_readBlock && stopSeen()) {
        m_eof = true;
        return false;
    }
    // Keep the unread tail, append the next block behind it.
    if (m_bufPos > 0) {
        std::memmove(m_buf.data(), m_buf.data() + m_bufPos, size_t(m_len - m_bufPos));
        m_len -= m_bufPos;
        m_bufFileOffset += quint64(m_bufPos);
        m_scanFrom -= m_bufPos;
        m_bufPos = 0;
    }
    // A block, or what fstat says is left and one byte more, so that a short read shows the end.
    const quint64 offset = m_bufFileOffset + quint64(m_len);
    const int want = m_size > offset ? int(qMin(quint64(kBlock), m_size - offset + 1)) : kBlock;
    roomFor(size_t(m_len) + size_t(want));
    ssize_t got;
    do {
        got = ::read(m_fd, m_buf.data() + m_len, size_t(want));
    } while (got < 0 && errno == EINTR);
    m_readBlock = true;
    if (got <= 0) {
        m_failed = got < 0;
        m_eof = true;
        return false;
    }
    m_len += int(got);
    // A regular file that gave all fstat promised, and less than asked for, is at its end.
    if (got < want && m_bufFileOffset + quint64(m_len) >= m_size)
        m_eof = true;
    return true;
}

std::string_view LineReader::readSlow(bool pieces)
{
    m_lineStart = m_pos;
    int end;
    bool longLine = false;
    for (;;) {
        const char* base = m_buf.data();
        const int n = m_len;
        const void* nl = m_scanFrom < n ? std::memchr(base + m_scanFrom, '\n', size_t(n - m_scanFrom)) : nullptr;
        if (nl) {
            end = int(static_cast<const char*>(nl) - base) + 1;
            longLine = end - m_bufPos > kLineMax + 1; // up to kLineMax bytes and CR LF
            break;
        }
        m_scanFrom = n;
        if (n - m_bufPos > kLineMax + 1) {
            longLine = true;
            break;
        }
        if (!fill()) {
            end = m_len;
            break;
        }
    }
    if (longLine) {
        const char* base = m_buf.data();
        const int start = m_bufPos;
        if (pieces) {
            // A piece never ends in the CR of a CR LF pair: the pair is read in the next piece.
            int len = kLineMax;
            if (base[start + len - 1] == '\r')
                --len;
            m_bufPos = m_scanFrom = start + len;
            m_pos = m_lineStart + quint64(len);
            return std::string_view(base + start, size_t(len));
        }
        // Only the line's start is kept; the rest goes by block, up to and including its LF.
        m_line = QByteArray(base + start, kLineMax);
        m_bufPos = start + kLineMax;
        m_scanFrom = qMax(m_scanFrom, m_bufPos);
        for (;;) {
            const char* b = m_buf.data();
            const int n = m_len;
            const void* nl = m_scanFrom < n ? std::memchr(b + m_scanFrom, '\n', size_t(n - m_scanFrom)) : nullptr;
            if (nl) {
                m_bufPos = m_scanFrom = int(static_cast<const char*>(nl) - b) + 1;
                break;
            }
            m_bufPos = m_scanFrom = n;
            if (!fill())
                break;
        }
        m_pos = m_bufFileOffset + quint64(m_bufPos);
        return std::string_view(m_line.constData(), size_t(m_line.size()));
    }
    const char* base = m_buf.data();
    const int start = m_bufPos;
    const int len = end - start;
    m_bufPos = end;
    m_scanFrom = end;
    m_pos = m_lineStart + quint64(len);
    if (len <= 0)
        return std::string_view();
    if (len >= 2 && base[end - 2] == '\r' && base[end - 1] == '\n') {
        m_line = QByteArray(base + start, len - 1);
        m_line[len - 2] = '\n';
        return std::string_view(m_line.constData(), size_t(m_line.size()));
    }
    return std::string_view(base + start, size_t(len));
}

QByteArray LineReader::readPiece()
{
    const std::string_view line = readPieceView();
    if (line.empty())
        return QByteArray();
    return QByteArray(line.data(), int(line.size()));
}

bool LineReader::seek(quint64 pos)
{
    if (pos > m_size)
        pos = m_size;
    if (pos >= m_bufFileOffset && pos <= m_bufFileOffset + quint64(m_len)) {
        // Inside what has been read: no new read needed.
        m_bufPos = int(pos - m_bufFileOffset);
    } else {
        if (m_fd < 0 || ::lseek(m_fd, off_t(pos), SEEK_SET) < 0)
            return false;
        m_len = 0;
        m_bufPos = 0;
        m_bufFileOffset = pos;
        m_eof = false;
        m_readBlock = false;
    }
    m_nul.from = m_nul.at = m_nul.to = 0;
    m_declaration.from = m_declaration.at = m_declaration.to = 0;
    m_scanFrom = m_bufPos;
    m_pos = m_lineStart = pos;
    return true;
}

QString LineReader::decode(const QByteArray& line)
{
    const int nul = line.indexOf('\0');
    return QString::fromUtf8(line.constData(), nul < 0 ? line.size() : nul);
}
