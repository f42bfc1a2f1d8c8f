#pragma once

#include <QString>
#include <functional>

class QWidget;

// The folder question of the menus and repository dialogs: starts in "/home",
// folders only, symbolic links kept. An empty result means the user cancelled.
QString chooseFolder(QWidget *parent, const QString &caption);

// Replaces the folder question (tests answer it without a modal dialog);
// an empty function restores the real dialog.
void setFolderChooser(std::function<QString(QWidget *, const QString &)> chooser);
