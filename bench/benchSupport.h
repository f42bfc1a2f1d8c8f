#pragma once
// What the benchmarks share: git with the client's environment, the generated
// history, timing and memory figures.
#include "gitProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>
#include <functional>
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <sys/resource.h>

namespace Bench {

// indexFile, when given, stands for the repository's index (GIT_INDEX_FILE).
inline QByteArray git(const QString &dir, const QStringList &args, const QByteArray &input = {},
                      const QString &indexFile = {})
{
    QProcess p;
    p.setWorkingDirectory(dir);
    QProcessEnvironment env = GitProcess::childEnvironment();
    if (!indexFile.isEmpty())
        env.insert("GIT_INDEX_FILE", indexFile);
    p.setProcessEnvironment(env);
    p.start("git", args);
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    return p.readAllStandardOutput() + p.readAllStandardError();
}

// Wall time of one git command, its output read to the end.
inline double timedGit(const QString &dir, const QStringList &args)
{
    QElapsedTimer t;
    t.start();
    git(dir, args);
    return t.nsecsElapsed() / 1e6;
}

// The repository as git keeps it once settled: every object in one pack, as
// gc leaves it (loose objects make git itself several times slower).
inline void pack(const QString &dir)
{
    git(dir, {"repack", "-a", "-d", "-q"});
}

// "packed" when no object is loose, else how many are.
inline QString packState(const QString &dir)
{
    int loose = -1, packs = 0;
    for (const QByteArray &line : git(dir, {"count-objects", "-v"}).split('\n')) {
        if (line.startsWith("count: "))
            loose = line.mid(7).toInt();
        else if (line.startsWith("packs: "))
            packs = line.mid(7).toInt();
    }
    if (loose == 0)
        return QString("packed (%1 pack%2, no loose objects)").arg(packs).arg(packs == 1 ? "" : "s");
    return QString("NOT packed (%1 loose objects, %2 packs)").arg(loose).arg(packs);
}

// The yardstick line every benchmark prints: what git alone did, and how the
// repository was kept when the timing began (packState then).
inline void printYardstick(const QString &what, double ms, const QString &state)
{
    std::printf("git yardstick: %s = %.1f ms; repository %s\n", qPrintable(what), ms, qPrintable(state));
}

// A new repository made from a fast-import stream, main checked out; a
// branch "scratch" the stream made its commits on goes again; packed.
inline void importHistory(const QString &dir, const QByteArray &stream)
{
    QDir().mkpath(dir);
    git(dir, {"init", "-q", "-b", "main"});
    git(dir, {"config", "gc.auto", "0"});
    git(dir, {"fast-import", "--quiet"}, stream);
    git(dir, {"update-ref", "-d", "refs/heads/scratch"});
    git(dir, {"reset", "-q", "--hard", "main"});
    pack(dir);
}

// main gets `total` commits; a side branch forks every 50 and is merged back 25 later.
inline void generate(const QString &dir, int total)
{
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
    importHistory(dir, stream);
}

// The history folder given on the command line, or a generated one.
inline QString history(int argc, char **argv, const QString &temp, int total = 100000)
{
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp + "/big";
    if (!QDir(dir + "/.git").exists()) {
        QElapsedTimer g;
        g.start();
        generate(dir, total);
        std::printf("generated %d commits in %.1f s\n", total, g.elapsed() / 1000.0);
    }
    return dir;
}

inline double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

inline double threadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

inline double processCpuMs()
{
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

inline long residentKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Runs the event loop until done() holds, sleeping between events (a busy
// loop would count as the client's CPU).
inline bool waitFor(const std::function<bool()> &done, int timeoutMs = 600000)
{
    QElapsedTimer t;
    t.start();
    QTimer wake;
    wake.start(10);
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// For a request whose completion queues a second one right behind it: calls
// finished with the second once it has completed (null when none came), and
// then sets *done.
inline void onFollowUp(GitProcess *process, Request *first, const QString &name,
                       const std::function<void(Request *)> &finished, bool *done)
{
    const auto queueNext = first->done;
    first->done = [=](Request *r) {
        if (queueNext)
            queueNext(r);
        Request *next = process->requests.value(process->currentRequest + 1);
        if (!next || next->name != name) {
            finished(nullptr);
            *done = true;
            return;
        }
        next->done = [=](Request *completed) {
            finished(completed);
            *done = true;
        };
    };
}

// The longest time the event loop stood still while it lives: the longest gap
// of a 5 ms timer, the gap still open counted when asked.
class StallMeter {
public:
    StallMeter()
    {
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [this] {
            worst = std::max(worst, gap.nsecsElapsed() / 1e6);
            gap.restart();
        });
        tick.start();
        gap.start();
    }
    double longest() const { return std::max(worst, gap.nsecsElapsed() / 1e6); }
    // Measuring afresh from now; stop gives the longest stall since.
    void start()
    {
        worst = 0;
        gap.restart();
        tick.start();
    }
    double stop()
    {
        const double result = longest();
        tick.stop();
        return result;
    }

private:
    QTimer tick;
    QElapsedTimer gap;
    double worst = 0;
};

// The event loop alone for a while.
inline void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace Bench
