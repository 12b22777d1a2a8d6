#pragma once
#include <QString>

// The running system's name and version (NAME and VERSION_ID of os-release); empty when unknown.
class SystemInfo
{
public:
    static QString systemName();
    static QString systemVersion();
    static void setOsReleasePath(const QString& path); // tests; empty restores the system's
};
