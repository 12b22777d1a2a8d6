#pragma once
#include <QByteArray>
#include <QString>

// A header field gathered with its continuation lines stops growing at this many bytes, so that a
// field with a pathological number of them is not kept whole.
constexpr int kMaxFieldBytes = 64 * 1024;

// A MIME parameter's value from a header (which may span folded lines): a quoted value up to its
// closing quote, an unquoted one up to ";" or white space; the name compared in any case.
// Null when the parameter is absent.
QByteArray MimeParameter(const QByteArray& headerText, const QByteArray& name);

// A parameter in the RFC 2231 form, as text: "name*=" with charset'language'percent-encoded bytes,
// or pieces "name*0", "name*1*", ... joined in number order (pieces marked "*" percent-decoded, the
// others as they stand, the charset taken from the first piece). The bytes are read with that
// charset's codec, as UTF-8 when it names none or none is known; NUL characters are dropped.
// Null when the parameter is absent.
QString MimeExtendedParameter(const QByteArray& headerText, const QByteArray& name);

// Whether the header holds the parameter name (or orName), plainly or in the RFC 2231 form: one walk
// where MimeParameter and MimeExtendedParameter of each would take four (see docs/performance.md,
// "One walk to see whether a parameter is there").
bool HasMimeParameter(const QByteArray& headerText, const QByteArray& name, const QByteArray& orName = QByteArray());
