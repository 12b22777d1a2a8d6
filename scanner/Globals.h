#pragma once
// Process-wide values shared by the worker and the window.
#include <QMap>
#include <QMultiMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>

struct FldrAtrib;

extern std::atomic<bool> bStopFlag;
extern std::atomic<bool> bProcessRunning;
extern std::atomic<bool> IsPreview;
extern std::atomic<bool> IsConverted;

extern std::atomic<FldrAtrib*> StartFldrAtrib;
extern std::atomic<FldrAtrib*> EndFldrAtrib;

extern QString m_strInputfilepath;
extern QString saveDir;
extern QString strTime;
extern QString mainIdentity;
extern QString HelpFilePath;
extern QString strPlistPath;

extern QStringList listOfPathOfEmlxPart;

extern quint64 llRootId;
extern quint64 PID;
extern quint64 llParentIdRunning;
extern QMultiMap<QString, quint64> objMapName_FID; // values(name): newest first
extern QMap<quint64, quint64> objMapFID_PID;

// The main window as a QObject: the worker reaches it by slot name, so scanner/ needs no ui/ header.
extern std::atomic<QObject*> pMainWindow;

// Messages the last export could not save whole; message files the last scan could not read.
extern std::atomic<int> g_nUnsavedMessages;
extern std::atomic<int> g_nUnreadableFiles;
extern std::atomic<int> g_nUnreadableFolders;
// Message files of the last scan that lie in no mailbox folder (not read, not listed).
extern std::atomic<int> g_nFilesOutsideMailboxes;
// Files of the bundle's skeleton the last export could not write whole.
extern std::atomic<int> g_nUnwrittenBundleFiles;
