// Prints how long a stage waits for git that does not answer, against git
// add alone, in the real main window (offscreen):
//   bench_queue [hook seconds, default 20]
// 1. a background fetch from an HTTP origin that accepts and never answers;
// 2. 30 tabs at the five-minute refresh, origins answering in 0.3 s, the stage
//    made 0.5 s after it (with the event loop's longest stall);
// 3. a pre-commit hook sleeping in tab A, the stage in tab B.
#include "benchSupport.h"
#include "graphLayout.h"
#include "mainwindow.h"
#include "repoTab.h"
#include "statusBar.h"
#include "updateTestServer.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

using namespace Bench;

// Makes the directory with any missing parents, then a repository on branch main with one commit
// of a.txt, so later adds and diffs have a HEAD to compare against; it returns the path so callers
// can use the call inline.
static QString makeRepo(const QString &dir)
{
    QDir().mkpath(dir);
    git(dir, {"init", "-q", "-b", "main"});
    git(dir, {"config", "user.name", "Bench"});
    git(dir, {"config", "user.email", "b@example.com"});
    QFile f(dir + "/a.txt");
    f.open(QIODevice::WriteOnly);
    f.write("a\n");
    f.close();
    git(dir, {"add", "a.txt"});
    git(dir, {"commit", "-q", "-m", "first"});
    return dir;
}

static bool staged(const QString &repo, const QString &file)
{
    // Lists the paths whose index entry differs from HEAD, one per line, and looks for the UTF-8
    // bytes of file among them, so file must be given relative to the repository root, as git
    // prints it.
    return git(repo, {"diff", "--cached", "--name-only"}).split('\n').contains(file.toUtf8());
}

static void writeNew(const QString &path)
{
    // The QFile closes when it leaves scope, so the content is on disk once the call returns.
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("new\n");
}

// ms until the file is staged, measured from now; the stage runs through the window.
static double stageAndWait(MainWindow *w, const QString &repo, const QString &file, const std::function<void()> &onTick = {})
{
    // The file is written before the timer starts, so only the stage and the wait for it are
    // measured.
    writeNew(repo + "/" + file);
    QElapsedTimer t;
    t.start();
    // The stage acts on the process's current workDir, so it is pointed at this repository first;
    // scenario 3 has just set it to the other tab's repository for the commit.
    w->gitProcess->workDir = repo;
    w->gitProcess->runStageFiles({file});
    // Each poll calls onTick before checking, so a caller can sample the window while the stage is
    // still pending; every check runs git diff itself.
    waitFor([&] {
        if (onTick)
            onTick();
        return staged(repo, file);
    });
    // Nanoseconds to milliseconds as a double, e.g. 1,500,000 ns gives 1.5 ms.
    return t.nsecsElapsed() / 1e6;
}

// The baseline: the same kind of add run directly, outside the window's queue; the reset unstages
// alone.txt again, so it does not show up in a later staged() check or commit.
static double gitAddAlone(const QString &repo)
{
    writeNew(repo + "/alone.txt");
    const double ms = timedGit(repo, {"add", "--", "alone.txt"});
    git(repo, {"reset", "-q", "--", "alone.txt"});
    return ms;
}

static int said(const QStringList &messages, const QString &part)
{
    // Counts the messages that contain part anywhere, case-sensitively.
    return int(messages.filter(part).size());
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A non-numeric argument gives 0, so the hook then sleeps 0 seconds.
    const int hookSeconds = argc > 1 ? QString(argv[1]).toInt() : 20;
    QTemporaryDir temp;
    QTemporaryDir work;
    qputenv("QUILBERN_SETTINGS", (work.path() + "/settings.ini").toUtf8());
    QDir::setCurrent(work.path());
    auto *window = new MainWindow();
    QStringList messages;
    // Every log message is kept as "type: text", so said() can count how often a given note
    // appeared.
    QObject::connect(window, &MainWindow::logMessage, [&](QString type, QString text) { messages << type + ": " + text; });
    GitProcess *process = window->gitProcess;
    // A shorter limit than the client's own, so the run does not take minutes.
    GitProcess::limits().backgroundFetchMs = 10000;

    // 1. A fetch from an origin that never answers.
    {
        UpdateTestServer server;
        UpdateTestServer::Reply never;
        never.never = true;
        // With no route set, every request gets this reply, which never answers.
        server.setFallback(never);
        const QString repo = makeRepo(temp.path() + "/hung");
        git(repo, {"remote", "add", "origin", server.url("/origin.git")});
        process->runOpenRepo(repo);
        waitFor([&] { return process->isIdle(); });
        const double alone = gitAddAlone(repo);
        // Cleared after the open, so the count printed below covers only this fetch.
        messages.clear();
        QElapsedTimer fetch;
        fetch.start();
        window->graphLayout->refresh();
        // The stage starts only once the server has the request, so the fetch is already hanging.
        waitFor([&] { return !server.requests.isEmpty(); });
        const double landed = stageAndWait(window, repo, "new.txt");
        waitFor([&] { return process->isIdle(); });
        const double ended = fetch.nsecsElapsed() / 1e6;
        std::printf("origin that never answers, background fetch running:\n");
        std::printf("  stage landed after %8.1f ms = %.1f x git add alone (%.1f ms); goal within 1000 ms\n", landed,
                    landed / alone, alone);
        std::printf("  fetch ended after  %8.1f ms (limit %d ms, restarted once behind the stage); messages: %d (goal 1)\n",
                    ended, GitProcess::limits().backgroundFetchMs, said(messages, "gave no answer"));
        window->repoTab->removeRepo(0);
    }

    // 2. 30 tabs at the five-minute refresh.
    {
        QStringList repos;
        for (int i = 0; i < 30; ++i) {
            const QString repo = makeRepo(temp.path() + QString("/tab%1").arg(i));
            const QString origin = temp.path() + QString("/origin%1.git").arg(i);
            // Each tab gets its own bare origin, cloned from it before the remote is added.
            git(temp.path(), {"clone", "-q", "--bare", repo, origin});
            git(repo, {"remote", "add", "origin", origin});
            // The server side of every fetch sleeps 0.3 s before upload-pack starts, which is how
            // each origin answers in 0.3 s.
            git(repo, {"config", "remote.origin.uploadpack", "sleep 0.3; git-upload-pack"});
            process->runOpenRepo(repo);
            repos << repo;
        }
        waitFor([&] { return process->isIdle(); });
        runFor(300);
        const QString repo = repos.at(7);
        const double alone = gitAddAlone(repo);
        // One fetch run directly, for comparison with what the queue does.
        const double fetchAlone = timedGit(repo, {"fetch", "--all"});
        StallMeter probe;
        probe.start();
        window->graphLayout->refresh();
        // Half a second of the refresh runs before the stage is asked for.
        runFor(500);
        const double landed = stageAndWait(window, repo, "new.txt");
        QElapsedTimer rest;
        // Started once the stage has landed: how long the remaining fetches keep the queue busy.
        rest.start();
        waitFor([&] { return process->isIdle(); });
        const double stall = probe.stop();
        std::printf("30 tabs at the five-minute refresh, origins answering in 0.3 s (git fetch alone %.1f ms):\n",
                    fetchAlone);
        std::printf("  stage made 0.5 s later landed after %8.1f ms = %.1f x git add alone (%.1f ms); goal within 1000 ms\n",
                    landed, landed / alone, alone);
        std::printf("  the fetches went on %.1f ms; longest stall of the event loop %.1f ms (goal under 200 ms)\n",
                    rest.nsecsElapsed() / 1e6, stall);
        while (window->repoTab->count() > 0)
            window->repoTab->removeRepo(0);
    }

    // 3. A pre-commit hook that sleeps in tab A, a stage in tab B.
    {
        const QString a = makeRepo(temp.path() + "/hooked");
        const QString b = makeRepo(temp.path() + "/beside");
        QDir().mkpath(a + "/.git/hooks");
        QFile hook(a + "/.git/hooks/pre-commit");
        hook.open(QIODevice::WriteOnly);
        hook.write("#!/bin/sh\nsleep " + QByteArray::number(hookSeconds) + "\n");
        hook.close();
        // git runs the hook only when it is executable.
        hook.setPermissions(hook.permissions() | QFileDevice::ExeOwner);
        writeNew(a + "/x.txt");
        // Staged directly, so the commit has something to record and reaches the hook.
        git(a, {"add", "x.txt"});
        process->runOpenRepo(a);
        process->runOpenRepo(b);
        waitFor([&] { return process->isIdle(); });
        const double alone = gitAddAlone(b);
        // The commit runs in A; stageAndWait then switches workDir to B.
        process->workDir = a;
        process->runCommit("with hook");
        QElapsedTimer t;
        t.start();
        double saidAt = -1;
        QString note;
        const double landed = stageAndWait(window, b, "new.txt", [&] {
            // Only the first non-empty text is recorded; if the label never shows text, saidAt
            // stays -1 and is printed as such.
            if (saidAt < 0 && !window->appStatusBar->waitLabel->text().isEmpty()) {
                saidAt = t.nsecsElapsed() / 1e6;
                note = window->appStatusBar->waitLabel->text();
            }
        });
        waitFor([&] { return process->isIdle(); });
        std::printf("pre-commit hook sleeping %d s in tab A, stage in tab B:\n", hookSeconds);
        std::printf("  status bar said \"%s\" after %.1f ms (goal within 1000 ms; the note is due once the stage has waited 1000 ms)\n",
                    qPrintable(note), saidAt);
        std::printf("  stage landed after %8.1f ms = %.1f x git add alone (%.1f ms), behind the user's own commit\n",
                    landed, landed / alone, alone);
    }
    // Silenced before the window is deleted, so nothing logged during teardown is printed.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    delete window;
    return 0;
}
