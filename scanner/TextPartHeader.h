#pragma once
// What a MIME header says about a text body: read the same way for the parts of a multipart and
// for a message without multipart boundaries.
#include <QByteArray>
#include "MessageParts.h"
#include <QString>

struct TextPartHeader
{
    // How much of a header is read, and where it may stand.
    enum class Form {
        // A part of a multipart: its fields in any order, down to the blank line.
        Part,
        // A message's own header, read from the start of the file: every field down to the blank
        // line, the property list or the end of the file.
        Message,
    };

    bool html = false;
    bool plain = false;
    bool attachedMessage = false; // the part's Content-Type is message/rfc822
    bool untyped = false;         // a part's header names no type and ends at its blank line
    bool attachment = false;      // a part's text is an attachment (AttachmentRules::isTextAttachment)
    QByteArray charsetValue;      // the charset parameter of the text Content-Type field; null: none
    QString encoding;             // the transfer encoding; empty: none (7bit)
    quint64 bodyStart = 0;        // where the body begins: after the blank line that ends the header

    // The rule over the fields of the header the reading kept at start.
    static TextPartHeader read(const MessageParts& parts, quint64 start, Form form);

    // The charset parameter of the text Content-Type field (its folded lines joined); null when it
    // names none.
    QByteArray charset() const { return charsetValue; }
};
