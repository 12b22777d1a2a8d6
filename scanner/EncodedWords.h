#pragma once
#include <QString>
#include <string_view>

// Decodes every RFC 2047 encoded word of a header text or name. White space between two adjacent
// encoded words is dropped; a malformed word stays as it stands; NUL characters never enter the result.
QString DecodeEncodedWords(const QString& text);
// The same for Latin-1 text, each byte the character of its number.
QString DecodeEncodedWords(QLatin1String text);
// The same for UTF-8 text as a message holds it; raw 8-bit bytes inside a Q word are bytes in the
// word's charset.
QString DecodeEncodedWordsUtf8(std::string_view text);
