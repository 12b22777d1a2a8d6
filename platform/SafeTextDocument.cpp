#include "SafeTextDocument.h"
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

QVariant SafeTextDocument::loadResource(int, const QUrl&)
{
    return QVariant();
}
