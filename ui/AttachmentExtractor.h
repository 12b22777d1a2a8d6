#pragma once
// Decodes every attachment of a previewed message into the private folder "sys_mail_att".
#include <QByteArray>
#include <QString>
#include <QVector>

class LineReader;
struct MailAtrib;

class AttachmentExtractor
{
public:
    struct Item
    {
        QString name;     // as the record holds it: the row text of the attachment list
        QString filePath; // where its data was written; empty when nothing was written
    };

    // "sys_mail_att" in the private working folder; empty when that folder is refused.
    static QString folderPath();
    // The opener's output file inside the folder.
    static QString outputFilePath();
    // Removes the folder without following links; true when it is gone.
    static bool removeFolder();
    // The file name of attachment `index`: the index, then the name's part after its last "/"
    // with control characters removed, so that the file always lies directly in the folder.
    static QString fileName(int index, const QString& name);

    // How an attachment's data is written out, by its part's transfer encoding (any case): base64,
    // quoted-printable and x-uuencode (uuencode, x-uue) are decoded; 7bit, 8bit, binary, none or
    // another stand as they are.
    enum class Decoding { Base64, QuotedPrintable, Uuencode, AsItStands };
    static Decoding decodingOf(const char* transferEncoding);

    // Base64 text of an attachment in the message file: whole lines from start while the read
    // position lies before end, line ends dropped, each line cut at a NUL. Clamped to the file.
    static QByteArray dataFromMessage(LineReader& file, quint64 start, quint64 end);
    // The same over a whole part file; false when it cannot be opened.
    static bool dataFromPartFile(const QString& path, QByteArray* data);
    // The bytes of the message file from start to end as they stand, CRs included, less the line
    // end before end, which belongs to the delimiter line, property list or file end there. Clamped
    // to the file.
    static QByteArray bytesFromMessage(LineReader& file, quint64 start, quint64 end);
    // All bytes of a part file; false when it cannot be opened.
    static bool bytesFromPartFile(const QString& path, QByteArray* bytes);
    // The file of uuencoded data: the lines after the first "begin " line up to "end" or a line of
    // length 0; the name on the begin line plays no part. Data without a begin line stands as it is.
    static QByteArray decodeUuencode(const QByteArray& data);
    // Writes a new file (never through a link, mode 0600); false when nothing whole was written.
    static bool writeNewFile(const QString& path, const QByteArray& bytes);

    // Lists every attachment of the message and extracts each into the folder. An attachment whose
    // part file cannot be opened is listed without a file; the ones after it still follow. With
    // writeFiles false (the old folder could not be removed) the attachments are only listed.
    static QVector<Item> extractAll(LineReader& messageFile, const MailAtrib& mail, bool writeFiles = true);
};
