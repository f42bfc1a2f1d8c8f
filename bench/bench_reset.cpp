// Prints the figures of a hard reset on a generated history of 100,000
// commits (a side branch merged every 50): the wall time of git's own work
// (two whole-history logs and the reset) and the client's completion time,
// measured in the same run through the real git layer and main window.
//   bench_reset [repository folder to reuse or create]
// Run with QT_QPA_PLATFORM=offscreen.
#include "gitProcess.h"
#include "graphLayout.h"
#include "mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

static void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

static QByteArray git(const QString &dir, const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessEnvironment(GitProcess::childEnvironment());
    p.start("git", args);
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    return p.readAllStandardOutput() + p.readAllStandardError();
}

static void generate(const QString &dir, int total)
{
    git(dir, {"init", "-q", "-b", "main"});
    QByteArray stream;
    QTextStream out(&stream);
    int mark = 0, mainMark = 0, sideMark = 0;
    qint64 when = 1700000000;
    for (int i = 1; i <= total; ++i) {
        if (i % 50 == 25) {
            out << "commit refs/heads/side\nmark :" << ++mark << "\ncommitter Bench <b@example.com> " << when++
                << " +0000\ndata 5\nside\n\nfrom :" << mainMark << "\n\n";
            sideMark = mark;
        }
        const QByteArray text = "c " + QByteArray::number(i) + "\n";
        out << "commit refs/heads/main\nmark :" << ++mark << "\ncommitter Bench <b@example.com> " << when++
            << " +0000\ndata " << text.size() << "\n" << text;
        if (mainMark)
            out << "from :" << mainMark << "\n";
        if (i % 50 == 0 && sideMark)
            out << "merge :" << sideMark << "\n";
        out << "\n";
        mainMark = mark;
    }
    out.flush();
    git(dir, {"fast-import", "--quiet"}, stream);
    git(dir, {"reset", "-q", "--hard", "main"});
}

static bool waitIdle(GitProcess *process)
{
    QElapsedTimer t;
    t.start();
    while (!process->isIdle() && t.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return process->isIdle();
}

static double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir temp;
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path() + "/big";
    QDir().mkpath(dir);
    if (!QDir(dir + "/.git").exists()) {
        QElapsedTimer g;
        g.start();
        generate(dir, 100000);
        std::printf("generated 100000 commits in %.1f s\n", g.elapsed() / 1000.0);
    }
    const QString start = QString::fromUtf8(git(dir, {"rev-parse", "--short", "HEAD"})).trimmed();
    const QString target = QString::fromUtf8(git(dir, {"rev-parse", "--short", "HEAD~2"})).trimmed();
    const QStringList log{"log", "--all", GitProcess::historyFormat()};
    git(dir, log); // warm the cache

    // git alone: the four commands of the reset request.
    QList<double> gitAlone;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        git(dir, log);
        git(dir, {"reset", "-q"});
        git(dir, {"reset", "--hard", target, "--"});
        git(dir, log);
        gitAlone << t.nsecsElapsed() / 1e6;
        git(dir, {"reset", "-q", "--hard", start});
    }

    // The client: the same request through the git layer, with the history shown.
    qInstallMessageHandler(quiet);
    QTemporaryDir work;
    qputenv("QUILBERN_SETTINGS", (work.path() + "/settings.ini").toUtf8());
    const QString here = QDir::currentPath();
    QDir::setCurrent(work.path());
    auto *window = new MainWindow();
    GitProcess *process = window->gitProcess;
    QList<double> inGit, completion;
    int removed = 0;
    for (int i = 0; i < 3; ++i) {
        process->runOpenRepo(dir);
        waitIdle(process);
        const int before = int(window->graphLayout->histories.value(dir).size());
        process->workDir = dir;
        QElapsedTimer t;
        qint64 gitDone = -1, clientDone = -1;
        auto mark = QObject::connect(window, &MainWindow::logMessage, [&](QString, QString text) {
            if (gitDone < 0 && text.startsWith("GitProcess::finishedReset"))
                gitDone = t.nsecsElapsed();
        });
        t.start();
        process->runReset(target);
        if (!process->requests.isEmpty())
            process->requests.last()->done = [&](Request *) { clientDone = t.nsecsElapsed(); };
        while (clientDone < 0 && t.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QObject::disconnect(mark);
        inGit << gitDone / 1e6;
        completion << (clientDone - gitDone) / 1e6;
        waitIdle(process);
        removed = before - int(window->graphLayout->histories.value(dir).size());
        git(dir, {"reset", "-q", "--hard", start});
    }
    delete window;
    QDir::setCurrent(here);

    std::printf("history: 100000 commits; reset to HEAD~2 drops a merge and its first parent "
                "(%d rows left the shown history)\n", removed);
    std::printf("git alone, two log --all + reset -q + reset --hard: median %.1f ms\n", median(gitAlone));
    std::printf("through the git layer, until the completion starts:  median %.1f ms\n", median(inGit));
    std::printf("client completion (compare, remove rows, HEAD mark):  median %.1f ms\n", median(completion));
    std::printf("ratio client / git: %.3f (goal: at most 0.5)\n",
                median(completion) / qMax(1.0, median(gitAlone)));
    return 0;
}
