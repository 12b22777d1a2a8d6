#include "HeaderTextBrowser.h"

HeaderTextBrowser::HeaderTextBrowser(QWidget* parent)
    : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

QVariant HeaderTextBrowser::loadResource(int, const QUrl&)
{
    // Not a null value: the document would then read the file itself.
    return QVariant(QByteArray(""));
}
