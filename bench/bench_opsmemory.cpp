// Memory in use over operations a week of work repeats, in one process and the
// real window: the five-minute round (a fetch from origin, then the read of the
// shown change), a commit row clicked, a second repository's tab opened and
// closed, a commit made in a terminal (and one amended). Each phase warms up, then measures the
// resident size after malloc_trim; the growth per operation after the warm-up
// should stay under 0.5 KB. Beside it, the client's own records alive.
//   bench_opsmemory [operations per phase=200] [warm-up=30]
// QUILBERN_BENCH_PHASE=round|click|tab|commit|amend runs one phase only;
// QUILBERN_BENCH_KEEP=1 ends without freeing, so heaptrack counts what is held.
#include "benchPane.h"
#include "benchSupport.h"
#include "commitChanges.h"
#include "commitInfo.h"
#include "commitLayout.h"
#include "fileItem.h"
#include "fileModel.h"
#include "fileView.h"
#include "graphLayout.h"
#include "graphView.h"
#include "mainwindow.h"
#include "repoTab.h"
#include "testSupport.h"

#include <QApplication>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>

namespace {

long trimmedKb()
{
    malloc_trim(0);
    return Bench::residentKb();
}

// One step: what it does, then what must hold before the next one starts
// (besides the client being settled).
struct Step {
    std::function<void()> action;
    std::function<bool()> until;
};

// The steps run one after another from the application's own event loop, as
// the client runs (objects let go later are freed there), each once the
// client has settled and its condition holds.
void runSteps(MainWindow *window, const QList<Step> &steps)
{
    QTimer tick;
    tick.setInterval(2);
    int next = 0, quiet = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const bool still = window->gitProcess->isIdle() && window->graphLayout->isSettled();
        quiet = still ? quiet + 1 : 0;
        if (quiet < 3)
            return;
        if (next > 0 && steps.at(next - 1).until && !steps.at(next - 1).until())
            return;
        if (next == steps.size()) {
            QCoreApplication::quit();
            return;
        }
        quiet = 0;
        steps.at(next++).action();
    });
    tick.start();
    QCoreApplication::exec();
}

// What the client keeps that a phase might pile up.
struct Census {
    int commits = 0, files = 0, objects = 0, rows = 0;
    static Census of(MainWindow *window)
    {
        Census c;
        c.commits = CommitChanges::alive();
        c.files = FileChanges::alive();
        c.objects = window->findChildren<QObject *>().size() + QApplication::allWidgets().size();
        for (const auto &rows : std::as_const(window->graphLayout->histories))
            c.rows += rows.size();
        return c;
    }
};

// warmUp operations, then count measured; op(i) gives the i-th operation's steps.
QList<Step> phase(MainWindow *window, const QString &what, int count, int warmUp,
                  const std::function<QList<Step>(int)> &op)
{
    QList<Step> steps;
    for (int i = 0; i < warmUp; ++i)
        steps += op(i);
    auto before = std::make_shared<long>(0);
    auto census = std::make_shared<Census>();
    steps << Step{[=] {
                      *before = trimmedKb();
                      *census = Census::of(window);
                  },
                  {}};
    for (int i = 0; i < count; ++i)
        steps += op(warmUp + i);
    steps << Step{[=] {
                      const long after = trimmedKb();
                      const Census now = Census::of(window);
                      const double perOp = double(after - *before) * 1024.0 / count;
                      std::printf("%-22s %d after %d: resident %ld -> %ld KB, %.0f bytes each (goal: under 512); "
                                  "details %d -> %d, files %d -> %d, objects %d -> %d, history rows %d -> %d\n",
                                  qPrintable(what), count, warmUp, *before, after, perOp, census->commits,
                                  now.commits, census->files, now.files, census->objects, now.objects,
                                  census->rows, now.rows);
                      std::fflush(stdout);
                  },
                  {}};
    return steps;
}


void clickRow(MainWindow *window, int row)
{
    GraphView *view = window->graphLayout->view;
    const QModelIndex index = view->model()->index(row, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? atoi(argv[1]) : 200;
    const int warmUp = argc > 2 ? atoi(argv[2]) : 30;
    const QString only = qEnvironmentVariable("QUILBERN_BENCH_PHASE");
    TestSupport::isolateGit();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});

    // origin with some history; the shown repository is its clone with a
    // change of 200 lines; a second, small repository is opened and closed.
    TestSupport::Repo origin(true);
    TestSupport::Repo seed;
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "line " + QByteArray::number(i) + " of a file with some words in it\n";
    seed.commitFile("shown.txt", text, "base");
    for (int i = 0; i < 20; ++i)
        seed.commitFile("history.txt", "version " + QByteArray::number(i) + "\n", "commit " + QString::number(i));
    seed.git({"push", "-q", origin.path(), "main"});
    TestSupport::Clone shown(origin.path());
    shown.git({"config", "user.name", "Bench"});
    shown.git({"config", "user.email", "bench@example.com"});
    shown.git({"config", "gc.auto", "0"});
    QByteArray changed = text;
    changed.replace(" of a file", " of a changed file");
    TestSupport::writeFile(shown.path() + "/shown.txt", changed);
    TestSupport::Repo other;
    other.commitFile("a.txt", "a\n", "first");
    other.commitFile("b.txt", "b\n", "second");

    QTemporaryDir work;
    qputenv("QUILBERN_SETTINGS", (work.path() + "/settings.ini").toUtf8());
    const QString startDir = QDir::currentPath();
    QDir::setCurrent(work.path());
    auto *window = new MainWindow();
    window->resize(1400, 900);
    window->show();
    GitProcess *git = window->gitProcess;
    const QString repo = shown.path();
    const QString otherPath = other.path();
    QList<Step> steps;
    steps << Step{[=] { git->runOpenRepo(repo); }, [=] { return window->repoTab->count() == 1; }}
          << Step{[=] { Bench::showFile(window, "shown.txt"); }, {}};

    auto wanted = [&](const QString &name) { return only.isEmpty() || only == name; };
    if (wanted("round"))
        steps += phase(window, "five-minute round", count, warmUp, [=](int) {
            return QList<Step>{{[=] { window->graphLayout->refresh(); }, {}}};
        });
    if (wanted("click"))
        steps += phase(window, "commit click", count, warmUp, [=](int i) {
            return QList<Step>{{[=] { clickRow(window, 1 + i % 10); }, {}}};
        });
    if (wanted("tab"))
        steps += phase(window, "tab opened and closed", count, warmUp, [=](int) {
            return QList<Step>{{[=] { window->gitProcess->runOpenRepo(otherPath); },
                                [=] { return window->repoTab->count() == 2; }},
                               {[=] { window->repoTab->removeRepo(1); },
                                [=] { return window->repoTab->count() == 1; }}};
        });
    if (wanted("commit"))
        steps += phase(window, "commit in a terminal", count, warmUp, [=, &shown](int i) {
            auto head = std::make_shared<QString>();
            return QList<Step>{{[=, &shown] {
                                    TestSupport::writeFile(repo + "/terminal.txt",
                                                           "commit " + QByteArray::number(i) + "\n");
                                    shown.git({"add", "terminal.txt"});
                                    shown.git({"commit", "-q", "-m", "terminal " + QString::number(i)});
                                    *head = shown.git({"rev-parse", "--short", "HEAD"}).trimmed();
                                },
                                [=] {
                                    for (CommitInfo *row : window->graphLayout->histories.value(repo))
                                        if (!head->isEmpty() && row->hash.startsWith(*head))
                                            return true;
                                    return false;
                                }}};
        });
    // The same with --amend: the history keeps its length, so what a commit
    // costs beyond its own new row shows alone.
    if (wanted("amend"))
        steps += phase(window, "amended in a terminal", count, warmUp, [=, &shown](int i) {
            auto head = std::make_shared<QString>();
            return QList<Step>{{[=, &shown] {
                                    TestSupport::writeFile(repo + "/terminal.txt",
                                                           "amended " + QByteArray::number(i) + "\n");
                                    shown.git({"add", "terminal.txt"});
                                    shown.git({"commit", "-q", "--amend", "-m", "amended " + QString::number(i)});
                                    *head = shown.git({"rev-parse", "--short", "HEAD"}).trimmed();
                                },
                                [=] {
                                    for (CommitInfo *row : window->graphLayout->histories.value(repo))
                                        if (!head->isEmpty() && row->hash.startsWith(*head))
                                            return true;
                                    return false;
                                }}};
        });
    runSteps(window, steps);

    if (qEnvironmentVariableIsSet("QUILBERN_BENCH_KEEP"))
        std::_Exit(0); // what is still held counts as leaked under heaptrack
    delete window;
    QDir::setCurrent(startDir);
    return 0;
}
