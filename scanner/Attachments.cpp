#include "AttachHeaderScan.h"
#include "AttachmentRules.h"
#include "ByteText.h"
#include "MessageParts.h"
#include "MessagePasses.h"
#include "Records.h"
#include <QHash>

namespace {

using Form = AttachHeaderScan::Form;

// Part files of one partial message and the marker lines they pair with, k-th with k-th.
struct PartPairing
{
    QList<quint64> markers;
    QStringList paths;
    int given = 0;
    QHash<quint64, int> markerIndex; // position -> its first k

    void indexMarkers()
    {
        markerIndex.reserve(markers.size());
        for (int k = 0; k < markers.size(); ++k)
            if (!markerIndex.contains(markers.at(k)))
                markerIndex.insert(markers.at(k), k);
    }

    // The part file of the part whose header ends its marker line at markerPos, or "" when none is left.
    QString take(quint64 markerPos)
    {
        if (given >= paths.size())
            return QString();
        const int k = markerIndex.value(markerPos, -1);
        if (k < 0 || k >= paths.size())
            return QString();
        ++given;
        return paths.at(k);
    }
};

AttachAtrib* newRecord(const AttachHeaderScan& scan)
{
    AttachAtrib* a = NewAttachAtrib();
    StoreUtf16(a->pName, a->nNameBytes, scan.fileName());
    StoreLatin1(a->pTransferEncoding, scan.transferEncoding);
    return a;
}

} // namespace

void ScanAttachments(const MessageParts& parts, bool partial, const QStringList& partFiles, MailAtrib* mail)
{
    PartPairing pairing;
    if (partial) {
        pairing.markers = parts.partMarkerPos;
        pairing.indexMarkers();
        pairing.paths = partFiles;
    }

    // A part whose header carries a marker keeps its data in a part file: offsets stay 0.
    auto recordPartFile = [&](AttachAtrib* a, const AttachHeaderScan& scan) {
        const QString partPath = pairing.take(scan.markerPos);
        if (!partPath.isEmpty())
            StoreUtf16(a->pPartPath, a->nPartPathBytes, partPath);
    };

    thread_local QByteArray header; // the lines of the part header in hand, kept from message to message
    EmptyKeptBuffer(header);
    auto runLevel = [&](int level, Form form) {
        const QList<quint64>& pos = parts.listOfDelimPos[level];
        const QList<quint32>& len = parts.listOfDelimLen[level];
        const QList<bool>& closing = parts.closingEntry[level];
        for (int i = 0; i < pos.size(); ++i) {
            // A partial part header runs on over delimiter lines, so read from a level's closing
            // delimiter it would take the next outer part's header and record that part a second time.
            if (partial && i < closing.size() && closing.at(i))
                continue;
            AttachHeaderScan scan(form);
            scan.run(parts.headerAt(pos.at(i)), header);
            if (!scan.isAttachment())
                continue;
            AttachAtrib* a = newRecord(scan);
            if (partial && scan.markerSeen) {
                recordPartFile(a, scan);
            } else {
                a->ullStart = scan.dataStart();
                a->ullEnd = AttachmentRules::levelPartEnd(pos, len, i, a->ullStart, parts);
            }
            AppendAttachRecord(mail, a);
        }
    };

    // Level by level, at any depth.
    const int levels = parts.levelCount();
    if (levels >= 2) {
        for (int level = 0; level < levels; ++level)
            runLevel(level, partial ? Form::Partial : Form::Base);
    } else if (levels == 1) {
        runLevel(0, partial ? Form::PartialOneLevel : Form::OneLevel);
    } else {
        // No usable levels: the top-level header may declare the whole body an attachment.
        AttachHeaderScan scan(partial ? Form::PartialMessageWide : Form::MessageWide);
        scan.run(parts.headerAt(0));
        if (scan.isAttachment()) {
            AttachAtrib* a = newRecord(scan);
            if (partial && scan.markerSeen) {
                recordPartFile(a, scan);
            } else {
                a->ullStart = scan.dataStart();
                a->ullEnd = AttachmentRules::messageDataEnd(parts, a->ullStart);
            }
            AppendAttachRecord(mail, a);
        }
    }
}
