#include "LineReader.h"

namespace {
constexpr qint64 kBlock = 1 << 20;
}

bool LineReader::open(const QString& path)
{
    close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    m_size = quint64(m_file.size());
    return true;
}

void LineReader::close()
{
    if (m_file.isOpen())
        m_file.close();
    m_buf.clear();
    m_bufPos = 0;
    m_bufFileOffset = 0;
    m_pos = m_lineStart = m_size = 0;
    m_eof = false;
}

bool LineReader::atEnd() const
{
    return m_bufPos >= m_buf.size() && (m_eof || m_pos >= m_size);
}

bool LineReader::fill()
{
    if (m_eof)
        return false;
    // Keep the unread tail, append the next block.
    m_bufFileOffset += quint64(m_bufPos);
    m_buf.remove(0, m_bufPos);
    m_bufPos = 0;
    const QByteArray more = m_file.read(kBlock);
    if (more.isEmpty()) {
        m_eof = true;
        return false;
    }
    m_buf.append(more);
    return true;
}

QByteArray LineReader::readLine()
{
    m_lineStart = m_pos;
    QByteArray line;
    for (;;) {
        const int nl = m_buf.indexOf('\n', m_bufPos);
        if (nl >= 0) {
            line.append(m_buf.constData() + m_bufPos, nl + 1 - m_bufPos);
            m_bufPos = nl + 1;
            break;
        }
        line.append(m_buf.constData() + m_bufPos, m_buf.size() - m_bufPos);
        m_bufPos = m_buf.size();
        if (!fill())
            break;
    }
    m_pos = m_lineStart + quint64(line.size());
    if (line.size() >= 2 && line.endsWith("\r\n"))
        line.remove(line.size() - 2, 1);
    return line;
}

bool LineReader::seek(quint64 pos)
{
    if (pos > m_size)
        pos = m_size;
    if (!m_file.seek(qint64(pos)))
        return false;
    m_buf.clear();
    m_bufPos = 0;
    m_bufFileOffset = pos;
    m_pos = m_lineStart = pos;
    m_eof = false;
    return true;
}

QString LineReader::decode(const QByteArray& line)
{
    const int nul = line.indexOf('\0');
    return QString::fromUtf8(line.constData(), nul < 0 ? line.size() : nul);
}
