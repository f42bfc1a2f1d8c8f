/*
 * Builds the main window's form. setupUi names the window if it has no name yet, makes it
 * window-modal and sizes it to 800×600. It then gives the window an empty central widget, a menu
 * bar and a status bar, all parented to it. Last, it sets the title and connects the window's
 * slots by name.
 */
#pragma once

#include <QCoreApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QWidget>

// The main window's form, as a form generator would have written it.
class Ui_MainWindow {
public:
    QWidget *centralwidget = nullptr;
    QMenuBar *menubar = nullptr;
    QStatusBar *statusbar = nullptr;

    void setupUi(QMainWindow *window)
    {
        if (window->objectName().isEmpty())
            window->setObjectName("MainWindow");
        window->setWindowModality(Qt::WindowModal);
        window->resize(800, 600);
        centralwidget = new QWidget(window);
        centralwidget->setObjectName("centralwidget");
        window->setCentralWidget(centralwidget);
        menubar = new QMenuBar(window);
        menubar->setObjectName("menubar");
        menubar->setGeometry(QRect(0, 0, 800, 19));
        window->setMenuBar(menubar);
        statusbar = new QStatusBar(window);
        statusbar->setObjectName("statusbar");
        window->setStatusBar(statusbar);
        retranslateUi(window);
        // This runs last because matching goes by object names, and every child has its name by
        // this point.
        QMetaObject::connectSlotsByName(window);
    }

    void retranslateUi(QMainWindow *window)
    {
        window->setWindowTitle(QCoreApplication::translate("MainWindow", "Quilbern"));
    }
};

namespace Ui {
class MainWindow : public Ui_MainWindow {};
}
