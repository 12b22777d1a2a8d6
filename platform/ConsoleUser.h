#pragma once
#include <QString>

// The console user's name: the effective user's login name, or empty when there is none.
QString ConsoleUserName();

// The Apple Mail store in a user's home folder: the home folder of the user's passwd entry followed
// by "/Library/Mail"; "/Library/Mail" alone when the name has no entry.
QString MailStoreOfUser(const QString& name);

// The store the location dialog proposes and the scan cuts from message paths: the console user's.
QString DefaultMailStore();
