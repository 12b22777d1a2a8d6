#include "Codecs.h"
#include <QTextCodec>

QTextCodec* CodecForCharset(const QByteArray& charset)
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
