// The export's part of a stop on the progress sheet. The save flow owns this and replaces it; until then
// it re-enables the actions and hands the worker back to the scan.
#include "QProgressInfo.h"
#include "Globals.h"

void QProgressInfo::StopExport()
{
    emit EnableToOpenFind();
    IsPreview = true;
}
