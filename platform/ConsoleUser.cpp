#include "ConsoleUser.h"
#include <pwd.h>
#include <unistd.h>
#include <vector>

QString ConsoleUserName()
{
    struct passwd pw;
    struct passwd* result = nullptr;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? size_t(size) : 16384);
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result || !result->pw_name)
        return QString();
    return QString::fromLocal8Bit(result->pw_name);
}
