/*
 * Looks users up in the passwd database: the effective user id gives a login name, a login name
 * gives a home folder, and the default store chains the two lookups.
 */
#include "ConsoleUser.h"
#include <QFile>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<char> PasswdBuffer()
{
    // sysconf gives -1 when the system states no limit. An entry too long for the buffer makes the
    // lookup fail, which the callers treat like a missing entry.
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    return std::vector<char>(size > 0 ? size_t(size) : 16384);
}

} // namespace

QString ConsoleUserName()
{
    struct passwd pw;
    struct passwd* result = nullptr;
    std::vector<char> buf = PasswdBuffer();
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result || !result->pw_name)
        return QString();
    // pw_name points into buf, so the text is copied out here.
    return QString::fromLocal8Bit(result->pw_name);
}

QString MailStoreOfUser(const QString& name)
{
    QString home;
    if (!name.isEmpty()) {
        struct passwd pw;
        struct passwd* result = nullptr;
        std::vector<char> buf = PasswdBuffer();
        const QByteArray native = name.toLocal8Bit();
        if (::getpwnam_r(native.constData(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
            home = QFile::decodeName(result->pw_dir);
    }
    // A home of "/" must not make the path start with "//".
    while (home.endsWith(QLatin1Char('/')))
        home.chop(1);
    return home + QStringLiteral("/Library/Mail");
}

QString DefaultMailStore() { return MailStoreOfUser(ConsoleUserName()); }
