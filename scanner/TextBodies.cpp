#include "MessageParts.h"
#include "MessagePasses.h"
#include "Records.h"
#include "TextPartHeader.h"

#include <QVarLengthArray>
#include <algorithm>

namespace {

constexpr int kEntriesByInsertion = 32;

struct TextBody
{
    bool found = false;
    int level = 0;
    int index = 0;
    bool hasEnd = false;
    quint64 start = 0;
    quint64 end = 0;
    QByteArray charset; // as the header has it
    QString encoding;
};

TextBody bodyOf(const TextPartHeader& h, const QList<quint64>& pos, const QList<quint32>& len, int i)
{
    TextBody b;
    b.found = true;
    b.index = i;
    b.start = h.bodyStart;
    if (i + 1 < pos.size()) {
        b.hasEnd = true;
        const quint64 p = pos.at(i + 1);
        const quint64 l = len.at(i + 1);
        b.end = p >= l ? p - l : 0;
    }
    b.charset = h.charset();
    b.encoding = h.encoding;
    return b;
}

// A body a reader can take: both offsets inside the file and in order.
bool usable(TextBody& b, quint64 fileSize)
{
    if (!b.found || !b.hasEnd)
        return false;
    b.start = qMin(b.start, fileSize);
    b.end = qMin(b.end, fileSize);
    return b.start > 0 && b.end >= b.start;
}

// The mail program keeps an HTML body with attachments placed in its text as a multipart/mixed of
// text/html fragments between the attachments: the later fragments of the body's multipart are
// kept with it, each with its own range, charset and transfer encoding.
void storeHtmlFragments(const MessageParts& parts, const TextBody& html, MailAtrib* mail)
{
    if (html.level >= parts.multipartSubtype.size() || parts.multipartSubtype.at(html.level) != "mixed")
        return;
    const QList<quint64>& pos = parts.listOfDelimPos[html.level];
    const QList<quint32>& len = parts.listOfDelimLen[html.level];
    for (int i = html.index + 1; i < pos.size(); ++i) {
        const TextPartHeader h = TextPartHeader::read(parts, pos.at(i), TextPartHeader::Form::Part);
        if (!h.html || h.attachment)
            continue;
        TextBody b = bodyOf(h, pos, len, i);
        if (!usable(b, parts.size))
            continue;
        HtmlFragment* f = AddHtmlFragment(mail, b.start, b.end);
        StoreLatin1OfUtf8(f->pCharset, b.charset);
        StoreLatin1(f->pTransferEncoding, b.encoding);
    }
}

} // namespace

void LocateTextBodies(const MessageParts& parts, MailAtrib* mail)
{
    const auto& listOfDelimPos = parts.listOfDelimPos;
    const auto& listOfDelimLen = parts.listOfDelimLen;
    const int levelCount = parts.levelCount();
    if (levelCount == 0)
        return LocateSinglePartBody(parts, mail);

    // The entries of all levels in file order: the parts as they stand in the message.
    struct Entry
    {
        quint64 pos;
        int level;
        int index;
    };
    QVarLengthArray<Entry, 32> entries;
    for (int level = 0; level < levelCount; ++level) {
        const QList<quint64>& pos = listOfDelimPos[level];
        for (int i = 0; i < pos.size(); ++i)
            entries.append(Entry{pos.at(i), level, i});
    }
    // Stable. A few entries by insertion, which asks for no memory; many by a merge sort, as
    // insertion takes the square of them where a level's delimiters stand behind another's
    // (docs/performance.md).
    const auto earlier = [](const Entry& a, const Entry& b) { return a.pos < b.pos; };
    if (entries.size() <= kEntriesByInsertion) {
        for (int i = 1; i < entries.size(); ++i) {
            const Entry e = entries[i];
            int j = i;
            for (; j > 0 && earlier(e, entries[j - 1]); --j)
                entries[j] = entries[j - 1];
            entries[j] = e;
        }
    } else {
        std::stable_sort(entries.begin(), entries.end(), earlier);
    }

    // The first text/html part and the first text/plain part are the bodies. An attached message
    // (a message/rfc822 part) and every part inside it belong to another message.
    TextBody html, plain;
    quint64 attachedEnd = 0; // entries before this offset lie inside an attached message
    for (const Entry& e : qAsConst(entries)) {
        if (html.found && plain.found)
            break;
        if (e.pos < attachedEnd)
            continue;
        const QList<quint64>& pos = listOfDelimPos[e.level];
        const QList<quint32>& len = listOfDelimLen[e.level];
        const TextPartHeader h = TextPartHeader::read(parts, e.pos, TextPartHeader::Form::Part);
        if (h.attachedMessage) {
            const int next = e.index + 1;
            const quint64 end = next < pos.size() ? pos.at(next) - qMin(pos.at(next), quint64(len.at(next)))
                                                  : ~quint64(0);
            attachedEnd = qMax(attachedEnd, end);
            continue;
        }
        if (h.attachment)
            continue;
        // A part that names no type is plain text, but in a digest (where it is a message); what
        // follows a closing delimiter is no part.
        const bool implicitPlain = h.untyped && e.index + 1 < pos.size() && !parts.closingEntry[e.level].value(e.index)
                                   && parts.multipartSubtype.value(e.level) != "digest";
        if (h.html) {
            if (!html.found) {
                html = bodyOf(h, pos, len, e.index);
                html.level = e.level;
            }
        } else if ((h.plain || implicitPlain) && !plain.found) {
            plain = bodyOf(h, pos, len, e.index);
        }
    }

    const quint64 size = parts.size;
    const bool htmlOk = usable(html, size);
    const bool plainOk = usable(plain, size);
    if (htmlOk) {
        // Read as UTF-8 text like every header line; stored one Latin-1 byte per character.
        StoreLatin1OfUtf8(mail->pHtmlCharset, html.charset);
        mail->ullHtmlStart = html.start;
        mail->ullHtmlEnd = html.end;
        storeHtmlFragments(parts, html, mail);
    }
    if (plainOk) {
        StoreLatin1OfUtf8(mail->pPlainCharset, plain.charset);
        mail->ullPlainStart = plain.start;
        mail->ullPlainEnd = plain.end;
    }
    // One encoding field: that of the body readers take (HTML when it has both offsets).
    if (htmlOk)
        StoreLatin1(mail->pTransferEncoding, html.encoding);
    else if (plainOk)
        StoreLatin1(mail->pTransferEncoding, plain.encoding);
}
