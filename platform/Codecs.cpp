#include "Codecs.h"
#include <QHash>
#include <QReadWriteLock>
#include <QTextCodec>

namespace {

QTextCodec* LookUpCodec(const QByteArray& charset)
{
    const QByteArray name = charset.trimmed();
    if (name.isEmpty())
        return nullptr;
    const QByteArray lower = name.toLower();
    if (lower == "ks_c_5601-1987" || lower == "cp949") {
        for (const char* n : {"cp949", "CP949", "windows-949"}) {
            if (QTextCodec* c = QTextCodec::codecForName(n))
                return c;
        }
    }
    return QTextCodec::codecForName(name);
}

// A codec lookup by name costs thousands of instructions, and a scan asks for the same few names in
// every encoded word. Codecs live as long as the process, so the answer for a name never changes.
// Names come from the messages: past this many, the rest are looked up every time.
constexpr int kMaxKeptNames = 256;

} // namespace

QTextCodec* CodecForCharset(const QByteArray& charset)
{
    static QReadWriteLock lock;
    static QHash<QByteArray, QTextCodec*> kept;
    {
        QReadLocker reader(&lock);
        const auto it = kept.constFind(charset);
        if (it != kept.constEnd())
            return it.value();
    }
    QTextCodec* codec = LookUpCodec(charset);
    QWriteLocker writer(&lock);
    if (kept.size() < kMaxKeptNames)
        kept.insert(charset, codec);
    return codec;
}
