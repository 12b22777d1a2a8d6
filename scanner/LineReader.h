#pragma once
// Reads a message file in large blocks and hands out lines as raw bytes, with byte positions.
//
// A file of up to kWholeFileMax bytes is read whole with one read call and its bytes are kept for the
// thread's next reader. Bytes the message loop's readability check read (preloadRegularFile) serve
// every later open of that path until endMessage() or the next check, as one open file would. Other
// kept bytes are taken only while the file, looked up by path, keeps its identity (device, inode,
// size, modification and change times); a file that is gone, no longer readable or changed is opened
// and read as usual.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <cstring>
#include <string_view>
#include <string.h>

class LineReader
{
public:
    static constexpr qint64 kWholeFileMax = 1 << 20;
    // The reader's block: no line is held in memory beyond this many bytes and its CR LF, whatever
    // its length.
    static constexpr int kLineMax = 1 << 20;

    LineReader() = default;
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool open(const QString& path);
    void close();
    bool atEnd() const { return m_bufPos >= m_buf.size() && (m_eof || m_pos >= m_size); }
    // The next line up to and including its LF; a CR right before the LF is dropped, as text mode
    // does. An empty result means the end of the file. A line longer than kLineMax comes in pieces of
    // at most kLineMax bytes, each a result of its own (only the last one ends in LF, and a CR LF pair
    // is never split): the pieces joined are the line, and pos() and lineStart() are the piece's.
    QByteArray readLine();
    // The next line without a copy: valid until the next read, seek or close. Of a line longer than
    // kLineMax only its first kLineMax bytes are given (without LF) and the rest is passed over:
    // lineStart(), pos() and rawLength() are those of the whole line, as the passes that look at line
    // starts and positions need them.
    std::string_view readLineView()
    {
        std::string_view line;
        return readInPlace(&line) ? line : readLineViewSlow(false);
    }
    // readLine without a copy.
    std::string_view readPieceView()
    {
        std::string_view line;
        return readInPlace(&line) ? line : readLineViewSlow(true);
    }
    // Passes over the lines ahead as readLineView() would, one by one, up to the first that starts
    // with the byte `mark` or the ASCII letter `letter` in either case, as it stands in the file (a
    // line is judged by that byte alone, so a CR or NUL that reading would drop or cut at must not
    // be one of them). Only lines in memory that can hold no property-list declaration (see
    // lineMayHoldXmlDeclaration) and are not the file's last are passed. Returns whether any was;
    // pos() and lineStart() are then the start of the line that follows them.
    bool skipLinesNotStartingWith(char mark, char letter)
    {
        if (m_scanFrom != m_bufPos || !m_eof || m_firstXml <= m_bufFileOffset)
            return false;
        const char* base = m_buf.constData();
        const int n = m_buf.size();
        const int limit = int(qMin(m_firstXml - m_bufFileOffset, quint64(n)));
        const int at = m_bufPos; // a line start
        const char lower = char(letter | 0x20);
        const auto starts = [&](char c) { return c == mark || char(c | 0x20) == lower; };
        if (at >= limit || starts(base[at]))
            return false;
        // The first line start after `at` and before limit with such a byte: the byte after an LF.
        const int found = firstLineStartWith(base, at + 1, limit, mark, lower);
        int next = found;
        if (next < 0) {
            // None: every whole line before limit goes, but for the file's last.
            const char* nl = static_cast<const char*>(memrchr(base + at, '\n', size_t(limit - at)));
            if (nl && nl + 1 - base >= n)
                nl = static_cast<const char*>(memrchr(base + at, '\n', size_t(nl - (base + at))));
            if (!nl)
                return false;
            next = int(nl - base) + 1;
        }
        m_lineStart = m_pos = m_bufFileOffset + quint64(next);
        m_bufPos = m_scanFrom = next;
        return true;
    }
    // The whole file when it is held in memory (a small file), else null.
    const QByteArray* wholeFile() const { return m_fd < 0 && m_eof && m_bufFileOffset == 0 ? &m_buf : nullptr; }
    quint64 pos() const { return m_pos; }
    quint64 lineStart() const { return m_lineStart; }
    quint32 rawLength() const { return quint32(m_pos - m_lineStart); }
    bool seek(quint64 pos);
    quint64 size() const { return m_size; }
    // The line as the scan reads text: UTF-8 up to the first NUL.
    static QString decode(const QByteArray& line);

    // The property list's first line holds this; every pass looks for it.
    static constexpr std::string_view kXmlDeclaration{"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"};
    // Whether the last line read may hold a NUL byte, or the start of kXmlDeclaration: false only
    // when the file is in memory and the first of them lies behind that line.
    bool lineMayHoldNul() const { return m_pos > m_firstNul; }
    bool lineMayHoldXmlDeclaration() const { return m_pos > m_firstXml; }

    // A file's identity as fstat or stat gives it.
    struct FileStamp
    {
        quint64 dev = 0;
        quint64 ino = 0;
        qint64 size = -1;
        qint64 mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
        bool operator==(const FileStamp& o) const
        {
            return dev == o.dev && ino == o.ino && size == o.size && mtimeSec == o.mtimeSec
                && mtimeNsec == o.mtimeNsec && ctimeSec == o.ctimeSec && ctimeNsec == o.ctimeNsec;
        }
    };

    // A message file as the readability check found it; made on any thread, taken by the scanning one.
    struct Preloaded
    {
        QString path;
        bool regular = false; // opened, and a regular file
        bool read = false;    // small enough to be read whole, and read
        bool whole = false;   // bytes hold all fstat promised
        QByteArray bytes;     // a small file's bytes
        quint64 firstNul = 0;
        quint64 firstXml = 0;
        FileStamp stamp;
    };

    // Opens path read-only without waiting (a FIFO in a message's place cannot hang the caller) and
    // tells whether it is a regular file; a small one is read and kept for the next reader.
    static bool preloadRegularFile(const QString& path);
    // The same check and read without touching the calling thread's kept file.
    static Preloaded preload(const QString& path);
    // Takes a check made by preload() as this thread's own preloadRegularFile(file.path).
    static bool adoptPreloaded(Preloaded&& file);
    // The message's passes are done: its kept bytes are checked against the file again before use.
    static void endMessage();

    // A job's stop request for this thread's readers (null: none). Once it is set, a reader of a
    // file read in blocks ends as at the file's end, so a long pass stops within one block.
    static void watchStop(const std::atomic<bool>* stop);
    // Whether the request is set, noting it for stoppedInMessage(); for loops of passes' own.
    static bool stopSeen();
    // Whether a pass of the message in hand was cut short by the request (until endMessage()).
    static bool stoppedInMessage();

private:
    // The common case inline: the line's LF already read, no CR before it, not over kLineMax.
    bool readInPlace(std::string_view* line)
    {
        const int n = m_buf.size();
        if (m_scanFrom != m_bufPos || m_bufPos >= n)
            return false;
        const char* base = m_buf.constData();
        const void* nl = std::memchr(base + m_bufPos, '\n', size_t(n - m_bufPos));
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
    std::string_view readLineViewSlow(bool pieces);
    // Positions and marks as a closed reader has them.
    void resetPositions();
    // The first i in [from, limit) with base[i - 1] an LF and base[i] the byte mark or lower (a
    // lower-case ASCII letter) in either case; -1 when there is none. from is at least 1.
    static int firstLineStartWith(const char* base, int from, int limit, char mark, char lower);

    int m_fd = -1;          // open only while a large file is read in blocks
    QByteArray m_buf;       // the whole file, or the current block window
    int m_bufPos = 0;       // next unread byte in m_buf
    int m_scanFrom = 0;     // where the LF search goes on after a fill
    quint64 m_bufFileOffset = 0; // file offset of m_buf[0]
    quint64 m_pos = 0;
    quint64 m_lineStart = 0;
    quint64 m_size = 0;
    bool m_eof = false;     // m_buf holds everything up to the end of the file
    quint64 m_firstNul = 0; // offsets of the first NUL and declaration (0 when not known)
    quint64 m_firstXml = 0;
    QByteArray m_crlfLine;  // a line whose CR was dropped, or the first bytes of a long line
};
