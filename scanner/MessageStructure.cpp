#include "ScaningThread.h"
#include <QFileInfo>

// Placeholder until this pass lands: only checks that the file can be read.
bool ScaningThread::ScanStructure(const QString& path)
{
    return QFileInfo(path).isReadable();
}
