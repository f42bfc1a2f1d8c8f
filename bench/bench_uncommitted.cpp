// Prints how long reading the uncommitted changes of a work tree with many new
// files takes, through the real git layer, against the very commands of its
// requests run by git alone in the same run; then the longest stall of the
// window's event loop while a refresh reads and shows a work tree with one big
// new text file.
//   bench_uncommitted [new files=2000] [big file MB=50]
// With BENCH_INTENT_TO_ADD set, the big file is then marked intent-to-add and
// measured again (its whole content is then git's diff).
#include "benchSupport.h"
#include "commitLayout.h"
#include "graphLayout.h"
#include "mainwindow.h"
#include "testSupport.h"

#include <QApplication>
#include <cstdio>

// The requests of one refresh of the uncommitted changes: the listing, whose
// completion queues the read itself next. Returns both as they were queued.
static QList<Request> refresh(GitProcess &git, const QString &repo)
{
    QList<Request> shapes;
    bool done = false;
    git.runUncommited(repo);
    Request *listing = git.requests.last();
    shapes.append(*listing);
    Bench::onFollowUp(&git, listing, "Uncommited", [&](Request *read) {
        if (read)
            shapes.append(*read);
    }, &done);
    Bench::waitFor([&] { return done; });
    return shapes;
}

// git alone: the same commands, with the same scratch index where the read used one.
static double gitAlone(const QList<Request> &shapes, const QString &repo)
{
    QElapsedTimer t;
    t.start();
    for (const Request &shape : shapes) {
        if (!shape.indexFile.isEmpty()) {
            QFile::remove(shape.indexFile);
            QFile::copy(repo + "/.git/index", shape.indexFile);
        }
        for (int i = 0; i < shape.commands.size(); ++i) {
            const bool scratch = shape.indexFileFrom >= 0 && i >= shape.indexFileFrom;
            Bench::git(repo, shape.commands.at(i), {}, scratch ? shape.indexFile : QString());
        }
    }
    return t.nsecsElapsed() / 1e6;
}

// A refresh of a work tree with one big new text file, read and shown by the
// real window: the longest time the event loop stood still (a 5 ms timer's
// longest gap), against git alone.
static int bigFile(int megabytes)
{
    TestSupport::Repo repo;
    repo.git({"config", "gc.auto", "0"});
    repo.commitFile("base.txt", "x\n", "base");
    Bench::pack(repo.path());
    const QByteArray line = "a line of a big new log file, with some words in it to make it long\n";
    repo.write("big.log", line.repeated(qsizetype(megabytes) * 1024 * 1024 / line.size()));
    repo.write("base.txt", "x\ny\n");

    const QString state = Bench::packState(repo.path());
    QTemporaryDir work;
    qputenv("QUILBERN_SETTINGS", (work.path() + "/settings.ini").toUtf8());
    const QString before = QDir::currentPath();
    QDir::setCurrent(work.path());
    auto *window = new MainWindow();
    window->resize(1400, 900);
    window->show();
    GitProcess *git = window->gitProcess;
    git->runOpenRepo(repo.path());
    Bench::waitFor([&] { return git->isIdle(); });
    git->workDir = repo.path();

    auto measure = [&](const QString &what) {
        QList<double> stalls, walls, alone;
        QList<Request> shapes;
        int shown = 0;
        for (int run = 0; run < 5; ++run) {
            Bench::waitFor([&] { return git->isIdle(); });
            QElapsedTimer wall;
            Bench::StallMeter stall;
            wall.start();
            shapes = refresh(*git, repo.path());
            // Until the pane has painted what the refresh gave it.
            window->repaint();
            QCoreApplication::processEvents();
            walls << wall.nsecsElapsed() / 1e6;
            stalls << stall.longest();
            alone << gitAlone(shapes, repo.path());
            shown = int(window->commitLayout->files.size() + window->commitLayout->stagedFiles.size());
        }
        QStringList commands;
        for (const Request &shape : std::as_const(shapes))
            for (const QStringList &c : shape.commands)
                commands << "git " + c.join(' ');
        const double g = Bench::median(alone);
        std::printf("\n%d MB new text file %s and one changed file, refreshed and shown in the window (%d files "
                    "listed)\n",
                    megabytes, qPrintable(what), shown);
        Bench::printYardstick("the refresh's commands run by git alone (median of 5)", g, state);
        std::printf("commands: %s\n", qPrintable(commands.join(" && ")));
        std::printf("refresh through the window, to the painted pane:  %8.1f ms = %.2f x git\n", Bench::median(walls),
                    Bench::median(walls) / g);
        std::printf("longest event-loop stall of a refresh (median of 5): %8.1f ms, worst %.1f ms (goal: at most 200)\n",
                    Bench::median(stalls), *std::max_element(stalls.begin(), stalls.end()));
        std::fflush(stdout);
    };
    measure("(untracked)");
    // Marked by the user: git's own diff then holds the whole file, past any limit of the client's.
    if (qEnvironmentVariableIsSet("BENCH_INTENT_TO_ADD")) {
        repo.git({"add", "--intent-to-add", "--", "big.log"});
        measure("(intent-to-add)");
    }
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    delete window;
    QDir::setCurrent(before);
    return 0;
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int files = argc > 1 ? atoi(argv[1]) : 2000;
    const int megabytes = argc > 2 ? atoi(argv[2]) : 50;
    TestSupport::isolateGit();
    TestSupport::Repo repo;
    repo.git({"config", "gc.auto", "0"});
    repo.commitFile("base.txt", "x\n", "base");
    Bench::pack(repo.path());
    for (int f = 0; f < files; ++f)
        repo.write(QString("new/d%1/f%2.txt").arg(f % 40).arg(f), "line one\nline two\n");
    repo.write("base.txt", "x\ny\n");
    const QString state = Bench::packState(repo.path());

    QList<double> client, cpu, alone;
    QList<Request> shapes;
    for (int run = 0; run < 5; ++run) {
        GitProcess git;
        git.workDir = repo.path();
        QElapsedTimer t;
        const double cpu0 = Bench::threadCpuMs();
        t.start();
        shapes = refresh(git, repo.path());
        client << t.nsecsElapsed() / 1e6;
        cpu << Bench::threadCpuMs() - cpu0;
        alone << gitAlone(shapes, repo.path());
    }
    int calls = 0;
    for (const Request &shape : std::as_const(shapes))
        calls += int(shape.commands.size());
    const double g = Bench::median(alone);
    std::printf("%d new files and one changed file; %d git calls\n", files, calls);
    Bench::printYardstick("the requests' commands run by git alone (median of 5)", g, state);
    std::printf("git alone, the requests' commands (median of 5):  %8.1f ms = 1.00 x git\n", g);
    std::printf("through the git layer to the end of the read:     %8.1f ms = %.2f x git\n", Bench::median(client),
                Bench::median(client) / g);
    std::printf("client's part, its thread's CPU:                  %8.1f ms = %.2f x git\n", Bench::median(cpu),
                Bench::median(cpu) / g);
    return megabytes > 0 ? bigFile(megabytes) : 0;
}
