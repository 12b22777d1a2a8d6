/*
 * Writes small property lists to a temporary folder and reads single values back through
 * PlistReader::value(). Together the two tests fix that a string value comes back unescaped and
 * current, and that whatever can't be read as a top-level string comes back empty, without an
 * error.
 */
#include "PlistReader.h"
#include "TestUtil.h"
#include <QtTest>

class TstPlistReader : public QObject
{
    Q_OBJECT
private slots:
    void readsStringsAfresh();
    void missingFileAndKeys();
};

// Wrats the given key and value elements in the header and outer dict of a property list. The body
// goes in unescaped, so a caller writes &amp; for an ampersand.
static QByteArray plist(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" + body + "</dict>\n</plist>\n";
}

void TstPlistReader::readsStringsAfresh()
{
    QTemporaryDir tmp;
    const QString path = TestUtil::writeFile(QDir(tmp.path()), "l.plist",
        plist("\t<key>KBLink</key>\n\t<string>https://example.com/kb</string>\n"
              "\t<key>Nested</key>\n\t<dict><key>x</key><string>no</string></dict>\n"
              "\t<key>ChatName</key>\n\t<string>Chat &amp; talk</string>\n"));
    QCOMPARE(PlistReader::value(path, "KBLink"), QString("https://example.com/kb"));
    QCOMPARE(PlistReader::value(path, "ChatName"), QString("Chat & talk"));
    // A dict is no string and gives nothing. The key x inside it must not surface as a top-level
    // key either.
    QCOMPARE(PlistReader::value(path, "Nested"), QString());
    QCOMPARE(PlistReader::value(path, "x"), QString());
    // The same path is written again with another value, so a reader that kept the first result
    // would still answer with /kb.
    TestUtil::writeFile(QDir(tmp.path()), "l.plist", plist("<key>KBLink</key><string>https://example.com/new</string>"));
    QCOMPARE(PlistReader::value(path, "KBLink"), QString("https://example.com/new"));
}

void TstPlistReader::missingFileAndKeys()
{
    QTemporaryDir tmp;
    QCOMPARE(PlistReader::value(tmp.filePath("none.plist"), "KBLink"), QString());
    const QString path = TestUtil::writeFile(QDir(tmp.path()), "p.plist", plist("<key>SupportName</key><string>Help</string>"));
    QCOMPARE(PlistReader::value(path, "KBLink"), QString());
    QCOMPARE(PlistReader::value(path, "SupportName"), QString("Help"));
    // The text breaks off inside the closing tag. The "x" read up to that point must not be
    // returned as the value.
    const QString broken = TestUtil::writeFile(QDir(tmp.path()), "b.plist", "<plist><dict><key>A</key><string>x</str");
    QCOMPARE(PlistReader::value(broken, "A"), QString());
}

QTEST_GUILESS_MAIN(TstPlistReader)
#include "tst_plistreader.moc"
