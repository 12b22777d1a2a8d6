/*
 * Runs a scan or an export on the worker thread, as IsPreview says when run() begins; a start
 * request during a job becomes a stop request through bStopFlag.
 */
#include "ScaningThread.h"
#include "Globals.h"
#include "PartFileIndex.h"
#include "WindowRoad.h"

ScaningThread::ScaningThread(QObject* parent)
    : QThread(parent)
    , m_pMainWindow(pMainWindow)
    , m_road(std::make_shared<WindowRoad>())
{
    bStopFlag = false;
}

ScaningThread::~ScaningThread() = default;

QStringList ScaningThread::ListedPartFilesOf(const QString& messagePath)
{
    // Built at the first call, then again only when isOf rejects the current list.
    if (!m_partIndex || !m_partIndex->isOf(listOfPathOfEmlxPart))
        m_partIndex.reset(new PartFileIndex(listOfPathOfEmlxPart));
    return m_partIndex->partFilesOf(messagePath);
}

void ScaningThread::SetInitialSettings()
{
    bStopFlag = false;
    if (!isRunning()) {
        start(QThread::LowPriority);
        return;
    }
    bStopFlag = true;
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
    // Read and cleared in one step, so a stop set in between is not lost; a stopped job ends
    // without FinishScaning.
    const bool stopped = bStopFlag.exchange(false);
    bProcessRunning = false;
    if (!stopped)
        emit FinishScaning();
}
