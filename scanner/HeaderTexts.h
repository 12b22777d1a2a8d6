#pragma once
// The five header texts of one message, as the header-field scan reads them.
#include "MessageParts.h"
#include <QString>

struct MailAtrib;

struct HeaderTexts
{
    QString from;
    QString to;
    QString subject;
    QString date;
    QString priority;

    // Reads the message's own header (MessageParts::headerAt(0)): down to the blank line that ends
    // it, the property list, or the end of the file. Folded lines are joined with their line ends; encoded
    // words of From, To and Subject are decoded. Of a field given more than once the first stands.
    static HeaderTexts read(MessageParts::Lines lines);
    // Writes the texts, the normalised date and the priority into the record.
    void store(MailAtrib* mail) const;
};

// The subject the message list shows: the stored Subject, or "Unknown" when there is none.
QString DisplaySubject(const MailAtrib* mail);
// The first character of the X-Priority text as a digit, else 0.
int PriorityOfText(const QString& text);
