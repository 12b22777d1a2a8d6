/*
 * A producer thread opens the listed files into a bounded queue, and take() hands them out in the
 * same order. One mutex guards the queue and the flags; one condition variable serves both sides,
 * and the waiting flags spare needless wakeups. A descriptor belongs to the queue until take()
 * passes it to the caller, and those left over are closed here.
 */
#include "MessagePrefetch.h"
#include "LineReader.h"
#include "Utf16ListReader.h"
#include <QFile>
#include <unistd.h>

MessagePrefetch::MessagePrefetch(int listFd, std::function<bool(const QString&)> accepted)
    : m_accepted(std::move(accepted))
{
    m_thread = std::thread([this, listFd] { run(listFd); });
}

MessagePrefetch::~MessagePrefetch()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    // Joined first, so the thread can add no descriptor while the remaining ones are closed
    // without the lock.
    m_thread.join();
    for (const Opened& file : m_ready) {
        if (file.fd >= 0)
            ::close(file.fd);
    }
}

bool MessagePrefetch::take(const QString& path, Opened* file)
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
        // Out of step with the scan (it cannot be, both read the same list): every later open is
        // left to the scan.
        m_quit = true;
        // With the queue emptied and this set, later calls return false at once instead of
        // waiting.
        m_done = true;
        for (const Opened& f : m_ready) {
            if (f.fd >= 0)
                ::close(f.fd);
        }
        m_ready.clear();
        lock.unlock();
        m_changed.notify_all();
        return false;
    }
    *file = std::move(m_ready.front());
    m_ready.pop_front();
    // The thread, when it waits for room, is woken once half the room is free, not for every file.
    const bool wake = m_prefetchWaits && m_ready.size() <= kFilesAhead / 2;
    lock.unlock();
    if (wake)
        m_changed.notify_all();
    return true;
}

void MessagePrefetch::run(int listFd)
{
    QFile list;
    const bool opened = list.open(listFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    if (!opened)
        ::close(listFd);
    if (opened) {
        Utf16ListReader in(list);
        while (!in.atEnd()) {
            Opened file;
            file.path = in.readLine();
            if (!m_accepted(file.path))
                continue;
            // Opened without the lock, so a slow open does not hold up take() while files are
            // queued.
            file.fd = LineReader::openFile(file.path, &file.size);
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_quit && m_ready.size() >= kFilesAhead) {
                m_prefetchWaits = true;
                // At 32 queued files the thread sleeps until 16 are left, so it refills in
                // batches.
                m_changed.wait(lock, [this] { return m_quit || m_ready.size() <= kFilesAhead / 2; });
                m_prefetchWaits = false;
            }
            if (m_quit) {
                // The file just opened is not in the queue, so the destructor would not close it.
                if (file.fd >= 0)
                    ::close(file.fd);
                break;
            }
            m_ready.push_back(std::move(file));
            const bool wake = m_scanWaits;
            lock.unlock();
            if (wake)
                m_changed.notify_all();
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set even when the list could not be opened; otherwise take() would wait forever.
        m_done = true;
    }
    m_changed.notify_all();
}
