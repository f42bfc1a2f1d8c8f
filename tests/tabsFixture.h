#pragma once
// Shared pieces of the tab, menu and settings tests: named repositories and a
// main window that records every report.

#include "gitProcess.h"
#include "mainwindow.h"
#include "testSupport.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace TabsFixture {

// A repository in <base>/<name> with the given number of commits.
inline QString makeRepo(const QString &base, const QString &name, int commits = 1)
{
    const QString path = base + "/" + name;
    QDir().mkpath(path);
    TestSupport::run(path, {"init", "-q", "-b", "main"});
    TestSupport::run(path, {"config", "user.name", "Test Author"});
    TestSupport::run(path, {"config", "user.email", "author@example.com"});
    TestSupport::Repo repo(path);
    for (int i = 0; i < commits; ++i)
        repo.commitFile("file.txt", QByteArray::number(i) + "\n", name + " commit " + QString::number(i));
    return path;
}

// A main window on its own settings file; collects "level: text" of every report.
struct Window {
    std::unique_ptr<MainWindow> window;
    QStringList messages;

    explicit Window(bool freshSettings = false)
    {
        if (freshSettings)
            QFile::remove(qEnvironmentVariable("QUILBERN_SETTINGS"));
        window = std::make_unique<MainWindow>();
        QObject::connect(window.get(), &MainWindow::logMessage, window.get(),
                         [this](QString type, QString text) { messages << type + ": " + text; });
    }
    MainWindow *operator->() const { return window.get(); }
    bool idle(int timeoutMs = 15000) const
    {
        GitProcess *git = window->gitProcess;
        return TestSupport::waitFor([git]() { return git->isIdle(); }, timeoutMs);
    }
    QStringList matching(const QString &part) const { return messages.filter(part); }
};

}
