#pragma once
// What the benchmark programs share: the layout of their synthetic mail stores, message files and
// large files, medians and peak memory.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <sys/resource.h>
#include <vector>

namespace BenchUtil {

// The median of the rounds' figures.
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline long peakRssKb()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A message file as the mail store writes it: byte count, message, property list.
inline QByteArray emlx(const QByteArray& message, const QByteArray& plist)
{
    return QByteArray::number(message.size()) + "\n" + message + plist;
}

// A message file of about megabytes MiB: head, lines of 76 base64 letters, tail.
inline bool writeBig(const QString& path, const QByteArray& head, const QByteArray& tail, int megabytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(head);
    const QByteArray line = QByteArray(76, 'A') + '\n';
    QByteArray block;
    for (int i = 0; i < 1000; ++i)
        block += line;
    const qint64 target = qint64(megabytes) * 1024 * 1024;
    while (f.size() < target)
        f.write(block);
    f.write(tail);
    return true;
}

// The stores' layout: mailboxes V2/Mailboxes/Box<b>.mbox (b with at least width digits), message n as
// n+1, a tenth of the messages partial, with one part file and two by turns.
inline QString mailboxDir(const QString& root, int box, int width = 0)
{
    return QStringLiteral("%1/V2/Mailboxes/Box%2.mbox/Messages").arg(root).arg(box, width, 10, QChar('0'));
}

inline QString messagePath(const QString& dir, int n, bool partial)
{
    return partial ? QStringLiteral("%1/%2.partial.emlx").arg(dir).arg(n + 1) : QStringLiteral("%1/%2.emlx").arg(dir).arg(n + 1);
}

inline int partFileCount(int n) { return 1 + (n / 10) % 2; }

inline QString partPath(const QString& dir, int n, int part)
{
    return QStringLiteral("%1/%2.%3.emlxpart").arg(dir).arg(n + 1).arg(part + 2);
}

} // namespace BenchUtil
