/*
 * Creates QApplication first, since applicationDirPath() needs it, then shows the window only past
 * the gate.
 */
#include "StartUp.h"
#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    StartUp::SetPaths(QCoreApplication::applicationDirPath());
    if (!StartUp::PassAgreementGate())
        return 0;
    StartUp::ShowMainWindow();
    return app.exec();
}
