#pragma once
#include <QString>

// Decodes every RFC 2047 encoded word of a header text or name. White space between two adjacent
// encoded words is dropped; a malformed word stays as it stands; NUL characters never enter the result.
QString DecodeEncodedWords(const QString& text);
// The same for Latin-1 text, each byte the character of its number.
QString DecodeEncodedWords(QLatin1String text);
