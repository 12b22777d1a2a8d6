/*
 * Reads a file through one buffer that load() refills with pread when at() finds wanted bytes
 * missing. Buffers come from a pool per thread, so objects used one after another can share
 * memory. m_blockStart and m_blockLen tell which file bytes the buffer holds, and close() resets
 * them so that one file's bytes are not served for the next.
 */
#include "BlockFile.h"
#include "SafeFile.h"
#include <cerrno>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
struct BufferPool
{
    std::vector<char*> free;
    ~BufferPool()
    {
        for (char* b : free)
            delete[] b;
    }
};
thread_local BufferPool t_pool;
} // namespace

char* BlockFile::takeBuffer()
{
    if (t_pool.free.empty())
        return new char[size_t(kBlockSize)];
    char* b = t_pool.free.back();
    t_pool.free.pop_back();
    return b;
}

void BlockFile::giveBack(char* buffer)
{
    // At most 8 idle buffers stay per thread, 8 * 256 KiB = 2 MiB.
    if (t_pool.free.size() < 8)
        t_pool.free.push_back(buffer);
    else
        delete[] buffer;
}

BlockFile::BlockFile() : m_block(takeBuffer()) {}

BlockFile::~BlockFile()
{
    close();
    giveBack(m_block);
}

bool BlockFile::open(const QString& path, const QString& storeRoot)
{
    close();
    struct stat st;
    m_fd = OpenStoreFile(storeRoot, path, &st);
    if (m_fd < 0)
        return false;
    m_size = quint64(st.st_size);
    return true;
}

void BlockFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_size = 0;
    m_blockStart = 0;
    m_blockLen = 0;
    m_failed = false;
}

bool BlockFile::load(quint64 offset)
{
    m_blockStart = offset;
    m_blockLen = 0;
    const qint64 want = qint64(qMin<quint64>(quint64(kBlockSize), m_size - offset));
    // pread may return fewer bytes than asked, so each round continues behind those already read.
    while (m_blockLen < want) {
        const ssize_t n = ::pread(m_fd, m_block + m_blockLen, size_t(want - m_blockLen),
                                  off_t(offset + quint64(m_blockLen)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A file that shrank under us counts as a read error too: its bytes are not all there.
            m_failed = true;
            return false;
        }
        m_blockLen += n;
    }
    return true;
}

const char* BlockFile::at(quint64 offset, qint64* avail, qint64 want)
{
    *avail = 0;
    if (m_fd < 0 || offset >= m_size)
        return nullptr;
    want = qMin<qint64>(qMin<qint64>(want, kBlockSize), qint64(m_size - offset));
    const bool inBlock = offset >= m_blockStart && offset < m_blockStart + quint64(m_blockLen);
    // With a block loaded from 0 in a much larger file, offset 262140 has 4 bytes left: want 1 is
    // served from them, want 64 reloads from 262140.
    if (!inBlock || qint64(m_blockStart + quint64(m_blockLen) - offset) < want) {
        if (!load(offset))
            return nullptr;
    }
    *avail = qint64(m_blockStart + quint64(m_blockLen) - offset);
    return m_block + (offset - m_blockStart);
}
