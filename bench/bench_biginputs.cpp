// Big inputs through the real window, each size against git alone running the
// very commands the client ran (recorded as they started, with their index file):
//   refs     open of a history with 1k / 10k / 50k tags and branches on its newest rows
//   files    refresh of the uncommitted changes with 10k / 50k modified files and 50k untracked ones
//   tabs     restore of 40 saved tabs at start-up (no submodules)
//   commits  click on a commit with a new file of 100k / 200k rows, a file of 12,500 / 25,000 hunks,
//            a message of 100k lines (the file's diff shown too), to the painted pane
//   bench_biginputs [refs|files|tabs|commits ...] (all when none is named; BENCH_REFS=n one size of
//   refs, BENCH_FILES=m,u one refresh of m modified and u untracked files)
// The client's part is the CPU time of the client's own threads until the queue
// is idle (git's children not counted); the stall is the longest gap of a 5 ms
// timer meanwhile; wall is from the start to the idle queue.
#include "benchSupport.h"
#include "bigShapes.h"
#include "commitLayout.h"
#include "graphLayout.h"
#include "hunkWidget.h"
#include "mainwindow.h"
#include "sideLeftLayout.h"
#include "testSupport.h"

#include <QApplication>
#include <QSettings>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <cstdio>

namespace {

struct Command {
    QString dir;
    QStringList args;
    QString indexFile;
};

// Watches one window's git runner: every command it starts, git's time, the longest stall.
struct Probe {
    QList<Command> commands;
    double gitMs = 0, wallMs = 0, longest = 0, cpuMs = 0;

    void run(GitProcess *git, const std::function<void()> &start, const std::function<bool()> &done)
    {
        commands.clear();
        gitMs = longest = 0;
        QElapsedTimer child, wall;
        auto started = QObject::connect(&git->process, &QProcess::started, [&] {
            const QProcessEnvironment env = git->process.processEnvironment();
            commands.append({git->process.workingDirectory(), git->process.arguments(), env.value("GIT_INDEX_FILE")});
            child.start();
        });
        auto finished = QObject::connect(&git->process, &QProcess::finished, [&] { gitMs += child.nsecsElapsed() / 1e6; });
        Bench::StallMeter stall;
        wall.start();
        const double cpu0 = Bench::processCpuMs();
        // A command already running (started while the window was made) counts too.
        if (git->commandIndex >= 0 && git->current()) {
            Request *r = git->current();
            commands.append({r->path, git->commands.value(git->commandIndex), r->indexFile});
            child.start();
        }
        start();
        Bench::waitFor(done);
        // Until the window has painted what it was given.
        QCoreApplication::processEvents();
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible())
                top->repaint();
        longest = stall.longest();
        wallMs = wall.nsecsElapsed() / 1e6;
        cpuMs = Bench::processCpuMs() - cpu0;
        QObject::disconnect(started);
        QObject::disconnect(finished);
    }

    // The client's own CPU, all its threads (git's children are not counted).
    double client() const { return cpuMs; }

    // The same commands by git alone, one after the other; a scratch index is
    // copied from the repository's where the client read one.
    double gitAlone() const
    {
        QElapsedTimer t;
        t.start();
        QString copied;
        for (const Command &c : commands) {
            if (!c.indexFile.isEmpty() && copied != c.indexFile) {
                QFile::remove(c.indexFile);
                QFile::copy(c.dir + "/.git/index", c.indexFile);
                copied = c.indexFile;
            }
            Bench::git(c.dir, c.args, {}, c.indexFile);
        }
        return t.nsecsElapsed() / 1e6;
    }
};

struct Window {
    QTemporaryDir work;
    QString before = QDir::currentPath();
    MainWindow *window = nullptr;
    explicit Window(const std::function<void(const QString &settings)> &prepare = {})
    {
        const QString settings = work.path() + "/settings.ini";
        if (prepare)
            prepare(settings);
        qputenv("QUILBERN_SETTINGS", settings.toUtf8());
        QDir::setCurrent(work.path());
    }
    void make()
    {
        window = new MainWindow();
        window->resize(1400, 900);
        window->show();
    }
    ~Window()
    {
        delete window;
        QDir::setCurrent(before);
    }
    GitProcess *git() const { return window->gitProcess; }
};

void print(const QString &what, const QList<double> &clients, const QList<double> &walls, const QList<double> &stalls,
           const QList<double> &alone, const QString &goal)
{
    const double g = Bench::median(alone), c = Bench::median(clients);
    std::printf("%-44s git alone %8.1f ms | client part %8.1f ms = %5.2f x git | wall %8.1f ms = %5.2f x git | "
                "longest stall %7.1f ms%s\n",
                qPrintable(what), g, c, c / g, Bench::median(walls), Bench::median(walls) / g, Bench::median(stalls),
                qPrintable(goal));
    std::fflush(stdout);
}

// A history of 400 commits whose 100 newest rows carry `count` refs, half tags, half branches.
void refs(int count)
{
    QTemporaryDir temp;
    const QString dir = temp.path() + "/refs";
    Bench::generate(dir, 400);
    BigShapes::manyRefs(dir, count, 100);
    QList<double> clients, walls, stalls, alone;
    int listed = 0;
    for (int run = 0; run < 3; ++run) {
        Window w;
        w.make();
        Bench::waitFor([&] { return w.git()->isIdle(); });
        Probe p;
        p.run(w.git(), [&] { w.git()->runOpenRepo(dir); },
              [&] {
                  // Until the side tree holds them: its rows may be made on a worker.
                  return w.git()->isIdle() && !w.git()->requests.size() && !w.window->sideLeftLayout->building() &&
                         w.window->sideLeftLayout->tagsItem->rowCount() > 0;
              });
        clients << p.client();
        walls << p.wallMs;
        stalls << p.longest;
        alone << p.gitAlone();
        listed = w.window->sideLeftLayout->branchLists.value(dir).size() +
                 w.window->sideLeftLayout->tagLists.value(dir).size();
    }
    print(QString("open, %1 refs (%2 in the side tree)").arg(count).arg(listed), clients, walls, stalls, alone,
          count >= 50000 ? " (goal: client part at most gitk's whole load)" : "");
}

// `modified` tracked files changed and `untracked` new ones, refreshed in the shown tab.
void files(int modified, int untracked)
{
    TestSupport::Repo repo;
    repo.git({"config", "gc.auto", "0"});
    BigShapes::manyFiles(repo, std::max(modified, 1), modified, 0, 0, untracked);
    Bench::pack(repo.path());
    Window w;
    w.make();
    w.git()->runOpenRepo(repo.path());
    Bench::waitFor([&] { return w.git()->isIdle(); });
    QList<double> clients, walls, stalls, alone, status;
    for (int run = 0; run < 3; ++run) {
        Probe p;
        p.run(w.git(), [&] { w.git()->runUncommited(repo.path()); }, [&] { return w.git()->isIdle(); });
        clients << p.client();
        walls << p.wallMs;
        stalls << p.longest;
        alone << p.gitAlone();
        // Every file listed, as the trees list them.
        status << Bench::timedGit(repo.path(), {"status", "--porcelain", "--untracked-files=all"}) +
                      Bench::timedGit(repo.path(), {"diff"});
    }
    const QString what = QString("refresh, %1 modified + %2 untracked").arg(modified).arg(untracked);
    print(what, clients, walls, stalls, alone, "");
    std::printf("%-44s git's own status -uall + diff %8.1f ms; client part = %.2f x that (goal: at most 0.5)\n", "",
                Bench::median(status), Bench::median(clients) / Bench::median(status));
    std::fflush(stdout);
}

// 40 saved tabs of small repositories, reopened by the window at start-up.
void tabs(int count)
{
    QTemporaryDir temp;
    QStringList repos;
    for (int i = 0; i < count; ++i) {
        const QString dir = temp.path() + QString("/r%1").arg(i);
        Bench::generate(dir, 500);
        TestSupport::writeFile(dir + "/changed.txt", "x\n");
        repos << dir;
    }
    QList<double> clients, walls, stalls, alone;
    for (int run = 0; run < 3; ++run) {
        Window w([&](const QString &file) {
            QSettings s(file, QSettings::NativeFormat);
            for (int i = 0; i < repos.size(); ++i)
                s.setValue(QString("tabs/tab_%1_path").arg(i), repos.at(i));
            s.setValue("tabs/selected_tab", "0");
        });
        Probe p;
        // The window queues the opens while it is made: the probe starts with it.
        QElapsedTimer wall;
        wall.start();
        w.make();
        p.run(w.git(), [] {}, [&] { return w.git()->isIdle(); });
        p.wallMs = wall.nsecsElapsed() / 1e6;
        clients << p.client();
        walls << p.wallMs;
        stalls << p.longest;
        alone << p.gitAlone();
        int sub = 0;
        for (const Command &c : p.commands)
            sub += c.args.contains("submodule");
        std::printf("  run %d: %lld commands, %d of them submodule status\n", run, (long long)p.commands.size(), sub);
    }
    print(QString("restore of %1 tabs").arg(count), clients, walls, stalls, alone, " (goal: wall at most 2 x git alone)");
}

// One commit of each big shape, clicked in the window as its history row is
// (the history view's signal), then its file clicked in the tree.
void commits()
{
    TestSupport::Repo repo;
    repo.git({"config", "gc.auto", "0"});
    repo.commitFile("base.txt", "base\n", "base");
    QList<QPair<QString, QString>> shapes;
    for (int rows : {100000, 200000}) {
        QByteArray text;
        for (int l = 0; l < rows; ++l)
            text += "a line of the new file, number " + QByteArray::number(l) + "\n";
        const QString file = QString("new%1.txt").arg(rows);
        shapes << qMakePair(QString("new file of %1 rows").arg(rows), repo.commitFile(file, text, "new " + file));
    }
    for (int hunks : {12500, 25000}) {
        auto spaced = [hunks](bool changed) {
            QByteArray text;
            for (int l = 0; l < hunks * 8; ++l)
                text += "line " + QByteArray::number(l) + (changed && l % 8 == 4 ? " changed\n" : " of the file\n");
            return text;
        };
        const QString file = QString("spaced%1.txt").arg(hunks);
        repo.commitFile(file, spaced(false), "base " + file);
        shapes << qMakePair(QString("file of %1 hunks").arg(hunks), repo.commitFile(file, spaced(true), "hunks"));
    }
    QByteArray message;
    for (int l = 0; l < 100000; ++l)
        message += "line " + QByteArray::number(l) + " of a long message\n";
    TestSupport::writeFile(repo.path() + "/../message.txt", message);
    repo.write("m.txt", "m\n");
    repo.git({"add", "m.txt"});
    repo.git({"commit", "-q", "-F", QFileInfo(repo.path() + "/../message.txt").absoluteFilePath()});
    shapes << qMakePair(QString("message of 100000 lines"), repo.head());
    Bench::pack(repo.path());

    Window w;
    w.make();
    w.git()->runOpenRepo(repo.path());
    Bench::waitFor([&] { return w.git()->isIdle(); });
    CommitLayout *pane = w.window->commitLayout;
    for (const auto &[what, id] : std::as_const(shapes)) {
        QList<double> clients, walls, stalls, alone;
        for (int run = 0; run < 3; ++run) {
            // Read anew each time: the cache would serve the second click.
            w.git()->changes.remove(repo.path());
            Probe p;
            p.run(w.git(),
                  [&] {
                      w.git()->runCommitLog(repo.path(), id);
                  },
                  [&] {
                      if (!w.git()->isIdle() || !pane->changes)
                          return false;
                      if (pane->messageEdit->document()->characterCount() < pane->changes->description.size())
                          return false;
                      // The commit's file clicked once its details are there.
                      if (!pane->files.isEmpty() && pane->hunkWidget->items.isEmpty() &&
                          !pane->hunkWidget->isLoading())
                          pane->updateDetails(pane->files.first()->filename);
                      return pane->files.isEmpty() ||
                             (!pane->hunkWidget->items.isEmpty() && !pane->hunkWidget->isLoading());
                  });
            clients << p.client();
            walls << p.wallMs;
            stalls << p.longest;
            alone << p.gitAlone();
            pane->displayClear();
            pane->clear();
        }
        print("click, " + what, clients, walls, stalls, alone, " (goal: longest stall at most 200 ms)");
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestSupport::isolateGit();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QStringList parts;
    for (int i = 1; i < argc; ++i)
        parts << QString::fromLocal8Bit(argv[i]);
    if (parts.isEmpty())
        parts = {"refs", "files", "tabs", "commits"};
    // BENCH_REFS=50000: only that size.
    QList<int> sizes{1000, 10000, 50000};
    if (qEnvironmentVariableIsSet("BENCH_REFS"))
        sizes = {qEnvironmentVariableIntValue("BENCH_REFS")};
    if (parts.contains("refs"))
        for (int n : std::as_const(sizes))
            refs(n);
    // BENCH_FILES=m,u: only m modified and u untracked files.
    if (parts.contains("files") && qEnvironmentVariableIsSet("BENCH_FILES")) {
        const QStringList mu = qEnvironmentVariable("BENCH_FILES").split(',');
        files(mu.value(0).toInt(), mu.value(1).toInt());
    } else if (parts.contains("files")) {
        files(10000, 0);
        files(50000, 0);
        files(0, 50000);
    }
    if (parts.contains("tabs"))
        tabs(40);
    if (parts.contains("commits"))
        commits();
    return 0;
}
