#pragma once
// The four list files of a scan in the private working folder: the message and part paths the file
// search found, each in UTF-8 and in UTF-16 with a byte order mark.
#include "FileSearch.h"
#include <QString>

class ScanLists
{
public:
    // The four list files, by their names in the working folder.
    static const char* const MessageListUtf8;   // "CorvaneHalvornEmlx", never read, kept
    static const char* const MessageList;       // "CorvaneEmlx", UTF-16 with BOM, read by the scan
    static const char* const PartListUtf8;      // "CorvaneHalvornEmlxPart", read once and deleted
    static const char* const PartList;          // "CorvaneEmlxPart", UTF-16 with BOM, kept

    // Writes all four list files anew (each created fresh, never through a link).
    static bool write(const FileSearch::Result& result, QString* error = nullptr);

    // Full path of one list file in the working folder; empty when the folder is refused.
    static QString path(const char* name);
};
