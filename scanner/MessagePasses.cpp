/*
 * Runs three passes in a fixed order on one read message, filling one record.
 */
#include "MessagePasses.h"
#include "PartFiles.h"

void RunMessagePasses(const MessageParts& parts, const QString& path, const QStringList& partFiles, MailAtrib* mail)
{
    LocateTextBodies(parts, mail);
    ScanAttachments(parts, IsPartialMessagePath(path), partFiles, mail);
    ScanHeaderFields(parts, mail);
}
