/*
 * Checks the linked records behind the folder tree: folders in one global list, mails in a list
 * per folder and attachments in a list per mail, each with a first and a last pointer for
 * appending. Records are filled first and then appended, which hands them to the tree, and
 * FreeAllRecords releases the whole tree with its text buffers. The tests also cover folder
 * lookups by id, parent and tree item, the helpers that store texts in those buffers, and a reader
 * thread walking a mail list during appends.
 */
#include "Globals.h"
#include "Records.h"
#include <QtTest>
#include <thread>

class TstRecords : public QObject
{
    Q_OBJECT
private slots:
    // The folder list is global, so it is emptied after each test. Whatever a test has appended is
    // released here and needs no freeing of its own.
    void cleanup() { FreeAllRecords(); }
    void appendToEmptyAndNonEmpty();
    void utf16Texts();
    void latin1Texts();
    void dateText();
    void freeAllOnEmptyList();
    void freeAllOnFullTree();
    void readerWhileAppending();
    void folderLookups();
};

// Through the map the appends keep: the first record of the list that matches, none once freed.
void TstRecords::folderLookups()
{
    // Supplies two distinct addresses to stand as item pointers. The lookups compare them and
    // nothing here reads through them.
    int items[2];
    // The ids, the parent and the item are set before the append, because the lookups go through
    // the map that the append keeps.
    auto folder = [](quint64 id, quint64 parent, void* item) {
        FldrAtrib* f = NewFldrAtrib();
        f->ullFolderId = id;
        f->ullParentId = parent;
        f->pTreeItem = static_cast<QTreeWidgetItem*>(item);
        AppendFolderRecord(f);
        return f;
    };
    FldrAtrib* root = folder(501, 0, nullptr);
    FldrAtrib* a = folder(502, 501, &items[0]);
    // Shares id 502 with the record before it but has another parent and item. A lookup by id
    // alone must give the earlier record, while parent 600 or the second item must lead to this
    // one.
    FldrAtrib* again = folder(502, 600, &items[1]);
    FldrAtrib* b = folder(503, 502, nullptr);
    QCOMPARE(FindFolderRecord(501), root);
    QCOMPARE(FindFolderRecord(502), a);
    QCOMPARE(FindFolderRecord(503), b);
    QCOMPARE(FindFolderRecord(502, 501), a);
    QCOMPARE(FindFolderRecord(502, 600), again);
    QVERIFY(!FindFolderRecord(502, 777));
    QCOMPARE(FindFolderRecordOfItem(502, &items[1]), again);
    // A null item is a value to match like any other: record 503 has none and is found by it.
    QCOMPARE(FindFolderRecordOfItem(503, nullptr), b);
    QVERIFY(!FindFolderRecordOfItem(501, &items[0]));
    QVERIFY(!FindFolderRecord(504));
    FreeAllRecords();
    // The map has to be emptied along with the list, or these lookups would return pointers to
    // freed records.
    QVERIFY(!FindFolderRecord(501) && !FindFolderRecord(502, 501));
    FldrAtrib* fresh = folder(502, 501, nullptr);
    QCOMPARE(FindFolderRecord(502), fresh);
}

void TstRecords::appendToEmptyAndNonEmpty()
{
    FldrAtrib* root = NewFldrAtrib();
    root->ullFolderId = 501;
    AppendFolderRecord(root);
    // In an empty list the first append has to set both ends to the same record.
    QCOMPARE(StartFldrAtrib.load(), root);
    QCOMPARE(EndFldrAtrib.load(), root);
    FldrAtrib* a = NewFldrAtrib();
    a->ullFolderId = 502;
    a->ullParentId = 501;
    AppendFolderRecord(a);
    QCOMPARE(StartFldrAtrib.load(), root);
    QCOMPARE(root->pNext.load(), a);
    QCOMPARE(EndFldrAtrib.load(), a);
    QVERIFY(a->pNext.load() == nullptr);
    QCOMPARE(FindFolderRecord(502), a);
    QVERIFY(FindFolderRecord(9999) == nullptr);

    QVERIFY(a->pFirstMail.load() == nullptr);
    QCOMPARE(a->ullMsgCount, quint64(0));
    MailAtrib* m1 = NewMailAtrib();
    AppendMailRecord(a, m1);
    QCOMPARE(a->pFirstMail.load(), m1);
    QCOMPARE(a->pLastMail.load(), m1);
    MailAtrib* m2 = NewMailAtrib();
    AppendMailRecord(a, m2);
    QCOMPARE(a->pFirstMail.load(), m1);
    QCOMPARE(m1->pNext.load(), m2);
    QCOMPARE(a->pLastMail.load(), m2);
    // The count is kept by AppendMailRecord itself, as the test does not touch it.
    QCOMPARE(a->ullMsgCount, quint64(2));

    AttachAtrib* at = NewAttachAtrib();
    AppendAttachRecord(m1, at);
    QCOMPARE(m1->pFirstAttach.load(), at);
    QCOMPARE(m1->pLastAttach.load(), at);
    QVERIFY(at->pNext.load() == nullptr);
    // Attachment lists belong to one mail each, so an append to the first mail leaves the second
    // without any.
    QVERIFY(m2->pLastAttach.load() == nullptr);
}

void TstRecords::utf16Texts()
{
    MailAtrib* m = NewMailAtrib();
    // U+1F600 is outside the BMP: two units, four bytes.
    const QString from = QString::fromUcs4(U"a\U0001F600");
    StoreUtf16(m->pFrom, m->nFromBytes, from);
    // One unit for the letter and two for the surrogate pair make three units, six bytes. The
    // closing zero unit at index 3 is not part of the count.
    QCOMPARE(m->nFromBytes, 6);
    QCOMPARE(Utf16Text(m->pFrom, m->nFromBytes), from);
    QCOMPARE(m->pFrom[3], ushort(0)); // zero unit after the text

    StoreUtf16(m->pSubject, m->nSubjectBytes, QString());
    // An empty text is stored as a null pointer with length 0, and Utf16Text must accept that pair
    // and give an empty string back.
    QVERIFY(m->pSubject == nullptr);
    QCOMPARE(m->nSubjectBytes, 0);
    QCOMPARE(Utf16Text(m->pSubject, m->nSubjectBytes), QString());

    StoreUtf16(m->pPath, m->nPathBytes, QStringLiteral("/m/1.emlx"), true);
    // The path has nine characters, so 18 bytes, with the zero unit at index 9 again left out of
    // the count.
    QCOMPARE(m->nPathBytes, 18);
    QCOMPARE(m->pPath[9], ushort(0));
    FldrAtrib* f = NewFldrAtrib();
    AppendFolderRecord(f);
    // Appending the mail puts it under the tree, so cleanup releases it with its buffers.
    AppendMailRecord(f, m);
}

void TstRecords::latin1Texts()
{
    // Has to start as null, since a store treats a non-null pointer as the old buffer to replace.
    char* cs = nullptr;
    StoreLatin1(cs, QString::fromUtf8("utf-8"));
    QCOMPARE(QByteArray(cs), QByteArray("utf-8"));
    StoreLatin1(cs, QString::fromUtf8("k\u20ACy\u00E9"));  // replaces the old buffer
    // The euro sign has no place in Latin-1 and becomes a question mark, while the e with acute
    // becomes the single byte E9.
    QCOMPARE(QByteArray(cs), QByteArray("k?y\xE9"));
    StoreLatin1(cs, QString());
    QVERIFY(cs == nullptr);
}

void TstRecords::dateText()
{
    char* d = nullptr;
    StoreBytes(d, QByteArray());
    // Unlike the other stores, an empty value gives a buffer holding just the closing zero, so the
    // date can be read as a C string. The test therefore has something to free at the end.
    QVERIFY(d != nullptr);
    QCOMPARE(d[0], '\0');
    std::free(d);
}

void TstRecords::freeAllOnEmptyList()
{
    FreeAllRecords();
    QVERIFY(StartFldrAtrib.load() == nullptr);
    QVERIFY(EndFldrAtrib.load() == nullptr);
}

void TstRecords::freeAllOnFullTree()
{
    // Builds 4 folders, 20 mails and 40 attachments with text buffers filled on mails and
    // attachments, so freeing has to go through every level.
    for (int f = 0; f < 4; ++f) {
        FldrAtrib* folder = NewFldrAtrib();
        folder->ullFolderId = 501 + quint64(f);
        AppendFolderRecord(folder);
        for (int m = 0; m < 5; ++m) {
            MailAtrib* mail = NewMailAtrib();
            StoreUtf16(mail->pPath, mail->nPathBytes, QStringLiteral("/p/%1.emlx").arg(m), true);
            StoreUtf16(mail->pSubject, mail->nSubjectBytes, QStringLiteral("s"));
            StoreLatin1(mail->pPlainCharset, QStringLiteral("utf-8"));
            StoreBytes(mail->pDate, "01 Jan 2020 01:00:00 AM");
            AppendMailRecord(folder, mail);
            for (int a = 0; a < 2; ++a) {
                AttachAtrib* att = NewAttachAtrib();
                StoreUtf16(att->pName, att->nNameBytes, QStringLiteral("a.pdf"), true);
                StoreUtf16(att->pPartPath, att->nPartPathBytes, QStringLiteral("/p/1.2.emlxpart"));
                AppendAttachRecord(mail, att);
            }
        }
    }
    FreeAllRecords(); // leaks or double frees show under the sanitizers
    QVERIFY(StartFldrAtrib.load() == nullptr);
    QVERIFY(EndFldrAtrib.load() == nullptr);
}

// The GUI thread walks a folder's list while the worker appends: every record it reaches is
// whole and the walk never sees a broken link.
void TstRecords::readerWhileAppending()
{
    FldrAtrib* folder = NewFldrAtrib();
    folder->ullFolderId = 502;
    AppendFolderRecord(folder);
    const int total = 20000;
    std::atomic<bool> done{false};
    std::atomic<bool> bad{false};
    // The thread just sets a flag on a mismatch. The check waits until after the join, where
    // QVERIFY can end the test function itself.
    std::thread reader([&] {
        while (!done.load()) {
            // Each walk starts at the first mail, so the expected number starts again at 1. A walk
            // may end early at the current tail, but a gap or an unfilled number within it counts
            // as bad.
            quint64 expected = 1;
            for (MailAtrib* m = folder->pFirstMail.load(std::memory_order_acquire); m;
                 m = m->pNext.load(std::memory_order_acquire)) {
                if (m->ullMsgNo != expected++)
                    bad = true;
            }
        }
    });
    for (int i = 1; i <= total; ++i) {
        MailAtrib* m = NewMailAtrib();
        m->ullMsgNo = quint64(i); // filled before the link is published
        AppendMailRecord(folder, m);
    }
    // Set after the last append. The join then has to come before cleanup, which frees the records
    // the reader walks.
    done = true;
    reader.join();
    QVERIFY(!bad.load());
    QCOMPARE(folder->ullMsgCount, quint64(total));
}

QTEST_GUILESS_MAIN(TstRecords)
#include "tst_records.moc"
