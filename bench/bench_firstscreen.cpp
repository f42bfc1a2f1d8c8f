// First screen: from process start to the painted history rows, for the client,
// gitk and qgit on the same histories, in one run: a generated one of 100,000
// commits (or the folder given) and a wide one, 65 lanes within its first 400
// rows above 20,000 commits.
//   bench_firstscreen <path to Quilbern> [repository folder to reuse or create]
// Every program runs in the same Xvfb server with openbox; the probe is the
// same for all: the screen is grabbed every few milliseconds, and the first
// screen counts whose 8x8 blocks in the upper half (where all three list the
// history; details panes and status lines below fill in later), of those that
// the program's settled screen (after 8 s) changed from the empty screen and
// that keep their settled pixels once shown, already show them for at least 95 %. gitk and qgit (Debian packages) are skipped with a
// message when they are not installed.
#include "benchSupport.h"
#include "wideHistory.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

using namespace Bench;

namespace {

constexpr int settleMs = 8000;

QList<uint> blocks(const QImage &screen)
{
    const QImage img = screen.convertToFormat(QImage::Format_RGB32);
    const int bw = (img.width() + 7) / 8, bh = (img.height() + 7) / 8;
    QList<uint> out(bw * bh, 0);
    for (int y = 0; y < img.height(); ++y) {
        const uint *line = reinterpret_cast<const uint *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            uint &h = out[(y / 8) * bw + x / 8];
            h = h * 16777619u ^ (line[x] & 0xffffff);
        }
    }
    return out;
}

QList<uint> grab()
{
    return blocks(QGuiApplication::primaryScreen()->grabWindow(0).toImage());
}

struct Program {
    QString name;
    QString binary;
    QStringList args;
    QString workDir;
    QProcessEnvironment env;
};

// Milliseconds from start to the first screen that meets the rule, or -1;
// *mapped gets the time of the first screen that differs from the empty one
// (the window is up), or -1.
double firstScreen(const Program &p, double *mapped)
{
    *mapped = -1;
    const QList<uint> empty = grab();
    QList<QPair<double, QList<uint>>> frames;
    QProcess process;
    process.setWorkingDirectory(p.workDir);
    process.setProcessEnvironment(p.env);
    process.setProgram(p.binary);
    process.setArguments(p.args);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    process.start();
    // QUILBERN_BENCH_SHOTS=<folder> keeps a picture every 25 ms of the first second, for a look by eye.
    const QString shots = qEnvironmentVariable("QUILBERN_BENCH_SHOTS");
    static QMap<QString, int> runs;
    const int run = runs[p.name]++;
    double lastShot = -25;
    while (t.elapsed() < settleMs) {
        const double now = t.nsecsElapsed() / 1e6;
        if (!shots.isEmpty() && now < 1000 && now - lastShot >= 25) {
            const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            frames.append({now, blocks(image)});
            image.save(QString("%1/%2-%3-%4.png").arg(shots, p.name).arg(run).arg(int(now), 4, 10, QChar('0')));
            lastShot = now;
        } else {
            frames.append({now, grab()});
        }
        QThread::msleep(2);
    }
    const QList<uint> settled = grab();
    process.kill();
    process.waitForFinished(5000);
    // Blocks that show something at the end and, once they show it, keep it:
    // progress bars, counters and loading notes that come and go do not count.
    QList<int> changed;
    for (int i = 0; i < settled.size() / 2; ++i) {
        if (settled.at(i) == empty.at(i))
            continue;
        bool reached = false, stable = true;
        for (const auto &frame : frames) {
            if (frame.second.at(i) == settled.at(i))
                reached = true;
            else if (reached)
                stable = false;
        }
        if (stable)
            changed.append(i);
    }
    for (const auto &frame : frames) {
        if (frame.second != empty) {
            *mapped = frame.first;
            break;
        }
    }
    if (changed.size() < 50)
        return -1;
    for (const auto &frame : frames) {
        int same = 0;
        for (int i : changed)
            if (frame.second.at(i) == settled.at(i))
                ++same;
        if (same >= changed.size() * 95 / 100)
            return frame.first;
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_firstscreen <path to Quilbern> [repository folder]\n");
        return 2;
    }
    const QString client = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) {
        std::printf("skipped: Xvfb is not installed\n");
        return 0;
    }
    // A server of its own, with a window manager, for every program alike.
    const QString display = ":87";
    QProcess xvfb;
    xvfb.start("Xvfb", {display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    QThread::msleep(1500);
    qputenv("DISPLAY", display.toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QProcess wm;
    if (!QStandardPaths::findExecutable("openbox").isEmpty()) {
        wm.start("openbox", {});
        QThread::msleep(1000);
    } else {
        std::printf("note: openbox is not installed; running without a window manager\n");
    }

    QTemporaryDir temp;
    char *noArgs[] = {argv[0]};
    const QString dir = history(argc > 2 ? 2 : 1, argc > 2 ? argv + 1 : noArgs, temp.path());
    const QString wide = temp.path() + "/wide";
    importHistory(wide, WideHistory::merged(64, 20000).fastImport());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.remove("QT_QPA_PLATFORM");
    env.insert("HOME", temp.path());

    QList<QPair<QString, QString>> histories{{"long", dir}, {"wide", wide}};
    QStringList report;
    for (const auto &[label, path] : histories) {
        git(path, {"log", "--all", "-400", "--oneline"}); // a warm cache for everyone
        printYardstick(label + " history: git log --all -400 --oneline (the peers are the measure here)",
                       timedGit(path, {"log", "--all", "-400", "--oneline"}), packState(path));
        // The client opens the history as a saved tab, as it would at any start.
        const QString clientDir = temp.path() + "/client-" + label;
        QDir().mkpath(clientDir);
        {
            QFile settings(clientDir + "/settings.ini");
            settings.open(QIODevice::WriteOnly);
            settings.write(("[tabs]\ntab_0_path=" + path + "\ntab_0_name=" + label + "\nselected_tab=0\n").toUtf8());
        }
        QProcessEnvironment clientEnv = env;
        clientEnv.insert("QUILBERN_SETTINGS", clientDir + "/settings.ini");

        QList<Program> programs = {{"Quilbern", client, {}, clientDir, clientEnv}};
        for (const QString &peer : {QString("gitk"), QString("qgit")}) {
            const QString found = QStandardPaths::findExecutable(peer);
            if (found.isEmpty())
                std::printf("skipped %s: not installed (Debian package \"%s\")\n", qPrintable(peer), qPrintable(peer));
            else
                programs.append({peer, found, {"--all"}, path, env});
        }

        QMap<QString, QList<double>> times, mappedTimes;
        for (int run = 0; run < 5; ++run) {
            for (const Program &p : programs) {
                double mapped = -1;
                times[p.name] << firstScreen(p, &mapped);
                mappedTimes[p.name] << mapped;
            }
        }

        const double base = median(times.value("Quilbern"));
        report << QString("%1 history: %2; first screen, median of 5 (-1: the rule was never met)").arg(label, path);
        for (const Program &p : programs) {
            const double m = median(times.value(p.name));
            QStringList all;
            for (double v : times.value(p.name))
                all << QString::number(v, 'f', 0);
            report << QString::asprintf("%-9s %8.0f ms = %.2f x Quilbern   (runs: %s); window up after %.0f ms",
                                        qPrintable(p.name), m, m / base, qPrintable(all.join(' ')),
                                        median(mappedTimes.value(p.name)));
        }
        if (times.contains("gitk"))
            report << QString::asprintf("Quilbern / gitk: %.2f (goal: at most 0.5)", base / median(times.value("gitk")));
    }

    wm.kill();
    wm.waitForFinished(3000);
    xvfb.kill();
    xvfb.waitForFinished(3000);
    for (const QString &line : std::as_const(report))
        std::printf("%s\n", qPrintable(line));
    return 0;
}
