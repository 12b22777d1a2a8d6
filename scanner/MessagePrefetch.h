#pragma once
// Opens the message files of the message-path list a few files ahead of the scan, on a thread of its
// own and in list order (docs/performance.md). The scan takes each open descriptor in the same order
// and reads the file from it itself; nothing of a file's bytes is read or kept here.
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class MessagePrefetch
{
public:
    // What the open of one listed file gave: a descriptor of a regular file and its size, or -1.
    struct Opened
    {
        QString path;
        int fd = -1;
        quint64 size = 0;
    };

    // listFd: a descriptor of the UTF-16 list, which this object closes; accepted tells which
    // lines the scan opens a file for.
    MessagePrefetch(int listFd, std::function<bool(const QString&)> accepted);
    ~MessagePrefetch();
    MessagePrefetch(const MessagePrefetch&) = delete;
    MessagePrefetch& operator=(const MessagePrefetch&) = delete;

    // The open of the next accepted line, which must be path; waits until it is made. False when
    // there is none for path: the caller then opens the file itself.
    bool take(const QString& path, Opened* file);

private:
    void run(int listFd);

    static constexpr size_t kFilesAhead = 32;

    std::function<bool(const QString&)> m_accepted;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Opened> m_ready;
    bool m_done = false; // the thread has passed the list's last line, or given up
    bool m_quit = false; // the scan needs no more
    bool m_scanWaits = false;
    bool m_prefetchWaits = false;
    std::thread m_thread;
};
