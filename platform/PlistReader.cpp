/*
 * Streams through the XML to a dict element, then pairs each key with the string that directly
 * follows it.
 */
#include "PlistReader.h"
#include <QFile>
#include <QXmlStreamReader>

QMap<QString, QString> PlistReader::read(const QString& path)
{
    QMap<QString, QString> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&file);
    // Find the top-level dict.
    while (!xml.atEnd() && !(xml.isStartElement() && xml.name() == QLatin1String("dict")))
        xml.readNext();
    if (xml.atEnd())
        return out;
    QString key;
    // Each child is consumed whole, so the loop ends at the closing tag of this dict.
    while (xml.readNextStartElement()) {
        const QStringRef name = xml.name();
        if (name == QLatin1String("key")) {
            key = xml.readElementText();
        } else if (name == QLatin1String("string")) {
            const QString value = xml.readElementText();
            if (!key.isNull())
                out.insert(key, value);
            // A null key keeps a second string from overwriting the value just stored.
            key = QString();
        } else {
            // Nested or non-string values are not ours to read.
            xml.skipCurrentElement();
            key = QString();
        }
    }
    // An error inside the dictionary discards the pairs read before it.
    if (xml.hasError())
        return {};
    return out;
}

QString PlistReader::value(const QString& path, const QString& key)
{
    return read(path).value(key);
}
