#include "ScaningThread.h"
#include "Globals.h"

// Placeholder until the export lands.
void ScaningThread::EMLXConverter() {}
void ScaningThread::CreateRGEWraper() {}
QString ScaningThread::PathExtractor(QString path) { return path; }
