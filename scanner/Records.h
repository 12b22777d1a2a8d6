#pragma once
// The shared records of a scan: one list of folders, each with its messages, each with its attachments.
// Fields keep their order; the link pointers are atomics so that the GUI thread walking a list while the
// worker appends sees either the old or the new end, never a torn pointer. No layout leaves the process,
// so the structures are not byte-packed (an atomic must stay naturally aligned).
#include <QtGlobal>
#include <QString>
#include <QByteArray>
#include <atomic>

class QTreeWidgetItem;

struct AttachAtrib
{
    quint64 ullStart;
    quint64 ullEnd;
    ushort* pName;
    qint32 nNameBytes;
    ushort* pPartPath;
    qint32 nPartPathBytes;
    char* pTransferEncoding; // the part's Content-Transfer-Encoding value (Latin-1); null when none
    std::atomic<AttachAtrib*> pNext;
};

// A further piece of a message's HTML body, which the mail program splits around attachments placed
// in the text: its range, charset and transfer encoding, as the body's first piece has them in its
// MailAtrib. In file order.
struct HtmlFragment
{
    quint64 ullStart;
    quint64 ullEnd;
    char* pCharset;
    char* pTransferEncoding;
    HtmlFragment* pNext;
};

struct MailAtrib
{
    char* pPlainCharset;
    char* pHtmlCharset;
    char* pTransferEncoding;
    ushort* pFrom;
    qint32 nFromBytes;
    ushort* pTo;
    qint32 nToBytes;
    ushort* pSubject;
    qint32 nSubjectBytes;
    char* pDate;
    qint32 nDateLen;
    qint32 nPriority;
    quint64 ullHtmlStart;
    quint64 ullHtmlEnd;
    quint64 ullPlainStart;
    quint64 ullPlainEnd;
    ushort* pPath;
    qint32 nPathBytes;
    quint64 ullMsgNo;
    std::atomic<AttachAtrib*> pFirstAttach;
    std::atomic<AttachAtrib*> pLastAttach;
    HtmlFragment* pHtmlFragments; // the HTML body's pieces after the first; null when it has one
    std::atomic<MailAtrib*> pNext;
};

struct FldrAtrib
{
    qint32 nCountShown;
    quint8 ucCheckState;
    quint64 ullParentId;
    quint64 ullFolderId;
    quint64 ullMsgCount;
    QTreeWidgetItem* pTreeItem;
    std::atomic<MailAtrib*> pFirstMail;
    std::atomic<MailAtrib*> pLastMail;
    std::atomic<FldrAtrib*> pNext;
};

// Zero-filled records: every absent value is 0 or null.
FldrAtrib* NewFldrAtrib();
MailAtrib* NewMailAtrib();
AttachAtrib* NewAttachAtrib();

// Appends publish the new record with one release store; fill every known field before calling.
void AppendFolderRecord(FldrAtrib* folder);
void AppendMailRecord(FldrAtrib* folder, MailAtrib* mail); // also counts it in ullMsgCount
void AppendAttachRecord(MailAtrib* mail, AttachAtrib* attach);
// A zero-filled fragment with this range at the end of the message's HTML fragments (before the
// message is announced), for its texts to be stored in.
HtmlFragment* AddHtmlFragment(MailAtrib* mail, quint64 start, quint64 end);

// UTF-16 record text: 2n+1 zero-filled units (n+1 for a path), byte length 2n. An empty text is
// stored as null/0 unless always is set (paths and names are stored for every record).
void StoreUtf16(ushort*& field, qint32& nBytes, const QString& text, bool always = false);
// 8-bit record text in Latin-1, "?" for what Latin-1 cannot hold; an empty text leaves null.
void StoreLatin1(char*& field, const QString& text);
// StoreLatin1 of the text UTF-8 bytes give up to their first NUL, as the scan reads header text.
void StoreLatin1OfUtf8(char*& field, const QByteArray& utf8);
// 8-bit record text taken as it is (the date); an empty text is stored as a single NUL.
void StoreBytes(char*& field, const QByteArray& bytes);
QString Utf16Text(const ushort* p, qint32 nBytes);

// The first record of the list with these ids, through a map kept by AppendFolderRecord.
FldrAtrib* FindFolderRecord(quint64 folderId);
FldrAtrib* FindFolderRecord(quint64 folderId, quint64 parentId);
FldrAtrib* FindFolderRecordOfItem(quint64 folderId, const void* treeItem);
// Frees a message record with its texts and attachment records.
void FreeMailRecord(MailAtrib* mail);
void FreeAllRecords();
