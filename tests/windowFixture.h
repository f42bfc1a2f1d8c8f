/*
 * Starts a real MainWindow after isolating git, moving the process into a fresh temporary folder
 * and pointing QUILBERN_SETTINGS there, and records each logMessage as "level|text". git() and
 * settle dereference window, so they work only between start and stop; stop deletes the window and
 * returns to the starting folder.
 */
#pragma once

#include "gitProcess.h"
#include "mainwindow.h"
#include "testSupport.h"

#include <QDir>
#include <QTemporaryDir>

// A real main window working in a folder of its own (log file, settings file),
// with every message it reports recorded as "level|text".
class WindowFixture {
public:
    void start()
    {
        TestSupport::isolateGit();
        startDir = QDir::currentPath();
        QDir::setCurrent(work.path());
        qputenv("QUILBERN_SETTINGS", (work.path() + "/settings.ini").toUtf8());
        window = new MainWindow();
        QObject::connect(window, &MainWindow::logMessage, window,
                         [this](QString type, QString text) { messages << type + "|" + text; });
    }

    void stop()
    {
        delete window;
        window = nullptr;
        QDir::setCurrent(startDir);
    }

    GitProcess *git() const { return window->gitProcess; }
    bool settle(int timeoutMs = 20000) const
    {
        // Polls until the window's git process is idle, giving up after timeoutMs.
        return TestSupport::waitFor([&] { return git()->isIdle(); }, timeoutMs);
    }
    bool said(const QString &level, const QString &part) const
    {
        // The level must match exactly, the part anywhere: said("info", "done") finds "info|all
        // done".
        for (const QString &m : messages)
            if (m.startsWith(level + "|") && m.contains(part))
                return true;
        return false;
    }

    MainWindow *window = nullptr;
    QStringList messages;

private:
    QTemporaryDir work;
    QString startDir;
};
