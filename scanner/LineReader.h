#pragma once
// Reads a message file in large blocks and hands out lines as raw bytes, with byte positions.
#include <QByteArray>
#include <QFile>
#include <QString>

class LineReader
{
public:
    bool open(const QString& path);
    void close();
    bool atEnd() const;
    // The next line up to and including its LF; a CR right before the LF is dropped, as text mode
    // does. An empty result means the end of the file.
    QByteArray readLine();
    quint64 pos() const { return m_pos; }
    quint64 lineStart() const { return m_lineStart; }
    quint32 rawLength() const { return quint32(m_pos - m_lineStart); }
    bool seek(quint64 pos);
    quint64 size() const { return m_size; }
    // The line as the scan reads text: UTF-8 up to the first NUL.
    static QString decode(const QByteArray& line);

private:
    bool fill();

    QFile m_file;
    QByteArray m_buf;
    int m_bufPos = 0;
    quint64 m_bufFileOffset = 0; // file offset of m_buf[0]
    quint64 m_pos = 0;
    quint64 m_lineStart = 0;
    quint64 m_size = 0;
    bool m_eof = false;
};
