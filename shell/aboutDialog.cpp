/*
 * Builds a dialog with one rich-text label that shows the product, a note on local storage and the
 * installed version. installedVersion reads the version through VersionOf. The specialisation is
 * chosen only when UpdateManager has a localVersion member, so this compiles with or without that
 * member and gives 0 without it.
 */
#include "aboutDialog.h"

#include "mainwindow.h"
#include "updateManager.h"

#include <QGridLayout>
#include <QLabel>
#include <type_traits>

namespace {
// Reads UpdateManager::localVersion where the update client has it, 0 otherwise.
template <typename T, typename = void>
struct VersionOf {
    static int read(const T *) { return 0; }
};
template <typename T>
struct VersionOf<T, std::void_t<decltype(std::declval<const T &>().localVersion)>> {
    // localVersion is converted to int, whatever its declared type.
    static int read(const T *manager) { return int(manager->localVersion); }
};
}

int AboutDialog::installedVersion()
{
    MainWindow *window = MainWindow::instance();
    // With no main window or no update client, the label reads "Version number: 0".
    if (!window || !window->updateManager)
        return 0;
    return VersionOf<UpdateManager>::read(window->updateManager);
}

AboutDialog::AboutDialog() : QDialog(nullptr)
{
    setWindowTitle("About");
    grid = new QGridLayout();
    aboutLabel = new QLabel(QString("Quilbern<br>") + "The project will be stored locally only.<br>"
                            + "If remote repository is preferred, please create one on the server and use the "
                              "'Clone' function<br>"
                            + "Version number: " + QString::number(installedVersion()));
    // The label spans rows 0 to 2. Row 3 stays empty with a 70-pixel minimum height, which acts as
    // bottom space.
    grid->addWidget(aboutLabel, 0, 0, 3, 3, Qt::AlignTop);
    grid->setRowMinimumHeight(0, 100);
    grid->setRowMinimumHeight(3, 70);
    setLayout(grid);
}
