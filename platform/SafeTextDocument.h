#pragma once
#include <QTextDocument>

class QTextBrowser;

// A document for header fields: it keeps rich text but loads no image or other resource (an image
// shows as one transparent pixel), so a subject such as <img src="/dev/zero"> reads nothing.
class SafeTextDocument : public QTextDocument
{
public:
    explicit SafeTextDocument(QObject* parent = nullptr);

    // Gives the field a SafeTextDocument unless it has one, and turns link following off.
    static void install(QTextBrowser* field);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};
