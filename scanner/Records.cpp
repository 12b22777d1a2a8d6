/*
 * Keeps the scan results as nested singly linked lists, folders holding mails and mails holding
 * attachments, with a map beside them that finds folders by id. A record is created, filled and
 * then appended; the release store that links it makes its earlier writes visible to a thread that
 * reads the link with acquire. The Store functions replace a record's text fields with malloc
 * storage, which the Free functions give back with free, while the records themselves go through
 * new and delete.
 */
#include "Records.h"
#include "Globals.h"
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// The folder records by folder id, in list order for each id, kept in step with the list: the
// worker looks records up while the window appends them.
std::mutex g_folderMapLock;
std::unordered_map<quint64, std::vector<FldrAtrib*>> g_folderById;

} // namespace

FldrAtrib* NewFldrAtrib() { return new FldrAtrib{}; }
// Walks the address of each link rather than the fragments, so an empty list and the end of a long
// one are the same case. The links are plain pointers: unlike the attachment list, this one gives
// no ordering to a second thread.
HtmlFragment* AddHtmlFragment(MailAtrib* mail, quint64 start, quint64 end)
{
    HtmlFragment** at = &mail->pHtmlFragments;
    while (*at)
        at = &(*at)->pNext;
    *at = new HtmlFragment{start, end, nullptr, nullptr, nullptr};
    return *at;
}
MailAtrib* NewMailAtrib() { return new MailAtrib{}; }
AttachAtrib* NewAttachAtrib() { return new AttachAtrib{}; }

// The id must be final before this call, since it becomes the map key. The map entry comes first,
// so a folder reached through the list can already be found by id. The end is loaded and later
// stored in separate steps, so only one thread may append at a time; two could both link behind
// the same last record and lose one.
void AppendFolderRecord(FldrAtrib* folder)
{
    {
        const std::lock_guard<std::mutex> lock(g_folderMapLock);
        g_folderById[folder->ullFolderId].push_back(folder);
    }
    FldrAtrib* last = EndFldrAtrib.load(std::memory_order_acquire);
    if (!last) {
        // End is set before Start, so a reader that sees the first folder through an acquire load
        // sees an end as well.
        EndFldrAtrib.store(folder, std::memory_order_release);
        StartFldrAtrib.store(folder, std::memory_order_release);
    } else {
        last->pNext.store(folder, std::memory_order_release);
        EndFldrAtrib.store(folder, std::memory_order_release);
    }
}

// Needs one appender per folder at a time, as the last mail is read and replaced in separate
// steps. The count rises after the mail is linked, so it can lag behind the list for a moment.
void AppendMailRecord(FldrAtrib* folder, MailAtrib* mail)
{
    MailAtrib* last = folder->pLastMail.load(std::memory_order_acquire);
    if (!last) {
        folder->pLastMail.store(mail, std::memory_order_release);
        folder->pFirstMail.store(mail, std::memory_order_release);
    } else {
        last->pNext.store(mail, std::memory_order_release);
        folder->pLastMail.store(mail, std::memory_order_release);
    }
    folder->ullMsgCount += 1;
}

void AppendAttachRecord(MailAtrib* mail, AttachAtrib* attach)
{
    AttachAtrib* last = mail->pLastAttach.load(std::memory_order_acquire);
    if (!last) {
        mail->pLastAttach.store(attach, std::memory_order_release);
        mail->pFirstAttach.store(attach, std::memory_order_release);
    } else {
        last->pNext.store(attach, std::memory_order_release);
        mail->pLastAttach.store(attach, std::memory_order_release);
    }
}

// Room for a record text of total bytes whose first `used` bytes the caller fills; the rest is
// zeroed here, so no byte is written twice.
static void* allocText(size_t total, size_t used)
{
    void* p = std::malloc(total);
    if (!p)
        throw std::bad_alloc();
    std::memset(static_cast<char*>(p) + used, 0, total - used);
    return p;
}

// nBytes leaves out the terminator. "abc" gives 6 bytes of text in 4 units with always, or in 7
// units (2 * 3 + 1) without it, the rest zero. Empty text leaves a null field, or with always a
// single zero unit and nBytes 0. The old storage is freed first, so text must not borrow it.
void StoreUtf16(ushort*& field, qint32& nBytes, const QString& text, bool always)
{
    std::free(field);
    field = nullptr;
    nBytes = 0;
    const int n = text.size();
    if (n == 0 && !always)
        return;
    const size_t units = always ? size_t(n) + 1 : 2 * size_t(n) + 1;
    field = static_cast<ushort*>(allocText(units * sizeof(ushort), size_t(n) * sizeof(ushort)));
    std::memcpy(field, text.constData(), size_t(n) * sizeof(ushort));
    nBytes = qint32(2 * n);
}

// Empty input still gives one zero byte, not a null field. The length is not kept, so a reader
// that goes by the terminator stops at a zero byte inside the data.
static void storeRaw(char*& field, const QByteArray& bytes)
{
    std::free(field);
    field = static_cast<char*>(allocText(size_t(bytes.size()) + 1, size_t(bytes.size())));
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
}

void StoreLatin1(char*& field, const QString& text)
{
    std::free(field);
    field = nullptr;
    if (text.isEmpty())
        return;
    const int n = text.size();
    char* out = static_cast<char*>(allocText(size_t(n) + 1, size_t(n)));
    const QChar* in = text.constData();
    for (int i = 0; i < n; ++i) {
        const ushort u = in[i].unicode();
        // U+00E9 becomes the byte E9, while U+20AC becomes "?"; a character outside the basic
        // plane is two units and so gives two of them.
        out[i] = u <= 0xFF ? char(u) : '?';
    }
    field = out;
}

void StoreLatin1OfUtf8(char*& field, const QByteArray& utf8)
{
    const char* in = utf8.constData();
    // Text ends at the first zero byte: "a", 0, "b" stores just "a".
    const int n = int(qstrnlen(in, uint(utf8.size())));
    for (int i = 0; i < n; ++i) {
        // One byte outside ASCII sends the whole text through decoding: C3 A9 is stored as the
        // single byte E9.
        if (uchar(in[i]) >= 0x80) {
            StoreLatin1(field, QString::fromUtf8(in, n));
            return;
        }
    }
    // ASCII bytes are their own Latin-1 text: no decoded copy.
    std::free(field);
    field = nullptr;
    if (n == 0)
        return;
    char* out = static_cast<char*>(allocText(size_t(n) + 1, size_t(n)));
    std::memcpy(out, in, size_t(n));
    field = out;
}

void StoreBytes(char*& field, const QByteArray& bytes)
{
    storeRaw(field, bytes);
}

// nBytes counts bytes, so 6 gives three units and an odd last byte is dropped. A leading byte
// order mark is left to fromUtf16, which removes it and swaps the units when it reads FFFE.
QString Utf16Text(const ushort* p, qint32 nBytes)
{
    if (!p || nBytes <= 0)
        return QString();
    // Without a byte order mark in front, fromUtf16 takes the units as they stand: one copy.
    if (nBytes >= 2 && p[0] != 0xFEFF && p[0] != 0xFFFE)
        return QString(reinterpret_cast<const QChar*>(p), nBytes / 2);
    return QString::fromUtf16(p, nBytes / 2);
}

// The first record with folderId that accepts says is the one.
template <typename Accept> static FldrAtrib* findFolder(quint64 folderId, Accept accepts)
{
    // The lock is held while accepts runs, so accepts must not start another lookup: the mutex is
    // not recursive. It covers the map only; the returned folder stays valid until FreeAllRecords
    // deletes it.
    const std::lock_guard<std::mutex> lock(g_folderMapLock);
    const auto found = g_folderById.find(folderId);
    if (found == g_folderById.end())
        return nullptr;
    for (FldrAtrib* f : found->second)
        if (accepts(f))
            return f;
    return nullptr;
}

FldrAtrib* FindFolderRecord(quint64 folderId)
{
    return findFolder(folderId, [](const FldrAtrib*) { return true; });
}

// Several folders may share an id; the parent id tells them apart, and the earliest appended match
// wins.
FldrAtrib* FindFolderRecord(quint64 folderId, quint64 parentId)
{
    return findFolder(folderId, [parentId](const FldrAtrib* f) { return f->ullParentId == parentId; });
}

FldrAtrib* FindFolderRecordOfItem(quint64 folderId, const void* treeItem)
{
    return findFolder(folderId, [treeItem](const FldrAtrib* f) { return f->pTreeItem == treeItem; });
}

static void freeText(char*& p) { std::free(p); p = nullptr; }
static void freeText(ushort*& p) { std::free(p); p = nullptr; }

// Does not unlink the mail from its folder or lower the count, so the caller must read pNext
// beforehand and mend or drop the list itself.
void FreeMailRecord(MailAtrib* mail)
{
    for (HtmlFragment* f = mail->pHtmlFragments; f;) {
        HtmlFragment* next = f->pNext;
        freeText(f->pCharset);
        freeText(f->pTransferEncoding);
        delete f;
        f = next;
    }
    mail->pHtmlFragments = nullptr;
    AttachAtrib* att = mail->pFirstAttach.load();
    while (att) {
        AttachAtrib* nextAtt = att->pNext.load();
        freeText(att->pName);
        freeText(att->pPartPath);
        freeText(att->pTransferEncoding);
        delete att;
        att = nextAtt;
    }
    mail->pFirstAttach = nullptr;
    mail->pLastAttach = nullptr;
    freeText(mail->pHtmlCharset);
    freeText(mail->pPlainCharset);
    freeText(mail->pTransferEncoding);
    freeText(mail->pDate);
    freeText(mail->pFrom);
    freeText(mail->pSubject);
    freeText(mail->pTo);
    freeText(mail->pPath);
    delete mail;
}

// No other thread may still be walking the lists or holding a record from them, as everything they
// reach is deleted here.
void FreeAllRecords()
{
    {
        const std::lock_guard<std::mutex> lock(g_folderMapLock);
        // Emptied before the folders go, so a lookup by id finds nothing rather than a deleted
        // record.
        g_folderById.clear();
    }
    FldrAtrib* folder = StartFldrAtrib.load();
    while (folder) {
        MailAtrib* mail = folder->pFirstMail.load();
        while (mail) {
            MailAtrib* nextMail = mail->pNext.load();
            FreeMailRecord(mail);
            mail = nextMail;
        }
        folder->pFirstMail = nullptr;
        folder->pLastMail = nullptr;
        FldrAtrib* nextFolder = folder->pNext.load();
        // The head moves on before the delete, so it does not point at a freed folder.
        StartFldrAtrib = nextFolder;
        delete folder;
        folder = nextFolder;
    }
    EndFldrAtrib = nullptr;
    StartFldrAtrib = nullptr;
}
