// Prints the figures of opening a history in the real main window, on a
// generated repository of 100,000 commits with a merge every 50 commits:
//   bench_graph [repository folder to reuse or create]
// The open runs through the git layer as the client's does: git's output is
// read and converted, the rows laid out and drawn, the table shown and painted
// in an offscreen window, and every trace line goes to the log as in the client.
// The yardstick is the very git command that open request runs.
#include "benchSupport.h"
#include "commitInfo.h"
#include "graphLayout.h"
#include "graphModel.h"
#include "graphView.h"
#include "mainwindow.h"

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

    // The exact command of the open request, for git alone.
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
    long growthKb = 0;
    int rows = 0;
    for (int i = 0; i < 5; ++i) {
        // Another path to the same history each time: every open lays out and draws anew.
        const QString path = temp.path() + "/open" + QString::number(i);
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
        rows = int(layout->histories.value(path).size());
        if (i == 0)
            growthKb = residentKb() - rss0;
        waitFor([&] { return process->isIdle(); });
    }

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

    const double g = median(gitMs);
    std::printf("rows shown: %d; git command: git %s\n", rows, qPrintable(commands.value(0).join(' ')));
    printYardstick("git " + commands.value(0).join(' ') + " (median of 5)", g, state);
    std::printf("git alone (median of 5):                         %8.1f ms = 1.00 x git\n", g);
    std::printf("open to painted table, wall (median of 5):       %8.1f ms = %.2f x git\n", median(wallMs),
                median(wallMs) / g);
    std::printf("client's own part, its thread's CPU (median):    %8.1f ms = %.2f x git (goal: at most 3)\n",
                median(cpuMs), median(cpuMs) / g);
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
    return 0;
}
