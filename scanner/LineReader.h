#pragma once
// Reads a file in large blocks from one open descriptor: forward as lines of raw bytes with their
// byte positions (the scan, the preview), or as the bytes of a block from any offset (the export).
// Memory stays within a few blocks whatever the file's size or line lengths. Store files are never
// mapped: a file cut short under a mapping would end the process.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstring>
#include <memory>
#include <string_view>

class LineReader
{
public:
    // The bytes asked for by one read call.
    static constexpr int kBlock = 1 << 20;
    // No line is held in memory beyond this many bytes and its CR LF, whatever its length.
    static constexpr int kLineMax = 1 << 20;

    LineReader() = default;
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Opens path as OpenStoreFile does below the chosen store folder (no link followed, no wait, a
    // regular file only): the one open of store files for reading.
    bool open(const QString& path);
    // The same below the store folder storeRoot (errno set when it fails).
    bool open(const QString& path, const QString& storeRoot);
    // The same open giving the descriptor and the file's size; -1 when it cannot.
    static int openFile(const QString& path, quint64* size);
    static int openFile(const QString& path, const QString& storeRoot, quint64* size);
    bool isOpen() const { return m_fd >= 0; }

    // Bytes from offset on, at least min(want, kBlock, size() - offset) of them unless a read fails;
    // *avail gets how many. The pointer stays valid until the next call; lines are read on from
    // there only after a seek. Null at the end or on a read error (a file that shrank counts as one).
    const char* at(quint64 offset, qint64* avail, qint64 want = 1);
    // Reads from fd, a regular file opened for reading, which the reader now owns; size as fstat gave it.
    void adopt(int fd, quint64 size);
    void close();
    bool atEnd() const { return m_bufPos >= m_len && (m_eof || m_pos >= m_size); }
    // The next line up to and including its LF; a CR right before the LF is dropped, as text mode
    // does. An empty result means the end of the file. A line longer than kLineMax comes in pieces of
    // at most kLineMax bytes, each a result of its own (only the last one ends in LF, and a CR LF pair
    // is never split): the pieces joined are the line, and pos() and lineStart() are the piece's.
    QByteArray readPiece();
    // The next line without a copy: valid until the next read, seek or close. Of a line longer than
    // kLineMax only its first kLineMax bytes are given (without LF) and the rest is passed over:
    // lineStart(), pos() and rawLength() are those of the whole line.
    std::string_view readCutLine()
    {
        std::string_view line;
        return readInPlace(&line) ? line : readSlow(false);
    }
    // readPiece without a copy.
    std::string_view readPieceView()
    {
        std::string_view line;
        return readInPlace(&line) ? line : readSlow(true);
    }
    quint64 pos() const { return m_pos; }
    quint64 lineStart() const { return m_lineStart; }
    quint32 rawLength() const { return quint32(m_pos - m_lineStart); }
    bool seek(quint64 pos);
    quint64 size() const { return m_size; }
    // Whether the line read last may hold a NUL byte, or the property-list declaration (see
    // docs/performance.md): false only when the block holds none of them between the line's start
    // and its end, so that a line's own search is needed only where one lies ahead.
    bool lineMayHoldNul() { return nextAt(m_nul, m_lineStart) < m_pos; }
    bool lineMayHoldDeclaration() { return nextAt(m_declaration, m_lineStart) < m_pos; }
    // Passes the whole lines in memory ahead that start with none of "-", "C", "c" and "X" and hold
    // no property-list declaration, as readCutLine would pass them one by one; returns whether
    // any went (docs/performance.md). pos() and lineStart() are then the start of the line after them.
    bool skipLinesOfNoMark();
    // Whether a read of the file failed (as against its end).
    bool failed() const { return m_failed; }
    // The line as the scan reads text: UTF-8 up to the first NUL.
    static QString decode(const QByteArray& line);

    // The property list's first line holds this.
    static constexpr std::string_view kXmlDeclaration{"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"};

    // A job's stop request for this thread's readers (null: none). Once it is set, a reader that
    // has read a block ends as at the file's end before its next, so a long read stops within one
    // block; a file of one block is read whole.
    static void watchStop(const std::atomic<bool>* stop);
    // Whether the request is set, noting it for stoppedInMessage().
    static bool stopSeen();
    // Whether a read of the message in hand was cut short by the request (until endMessage()).
    static bool stoppedInMessage();
    static void endMessage();

private:
    // The common case inline: the line's LF already read, no CR before it, not over kLineMax.
    bool readInPlace(std::string_view* line)
    {
        if (m_scanFrom != m_bufPos || m_bufPos >= m_len)
            return false;
        const char* base = m_buf.data();
        const void* nl = std::memchr(base + m_bufPos, '\n', size_t(m_len - m_bufPos));
        if (!nl)
            return false;
        const int end = int(static_cast<const char*>(nl) - base) + 1;
        const int len = end - m_bufPos;
        if (len > kLineMax + 1 || (len >= 2 && base[end - 2] == '\r'))
            return false;
        *line = std::string_view(base + m_bufPos, size_t(len));
        m_lineStart = m_pos;
        m_pos += quint64(len);
        m_bufPos = m_scanFrom = end;
        return true;
    }
    bool fill();
    // Room for at least n bytes in m_buf, its first m_len kept.
    void roomFor(size_t n);
    std::string_view readSlow(bool pieces);
    void resetPositions();

    // Where the next occurrence of a byte string lies at or after `from`, as far as the bytes in
    // memory go (`to`, the file offset after them; `at` is `to` when none was found before it).
    struct Search
    {
        std::string_view needle;
        quint64 from = 0;
        quint64 at = 0;
        quint64 to = 0;
    };
    // The file offset of the next occurrence at or after `from` (a line start in memory), or the
    // offset after the bytes in memory when there is none; `from` itself when its bytes are gone.
    quint64 nextAt(Search& s, quint64 from)
    {
        if (s.from <= from && s.at >= from && s.to == m_bufFileOffset + quint64(m_len))
            return s.at;
        return search(s, from);
    }
    quint64 search(Search& s, quint64 from);

    int m_fd = -1;
    // The current block window. Its room is kept from file to file and, of a reader that ends,
    // for the thread's next reader (docs/performance.md).
    struct Room
    {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
        char* data() const { return bytes.get(); }
        ~Room();
    } m_buf;
    int m_len = 0;           // bytes of m_buf in use
    int m_bufPos = 0;        // next unread byte in m_buf
    int m_scanFrom = 0;      // where the LF search goes on after a fill
    quint64 m_bufFileOffset = 0; // file offset of m_buf[0]
    quint64 m_pos = 0;
    quint64 m_lineStart = 0;
    quint64 m_size = 0;
    bool m_eof = false;      // m_buf holds everything up to the end of the file
    bool m_failed = false;
    bool m_readBlock = false; // a block has been read since the last open or seek
    QByteArray m_line;       // a line whose CR was dropped, or the first bytes of a long line
    Search m_nul{std::string_view("\0", 1)};
    Search m_declaration{kXmlDeclaration};
};
