#pragma once
// Reads a message file once, forward, in blocks from one descriptor, into MessageParts.
#include <QString>

class LineReader;
class MessageParts;

class MessageReader
{
public:
    // Reads the whole file from the reader's position 0 into parts (emptied first). False when a read
    // fails; a stop request seen while reading leaves parts partly filled (LineReader::stoppedInMessage).
    static bool read(LineReader& reader, MessageParts* parts);
    // LineReader::open (no link followed, no wait, a regular file only) and read.
    static bool read(const QString& path, MessageParts* parts);
};
