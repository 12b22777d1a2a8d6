#pragma once
// The steps of start-up between the application object and the event loop.
#include <QString>

class PreviewWindow;

class StartUp
{
public:
    // The bundle's Resources folder: one level up from the program's folder, then "Resources"
    // (the parent itself when there is none).
    static QString ResourcesFolder(const QString& programDir);
    static void SetPaths(const QString& programDir);
    // True when the user has agreed, now or in an earlier run.
    static bool PassAgreementGate();
    static PreviewWindow* ShowMainWindow();
};
