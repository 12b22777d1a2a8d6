#include "MessageReadAhead.h"
#include "Utf16ListReader.h"
#include <QFile>
#include <unistd.h>

MessageReadAhead::MessageReadAhead(int listFd, std::function<bool(const QString&)> accepted)
    : m_accepted(std::move(accepted))
{
    m_thread = std::thread([this, listFd] { run(listFd); });
}

MessageReadAhead::~MessageReadAhead()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool MessageReadAhead::take(const QString& path, LineReader::Preloaded* file)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_ready.empty() && !m_done) {
        m_scanWaits = true;
        m_changed.wait(lock, [this] { return !m_ready.empty() || m_done; });
        m_scanWaits = false;
    }
    if (m_ready.empty())
        return false;
    if (m_ready.front().path != path) {
        // Out of step with the scan (it cannot be, both read the same list): every later check is
        // left to the scan.
        m_quit = true;
        m_ready.clear();
        m_readyBytes = 0;
        m_done = true;
        lock.unlock();
        m_changed.notify_all();
        return false;
    }
    *file = std::move(m_ready.front());
    m_ready.pop_front();
    m_readyBytes -= file->bytes.size();
    // The reader, when it waits for room, is woken once half the room is free, not for every file.
    const bool wake = m_readerWaits && roomFor(kFilesAhead / 2, kBytesAhead / 2);
    lock.unlock();
    if (wake)
        m_changed.notify_all();
    return true;
}

// Whether fewer than files checks and bytes are waiting; one check always fits.
bool MessageReadAhead::roomFor(size_t files, qint64 bytes) const
{
    return m_ready.empty() || (m_ready.size() < files && m_readyBytes < bytes);
}

void MessageReadAhead::run(int listFd)
{
    QFile list;
    const bool opened = list.open(listFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    if (!opened)
        ::close(listFd);
    if (opened) {
        Utf16ListReader in(list);
        while (!in.atEnd()) {
            const QString path = in.readLine();
            if (!m_accepted(path))
                continue;
            LineReader::Preloaded file = LineReader::preload(path);
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_quit && !roomFor(kFilesAhead, kBytesAhead)) {
                m_readerWaits = true;
                m_changed.wait(lock, [this] { return m_quit || roomFor(kFilesAhead / 2, kBytesAhead / 2); });
                m_readerWaits = false;
            }
            if (m_quit)
                break;
            m_readyBytes += file.bytes.size();
            m_ready.push_back(std::move(file));
            const bool wake = m_scanWaits;
            lock.unlock();
            if (wake)
                m_changed.notify_all();
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_changed.notify_all();
}
