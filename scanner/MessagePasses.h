#pragma once
// The scan's passes over one message file as MessageReader read it (MessageParts), each filling its
// part of the message record. Their order is that of the per-message loop: text bodies,
// attachments, header fields.
#include <QStringList>

class MessageParts;
struct MailAtrib;

// The offsets, charsets and transfer encoding of the first text/html and text/plain parts; a message
// without multipart boundaries goes to LocateSinglePartBody. (TextBodies.cpp)
void LocateTextBodies(const MessageParts& parts, MailAtrib* mail);
// The body of a message without multipart boundaries, as its own header names it. (SinglePart.cpp)
void LocateSinglePartBody(const MessageParts& parts, MailAtrib* mail);
// The attachment records, level by level, or the one of a message without boundaries; of a partial
// message (partial) the k-th part-file marker pairs with the k-th of partFiles. (Attachments.cpp)
void ScanAttachments(const MessageParts& parts, bool partial, const QStringList& partFiles, MailAtrib* mail);
// From, To, Subject, Date and priority of the message's own header. (HeaderFields.cpp)
void ScanHeaderFields(const MessageParts& parts, MailAtrib* mail);

// The passes in their order over the message file at path (a partial message when its path says
// so), with the part files listed for it.
void RunMessagePasses(const MessageParts& parts, const QString& path, const QStringList& partFiles, MailAtrib* mail);
