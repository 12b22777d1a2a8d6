#pragma once
// How a listed message path becomes the "/"-separated mailbox names of its folder, and its number.
#include <QString>

// The folder path of a message file. userMailPath is the console user's default store
// (DefaultMailStore: the home folder and "/Library/Mail"); inputRoot the chosen mail-store root.
// Comparisons are exact.
QString FolderPathOfMessage(const QString& messagePath, const QString& userMailPath, const QString& inputRoot);

// The folder-name endings of a mailbox, each with its "/" (so ".imapmbox/" never counts as ".mbox/").
// A feed's folder (".rssmbox/") holds its articles as messages too.
extern const char* const kMailboxSuffixes[4];

// Whether a message path lies in the one feed that is neither listed nor exported.
bool InPassedOverFeed(const QString& messagePath);

// Whether a message path lies in a mailbox folder: some folder on its way ends in a mailbox suffix.
bool LiesInMailbox(const QString& messagePath);

// The file name after the last "/" up to its first "." (12345.partial.emlx -> 12345).
QString MessageNumberText(const QString& messagePath);

// The number text as an unsigned decimal number; 0 when it is not one or does not fit 64 bits.
quint64 MessageNumberValue(const QString& numberText);
