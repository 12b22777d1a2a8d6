#pragma once
#include <QByteArray>

class QTextCodec;

// The codec a MIME charset names; the Korean charset goes to cp949 under the names this Qt knows.
// Null when no codec is known.
QTextCodec* CodecForCharset(const QByteArray& charset);
// The same for a name of n bytes, without a copy: the few names the thread asked for last are kept
// in front of the shared table (a scan asks for the same one or two in every encoded word).
QTextCodec* CodecForCharset(const char* name, int n);
