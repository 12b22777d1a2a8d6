#include "AttachmentExtractor.h"
#include "ByteText.h"
#include "LineReader.h"
#include "MessageBody.h"
#include "Records.h"
#include "SafeFile.h"
#include "ScaningThread.h"
#include "WorkingFolder.h"
#include <QFile>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The bytes from the reader's position while it lies before end, as they stand in the file: the
// reader drops the CR of a CR LF, which is put back.
QByteArray rawLines(LineReader& file, quint64 end)
{
    QByteArray bytes;
    const quint64 from = file.pos();
    while (file.pos() < end && !file.atEnd()) {
        // A long line comes in pieces; only the last one can have had its CR dropped.
        const std::string_view line = file.readPieceView();
        if (line.empty())
            break;
        if (file.rawLength() > line.size()) {
            bytes.append(line.data(), int(line.size()) - 1);
            bytes.append("\r\n", 2);
        } else {
            bytes.append(line.data(), int(line.size()));
        }
    }
    if (quint64(bytes.size()) > end - from)
        bytes.truncate(int(end - from));
    return bytes;
}

} // namespace

QString AttachmentExtractor::folderPath()
{
    return WorkingFolder::filePath(QStringLiteral("sys_mail_att"));
}

QString AttachmentExtractor::outputFilePath()
{
    const QString folder = folderPath();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/sys_mail_att");
}

bool AttachmentExtractor::removeFolder()
{
    const QString folder = folderPath();
    return !folder.isEmpty() && RemoveTreeNoFollow(folder);
}

QString AttachmentExtractor::fileName(int index, const QString& name)
{
    QString base = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    for (int i = base.size() - 1; i >= 0; --i) {
        if (base.at(i).category() == QChar::Other_Control)
            base.remove(i, 1);
    }
    return QString::number(index) + base;
}

QByteArray AttachmentExtractor::dataFromMessage(LineReader& file, quint64 start, quint64 end)
{
    // Line ends right before end add nothing to the data, so reading up to end is the same as
    // reading up to the last data byte.
    if (start == 0)
        return QByteArray();
    return MessageBody::readLines(file, start, end, MessageBody::LineEnds::Dropped, true);
}

bool AttachmentExtractor::dataFromPartFile(const QString& path, QByteArray* data)
{
    LineReader part;
    if (path.isEmpty() || !part.open(path))
        return false;
    *data = MessageBody::readLines(part, 0, part.size(), MessageBody::LineEnds::Dropped, true);
    return true;
}

AttachmentExtractor::Decoding AttachmentExtractor::decodingOf(const char* transferEncoding)
{
    const QByteArray value = QByteArray(transferEncoding).trimmed();
    if (value.compare("base64", Qt::CaseInsensitive) == 0)
        return Decoding::Base64;
    if (value.compare("quoted-printable", Qt::CaseInsensitive) == 0)
        return Decoding::QuotedPrintable;
    for (const char* uu : {"x-uuencode", "uuencode", "x-uue"}) {
        if (value.compare(uu, Qt::CaseInsensitive) == 0)
            return Decoding::Uuencode;
    }
    return Decoding::AsItStands;
}

QByteArray AttachmentExtractor::bytesFromMessage(LineReader& file, quint64 start, quint64 end)
{
    end = qMin(end, file.size());
    if (start == 0 || start >= end || !file.seek(start))
        return QByteArray();
    QByteArray bytes = rawLines(file, end);
    // Data ends at a delimiter line, the property list or the end of the file, and the line end
    // before each belongs to it.
    if (bytes.endsWith('\n')) {
        bytes.chop(1);
        if (bytes.endsWith('\r'))
            bytes.chop(1);
    }
    return bytes;
}

bool AttachmentExtractor::bytesFromPartFile(const QString& path, QByteArray* bytes)
{
    LineReader part;
    if (path.isEmpty() || !part.open(path))
        return false;
    *bytes = rawLines(part, part.size());
    return true;
}

QByteArray AttachmentExtractor::decodeUuencode(const QByteArray& data)
{
    const QList<QByteArray> lines = data.split('\n');
    int at = 0;
    while (at < lines.size() && !lines.at(at).startsWith("begin "))
        ++at;
    // Without its begin line the text is no uuencoded file; it stands as it is.
    if (at == lines.size())
        return data;
    QByteArray out;
    // Each character stands for six bits: its code less 32, a backtick for 0.
    auto bits = [](char c) { return (uchar(c) - 0x20) & 0x3F; };
    for (++at; at < lines.size(); ++at) {
        QByteArray line = lines.at(at);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const int count = bits(line.at(0));
        if (count == 0 || line.startsWith("end"))
            break;
        // Encoders drop blanks at a line's end: a missing character counts as a blank.
        line.append(QByteArray(4 * ((count + 2) / 3) + 1 - line.size(), ' '));
        for (int i = 1, left = count; left > 0; i += 4) {
            const int group = bits(line.at(i)) << 18 | bits(line.at(i + 1)) << 12 | bits(line.at(i + 2)) << 6
                | bits(line.at(i + 3));
            for (int shift = 16; shift >= 0 && left > 0; shift -= 8, --left)
                out.append(char(group >> shift));
        }
    }
    return out;
}

bool AttachmentExtractor::writeNewFile(const QString& path, const QByteArray& bytes)
{
    const int fd = OpenNoFollow(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, bytes);
    if (::close(fd) != 0)
        ok = false;
    // A half-written attachment would open as if it were whole.
    if (!ok)
        ::unlink(QFile::encodeName(path).constData());
    return ok;
}

QVector<AttachmentExtractor::Item> AttachmentExtractor::extractAll(LineReader& messageFile,
                                                                   const MailAtrib& mail, bool writeFiles)
{
    QVector<Item> items;
    int index = 0;
    for (AttachAtrib* a = mail.pFirstAttach.load(std::memory_order_acquire); a;
         a = a->pNext.load(std::memory_order_acquire), ++index) {
        Item item;
        item.name = Utf16Text(a->pName, a->nNameBytes);
        const Decoding decoding = decodingOf(a->pTransferEncoding);
        const QString partPath = Utf16Text(a->pPartPath, a->nPartPathBytes);
        // Base64 is read as text lines; every other encoding by its bytes as they stand.
        QByteArray data;
        bool haveData = true;
        if (a->pPartPath)
            haveData = decoding == Decoding::Base64 ? dataFromPartFile(partPath, &data)
                                                    : bytesFromPartFile(partPath, &data);
        else if (decoding == Decoding::Base64)
            data = dataFromMessage(messageFile, a->ullStart, a->ullEnd);
        else
            data = bytesFromMessage(messageFile, a->ullStart, a->ullEnd);

        const QString folder = folderPath();
        if (haveData && writeFiles && !folder.isEmpty() && WorkingFolder::ensurePrivateDir(folder, nullptr)) {
            const QString path = folder + QLatin1Char('/') + fileName(index, item.name);
            const QByteArray bytes = decoding == Decoding::Base64 ? QByteArray::fromBase64(data)
                : decoding == Decoding::QuotedPrintable ? ScaningThread::QDecode(data)
                : decoding == Decoding::Uuencode ? decodeUuencode(data) : data;
            if (writeNewFile(path, bytes))
                item.filePath = path;
        }
        items.append(item);
    }
    return items;
}
