/*
 * chooseFolder calls a replaceable chooser when one is set, and otherwise opens QFileDialog.
 */
#include "folderDialog.h"

#include <QFileDialog>

namespace {
std::function<QString(QWidget *, const QString &)> &chooserSlot()
{
    // The chooser is created on first use and shared by both functions; it starts empty.
    static std::function<QString(QWidget *, const QString &)> chooser;
    return chooser;
}
}

QString chooseFolder(QWidget *parent, const QString &caption)
{
    if (chooserSlot())
        return chooserSlot()(parent, caption);
    return QFileDialog::getExistingDirectory(parent, caption, "/home",
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

void setFolderChooser(std::function<QString(QWidget *, const QString &)> chooser)
{
    chooserSlot() = std::move(chooser);
}
