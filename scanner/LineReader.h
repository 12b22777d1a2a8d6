#pragma once
// Reads a message file in large blocks and hands out lines as raw bytes, with byte positions.
//
// A file of up to kWholeFileMax bytes is read whole with one read call and its bytes are kept for the
// thread's next reader: the scan passes each open the message anew, and a pass whose file still has
// the same identity (device, inode, size, modification and change times, looked up by path as an
// open would) takes the kept bytes instead of reading them again. A file that is gone, no longer
// readable or changed is opened and read as usual.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <string_view>

class LineReader
{
public:
    static constexpr qint64 kWholeFileMax = 1 << 20;

    LineReader() = default;
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool open(const QString& path);
    void close();
    bool atEnd() const;
    // The next line up to and including its LF; a CR right before the LF is dropped, as text mode
    // does. An empty result means the end of the file.
    QByteArray readLine();
    // The same line without a copy: valid until the next read, seek or close.
    std::string_view readLineView();
    quint64 pos() const { return m_pos; }
    quint64 lineStart() const { return m_lineStart; }
    quint32 rawLength() const { return quint32(m_pos - m_lineStart); }
    bool seek(quint64 pos);
    quint64 size() const { return m_size; }
    // The line as the scan reads text: UTF-8 up to the first NUL.
    static QString decode(const QByteArray& line);

    // Opens path read-only without waiting (a FIFO in a message's place cannot hang the caller) and
    // tells whether it is a regular file; a small one is read and kept for the next reader.
    static bool preloadRegularFile(const QString& path);

private:
    bool fill();

    int m_fd = -1;          // open only while a large file is read in blocks
    QByteArray m_buf;       // the whole file, or the current block window
    int m_bufPos = 0;       // next unread byte in m_buf
    int m_scanFrom = 0;     // where the LF search goes on after a fill
    quint64 m_bufFileOffset = 0; // file offset of m_buf[0]
    quint64 m_pos = 0;
    quint64 m_lineStart = 0;
    quint64 m_size = 0;
    bool m_eof = false;     // m_buf holds everything up to the end of the file
    QByteArray m_crlfLine;  // a line whose CR was dropped
};
