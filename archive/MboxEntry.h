#pragma once
// One mbox entry per message: the separator line, then the message's bytes as they are (CR LF read
// as LF, "From " lines quoted with ">"), and a final LF when the message lacks one. A partial
// message gets its part files spliced in after their marker headers. Everything streams in blocks.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>

extern const QByteArray kMboxSeparator; // "From - &&&&&@@@####\n"

struct MboxEntryResult
{
    bool written = false; // an entry was appended (possibly incomplete)
    bool whole = false;   // the entry holds the whole message
    QString error;        // why it is not whole
};

// Appends the entry of messagePath to the mbox file at mboxPath (created when missing, never through
// a symbolic link). partFiles are the message's part files in marker order; used only when partial.
// The message and its part files are read without following a link below the store folder
// storeRoot; one that cannot be read so leaves the message not whole.
// A write that fails takes the entry back out, so the file stays a sequence of whole entries. A set
// stop flag, seen once per block read, ends the entry early and takes it back out too (nothing
// written, not whole).
MboxEntryResult AppendMboxEntry(const QString& messagePath, const QString& mboxPath, bool partial,
                                const QStringList& partFiles, const std::atomic<bool>* stop = nullptr,
                                const QString& storeRoot = QString());
