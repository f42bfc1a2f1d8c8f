// Prints the figures of opening a history in the real main window, on a
// generated repository of 100,000 commits with a merge every 50 commits and
// on a wide one (65 lanes within its first 400 rows, 20,000 commits below):
//   bench_graph [repository folder to reuse or create]
// The open runs through the git layer as the client's does: git's output is
// read and converted, the rows laid out and drawn, the table shown and painted
// in an offscreen window, and every trace line goes to the log as in the client.
// The yardstick is the very git command that open request runs. Last, the
// lane layout alone of 400 rows at 5, 15, 30 and 65 lanes.
#include "benchSupport.h"
#include "commitInfo.h"
#include "graphLayout.h"
#include "graphModel.h"
#include "graphView.h"
#include "mainwindow.h"
#include "wideHistory.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>

using namespace Bench;

// Notes each paint of the table once rows are there.
class PaintProbe : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && armed)
            painted = true;
        return false;
    }
    bool armed = false;
    bool painted = false;
};

struct OpenFigures {
    double gitMs = 0;
    double wallMs = 0;
    double cpuMs = 0;
    long growthKb = 0;
    int rows = 0;
    int lanes = 0;
    QString command;
};

// Five opens of one history, each under another path so that every open lays
// out and draws anew, against five runs of the open request's own git command.
OpenFigures openFigures(MainWindow *window, PaintProbe &probe, const QString &dir, const QString &scratch)
{
    GitProcess *process = window->gitProcess;
    GraphLayout *layout = window->graphLayout;
    OpenFigures out;
    process->runOpenRepo(dir);
    const QList<QStringList> commands = process->requests.last()->commands;
    waitFor([&] { return process->isIdle(); });
    runFor(300);
    QList<double> gitMs;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        for (const QStringList &command : commands)
            git(dir, command);
        gitMs << t.nsecsElapsed() / 1e6;
    }

    QList<double> wallMs, cpuMs;
    for (int i = 0; i < 5; ++i) {
        const QString path = scratch + QString::number(i);
        QFile::link(dir, path);
        const long rss0 = residentKb();
        probe.painted = false;
        probe.armed = false;
        QElapsedTimer t;
        const double cpu0 = threadCpuMs();
        t.start();
        process->runOpenRepo(path);
        waitFor([&] {
            if (!probe.armed && layout->histories.value(path).size() > 1)
                probe.armed = true;
            return probe.painted;
        });
        wallMs << t.nsecsElapsed() / 1e6;
        cpuMs << threadCpuMs() - cpu0;
        out.rows = int(layout->histories.value(path).size());
        out.lanes = WideHistory::widest(layout->histories.value(path));
        if (i == 0)
            out.growthKb = residentKb() - rss0;
        waitFor([&] { return process->isIdle(); });
    }
    out.gitMs = median(gitMs);
    out.wallMs = median(wallMs);
    out.cpuMs = median(cpuMs);
    out.command = commands.value(0).join(' ');
    return out;
}

void printOpen(const char *name, const OpenFigures &f)
{
    std::printf("%s history: %d rows shown, widest %d lanes\n", name, f.rows, f.lanes);
    std::printf("  git alone (median of 5):                       %8.1f ms = 1.00 x git\n", f.gitMs);
    std::printf("  open to painted table, wall (median of 5):     %8.1f ms = %.2f x git\n", f.wallMs,
                f.wallMs / f.gitMs);
    std::printf("  client's own part, its thread's CPU (median):  %8.1f ms = %.2f x git (goal: at most 3)\n",
                f.cpuMs, f.cpuMs / f.gitMs);
}

// The lane layout alone: 400 rows, the widest part on top, laid out afresh
// (strings, lanes and the strokes each row records), its thread's CPU.
void layoutByWidth()
{
    std::printf("lane layout of 400 rows (median of 9, its thread's CPU):\n");
    double firstMs = 0;
    qint64 firstLaneRows = 0;
    for (int lanes : {5, 15, 30, 65}) {
        const int wide = int(WideHistory::merged(lanes - 1, 0).commits.size());
        const WideHistory::History h = WideHistory::merged(lanes - 1, 400 - wide);
        QList<double> ms, againMs;
        int widest = 0;
        qint64 laneRows = 0;
        for (int i = 0; i < 9; ++i) {
            QList<CommitInfo *> rows = h.rows();
            GraphLayout layout;
            layout.setPath("/nonexistent/bench-layout");
            const double cpu0 = threadCpuMs();
            layout.displayHistory(rows);
            ms << threadCpuMs() - cpu0;
            widest = WideHistory::widest(rows);
            laneRows = 0;
            for (const CommitInfo *c : rows)
                laneRows += c->lanesAbove.size();
            // Laid out again with colours kept, one new branch on top: every row shifts one lane right.
            auto *tip = new CommitInfo();
            tip->hash = "tip";
            tip->parents = {rows.last()->hash};
            layout.histories["/nonexistent/bench-layout"].prepend(tip);
            const double again0 = threadCpuMs();
            layout.relayout("/nonexistent/bench-layout");
            againMs << threadCpuMs() - again0;
        }
        const double m = median(ms);
        std::printf("  widest %2d lanes, %5lld lane-rows: %7.2f ms, laid out again %7.2f ms", widest, laneRows, m,
                    median(againMs));
        // Linear in rows x lanes: each lane-row more costs the same.
        if (firstLaneRows)
            std::printf("; %6.1f ns per lane-row more than at 5 lanes",
                        (m - firstMs) * 1e6 / qMax<qint64>(1, laneRows - firstLaneRows));
        else
            std::printf(" = %5.2f us per row", m * 1e3 / 400);
        std::printf("\n");
        if (!firstLaneRows) {
            firstMs = m;
            firstLaneRows = laneRows;
        }
    }
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir temp;
    const QString dir = history(argc, argv, temp.path());
    const QString state = packState(dir);
    const QString small = temp.path() + "/small";
    generate(small, 30);
    const QString wide = temp.path() + "/wide";
    importHistory(wide, WideHistory::merged(64, 20000).fastImport());
    const QString wideState = packState(wide);

    QTemporaryDir work;
    qputenv("QUILBERN_SETTINGS", (work.path() + "/settings.ini").toUtf8());
    QDir::setCurrent(work.path());
    auto *window = new MainWindow();
    GitProcess *process = window->gitProcess;
    GraphLayout *layout = window->graphLayout;
    PaintProbe probe;
    layout->view->viewport()->installEventFilter(&probe);

    // One open of a small history pays what any first table pays (fonts, styles).
    process->runOpenRepo(small);
    waitFor([&] { return process->isIdle(); });
    runFor(300);

    const OpenFigures wideOpen = openFigures(window, probe, wide, temp.path() + "/wideopen");
    const OpenFigures longOpen = openFigures(window, probe, dir, temp.path() + "/open");
    const int rows = longOpen.rows;
    const long growthKb = longOpen.growthKb;

    // Frames are drawn when rows come into view: scrolled page by page to the
    // end, every row has drawn its frames.
    GraphModel *model = layout->model;
    const long scrolled0 = residentKb();
    QScrollBar *bar = layout->view->verticalScrollBar();
    for (int value = 0; value <= bar->maximum(); value += qMax(1, bar->pageStep())) {
        bar->setValue(value);
        QCoreApplication::processEvents();
    }
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    const long scrolledKb = residentKb() - scrolled0;
    bar->setValue(0);
    QCoreApplication::processEvents();

    // One tick of the table over every row, all pending, trace included.
    QList<double> tickUs;
    for (int i = 0; i < 50; ++i) {
        for (CommitInfo *c : model->rows)
            c->restart();
        QElapsedTimer t;
        t.start();
        model->animate(0, int(model->rows.size()));
        tickUs << t.nsecsElapsed() / 1e3;
    }
    // And the client's own tick, as its timer runs it, over the rows on screen,
    // with the repaint of the graph column it asks for.
    QList<double> shownTickUs;
    for (int i = 0; i < 50; ++i) {
        for (CommitInfo *c : model->rows)
            c->restart();
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        layout->animate();
        QCoreApplication::processEvents();
        shownTickUs << t.nsecsElapsed() / 1e3;
    }
    // Idle: nothing animates any more; the process's whole CPU over five seconds.
    runFor(1500);
    const double idle0 = processCpuMs();
    QElapsedTimer idle;
    idle.start();
    runFor(5000);
    const double idlePercent = (processCpuMs() - idle0) / idle.elapsed() * 100.0;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    delete window;

    const double g = longOpen.gitMs;
    std::printf("git command: git %s\n", qPrintable(longOpen.command));
    printYardstick("long history, git " + longOpen.command + " (median of 5)", longOpen.gitMs, state);
    printYardstick("wide history, git " + wideOpen.command + " (median of 5)", wideOpen.gitMs, wideState);
    printOpen("long", longOpen);
    printOpen("wide", wideOpen);
    std::printf("memory per row, first open of the history:       %8.1f KB (goal: at most 210)\n",
                double(growthKb) / qMax(1, rows));
    std::printf("and after scrolling every row into view:        +%7.1f KB per row\n",
                double(scrolledKb) / qMax(1, rows));
    std::printf("tick over all %d rows, trace included (median):  %8.2f ms = %.2f x git = %.1f %% of 50 ms "
                "(goal: at most 10 %%)\n",
                rows, median(tickUs) / 1e3, median(tickUs) / 1e3 / g, median(tickUs) / 500.0);
    std::printf("the client's tick and repaint, rows on screen:  %8.2f ms = %.2f x git = %.1f %% of 50 ms\n",
                median(shownTickUs) / 1e3, median(shownTickUs) / 1e3 / g, median(shownTickUs) / 500.0);
    std::printf("idle, nothing animating, over 5 s:               %8.2f %% of a core (goal: under 0.5 %%)\n",
                idlePercent);
    layoutByWidth();
    return 0;
}
