#pragma once
#include <QString>

// The console user's name: the effective user's login name, or empty when there is none.
QString ConsoleUserName();
