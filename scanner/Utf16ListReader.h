#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstring>

// Reads the UTF-16 message-path list line by line, in the byte order its mark gives (the mark is
// no line); a CR before the LF is dropped, as in text mode.
class Utf16ListReader
{
public:
    explicit Utf16ListReader(QFile& file) : m_file(file) { rewind(); }

    void rewind()
    {
        m_file.seek(0);
        m_buf.clear();
        m_pos = 0;
        m_swap = false;
        fill();
        if (m_buf.size() >= 2) {
            const uchar b0 = uchar(m_buf[0]);
            const uchar b1 = uchar(m_buf[1]);
            const ushort unit = ushort(b0 | (b1 << 8));
            if (unit == 0xFEFF || unit == 0xFFFE) {
                m_swap = unit == 0xFFFE;
                m_pos = 2;
            }
        }
    }

    bool atEnd()
    {
        if (m_buf.size() - m_pos >= 2)
            return false;
        fill();
        return m_buf.size() - m_pos < 2;
    }

    QString readLine()
    {
        QString line;
        for (;;) {
            if (m_buf.size() - m_pos < 2 && !fill())
                break;
            const int units = (m_buf.size() - m_pos) / 2;
            const char* p = m_buf.constData() + m_pos;
            const int i = lineFeedAt(p, units);
            if (m_swap) {
                line.reserve(line.size() + i);
                for (int k = 0; k < i; ++k)
                    line.append(QChar(unitAt(p, k)));
            } else {
                // Units in the machine's order (m_pos is always even, so they are aligned).
                line.append(reinterpret_cast<const QChar*>(p), i);
            }
            m_pos += 2 * i;
            if (i < units) {
                m_pos += 2; // the LF
                break;
            }
        }
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        return line;
    }

    // Passes over one line, for counting them.
    void skipLine()
    {
        for (;;) {
            if (m_buf.size() - m_pos < 2 && !fill())
                return;
            const int units = (m_buf.size() - m_pos) / 2;
            const int i = lineFeedAt(m_buf.constData() + m_pos, units);
            m_pos += 2 * i;
            if (i < units) {
                m_pos += 2;
                return;
            }
        }
    }

private:
    // The LF's byte is found by memchr and is the LF where it stands in its unit's place beside a 0
    // (see docs/performance.md, "The message-path list searched by memchr").
    int lineFeedAt(const char* p, int units) const
    {
        const int bytes = 2 * units;
        const int place = m_swap ? 1 : 0;
        for (int from = 0; from < bytes;) {
            const void* hit = std::memchr(p + from, '\n', size_t(bytes - from));
            if (!hit)
                break;
            const int b = int(static_cast<const char*>(hit) - p);
            if ((b & 1) == place && p[b ^ 1] == 0)
                return b / 2;
            from = b + 1;
        }
        return units;
    }

    ushort unitAt(const char* p, int i) const
    {
        const ushort lo = uchar(p[2 * i]);
        const ushort hi = uchar(p[2 * i + 1]);
        return m_swap ? ushort((lo << 8) | hi) : ushort(lo | (hi << 8));
    }

    // Appends the next block; false at the end of the file.
    bool fill()
    {
        if (m_pos > 0) {
            m_buf.remove(0, m_pos);
            m_pos = 0;
        }
        const QByteArray more = m_file.read(1 << 16);
        if (more.isEmpty())
            return false;
        m_buf += more;
        return true;
    }

    QFile& m_file;
    QByteArray m_buf;
    int m_pos = 0;
    bool m_swap = false;
};
