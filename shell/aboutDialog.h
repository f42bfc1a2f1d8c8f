#pragma once

#include <QDialog>

class QGridLayout;
class QLabel;

// Names the product and shows the installed version.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    AboutDialog();

    // The installed version of the main window's update client; 0 without one.
    static int installedVersion();

    QLabel *aboutLabel = nullptr;

private:
    QGridLayout *grid = nullptr;
};
