// Prints the figures of a hard reset on a generated history of 100,000
// commits (a side branch merged every 50), through the real git layer and main
// window, against the same commands run by git alone in the same run.
// The client's part is everything its own thread does for the request:
// reading git's output, converting it to lines, and the completion.
//   bench_reset [repository folder to reuse or create]
#include "benchSupport.h"
#include "commitInfo.h"
#include "graphLayout.h"
#include "mainwindow.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>

using namespace Bench;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir temp;
    const QString dir = history(argc, argv, temp.path());
    const QString start = QString::fromUtf8(git(dir, {"rev-parse", "--short", "HEAD"})).trimmed();
    const QString target = QString::fromUtf8(git(dir, {"rev-parse", "--short", "HEAD~2"})).trimmed();
    const QString state = packState(dir);

    QTemporaryDir work;
    qputenv("QUILBERN_SETTINGS", (work.path() + "/settings.ini").toUtf8());
    QDir::setCurrent(work.path());
    auto *window = new MainWindow();
    GitProcess *process = window->gitProcess;
    QList<double> wall, cpu, gitAlone;
    QList<QStringList> commands;
    int removed = 0;
    for (int i = 0; i < 5; ++i) {
        process->runOpenRepo(dir);
        waitFor([&] { return process->isIdle(); });
        QSet<QString> before;
        for (const CommitInfo *row : window->graphLayout->histories.value(dir))
            before.insert(row->hash);
        process->workDir = dir;
        bool done = false;
        QElapsedTimer t;
        const double cpu0 = threadCpuMs();
        t.start();
        process->runReset(target);
        // The reset runs as two requests: the check of the target, whose
        // completion queues the reset itself next.
        Request *check = process->requests.last();
        commands = check->commands;
        onFollowUp(process, check, "RunReset", [&](Request *reset) {
            if (reset)
                commands += reset->commands;
        }, &done);
        waitFor([&] { return done; });
        wall << t.nsecsElapsed() / 1e6;
        cpu << threadCpuMs() - cpu0;
        waitFor([&] { return process->isIdle(); });
        QSet<QString> after;
        for (const CommitInfo *row : window->graphLayout->histories.value(dir))
            after.insert(row->hash);
        removed = int(before.subtract(after).size());
        git(dir, {"reset", "-q", "--hard", start});

        // git alone: the very commands of that request, one after the other.
        t.restart();
        for (const QStringList &command : commands)
            git(dir, command);
        gitAlone << t.nsecsElapsed() / 1e6;
        git(dir, {"reset", "-q", "--hard", start});
    }
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    delete window;

    const double g = median(gitAlone);
    std::printf("history: 100000 commits; reset to HEAD~2 (%d commits left the shown history)\n", removed);
    QStringList shown;
    for (const QStringList &c : commands)
        shown << "git " + c.join(' ');
    std::printf("commands: %s\n", qPrintable(shown.join(" && ")));
    printYardstick("the request's commands run by git alone (median of 5)", g, state);
    std::printf("git alone, the request's commands (median of 5): %8.1f ms = 1.00 x git\n", g);
    std::printf("through the git layer to the end of the completion: %8.1f ms = %.2f x git\n", median(wall),
                median(wall) / g);
    std::printf("client's part, its thread's CPU (reading, converting, completing): %8.1f ms = %.2f x git\n",
                median(cpu), median(cpu) / g);
    return 0;
}
