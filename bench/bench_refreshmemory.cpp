// Memory in use over many refreshes of the uncommitted changes in the real
// window, in one process: first a change that is shown (the uncommitted row
// selected, its file's diff in the pane), then a small one. Each phase warms up,
// then measures the resident size after malloc_trim; the growth per refresh
// after the warm-up should stay under 0.5 KB.
//   bench_refreshmemory [refreshes=2000] [warm-up=200]
#include "benchPane.h"
#include "benchSupport.h"
#include "commitChanges.h"
#include "commitLayout.h"
#include "fileItem.h"
#include "fileModel.h"
#include "fileView.h"
#include "graphLayout.h"
#include "hunkWidget.h"
#include "mainwindow.h"
#include "testSupport.h"

#include <QApplication>
#include <QTest>
#include <cstdio>
#include <malloc.h>

namespace {

long trimmedKb()
{
    malloc_trim(0);
    return Bench::residentKb();
}

// The steps run one after another from the application's own event loop, as
// the client runs (objects let go later are freed there), each once the git
// queue is idle.
void runSteps(GitProcess *git, const QList<std::function<void()>> &steps)
{
    QTimer tick;
    tick.setInterval(2);
    int next = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!git->isIdle())
            return;
        if (next == steps.size()) {
            QCoreApplication::quit();
            return;
        }
        steps.at(next++)();
    });
    tick.start();
    QCoreApplication::exec();
}

// Refreshes as coming back to the window starts them: warmUp of them, then
// refreshes measured.
QList<std::function<void()>> phase(MainWindow *window, const QString &what, int refreshes, int warmUp)
{
    QList<std::function<void()>> steps;
    for (int i = 0; i < warmUp; ++i)
        steps << [window] { window->refreshShownChanges(); };
    auto before = std::make_shared<long>(0);
    auto records = std::make_shared<QPair<int, int>>();
    steps << [before, records] {
        *before = trimmedKb();
        *records = {CommitChanges::alive(), FileChanges::alive()};
    };
    for (int i = 0; i < refreshes; ++i)
        steps << [window] { window->refreshShownChanges(); };
    steps << [=] {
        const long after = trimmedKb();
        const double perRefresh = double(after - *before) * 1024.0 / refreshes;
        std::printf("%-34s %d refreshes after %d: resident %ld -> %ld KB, %.0f bytes per refresh (goal: under "
                    "512); records alive %d -> %d, files %d -> %d; %lld rows in the diff pane\n",
                    qPrintable(what), refreshes, warmUp, *before, after, perRefresh, records->first,
                    CommitChanges::alive(), records->second, FileChanges::alive(),
                    (long long)window->commitLayout->hunkWidget->items.size());
        std::fflush(stdout);
    };
    return steps;
}


} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int refreshes = argc > 1 ? atoi(argv[1]) : 2000;
    const int warmUp = argc > 2 ? atoi(argv[2]) : 200;
    TestSupport::isolateGit();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});

    TestSupport::Repo repo;
    repo.git({"config", "gc.auto", "0"});
    QByteArray text;
    for (int i = 0; i < 2000; ++i)
        text += "line " + QByteArray::number(i) + " of a file with some words in it\n";
    repo.commitFile("shown.txt", text, "base");
    repo.commitFile("small.txt", "x\n", "small");
    // Every line changed: one hunk of 4,000 rows in the pane.
    QByteArray changed = text;
    changed.replace(" of a file", " of a changed file");
    repo.write("shown.txt", changed);

    QTemporaryDir work;
    qputenv("QUILBERN_SETTINGS", (work.path() + "/settings.ini").toUtf8());
    const QString startDir = QDir::currentPath();
    QDir::setCurrent(work.path());
    auto *window = new MainWindow();
    window->resize(1400, 900);
    window->show();
    GitProcess *git = window->gitProcess;
    QList<std::function<void()>> steps;
    steps << [&] { git->runOpenRepo(repo.path()); } << [&] { Bench::showFile(window, "shown.txt"); };
    steps += phase(window, "a shown change (4,000-row diff)", refreshes, warmUp);
    steps << [&] {
        repo.write("shown.txt", text);
        repo.write("small.txt", "x\ny\n");
        window->refreshShownChanges();
    } << [&] { Bench::showFile(window, "small.txt"); };
    steps += phase(window, "a small change", refreshes, warmUp);
    runSteps(git, steps);

    delete window;
    QDir::setCurrent(startDir);
    return 0;
}
