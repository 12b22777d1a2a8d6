#pragma once
// Opens and reads the message files of the message-path list on a thread of its own, in list order
// and a few files ahead of the scan, so that the scan finds each file's readability check done. It
// makes exactly the check the scan would (LineReader::preload); the scan takes the results in the
// same order and gives each to its own thread's reader (LineReader::adoptPreloaded).
#include "LineReader.h"
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class MessageReadAhead
{
public:
    // listFd: a descriptor of the UTF-16 list, which this object closes; accepted tells which
    // lines the scan reads a file for.
    MessageReadAhead(int listFd, std::function<bool(const QString&)> accepted);
    ~MessageReadAhead();
    MessageReadAhead(const MessageReadAhead&) = delete;
    MessageReadAhead& operator=(const MessageReadAhead&) = delete;

    // The check of the next accepted line, which must be path; waits until it is made. False when
    // there is none for path: the caller then makes the check itself.
    bool take(const QString& path, LineReader::Preloaded* file);

private:
    void run(int listFd);
    bool roomFor(size_t files, qint64 bytes) const;

    static constexpr size_t kFilesAhead = 32;
    static constexpr qint64 kBytesAhead = 16 << 20;

    std::function<bool(const QString&)> m_accepted;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<LineReader::Preloaded> m_ready;
    qint64 m_readyBytes = 0;
    bool m_done = false; // the reader has passed the list's last line, or given up
    bool m_quit = false; // the scan needs no more
    bool m_scanWaits = false;
    bool m_readerWaits = false;
    std::thread m_thread;
};
