#pragma once
#include <QByteArray>
#include <QString>

// The message date in the one form the records keep, "%d %b %Y %I:%M:%S %p" with English names.
// Gives an empty (not null) text when no known date form reads the header text.
QByteArray NormaliseDateText(const QString& dateText);
