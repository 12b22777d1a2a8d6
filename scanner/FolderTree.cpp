#include "ScaningThread.h"
#include "ConsoleUser.h"
#include "Globals.h"

void ScaningThread::treeCreator(QString) {}

bool ScaningThread::GetParentId(QString, unsigned long long, unsigned long long*) { return false; }

void ScaningThread::GetUserName()
{
    const QString name = ConsoleUserName();
    m_strUserMailPath = (name == QLatin1String("root") ? QStringLiteral("/private/var/") : QStringLiteral("/Users/"))
                        + name + QStringLiteral("/Library/Mail");
}
