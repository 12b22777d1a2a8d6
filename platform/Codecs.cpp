#include "Codecs.h"
#include <QHash>
#include <QReadWriteLock>
#include <QTextCodec>
#include <cstring>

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

QTextCodec* CodecForCharset(const char* name, int n)
{
    struct Kept {
        char name[64];
        int n = -1;
        QTextCodec* codec = nullptr;
    };
    constexpr int kKept = 8;
    thread_local Kept kept[kKept];
    thread_local int next = 0;
    const bool keep = n >= 0 && n <= int(sizeof kept[0].name);
    if (keep) {
        for (const Kept& k : kept) {
            if (k.n == n && std::memcmp(k.name, name, size_t(n)) == 0)
                return k.codec;
        }
    }
    QTextCodec* codec = CodecForCharset(QByteArray(name, n));
    if (keep) {
        Kept& k = kept[next];
        next = (next + 1) % kKept;
        std::memcpy(k.name, name, size_t(n));
        k.n = n;
        k.codec = codec;
    }
    return codec;
}
