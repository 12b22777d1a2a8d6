#pragma once
// A read-only file seen through one fixed-size block: memory stays the same whatever the file's size.
// Small files are read once and then served from the block.
#include <QByteArray>
#include <QString>

class BlockFile
{
public:
    static constexpr qint64 kBlockSize = 256 * 1024;

    BlockFile();
    ~BlockFile();
    BlockFile(const BlockFile&) = delete;
    BlockFile& operator=(const BlockFile&) = delete;

    // A file below the store folder storeRoot, opened without following a link below it (see
    // OpenStoreFile); false when it cannot be opened (errno set).
    bool open(const QString& path, const QString& storeRoot = QString());
    void close();
    bool isOpen() const { return m_fd >= 0; }
    quint64 size() const { return m_size; }
    bool failed() const { return m_failed; } // a read error was met

    // Bytes from offset on, at least min(want, size - offset) of them unless a read fails; *avail
    // gets how many. The pointer stays valid until the next call. Null at the end or on error.
    const char* at(quint64 offset, qint64* avail, qint64 want = 1);

    // Blocks of kBlockSize bytes, kept for reuse on this thread: one message after another would
    // otherwise map and fault in fresh pages every time.
    static char* takeBuffer();
    static void giveBack(char* buffer);

private:
    bool load(quint64 offset);

    int m_fd = -1;
    quint64 m_size = 0;
    char* m_block;
    quint64 m_blockStart = 0;
    qint64 m_blockLen = 0;
    bool m_failed = false;
};
