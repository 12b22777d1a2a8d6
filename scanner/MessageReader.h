#pragma once
// Reads a message file once, forward, in blocks from one descriptor, into MessageParts.
#include <QString>

class LineReader;
class MessageParts;

class MessageReader
{
public:
    // Opens a message or part file of the store for reading: no link followed, no wait (a FIFO in a
    // file's place cannot hang the scan), a regular file only, as the opened descriptor shows. The
    // reader then reads from that descriptor alone. False when it cannot.
    static bool openMessageFile(const QString& path, LineReader* reader);
    // Reads the whole file from the reader's position 0 into parts (emptied first). False when a read
    // fails; a stop request seen while reading leaves parts partly filled (LineReader::stoppedInMessage).
    static bool read(LineReader& reader, MessageParts* parts);
    // openMessageFile and read.
    static bool read(const QString& path, MessageParts* parts);
};
