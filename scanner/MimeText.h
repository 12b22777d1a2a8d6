#pragma once
#include <QByteArray>

// A MIME parameter's value from a header (which may span folded lines): a quoted value up to its
// closing quote, an unquoted one up to ";" or white space; the name compared in any case.
// Null when the parameter is absent.
QByteArray MimeParameter(const QByteArray& headerText, const QByteArray& name);
