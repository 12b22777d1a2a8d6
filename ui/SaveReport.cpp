#include "SaveReport.h"
#include <QCoreApplication>

namespace {
QString tr(const char* text) { return QCoreApplication::translate("PreviewWindow", text); }
}

QString SaveTimeStamp(const QDateTime& when, const QLocale& locale)
{
    return QLatin1Char('(') + locale.toString(when, QStringLiteral("d MMM yyyy,hh-mm-ss")) + QLatin1Char(')');
}

QString MainIdentityName(const QString& stamp)
{
    return QStringLiteral("/Main Identity") + QLatin1Char('_') + stamp + QStringLiteral(".rge");
}

QString SaveReportText(SaveOutcome outcome, const QString& bundlePath, int unsavedMessages, bool bundleExists)
{
    if (!bundleExists)
        return tr("\nThe file could not be saved at location ") + bundlePath;
    QString text;
    if (outcome == SaveOutcome::Stopped)
        text = tr("\nProcess aborted. File saved partially at location ") + bundlePath;
    else if (unsavedMessages > 0)
        text = tr("\nFile saved at location ") + bundlePath;
    else
        return tr("\nFile saved successfully at location ") + bundlePath;
    if (unsavedMessages == 1)
        text += tr(" \n1 message could not be saved completely.");
    else if (unsavedMessages > 1)
        text += QStringLiteral(" \n") + tr("%1 messages could not be saved completely.").arg(unsavedMessages);
    return text;
}
