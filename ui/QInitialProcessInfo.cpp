/*
 * Registers the linked-in resources before the form and the movie are made, since both may look up
 * images there.
 */
#include "QInitialProcessInfo.h"
#include "ProgressResources.h"

#include <QMovie>

QInitialProcessInfo::QInitialProcessInfo(QWidget* parent)
    : QDialog(parent)
{
    ProgressResources::ensureLoaded();
    setupUi(this);
    m_pMovie = new QMovie(QStringLiteral(":/images/img_Scan.gif"));
}

QInitialProcessInfo::~QInitialProcessInfo()
{
    // The movie has no Qt parent.
    delete m_pMovie;
}
