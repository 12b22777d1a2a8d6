#include "SafeTextDocument.h"
#include <QImage>
#include <QTextBrowser>

SafeTextDocument::SafeTextDocument(QObject* parent)
    : QTextDocument(parent)
{
}

void SafeTextDocument::install(QTextBrowser* field)
{
    if (!field)
        return;
    field->setOpenLinks(false);
    field->setOpenExternalLinks(false);
    if (dynamic_cast<SafeTextDocument*>(field->document()))
        return;
    auto* doc = new SafeTextDocument(field);
    doc->setDefaultFont(field->document()->defaultFont());
    doc->setDocumentMargin(field->document()->documentMargin());
    field->setDocument(doc);
}

QVariant SafeTextDocument::loadResource(int type, const QUrl&)
{
    // Without an image here the text layout reads the image file itself, so every image is
    // answered with one transparent pixel.
    if (type == QTextDocument::ImageResource) {
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }
    return QVariant();
}
