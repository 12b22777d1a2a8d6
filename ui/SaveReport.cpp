#include "SaveReport.h"
#include "Globals.h"
#include "QImportWindow.h"
#include "QProgressInfo.h"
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

QString SaveReportText(SaveOutcome outcome, const QString& bundlePath, int unsavedMessages, bool bundleExists,
                       int unwrittenBundleFiles)
{
    if (!bundleExists)
        return tr("\nThe file could not be saved at location ") + bundlePath;
    // A stopped export is still ending while its report is shown, so its count is not final yet; the
    // report already says that the file is partial.
    if (outcome == SaveOutcome::Stopped)
        return tr("\nProcess aborted. File saved partially at location ") + bundlePath;
    if (unsavedMessages <= 0 && unwrittenBundleFiles <= 0)
        return tr("\nFile saved successfully at location ") + bundlePath;
    // The counts come before the path: a long path fills the fixed label and would cut off what follows it.
    QString counts;
    if (unsavedMessages == 1)
        counts += QLatin1Char('\n') + tr("1 message could not be saved whole.");
    else if (unsavedMessages > 1)
        counts += QLatin1Char('\n') + tr("%1 messages could not be saved whole.").arg(unsavedMessages);
    if (unwrittenBundleFiles > 0)
        counts += QLatin1Char('\n') + tr("The archive is incomplete: %1 of its files could not be written.")
                                           .arg(unwrittenBundleFiles);
    return counts + tr("\nFile saved at location ") + bundlePath;
}

QImportWindow* ShowResultDialog(QProgressInfo* sheet, const QString& report)
{
    auto* dialog = new QImportWindow(nullptr);
    if (sheet) {
        // Only the latest result of a sheet is kept; an earlier one is no longer reachable.
        if (sheet->m_pImportWindow)
            sheet->m_pImportWindow->deleteLater();
        sheet->m_pImportWindow = dialog;
    }
    dialog->show();
    dialog->InfoLabels->setTextFormat(Qt::PlainText);
    dialog->InfoLabels->setText(report);
    return dialog;
}

QString BundlePath()
{
    return saveDir + mainIdentity;
}
