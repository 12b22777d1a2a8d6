#pragma once
#include <QByteArray>

class QTextCodec;

// The codec a MIME charset names; the Korean charset goes to cp949 under the names this Qt knows.
// Null when no codec is known.
QTextCodec* CodecForCharset(const QByteArray& charset);
