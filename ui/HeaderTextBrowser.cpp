#include "HeaderTextBrowser.h"
#include <QImage>
#include <QTextCursor>
#include <cmath>

HeaderTextBrowser::HeaderTextBrowser(QWidget* parent)
    : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

QVariant HeaderTextBrowser::loadResource(int type, const QUrl&)
{
    // Not a null value, nor an empty one for an image: the text layout would then read the
    // image file itself. An image shows as one transparent pixel.
    if (type == QTextDocument::ImageResource) {
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }
    return QVariant(QByteArray(""));
}

int HeaderTextBrowser::TextWidth() const
{
    const int margins = int(std::ceil(2 * document()->documentMargin()));
    return qMax(0, viewport()->width() - margins - cursorWidth());
}

int HeaderTextBrowser::FieldWidthFor(int textWidth) const
{
    const int margins = int(std::ceil(2 * document()->documentMargin()));
    return textWidth + margins + cursorWidth() + 2 * frameWidth();
}

void HeaderTextBrowser::ShowElided(QString text)
{
    text.remove(QLatin1Char('\n'));
    // The field's font, not the window's: the text is drawn in it.
    const QString shown = fontMetrics().elidedText(text, Qt::ElideRight, TextWidth());
    clear();
    append(shown);
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::Start);
    setTextCursor(cursor);
    ensureCursorVisible();
}
