#pragma once
// Shared piece of the tab, menu and settings tests: named repositories.
// Their main window is TestSupport::Window.

#include "testSupport.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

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

}
