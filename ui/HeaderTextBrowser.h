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

    // The width one line of text may take in the field without being cut: the field's inside less
    // the document's margins and the cursor.
    int TextWidth() const;
    // The field width at which a line of textWidth pixels shows whole.
    int FieldWidthFor(int textWidth) const;
    // Shows the text as its only paragraph, its line ends removed and cut at the right with an
    // ellipsis where it is wider than TextWidth in the field's own font; the start in view.
    void ShowElided(QString text);
};
