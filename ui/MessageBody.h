#pragma once
// Reading, decoding and wrapping the text body of a message for the preview.
#include <QByteArray>
#include <QString>

class LineReader;
class QTextCodec;
struct MailAtrib;

class MessageBody
{
public:
    enum Kind { NoBody, HtmlBody, PlainBody };

    // HTML when both of its offsets are set, else plain when both of its offsets are set.
    static Kind choose(const MailAtrib& mail, quint64* start = nullptr, quint64* end = nullptr);
    // Exactly "ks_c_5601-1987" is read as cp949; any other name as the codec registry knows it.
    static QTextCodec* codecFor(const char* charset);
    // With a codec its text; without one the bytes as UTF-8 up to their first NUL.
    static QString decode(const QByteArray& bytes, QTextCodec* codec);

    // The lines from start while the read position lies before end, as the reader gives them (a CR
    // before LF dropped), with their LF kept or dropped. cutAtNul: a NUL drops the rest of its line.
    enum class LineEnds { Kept, Dropped };
    static QByteArray readLines(LineReader& file, quint64 start, quint64 end, LineEnds lineEnds,
                                bool cutAtNul);
    // The bytes from start to end (clamped to the file) without CR, decoded as Base64.
    static QByteArray readBase64(LineReader& file, quint64 start, quint64 end);

    // The decoded text of the chosen body; null when there is none. An HTML body in several
    // fragments is their texts joined in file order, each decoded by its own transfer encoding and
    // charset.
    static QString text(LineReader& file, const MailAtrib& mail, Kind* kind = nullptr);
    // What the web view shows: an HTML body as it is, a plain one escaped with its line breaks and
    // blanks kept. Null when the message has no body.
    static QString page(LineReader& file, const MailAtrib& mail);
    static QString plainPage(const QString& text);
};
