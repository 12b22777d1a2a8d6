/*
 * Keeps the chosen folder in m_strInputfilepath and shows it in the line edit. Construction fills
 * in the default mail store; the chooser replaces it, or puts the default back when cancelled.
 * Starting hides the dialog and emits StartScanning, which carries no path.
 */
#include "SelectData.h"
#include "ConsoleUser.h"
#include "Globals.h"
#include "UserPrompt.h"
#include <QDir>
#include <QFileInfo>

SelectData::SelectData(QWidget* parent)
    : QDialog(parent)
{
    setupUi(this);
    init();
    ConnectSignals();
}

SelectData::~SelectData() = default;

void SelectData::init()
{
    label_3->setGeometry(73, 165, 16, 16);
    StartButton->setStyleSheet(QStringLiteral(
        "QPushButton:enabled {border-image: url(:/images/img_Start.png);height: 50px;width: 50px}"
        "QPushButton:pressed { border-image: url(:/images/img_Start.png);height: 50px;width: 50px}"));
    // Disabled only until the default location is filled in, which enables it again.
    StartButton->setEnabled(false);
    DefaultDatabaseLocation();
}

void SelectData::ConnectSignals()
{
    connect(SelectPSTButton, SIGNAL(clicked()), this, SLOT(OpenFileDialog()));
    connect(StartButton, SIGNAL(clicked()), this, SLOT(OnStartScan()));
    connect(closeButton, SIGNAL(clicked()), this, SLOT(OnClose()));
}

void SelectData::DefaultDatabaseLocation()
{
    m_strInputfilepath = DefaultMailStore();
    SelectPSTLEdit->setText(m_strInputfilepath);
    StartButton->setEnabled(true);
}

QString SelectData::ChooserStartFolder(const QString& wanted)
{
    // Listing a folder needs read permission and entering it needs execute permission, so both are
    // checked. If /root is missing or closed to the user, the chooser opens in the home folder.
    const QFileInfo info(wanted);
    if (info.isDir() && info.isReadable() && info.isExecutable())
        return wanted;
    return QDir::homePath();
}

void SelectData::OpenFileDialog()
{
    m_strInputfilepath = UserPrompt::getExistingDirectory(this, tr("Open Directory"),
                                                          ChooserStartFolder(QStringLiteral("/root")),
                                                          QFileDialog::ShowDirsOnly);
    // An empty result means the chooser was cancelled. The stored path has been overwritten by
    // then, so the default is set anew.
    if (!m_strInputfilepath.isEmpty()) {
        StartButton->setEnabled(true);
        SelectPSTLEdit->setText(m_strInputfilepath);
    } else {
        DefaultDatabaseLocation();
    }
}

void SelectData::OnStartScan()
{
    // Hidden first, so the dialog is already out of the way when directly connected slots run.
    hide();
    emit StartScanning();
}

void SelectData::OnClose() { hide(); }
