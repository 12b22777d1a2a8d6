// The export's part of a stop on the progress sheet.
#include "QProgressInfo.h"
#include "Globals.h"
#include "SaveReport.h"

#include <QFileInfo>

void QProgressInfo::StopExport()
{
    emit EnableToOpenFind();
    IsPreview = true;
    // The check marks stay, so the same folders can be saved again at once.
    const QString bundle = BundlePath();
    ShowResultDialog(this, SaveReportText(SaveOutcome::Stopped, bundle, 0, QFileInfo(bundle).isDir()));
}
