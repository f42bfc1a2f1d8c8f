// Prints how long git takes to print a big commit and how long the client
// takes to parse it into the details cache and show it in the pane.
// Run by hand: bench_details [files=5000] [linesPerFile=40] [bigFileLines=20000]
#include "commitLayout.h"
#include "gitProcess.h"
#include "hunkWidget.h"
#include "testSupport.h"
#include "benchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>

using namespace TestSupport;

static double timedGit(const QString &dir, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessEnvironment(GitProcess::childEnvironment());
    QElapsedTimer t;
    t.start();
    p.start("git", args);
    p.waitForFinished(-1);
    const QByteArray bytes = p.readAllStandardOutput();
    const double ms = t.nsecsElapsed() / 1e6;
    if (out)
        *out = bytes;
    return ms;
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int files = args.value(1, "5000").toInt();
    const int perFile = args.value(2, "40").toInt();
    const int bigLines = args.value(3, "20000").toInt();
    isolateGit();

    Repo repo;
    // No background "gc --auto" started by the commits below runs while git is
    // timed; the repository is packed by hand before timing.
    repo.git({"config", "gc.auto", "0"});
    const int half = perFile / 2;
    for (int f = 0; f < files; ++f) {
        QByteArray text;
        for (int l = 0; l < half; ++l)
            text += "old line " + QByteArray::number(l) + " of file " + QByteArray::number(f) + "\n";
        repo.write(QString("dir%1/file%2.cpp").arg(f % 50).arg(f), text);
    }
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "base"});
    for (int f = 0; f < files; ++f) {
        QByteArray text;
        for (int l = 0; l < half; ++l)
            text += "new line " + QByteArray::number(l) + " of file " + QByteArray::number(f) + "\n";
        repo.write(QString("dir%1/file%2.cpp").arg(f % 50).arg(f), text);
    }
    QByteArray big;
    for (int l = 0; l < bigLines; ++l)
        big += "a line of the big file, number " + QByteArray::number(l) + "\n";
    repo.write("big/huge.txt", big);
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "big change"});
    const QString id = repo.head();
    // Settled as gc leaves a repository: git reads a pack, not ten thousand loose objects.
    Bench::pack(repo.path());
    const QString state = Bench::packState(repo.path());

    // The very command a click on the commit runs.
    QList<QStringList> commands;
    {
        GitProcess probe;
        probe.runCommitLog(repo.path(), id);
        commands = probe.requests.last()->commands;
        waitFor([&] { return probe.isIdle(); }, 600000);
    }
    QByteArray output;
    // Warm runs: the first one also pays for reading the new objects from disk.
    timedGit(repo.path(), commands.first());
    QList<double> gitRuns;
    for (int i = 0; i < 5; ++i)
        gitRuns << timedGit(repo.path(), commands.first(), &output);
    const double gitMs = Bench::median(gitRuns);
    QList<double> plainRuns;
    for (int i = 0; i < 5; ++i)
        plainRuns << timedGit(repo.path(), {"log", "-p", "-1", id});
    const double plainMs = Bench::median(plainRuns);
    timedGit(repo.path(), {"log", "-p", "-1", id, "--", "big/huge.txt"});
    const double bigGitMs = timedGit(repo.path(), {"log", "-p", "-1", id, "--", "big/huge.txt"});

    // The client's part, from the click to the painted file tree: the captured
    // output handed to the completion as the queue hands a finished command
    // (git's bytes; their lines are the completion's to decode), then shown in
    // a fresh pane until painted. Median of 5, each with a new runner and pane.
    QList<double> parseRuns, showRuns, treeRuns;
    CommitChanges *c = nullptr;
    CommitLayout *pane = nullptr;
    QWidget *host = nullptr;
    for (int run = 0; run < 5; ++run) {
        auto *git = new GitProcess;
        bool parsed = false;
        auto *request = new Request;
        request->path = repo.path();
        request->name = "RunCommitLog";
        request->commitId = id;
        request->stdouts = {output};
        request->stderrs = {QByteArray()};
        request->exitCodes = {0};
        request->outputs.append(output, QByteArray());
        request->done = [&](Request *) { parsed = true; };
        QElapsedTimer t;
        t.start();
        git->addRequest(request);
        waitFor([&] { return parsed; }, 600000);
        parseRuns << t.nsecsElapsed() / 1e6;
        c = git->changes.value(repo.path()).value(id);
        if (!c) {
            std::printf("no details were read\n");
            return 1;
        }
        delete host;
        host = new QWidget;
        pane = new CommitLayout();
        host->setLayout(pane);
        host->resize(1400, 800);
        host->show();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        t.restart();
        pane->displayCommit(c);
        const double modelMs = t.nsecsElapsed() / 1e6;
        host->repaint();
        QCoreApplication::processEvents();
        showRuns << t.nsecsElapsed() / 1e6;
        treeRuns << modelMs;
        // The cache and its records live on, as in the client.
    }
    const double parseMs = Bench::median(parseRuns);
    QList<double> decodeRuns;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer d;
        d.start();
        const QStringList lines = GitProcess::splitLines(output);
        decodeRuns << d.nsecsElapsed() / 1e6;
    }
    const double showMs = Bench::median(showRuns);

    // And the whole click, git included.
    QList<double> clickRuns, clickCpuRuns;
    for (int run = 0; run < 5; ++run) {
        GitProcess again;
        QElapsedTimer t;
        const double cpu0 = Bench::threadCpuMs();
        t.start();
        again.runCommitLog(repo.path(), id);
        Bench::waitFor([&] { return again.isIdle(); }, 600000);
        clickRuns << t.nsecsElapsed() / 1e6;
        clickCpuRuns << Bench::threadCpuMs() - cpu0;
    }
    const double readMs = Bench::median(clickRuns);
    const double readCpuMs = Bench::median(clickCpuRuns);
    QElapsedTimer t;

    t.restart();
    pane->updateDetails("big/huge.txt");
    QCoreApplication::processEvents();
    const double bigShowMs = t.nsecsElapsed() / 1e6;

    std::printf("commit: %d files, %d changed lines, %d-line file; log output %.1f MB\n", int(c->files.size()),
                files * perFile + bigLines, bigLines, output.size() / 1e6);
    Bench::printYardstick("git " + commands.first().join(' ') + " (median of 5)", gitMs, state);
    std::printf("git log -p -1 <id>, plain (median of 5): %8.1f ms\n", plainMs);
    std::printf("git %s (median of 5): %8.1f ms = 1.00 x git\n", qPrintable(commands.first().join(' ')), gitMs);
    std::printf("decode and parse into the cache (median of 5): %8.1f ms = %.2f x git\n", parseMs, parseMs / gitMs);
    std::printf("  of which decoding git's bytes into lines, once (median of 5): %8.1f ms\n", Bench::median(decodeRuns));
    std::printf("displayCommit, tree painted (median of 5):     %8.1f ms = %.2f x git\n", showMs, showMs / gitMs);
    std::printf("  of which displayCommit itself (median of 5): %8.1f ms\n", Bench::median(treeRuns));
    std::printf("client's part, click to painted tree:          %8.1f ms = %.2f x git (goal: at most 2)\n",
                parseMs + showMs, (parseMs + showMs) / gitMs);
    std::printf("whole read through the queue, git included (median of 5): %8.1f ms = %.2f x git\n", readMs,
                readMs / gitMs);
    std::printf("  of which the client's thread's CPU (reading the pipe, decoding, parsing): %8.1f ms = %.2f x git\n",
                readCpuMs, readCpuMs / gitMs);
    std::printf("git log -p -1 -- big file:     %8.1f ms\n", bigGitMs);
    std::printf("show the big file's diff:      %8.1f ms = %.2f x git (%d rows)\n", bigShowMs,
                bigShowMs / bigGitMs, int(pane->hunkWidget->items.size()));
    return 0;
}
