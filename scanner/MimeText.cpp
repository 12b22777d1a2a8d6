#include "MimeText.h"

namespace {
bool isWs(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isTokenChar(char c) { return !isWs(c) && c != ';' && c != '=' && c != '"'; }
}

QByteArray MimeParameter(const QByteArray& headerText, const QByteArray& name)
{
    const QByteArray want = name.toLower();
    const int n = headerText.size();
    int i = 0;
    while (i < n) {
        // A parameter name starts after ";" (or at a word boundary) and is followed by "=".
        const int semi = headerText.indexOf(';', i);
        if (semi < 0)
            break;
        i = semi + 1;
        while (i < n && isWs(headerText.at(i)))
            ++i;
        const int nameStart = i;
        while (i < n && isTokenChar(headerText.at(i)))
            ++i;
        const QByteArray pname = headerText.mid(nameStart, i - nameStart).toLower();
        int j = i;
        while (j < n && isWs(headerText.at(j)))
            ++j;
        if (j >= n || headerText.at(j) != '=')
            continue;
        ++j;
        while (j < n && isWs(headerText.at(j)))
            ++j;
        QByteArray value;
        if (j < n && headerText.at(j) == '"') {
            ++j;
            while (j < n && headerText.at(j) != '"') {
                if (headerText.at(j) == '\\' && j + 1 < n)
                    ++j;
                if (headerText.at(j) != '\r' && headerText.at(j) != '\n')
                    value.append(headerText.at(j));
                ++j;
            }
            if (j < n)
                ++j;
        } else {
            const int vs = j;
            while (j < n && !isWs(headerText.at(j)) && headerText.at(j) != ';')
                ++j;
            value = headerText.mid(vs, j - vs);
        }
        i = j;
        if (pname == want)
            return value.isNull() ? QByteArray("") : value;
    }
    return QByteArray();
}
