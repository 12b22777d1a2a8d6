#pragma once
// A preview header field: shows rich or plain text from a message but never fetches what the text
// names (images, style sheets) and never follows a link, so a header can neither read local files
// nor hang on one such as /dev/zero.
#include <QTextBrowser>

class HeaderTextBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit HeaderTextBrowser(QWidget* parent = nullptr);

    Q_INVOKABLE QVariant loadResource(int type, const QUrl& name) override;
};
