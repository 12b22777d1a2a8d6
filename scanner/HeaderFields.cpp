#include "ScaningThread.h"
#include <QFileInfo>

// Placeholder until this pass lands: only checks that the file can be read.
bool ScaningThread::ScanHeaderFields(const QString& path, MailAtrib*)
{
    return QFileInfo(path).isReadable();
}
