/*
 * Gives the shared values their single definitions and starting states; only the atomics may be
 * touched by several threads without further ordering.
 */
#include "Globals.h"
#include "Records.h"

std::atomic<bool> bStopFlag{false};
std::atomic<bool> bProcessRunning{false};
std::atomic<bool> IsPreview{true};
std::atomic<bool> IsConverted{false};

std::atomic<FldrAtrib*> StartFldrAtrib{nullptr};
std::atomic<FldrAtrib*> EndFldrAtrib{nullptr};

QString m_strInputfilepath;
QString saveDir;
QString strTime;
QString mainIdentity;
QString HelpFilePath;
QString strPlistPath;

QStringList listOfPathOfEmlxPart;

quint64 llRootId = 501;
// Starts at the root's id and is raised before use, so the first folder gets 502.
quint64 PID = 501;
quint64 llParentIdRunning = 0;
// Equal names under different parents coexist here; objMapFID_PID tells them apart.
QMultiMap<QString, quint64> objMapName_FID;
QMap<quint64, quint64> objMapFID_PID;

std::atomic<QObject*> pMainWindow{nullptr};

std::atomic<int> g_nUnsavedMessages{0};
std::atomic<int> g_nUnreadableFiles{0};
std::atomic<int> g_nUnreadableFolders{0};
std::atomic<int> g_nFilesOutsideMailboxes{0};
std::atomic<int> g_nUnwrittenBundleFiles{0};
