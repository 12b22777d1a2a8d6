#pragma once
// Every message box and folder chooser of the program goes through here, so that tests can answer
// them from a script instead of a person.
#include <QFileDialog>
#include <QMessageBox>
#include <functional>

class UserPrompt
{
public:
    using BoxAnswerer = std::function<int(QMessageBox*)>;
    using FolderAnswerer = std::function<QString(QWidget*, const QString& caption, const QString& dir)>;

    // What box->exec() would return.
    static int exec(QMessageBox* box);
    static QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir,
                                        QFileDialog::Options options = QFileDialog::ShowDirsOnly);

    static void setBoxAnswerer(BoxAnswerer answerer);
    static void setFolderAnswerer(FolderAnswerer answerer);
};
