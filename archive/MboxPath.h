#pragma once
// Where a message goes in the bundle: the mbox file of its source mailbox, below "B/Mail". Pure
// text work, no file-system access.
#include <QString>

struct MboxLocation
{
    QString relativeFolder; // below the bundle, starting with "/Mail", ending with "/"
    QString fileName;       // mailbox name + ".mbox"
    bool inside = false;    // the cleaned folder stays inside "B/Mail"

    QString filePath(const QString& bundle) const { return bundle + relativeFolder + fileName; }
};

// root is the mail-store root the scan searched; messagePath one of the paths it listed.
MboxLocation MboxLocationOf(const QString& bundle, const QString& root, const QString& messagePath);
