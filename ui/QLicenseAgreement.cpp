/*
 * Fills the agreement text from Eula.txt while the dialog is built, so HelpFilePath must be set
 * before construction. If the file cannot be opened, the text stays as the form left it.
 */
#include "QLicenseAgreement.h"
#include "Globals.h"
#include <QFile>
#include <QTextStream>

QLicenseAgreement::QLicenseAgreement(QWidget* parent)
    : QDialog(parent)
{
    setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    GetLicenseEntry();
}

QLicenseAgreement::~QLicenseAgreement() = default;

void QLicenseAgreement::GetLicenseEntry()
{
    QFile file(HelpFilePath + QStringLiteral("/Eula.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream stream(&file);
    AgreementTextEdit->setPlainText(stream.readAll());
}
