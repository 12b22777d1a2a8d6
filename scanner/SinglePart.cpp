#include "AttachmentRules.h"
#include "MessageParts.h"
#include "MessagePasses.h"
#include "Records.h"
#include "TextPartHeader.h"

// The text body of a message without multipart boundaries: its own header, down to the first blank
// line, says what the body is, and the body runs from there to the end of the message data. Nothing
// in the body is read as a header field.
void LocateSinglePartBody(const MessageParts& parts, MailAtrib* mail)
{
    const TextPartHeader h = TextPartHeader::read(parts, 0, TextPartHeader::Form::Message);
    if (!h.html && !h.plain)
        return;
    const quint64 start = qMin(h.bodyStart, parts.size);
    const quint64 end = AttachmentRules::messageDataEnd(parts, start);
    // Read as UTF-8 text like every header line; stored one Latin-1 byte per character.
    const QByteArray charset = h.charset();
    StoreLatin1(mail->pTransferEncoding, h.encoding);
    if (h.html) {
        StoreLatin1OfUtf8(mail->pHtmlCharset, charset);
        mail->ullHtmlStart = start;
        mail->ullHtmlEnd = end;
    } else {
        StoreLatin1OfUtf8(mail->pPlainCharset, charset);
        mail->ullPlainStart = start;
        mail->ullPlainEnd = end;
    }
}
