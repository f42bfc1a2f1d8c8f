/*
 * Starts the application and installs the first translation that matches the user's interface
 * languages. It then shows the main window until the event loop ends.
 */
#include "mainwindow.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QTranslator>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(":/appIcon_64x64.ico"));

    static QTranslator translator;
    for (const QString &language : QLocale::system().uiLanguages()) {
        if (translator.load(":/i18n/Quilbern_" + QLocale(language).name())) {
            app.installTranslator(&translator);
            // The languages are tried in the system's order, and the first one that loads wins.
            break;
        }
    }

    MainWindow window;
    window.setWindowIcon(QIcon(":/appIcon.png"));
    window.show();
    return app.exec();
}
