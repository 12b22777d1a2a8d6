#pragma once
// Plain texts of the save flow: the bundle's time stamp and name, and the result dialog's report.
#include <QDateTime>
#include <QLocale>
#include <QString>

// "(d MMM yyyy,hh-mm-ss)" with the month names of the given locale.
QString SaveTimeStamp(const QDateTime& when, const QLocale& locale = QLocale::system());
// "/Main Identity_" followed by the stamp and ".rge"; appended directly to the chosen folder.
QString MainIdentityName(const QString& stamp);

enum class SaveOutcome { Ended, Stopped };
// The report of an ended or stopped export. It never claims more than was written: messages the export
// could not save whole and files of the bundle's skeleton it could not write are counted in the text of
// an ended export, and a bundle that is not there is not called saved.
QString SaveReportText(SaveOutcome outcome, const QString& bundlePath, int unsavedMessages, bool bundleExists,
                       int unwrittenBundleFiles = 0);

class QImportWindow;
class QProgressInfo;
// A new result dialog without parent, kept by the sheet of the job, shown with the report as plain text.
QImportWindow* ShowResultDialog(QProgressInfo* sheet, const QString& report);
// The bundle of the last save: saveDir followed by mainIdentity.
QString BundlePath();
