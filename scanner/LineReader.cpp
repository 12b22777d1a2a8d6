#include "LineReader.h"
#include "Globals.h"
#include "SafeFile.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

constexpr int kBlock = 1 << 20;

LineReader::FileStamp StampOf(const struct stat& st)
{
    LineReader::FileStamp id;
    id.dev = quint64(st.st_dev);
    id.ino = quint64(st.st_ino);
    id.size = qint64(st.st_size);
    id.mtimeSec = qint64(st.st_mtim.tv_sec);
    id.mtimeNsec = qint64(st.st_mtim.tv_nsec);
    id.ctimeSec = qint64(st.st_ctim.tv_sec);
    id.ctimeNsec = qint64(st.st_ctim.tv_nsec);
    return id;
}

// The bytes of the small file the thread read last, kept for the next pass over the same file.
struct KeptFile
{
    bool valid = false;
    QString path;
    LineReader::FileStamp id;
    QByteArray bytes;
    quint64 firstNul = 0;
    quint64 firstXml = 0;
    // Read by the message loop's readability check: the passes of that message take these bytes
    // without looking the file up again, as one kept open file would give them.
    bool ofMessage = false;
};

// Where the first NUL byte and the first property-list declaration stand; the size when absent.
void findMarks(const QByteArray& bytes, quint64* firstNul, quint64* firstXml)
{
    const char* data = bytes.constData();
    const size_t n = size_t(bytes.size());
    const void* nul = n ? std::memchr(data, '\0', n) : nullptr;
    *firstNul = nul ? quint64(static_cast<const char*>(nul) - data) : n;
    const std::string_view decl = LineReader::kXmlDeclaration;
    const void* xml = n ? memmem(data, n, decl.data(), decl.size()) : nullptr;
    *firstXml = xml ? quint64(static_cast<const char*>(xml) - data) : n;
}

thread_local KeptFile t_kept;
thread_local const std::atomic<bool>* t_stop = nullptr;
thread_local bool t_stoppedInMessage = false;

// Reads the regular file behind fd to its end (normally with one call) into bytes, reusing its room
// when nobody else holds it. Returns whether the bytes are all that fstat promised; a read error ends
// them there, as an end of file would.
bool readWhole(int fd, const struct stat& st, QByteArray& bytes)
{
    if (!bytes.isDetached())
        bytes = QByteArray(); // a reader still holds it: leave those bytes alone
    int capacity = int(st.st_size) + 1; // one byte more, so a short read shows the end at once
    bytes.resize(capacity);
    int total = 0;
    for (;;) {
        if (total == capacity) {
            capacity += kBlock;
            bytes.resize(capacity);
        }
        const ssize_t got = ::read(fd, bytes.data() + total, size_t(capacity - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        total += int(got);
        // A regular file that gave all fstat promised, and less than asked for, is at its end.
        if (total < capacity && qint64(total) >= qint64(st.st_size))
            break;
    }
    bytes.resize(total);
    return qint64(total) == qint64(st.st_size);
}

// readWhole into the thread's kept file, which keeps the bytes for later opens when they are whole.
QByteArray readWholeAndKeep(int fd, const struct stat& st, const QString& path)
{
    KeptFile& kept = t_kept;
    kept.valid = false;
    kept.ofMessage = false;
    kept.path.clear();
    const bool whole = readWhole(fd, st, kept.bytes);
    findMarks(kept.bytes, &kept.firstNul, &kept.firstXml);
    if (whole) {
        kept.valid = true;
        kept.path = path;
        kept.id = StampOf(st);
    }
    return kept.bytes;
}

// LineReader::firstLineStartWith from byte i on, LF by LF.
int firstLineStartFrom(const char* base, int i, int limit, char mark, char lower)
{
    while (i < limit) {
        // An LF in [i - 1, limit - 1) starts a line before limit.
        const void* nl = std::memchr(base + i - 1, '\n', size_t(limit - i));
        if (!nl)
            return -1;
        const int at = int(static_cast<const char*>(nl) - base) + 1;
        const char c = base[at];
        if (c == mark || char(c | 0x20) == lower)
            return at;
        i = at + 1;
    }
    return -1;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The bytes at base + at that follow an LF and are mark or lower in either case, as a mask of
// thirty-two bytes.
__attribute__((target("avx2"), always_inline)) inline __m256i lineStartsAt(const char* base, int at, char mark,
                                                                           char lower)
{
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + at - 1));
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + at));
    const __m256i first = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(mark)),
                                          _mm256_cmpeq_epi8(_mm256_or_si256(bytes, _mm256_set1_epi8(0x20)),
                                                            _mm256_set1_epi8(lower)));
    return _mm256_and_si256(_mm256_cmpeq_epi8(before, _mm256_set1_epi8('\n')), first);
}

// Sixty-four bytes to a test while nothing is found, each with the byte before it, whatever the
// lines' lengths; then the thirty-two that hold the line start.
__attribute__((target("avx2"))) int firstLineStartAvx2(const char* base, int i, int limit, char mark, char lower)
{
    for (; i + 64 <= limit; i += 64) {
        const __m256i both = _mm256_or_si256(lineStartsAt(base, i, mark, lower), lineStartsAt(base, i + 32, mark, lower));
        if (!_mm256_testz_si256(both, both))
            break;
    }
    for (; i + 32 <= limit; i += 32) {
        const unsigned hits = unsigned(_mm256_movemask_epi8(lineStartsAt(base, i, mark, lower)));
        if (hits)
            return i + __builtin_ctz(hits);
    }
    return firstLineStartFrom(base, i, limit, mark, lower);
}
#endif

bool smallRegular(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_size <= LineReader::kWholeFileMax;
}

} // namespace

LineReader::~LineReader() { close(); }

int LineReader::firstLineStartWith(const char* base, int from, int limit, char mark, char lower)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return firstLineStartAvx2(base, from, limit, mark, lower);
#endif
    return firstLineStartFrom(base, from, limit, mark, lower);
}

bool LineReader::open(const QString& path)
{
    // A reader that holds nothing (as every pass's new one) has nothing to let go of.
    if (m_fd >= 0 || !m_buf.isNull() || !m_crlfLine.isNull())
        close();
    else
        resetPositions();
    if (path.isEmpty())
        return false;
    // The kept bytes of the message in hand need no look at the file, nor its name in bytes. The
    // passes of a message name it by one string: once its characters have matched, the kept name
    // shares it, and the next opens compare no characters.
    KeptFile& keptFile = t_kept;
    bool kept = false;
    if (keptFile.valid) {
        if (keptFile.path.constData() == path.constData() && keptFile.path.size() == path.size()) {
            kept = true;
        } else if (keptFile.path == path) {
            kept = true;
            keptFile.path = path;
        }
    }
    struct stat st;
    // lstat: a link put in the file's place is no longer the file that was read.
    if (kept && (keptFile.ofMessage || (::lstat(QFile::encodeName(path).constData(), &st) == 0
                                        && StampOf(st) == keptFile.id))) {
        m_buf = keptFile.bytes;
        m_size = quint64(m_buf.size());
        m_eof = true;
        m_firstNul = keptFile.firstNul;
        m_firstXml = keptFile.firstXml;
        return true;
    }

    const int fd = OpenStoreFile(m_strInputfilepath, path, &st);
    if (fd < 0)
        return false;
    if (smallRegular(st)) {
        m_buf = readWholeAndKeep(fd, st, path);
        ::close(fd);
        m_size = quint64(m_buf.size());
        m_eof = true;
        m_firstNul = t_kept.firstNul;
        m_firstXml = t_kept.firstXml;
        return true;
    }
    // A large file is read in blocks while it stays open.
    m_fd = fd;
    m_size = quint64(st.st_size);
    return true;
}

bool LineReader::preloadRegularFile(const QString& path)
{
    return adoptPreloaded(preload(path));
}

LineReader::Preloaded LineReader::preload(const QString& path)
{
    Preloaded file;
    file.path = path;
    if (path.isEmpty())
        return file;
    struct stat st;
    const int fd = OpenStoreFile(m_strInputfilepath, path, &st);
    if (fd < 0)
        return file;
    file.regular = true;
    if (smallRegular(st)) {
        file.read = true;
        file.whole = readWhole(fd, st, file.bytes);
        findMarks(file.bytes, &file.firstNul, &file.firstXml);
        file.stamp = StampOf(st);
    }
    ::close(fd);
    return file;
}

bool LineReader::adoptPreloaded(Preloaded&& file)
{
    endMessage();
    if (!file.regular)
        return false;
    if (file.read && !file.whole) {
        // As preloadRegularFile: bytes that are not the whole file are not kept.
        t_kept.valid = false;
        t_kept.path.clear();
    } else if (file.whole) {
        KeptFile& kept = t_kept;
        kept.valid = true;
        kept.ofMessage = true;
        kept.path = std::move(file.path);
        kept.id = file.stamp;
        kept.bytes = std::move(file.bytes);
        kept.firstNul = file.firstNul;
        kept.firstXml = file.firstXml;
    }
    return true;
}

void LineReader::endMessage()
{
    t_kept.ofMessage = false;
    t_stoppedInMessage = false;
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

void LineReader::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_buf = QByteArray();
    m_crlfLine = QByteArray();
    resetPositions();
}

void LineReader::resetPositions()
{
    m_bufPos = 0;
    m_scanFrom = 0;
    m_bufFileOffset = 0;
    m_pos = m_lineStart = m_size = 0;
    m_eof = false;
    m_firstNul = m_firstXml = 0;
}

bool LineReader::fill()
{
    if (m_fd < 0 || m_eof)
        return false;
    if (stopSeen()) {
        m_eof = true;
        return false;
    }
    // Keep the unread tail, append the next block behind it.
    if (m_bufPos > 0) {
        m_buf.remove(0, m_bufPos);
        m_bufFileOffset += quint64(m_bufPos);
        m_scanFrom -= m_bufPos;
        m_bufPos = 0;
    }
    const int old = m_buf.size();
    m_buf.resize(old + kBlock);
    char* const room = m_buf.data() + old;
    const size_t roomSize = size_t(m_buf.size() - old);
    ssize_t got;
    do {
        got = ::read(m_fd, room, roomSize);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        m_buf.resize(old);
        m_eof = true;
        return false;
    }
    m_buf.resize(old + int(got));
    return true;
}

std::string_view LineReader::readLineViewSlow(bool pieces)
{
    m_lineStart = m_pos;
    int end;
    bool longLine = false;
    for (;;) {
        const char* base = m_buf.constData();
        const int n = m_buf.size();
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
            end = m_buf.size();
            break;
        }
    }
    if (longLine) {
        const char* base = m_buf.constData();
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
        m_crlfLine = QByteArray(base + start, kLineMax);
        m_bufPos = start + kLineMax;
        m_scanFrom = qMax(m_scanFrom, m_bufPos);
        for (;;) {
            const char* b = m_buf.constData();
            const int n = m_buf.size();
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
        return std::string_view(m_crlfLine.constData(), size_t(m_crlfLine.size()));
    }
    const char* base = m_buf.constData();
    const int start = m_bufPos;
    const int len = end - start;
    m_bufPos = end;
    m_scanFrom = end;
    m_pos = m_lineStart + quint64(len);
    if (len <= 0)
        return std::string_view();
    if (len >= 2 && base[end - 2] == '\r' && base[end - 1] == '\n') {
        m_crlfLine = QByteArray(base + start, len - 1);
        m_crlfLine[len - 2] = '\n';
        return std::string_view(m_crlfLine.constData(), size_t(m_crlfLine.size()));
    }
    return std::string_view(base + start, size_t(len));
}

QByteArray LineReader::readLine()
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
    if (pos >= m_bufFileOffset && pos <= m_bufFileOffset + quint64(m_buf.size())) {
        // Inside what has been read: no new read needed.
        m_bufPos = int(pos - m_bufFileOffset);
    } else {
        if (m_fd < 0 || ::lseek(m_fd, off_t(pos), SEEK_SET) < 0)
            return false;
        m_buf.resize(0);
        m_bufPos = 0;
        m_bufFileOffset = pos;
        m_eof = false;
    }
    m_scanFrom = m_bufPos;
    m_pos = m_lineStart = pos;
    return true;
}

QString LineReader::decode(const QByteArray& line)
{
    const int nul = line.indexOf('\0');
    return QString::fromUtf8(line.constData(), nul < 0 ? line.size() : nul);
}
