/*
 * Hands each prompt to the scripted answerer if one is set, otherwise to Qt's own dialog.
 */
#include "UserPrompt.h"

namespace {
UserPrompt::BoxAnswerer& boxAnswerer()
{
    // Built on first use, so a setter works even during static initialisation. It starts empty,
    // which tests as false; setting an empty answerer brings the real dialogs back.
    static UserPrompt::BoxAnswerer a;
    return a;
}
UserPrompt::FolderAnswerer& folderAnswerer()
{
    static UserPrompt::FolderAnswerer a;
    return a;
}
} // namespace

int UserPrompt::exec(QMessageBox* box)
{
    if (boxAnswerer())
        return boxAnswerer()(box);
    return box->exec();
}

QString UserPrompt::getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir,
                                         QFileDialog::Options options)
{
    // The answerer is not given the options.
    if (folderAnswerer())
        return folderAnswerer()(parent, caption, dir);
    return QFileDialog::getExistingDirectory(parent, caption, dir, options);
}

void UserPrompt::setBoxAnswerer(BoxAnswerer answerer) { boxAnswerer() = std::move(answerer); }
void UserPrompt::setFolderAnswerer(FolderAnswerer answerer) { folderAnswerer() = std::move(answerer); }
