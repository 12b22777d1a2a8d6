#pragma once
// Where the message lies in a message file: after line 1 (its byte count) and before the property
// list that closes the file.
#include <QByteArray>
#include <QtGlobal>

class LineReader;

struct MessageBounds
{
    quint64 begin = 0; // first byte after line 1
    quint64 end = 0;   // one past the message's last byte
    bool hasByteCount = false;
    quint64 byteCount = 0;
    bool hasPropertyList = false;
    quint64 propertyListStart = 0; // where its XML declaration starts
    // The file ends before the message does: with no property list, fewer bytes follow line 1 than
    // its byte count says, or the file is empty (every message file has line 1).
    bool cutShort = false;
};

// Line 1 as a byte count: decimal digits with white space around them; ok=false otherwise.
quint64 ParseByteCount(const QByteArray& line, bool* ok);

// The property list starts at the last XML declaration whose next line holds the plist DOCTYPE. The
// message ends there, or earlier where the byte count of line 1 says; without a property list it runs
// to the end of the file, whatever the byte count says, and is cut short when that is less than the
// byte count. Reads in blocks from the end, so it costs
// little for a large message. False on a read error.
bool FindMessageBounds(LineReader& file, MessageBounds* bounds);
