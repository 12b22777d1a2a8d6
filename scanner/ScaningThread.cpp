#include "ScaningThread.h"
#include "Globals.h"

ScaningThread::ScaningThread(QObject* parent)
    : QThread(parent)
{
    bStopFlag = false;
}

ScaningThread::~ScaningThread() = default;

void ScaningThread::SetInitialSettings()
{
    bStopFlag = false;
    if (!isRunning()) {
        start(QThread::LowPriority);
        return;
    }
    bStopFlag = true;
    m_waitCondition.wakeAll();
}

void ScaningThread::run()
{
    bProcessRunning = true;
    if (!bStopFlag.load()) {
        if (IsPreview.load())
            EMLXFinder();
        else
            EMLXConverter();
    }
    const bool stopped = bStopFlag.exchange(false);
    bProcessRunning = false;
    if (!stopped)
        emit FinishScaning();
}
