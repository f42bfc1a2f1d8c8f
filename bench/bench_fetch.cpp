// Prints how long the event loop stands still while a fetch brings 400 new
// commits into a shown history of 400, against the open of the same rows:
//   bench_fetch
// Two histories: a side branch merged every 25 commits, and octopus merges
// of three branches every 12. The fetch runs through the git layer in the
// real main window (offscreen), as the five-minute refresh runs it.
#include "benchSupport.h"
#include "graphLayout.h"
#include "mainwindow.h"
#include "repoTab.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>

using namespace Bench;

// count commits on main of dir, continuing its tip; every mergeEvery commits
// main merges what grew beside it: one side commit, or with octopus two
// branches of their own.
static void grow(const QString &dir, int count, int mergeEvery, bool octopus, qint64 when)
{
    QByteArray stream;
    QTextStream out(&stream);
    int mark = 0, made = 0;
    QString mainFrom = "refs/heads/main^0";
    auto commit = [&](const QString &branch, const QString &from, const QStringList &merges) {
        ++mark;
        ++made;
        const QByteArray text = "g " + QByteArray::number(mark) + "\n";
        out << "commit refs/heads/" << branch << "\nmark :" << mark << "\ncommitter Bench <b@example.com> " << when++
            << " +0000\ndata " << text.size() << "\n" << text << "from " << from << "\n";
        for (const QString &m : merges)
            out << "merge " << m << "\n";
        out << "M 644 inline g" << mark << ".txt\ndata " << text.size() << "\n" << text << "\n";
        return ":" + QString::number(mark);
    };
    while (made < count) {
        if (mergeEvery > 0 && made % mergeEvery == mergeEvery - 1 && made + 3 <= count) {
            QStringList sides{commit("s1", mainFrom, {})};
            if (octopus)
                sides << commit("s2", mainFrom, {});
            mainFrom = commit("main", mainFrom, sides);
        } else {
            mainFrom = commit("main", mainFrom, {});
        }
    }
    out.flush();
    git(dir, {"fast-import", "--quiet"}, stream);
}

struct Figures {
    double fetchStall = 0, openStall = 0, fetchWall = 0;
    int fetched = 0, rows = 0;
};

static Figures run(MainWindow *window, const QString &root, const QString &name, bool octopus)
{
    GitProcess *process = window->gitProcess;
    GraphLayout *layout = window->graphLayout;
    const QString source = root + "/" + name + "-source";
    const QString origin = root + "/" + name + "-origin.git";
    const QString mine = root + "/" + name + "-mine";
    generate(source, 400);
    git(root, {"clone", "-q", "--bare", source, origin});
    git(root, {"clone", "-q", origin, mine});
    git(source, {"remote", "add", "origin", origin});
    grow(source, 400, octopus ? 12 : 25, octopus, 1800000000);
    git(source, QStringList{"push", "-q", "origin", "main", "s1"} + (octopus ? QStringList{"s2"} : QStringList()));

    process->runOpenRepo(mine);
    waitFor([&] { return process->isIdle(); });
    runFor(300);

    Figures f;
    StallMeter probe;
    QElapsedTimer wall;
    wall.start();
    probe.start();
    process->runFetch(mine);
    waitFor([&] { return process->isIdle(); });
    f.fetchStall = probe.stop();
    f.fetchWall = wall.nsecsElapsed() / 1e6;
    f.rows = int(layout->histories.value(mine).size());
    for (OneRepo *repo : window->repoTab->getRepoOpened())
        if (repo->path == mine)
            f.fetched = repo->fetchedCount;
    runFor(300);

    // The same rows opened afresh, under another path.
    const QString again = root + "/" + name + "-again";
    QFile::link(mine, again);
    probe.start();
    process->runOpenRepo(again);
    waitFor([&] { return process->isIdle(); });
    f.openStall = probe.stop();
    runFor(300);
    return f;
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir temp;
    QTemporaryDir work;
    qputenv("QUILBERN_SETTINGS", (work.path() + "/settings.ini").toUtf8());
    QDir::setCurrent(work.path());
    auto *window = new MainWindow();
    // One open of a small history pays what any first table pays (fonts, styles).
    generate(temp.path() + "/small", 30);
    window->gitProcess->runOpenRepo(temp.path() + "/small");
    waitFor([&] { return window->gitProcess->isIdle(); });
    runFor(300);

    for (bool octopus : {false, true}) {
        const Figures f = run(window, temp.path(), octopus ? "octopus" : "merges", octopus);
        std::printf("%s: %d new commits fetched, %d rows shown\n",
                    octopus ? "octopus merges of three every 12 commits" : "a merge every 25 commits", f.fetched,
                    f.rows);
        std::printf("  fetch, longest stall of the event loop:  %8.1f ms (whole fetch %.1f ms wall)\n", f.fetchStall,
                    f.fetchWall);
        std::printf("  open of the same rows, longest stall:    %8.1f ms (goal: the fetch no longer than this)\n",
                    f.openStall);
    }
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    delete window;
    return 0;
}
