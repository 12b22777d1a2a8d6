#include "HeaderTextBrowser.h"
#include <QImage>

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
