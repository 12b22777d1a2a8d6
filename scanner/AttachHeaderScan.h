#pragma once
// Reads one part header (or a message's top-level header) and decides whether it declares an attachment.
#include "MessageParts.h"
#include <QByteArray>
#include <QList>
#include <QString>

class AttachHeaderScan
{
public:
    enum class Form {
        Base,               // a part of a multipart level
        OneLevel,           // the one level of a message with one multipart
        MessageWide,        // the top-level header of a message without multipart boundaries
        Partial,            // a part of a level in a partial message
        PartialOneLevel,    // the one level of a partial message
        PartialMessageWide, // the top-level header of a partial message without boundaries
    };

    explicit AttachHeaderScan(Form form);

    // Reads the header's lines from their start until the header ends.
    void run(MessageParts::Lines lines);
    // The same, with header as the room for the header's lines, which are gathered there (emptied
    // first) for a header with a type of an attachment kind: a buffer with room reserved serves scan
    // after scan without asking for memory again.
    void run(MessageParts::Lines lines, QByteArray& header);

    // A type of an attachment kind, and either a name (name, name*, filename, filename*) or another
    // Content-ID; a text part only by isTextAttachment.
    bool isAttachment() const;
    QString fileName() const;
    // Read position after the line that ended the header: where the part's data starts.
    quint64 dataStart() const { return m_dataStart; }

    bool typeSeen = false;
    bool textSeen = false;       // the last type of an attachment kind was text/*
    bool textAttachment = false; // isTextAttachment of that text part
    bool dispositionSeen = false;
    bool otherContentId = false;
    bool markerSeen = false;
    quint64 markerPos = 0; // read position after the last marker line (the last exact one when there is one)
    QByteArray subtype;
    QString name;             // the attachment's name, decoded; null when absent (read once a type is seen, for a text part only when it is an attachment)
    QString transferEncoding; // the value of the last Content-Transfer-Encoding line; empty when none

private:
    bool partial() const;
    bool textIsType() const;

    Form m_form;
    quint64 m_dataStart = 0;
};
