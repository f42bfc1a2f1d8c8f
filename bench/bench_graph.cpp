// Prints the figures of the history graph on a generated repository of
// 100,000 commits with a merge every 50 commits:
//   bench_graph [repository folder to reuse or create]
// Run with QT_QPA_PLATFORM=offscreen.
#include "commitInfo.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "graphModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

static void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

static long residentKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

static double threadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static double childrenCpuMs()
{
    rusage ru;
    getrusage(RUSAGE_CHILDREN, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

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
    return p.readAllStandardOutput();
}

// main gets 100,000 commits; a side branch forks every 50 and is merged back 25 later.
static void generate(const QString &dir, int total)
{
    git(dir, {"init", "-q", "-b", "main"});
    QByteArray stream;
    QTextStream out(&stream);
    int mark = 0;
    int mainMark = 0;
    int sideMark = 0;
    qint64 when = 1700000000;
    for (int i = 1; i <= total; ++i) {
        if (i % 50 == 25) {
            out << "commit refs/heads/side\nmark :" << ++mark << "\ncommitter Bench <b@example.com> " << when++
                << " +0000\ndata 4\nside\nfrom :" << mainMark << "\n\n";
            sideMark = mark;
        }
        out << "commit refs/heads/main\nmark :" << ++mark << "\ncommitter Bench <b@example.com> " << when++
            << " +0000\ndata " << QByteArray::number(i).size() + 2 << "\nc " << i << "\n";
        if (mainMark)
            out << "from :" << mainMark << "\n";
        if (i % 50 == 0 && sideMark)
            out << "merge :" << sideMark << "\n";
        out << "\n";
        mainMark = mark;
    }
    out.flush();
    git(dir, {"fast-import", "--quiet"}, stream);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir temp;
    QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path() + "/big";
    QDir().mkpath(dir);
    if (!QDir(dir + "/.git").exists()) {
        QElapsedTimer g;
        g.start();
        generate(dir, 100000);
        std::printf("generated 100000 commits in %.1f s\n", g.elapsed() / 1000.0);
    }
    const QStringList logArgs{"log", "--all", "-400", GitProcess::historyFormat()};
    git(dir, logArgs); // warm the cache

    QList<double> gitMs;
    QByteArray output;
    const double childBefore = childrenCpuMs();
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        output = git(dir, logArgs);
        gitMs << t.nsecsElapsed() / 1e6;
    }
    const double gitCpu = (childrenCpuMs() - childBefore) / 5;

    std::sort(gitMs.begin(), gitMs.end());

    qInstallMessageHandler(quiet);
    GraphLayout layout;
    QList<double> clientMs;
    QList<double> clientCpu;
    long rssBefore = 0, rssAfter = 0, firstGrowth = 0;
    double parseMs = 0;
    int rows = 0;
    for (int i = 0; i < 5; ++i) {
        rssBefore = residentKb();
        QElapsedTimer t;
        const double cpu0 = threadCpuMs();
        t.start();
        QList<CommitInfo *> history;
        for (const QString &line : QString::fromUtf8(output).split('\n'))
            if (GitProcess::isHistoryLine(line))
                history << GitProcess::commitFromLog(line);
        parseMs = t.nsecsElapsed() / 1e6;
        layout.setPath(dir + QString::number(i));
        layout.displayHistory(history);
        clientMs << t.nsecsElapsed() / 1e6;
        clientCpu << threadCpuMs() - cpu0;
        rssAfter = residentKb();
        if (i == 0)
            firstGrowth = rssAfter - rssBefore;
        rows = history.size();
        // Only the latest history stays: the next run measures the same growth.
        layout.removeHistory(dir + QString::number(i));
        if (i < 4)
            layout.setPath(dir + "-none"), layout.showHistory(dir + "-none");
    }
    std::sort(clientMs.begin(), clientMs.end());
    std::sort(clientCpu.begin(), clientCpu.end());
    layout.setPath(dir);
    {
        QList<CommitInfo *> history;
        for (const QString &line : QString::fromUtf8(output).split('\n'))
            if (GitProcess::isHistoryLine(line))
                history << GitProcess::commitFromLog(line);
        layout.displayHistory(history);
    }

    QElapsedTimer reloadTimer;
    reloadTimer.start();
    for (int i = 0; i < 10; ++i)
        layout.updateView();
    const double reloadMs = reloadTimer.nsecsElapsed() / 1e6 / 10;

    // One tick over all rows, every row pending.
    GraphModel *model = layout.model;
    QList<double> tickUs;
    for (int i = 0; i < 200; ++i) {
        for (CommitInfo *c : model->rows)
            c->restart();
        QElapsedTimer t;
        t.start();
        model->animate(0, rows);
        tickUs << t.nsecsElapsed() / 1e3;
    }
    std::sort(tickUs.begin(), tickUs.end());

    QList<CommitInfo *> bare;
    for (int i = 0; i < 400; ++i)
        bare << new CommitInfo();
    // Where the drawing time goes: one element of each kind on 400 fresh rows.
    const auto drawMs = [&bare](ElemType type, int a, int b) {
        QElapsedTimer t;
        t.start();
        for (CommitInfo *c : bare)
            c->add(type, "red", a, b);
        return t.nsecsElapsed() / 1e6;
    };
    const double circleMs = drawMs(Circle, 0, 0);
    const double verticalMs = drawMs(TopLine, 1, 1);
    const double curveMs = drawMs(BottomLine, 0, 1);
    qDeleteAll(bare);
    qInstallMessageHandler(nullptr);
    const double gitMedian = gitMs.at(gitMs.size() / 2);
    const double clientMedian = clientMs.at(clientMs.size() / 2);
    std::printf("rows: %d\n", rows);
    std::printf("git log --all -400 (median of 5): %.1f ms\n", gitMedian);
    std::printf("output to populated table (median of 5): %.1f ms = %.2f x git\n", clientMedian,
                clientMedian / gitMedian);
    std::printf("cpu time: git %.1f ms, client %.1f ms = %.2f x git\n", gitCpu, clientCpu.at(2), clientCpu.at(2) / gitCpu);
    std::printf("  drawing 400 circles / vertical lines / curves into six frames: %.1f / %.1f / %.1f ms\n",
                circleMs, verticalMs, curveMs);
    std::printf("  a table reload of the laid-out rows alone: %.1f ms\n", reloadMs);
    std::printf("  of which parsing the lines into rows: %.1f ms\n", parseMs);
    std::printf("resident memory per laid-out row: %.1f KB (%ld KB for %d rows, first layout of the run)\n",
                double(firstGrowth) / rows, firstGrowth, rows);
    std::printf("animation tick over %d rows (median of 200): %.1f us = %.2f %% of 50 ms\n", rows,
                tickUs.at(tickUs.size() / 2), tickUs.at(tickUs.size() / 2) / 500.0);
    return 0;
}
