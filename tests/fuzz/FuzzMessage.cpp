// Fuzz target: the reading of one message file and the scan's passes over it, with its part files.
// The input is the message file; every "\n\0PART\0\n" in it ends the message (or the part file
// before) and starts a part file. The message is read from an in-memory file, and the passes run
// over it once as a message and once as a partial message paired with those part files.
#include "LineReader.h"
#include "MessageParts.h"
#include "MessagePasses.h"
#include "MessageReader.h"
#include "Records.h"
#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace {

const QByteArray kPartSeparator("\n\0PART\0\n", 8);

// An unnamed file in memory holding bytes, positioned at its start; -1 when none can be made.
int memoryFile(const char* data, int size)
{
    const int fd = ::memfd_create("message", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += int(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (64u << 20))
        return 0;
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    const int cut = input.indexOf(kPartSeparator);
    const QByteArray message = cut < 0 ? input : input.left(cut);
    QStringList partFiles;
    for (int at = cut, k = 2; at >= 0; at = input.indexOf(kPartSeparator, at + 1), ++k)
        partFiles << QStringLiteral("/store/INBOX.mbox/Messages/1.%1.emlxpart").arg(k);

    const int fd = memoryFile(message.constData(), message.size());
    if (fd < 0)
        return 0;
    static MessageParts parts; // its room serves input after input, as in the scan
    LineReader reader;
    reader.adopt(fd, quint64(message.size()));
    if (!MessageReader::read(reader, &parts))
        return 0;
    for (const bool partial : {false, true}) {
        MailAtrib* mail = NewMailAtrib();
        RunMessagePasses(parts,
                         partial ? QStringLiteral("/store/INBOX.mbox/Messages/1.partial.emlx")
                                 : QStringLiteral("/store/INBOX.mbox/Messages/1.emlx"),
                         partial ? partFiles : QStringList(), mail);
        FreeMailRecord(mail);
    }
    return 0;
}
