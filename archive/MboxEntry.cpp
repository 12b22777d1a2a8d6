#include "MboxEntry.h"
#include "BundleFiles.h"
#include "LineReader.h"
#include "MessageBounds.h"
#include "SafeFile.h"
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>
#include <string.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const QByteArray kMboxSeparator = QByteArrayLiteral("From - &&&&&@@@####\n");

namespace {

const QByteArray kFrom = QByteArrayLiteral("From ");
const QByteArray kMarker = QByteArrayLiteral("X-Apple-Content-Length: ");
// Bytes a line start must show before it is tested, so no prefix test is cut by a block end.
constexpr qint64 kLookahead = 64;

QString errnoText(const QString& path)
{
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}

// The room of a Sink, kept for the thread's next one.
constexpr qint64 kSinkBuffer = 256 * 1024;
thread_local std::vector<std::unique_ptr<char[]>> t_sinkBuffers;

char* takeSinkBuffer()
{
    if (t_sinkBuffers.empty())
        return new char[size_t(kSinkBuffer)];
    char* b = t_sinkBuffers.back().release();
    t_sinkBuffers.pop_back();
    return b;
}

void giveBackSinkBuffer(char* buffer)
{
    if (t_sinkBuffers.size() < 8)
        t_sinkBuffers.emplace_back(buffer);
    else
        delete[] buffer;
}

// Buffered appends to the mbox file; remembers the last byte so the entry can be closed with LF, and
// carries the job's stop request to the copy loops.
class Sink
{
public:
    Sink(int fd, const std::atomic<bool>* stop) : m_fd(fd), m_buf(takeSinkBuffer()), m_stop(stop) {}
    ~Sink() { giveBackSinkBuffer(m_buf); }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    void put(const char* p, qint64 n)
    {
        if (n <= 0 || m_failed)
            return;
        m_last = p[n - 1];
        if (m_used + n > kSinkBuffer) {
            flush();
            if (n >= kSinkBuffer) {
                if (WriteAll(m_fd, p, n, &m_written))
                    return;
                m_failed = true;
                return;
            }
        }
        std::memcpy(m_buf + m_used, p, size_t(n));
        m_used += n;
    }
    void put(const QByteArray& b) { put(b.constData(), b.size()); }
    void put(char c) { put(&c, 1); }
    bool flush()
    {
        if (!m_failed && m_used > 0 && !WriteAll(m_fd, m_buf, m_used, &m_written))
            m_failed = true;
        m_used = 0;
        return !m_failed;
    }
    bool failed() const { return m_failed; }
    char last() const { return m_last; }
    quint64 written() const { return m_written; } // bytes that reached the file
    // Whether the job asked to stop; once seen it stays seen for this entry.
    bool stopRequested()
    {
        if (!m_stopped && m_stop && m_stop->load(std::memory_order_relaxed))
            m_stopped = true;
        return m_stopped;
    }
    bool stopped() const { return m_stopped; }

private:
    int m_fd;
    char* m_buf;
    const std::atomic<bool>* m_stop;
    bool m_stopped = false;
    qint64 m_used = 0;
    bool m_failed = false;
    quint64 m_written = 0;
    char m_last = '\n';
};

// The next piece of a line: a whole line when it fits in a block, else parts of it. A piece that is
// not a line's end never ends in CR, so a CR LF pair is always seen in one piece.
struct Piece
{
    const char* p = nullptr;
    qint64 n = 0;
    bool lineStart = false;
    bool lineEnd = false;
};

class Lines
{
public:
    Lines(LineReader& f, quint64 begin, quint64 end) : m_f(f), m_pos(begin), m_end(end) {}
    bool atEnd() const { return m_pos >= m_end; }
    bool failed() const { return m_f.failed(); }
    bool next(Piece* out)
    {
        if (m_pos >= m_end)
            return false;
        qint64 avail = 0;
        const char* p = m_f.at(m_pos, &avail, kLookahead);
        if (!p)
            return false;
        avail = qMin<qint64>(avail, qint64(m_end - m_pos));
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(avail)));
        Piece piece;
        piece.p = p;
        piece.lineStart = m_atLineStart;
        if (lf) {
            piece.n = qint64(lf - p) + 1;
            piece.lineEnd = true;
        } else {
            piece.n = avail;
            piece.lineEnd = m_pos + quint64(avail) >= m_end;
            if (!piece.lineEnd && piece.n > 1 && p[piece.n - 1] == '\r')
                --piece.n;
        }
        m_pos += quint64(piece.n);
        m_atLineStart = piece.lineEnd;
        *out = piece;
        return true;
    }

private:
    LineReader& m_f;
    quint64 m_pos;
    quint64 m_end;
    bool m_atLineStart = true;
};

bool startsWith(const Piece& piece, const QByteArray& prefix)
{
    return piece.lineStart && piece.n >= prefix.size() && std::memcmp(piece.p, prefix.constData(), size_t(prefix.size())) == 0;
}

bool isBlankLine(const Piece& piece)
{
    return piece.lineStart && piece.lineEnd
           && ((piece.n == 1 && piece.p[0] == '\n') || (piece.n == 2 && piece.p[0] == '\r' && piece.p[1] == '\n'));
}

// Writes one piece: ">" before a "From " line start, a CR right before LF dropped; the CR that ends
// the text (no LF follows in the file) is dropped too, as the entry's closing LF will follow it.
void writePiece(Sink& out, const Piece& piece, bool atTextEnd)
{
    if (startsWith(piece, kFrom))
        out.put('>');
    qint64 n = piece.n;
    if (n >= 2 && piece.p[n - 1] == '\n' && piece.p[n - 2] == '\r') {
        out.put(piece.p, n - 2);
        out.put('\n');
        return;
    }
    if (atTextEnd && n >= 1 && piece.p[n - 1] == '\r')
        --n;
    out.put(piece.p, n);
}

// The plain rules over [begin, end) without cutting the bytes into lines: the few places that
// change ("From " at a line start, CR before LF, a CR that ends the text) are found with memchr,
// and the runs between them go out as one piece each. False on a read error.
bool copyText(LineReader& f, quint64 begin, quint64 end, Sink& out)
{
    const qint64 fromLen = kFrom.size();
    quint64 pos = begin;
    bool atLineStart = true;
    while (pos < end) {
        if (out.stopRequested())
            return true;
        qint64 avail = 0;
        const char* p = f.at(pos, &avail, kLookahead);
        if (!p)
            return false;
        avail = qMin<qint64>(avail, qint64(end - pos));
        const bool last = pos + quint64(avail) >= end;
        const char* e = p + avail;
        if (!last) {
            if (e[-1] == '\r')
                --e; // it may stand before an LF in the next block
            // A line start too short to test goes to the next block whole.
            const char* lastLf = static_cast<const char*>(::memrchr(p, '\n', size_t(e - p)));
            if (lastLf && e - (lastLf + 1) < fromLen)
                e = lastLf + 1;
        }
        const char* run = p;
        if (atLineStart && e - p >= fromLen && std::memcmp(p, kFrom.constData(), size_t(fromLen)) == 0)
            out.put('>');
        const char* q = p;
        const char* cr = nullptr;
        const char* from = nullptr;
        bool crDone = false, fromDone = false;
        for (;;) {
            if (!crDone && (!cr || cr < q)) {
                cr = static_cast<const char*>(std::memchr(q, '\r', size_t(e - q)));
                crDone = !cr;
            }
            if (!fromDone && (!from || from < q)) {
                from = nullptr;
                for (const char* lf = q; (lf = static_cast<const char*>(std::memchr(lf, '\n', size_t(e - lf))));) {
                    if (e - lf > fromLen && lf[1] == 'F' && std::memcmp(lf + 1, kFrom.constData(), size_t(fromLen)) == 0) {
                        from = lf;
                        break;
                    }
                    if (++lf >= e)
                        break;
                }
                fromDone = !from;
            }
            const char* c = crDone ? nullptr : cr;
            const char* fr = fromDone ? nullptr : from;
            if (!c && !fr)
                break;
            if (c && (!fr || c < fr)) {
                if (c + 1 < e && c[1] == '\n') {
                    out.put(run, qint64(c - run));
                    run = c + 1;
                }
                q = c + 1;
            } else {
                out.put(run, qint64(fr + 1 - run));
                out.put('>');
                run = fr + 1;
                q = fr + 1;
            }
        }
        const char* stop = e;
        if (last && stop > run && stop[-1] == '\r')
            --stop; // the closing LF of the entry follows this CR
        out.put(run, qint64(stop - run));
        atLineStart = e[-1] == '\n';
        pos += quint64(e - p);
    }
    return true;
}

// The part file's bytes as message lines, between the blank lines that frame a part's body. Nothing
// is written when it cannot be opened: the part then keeps its header and an empty body.
bool splicePart(Sink& out, const QString& path, const QString& storeRoot, QString* error)
{
    LineReader part;
    if (!part.open(path, storeRoot)) {
        *error = errnoText(path);
        return false;
    }
    out.put('\n');
    const bool read = copyText(part, 0, part.size(), out);
    out.put('\n');
    if (!read) {
        *error = QStringLiteral("%1: read error").arg(path);
        return false;
    }
    return true;
}

} // namespace

MboxEntryResult AppendMboxEntry(const QString& messagePath, const QString& mboxPath, bool partial,
                                const QStringList& partFiles, const std::atomic<bool>* stop,
                                const QString& storeRoot)
{
    MboxEntryResult r;
    LineReader message;
    if (!message.open(messagePath, storeRoot)) {
        r.error = errnoText(messagePath);
        return r;
    }
    MessageBounds bounds;
    if (!FindMessageBounds(message, &bounds)) {
        r.error = QStringLiteral("%1: read error").arg(messagePath);
        return r;
    }
    const int fd = OpenNoFollow(mboxPath, O_WRONLY | O_APPEND | O_CREAT, 0666);
    if (fd < 0) {
        r.error = errnoText(mboxPath);
        return r;
    }

    Sink out(fd, stop);
    out.put(kMboxSeparator);
    bool whole = true;
    Lines lines(message, bounds.begin, bounds.end);
    Piece piece;
    // Every marker line counts, also a second one in the same part header: the k-th marker line of
    // the file pairs with the k-th part file, the rule the scan gives the preview its part files by,
    // so a part takes the file of the last marker line in its header.
    int k = 0;                 // marker lines met so far
    int part = 0;              // the part file of the part header being passed over
    bool inPartHeader = false; // after a marker, up to the blank line that ends the part's header
    auto splice = [&] {
        QString why;
        if (part >= partFiles.size()) {
            // No part file holds this part's data: the message is not whole in the archive.
            whole = false;
            why = QStringLiteral("%1: no part file for part %2").arg(messagePath).arg(part + 1);
        } else if (!splicePart(out, partFiles.at(part), storeRoot, &why)) {
            whole = false;
        }
        if (!whole && r.error.isEmpty())
            r.error = why;
    };
    if (!partial) {
        if (!copyText(message, bounds.begin, bounds.end, out)) {
            whole = false;
            r.error = QStringLiteral("%1: read error").arg(messagePath);
        }
    }
    while (partial && !out.stopRequested() && lines.next(&piece)) {
        if (inPartHeader) {
            if (isBlankLine(piece)) {
                inPartHeader = false;
                splice();
                out.put('\n');
            } else if (startsWith(piece, kMarker)) {
                part = k++;
            }
            continue;
        }
        if (startsWith(piece, kMarker)) {
            inPartHeader = true;
            part = k++;
            continue;
        }
        writePiece(out, piece, lines.atEnd());
    }
    if (out.stopped()) {
        // Stopped inside the message: what reached the file goes again, so the file stays a
        // sequence of whole entries.
        struct stat st;
        if (::fstat(fd, &st) == 0 && quint64(st.st_size) >= out.written())
            (void)!::ftruncate(fd, off_t(quint64(st.st_size) - out.written()));
        ::close(fd);
        r.error = QStringLiteral("%1: stopped").arg(messagePath);
        return r;
    }
    if (partial && !lines.atEnd()) {
        whole = false;
        r.error = QStringLiteral("%1: read error").arg(messagePath);
    } else if (inPartHeader) {
        // The file ended inside a part's header: the part's data still goes in.
        splice();
    }
    if (bounds.cutShort && whole) {
        // What the file still holds goes in, but the message is not all there.
        whole = false;
        r.error = QStringLiteral("%1: ends before its byte count").arg(messagePath);
    }
    if (out.last() != '\n')
        out.put('\n');

    bool ok = out.flush();
    if (!ok) {
        r.error = errnoText(mboxPath);
        // Take the broken entry out so the next separator starts a line; if even that fails the
        // message is still reported as not saved.
        struct stat st;
        if (::fstat(fd, &st) == 0 && quint64(st.st_size) >= out.written())
            (void)!::ftruncate(fd, off_t(quint64(st.st_size) - out.written()));
    }
    if (::close(fd) != 0 && ok) {
        r.error = errnoText(mboxPath);
        ok = false;
    }
    r.written = ok;
    r.whole = ok && whole;
    return r;
}
