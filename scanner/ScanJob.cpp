#include "ScaningThread.h"
#include "Globals.h"

// Placeholder until the scan job lands: lists nothing.
void ScaningThread::EMLXFinder()
{
    IsConverted = false;
}
