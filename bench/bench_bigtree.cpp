// Big work trees made by git alone, the client measured beside git alone on
// the same tree, in the real window (offscreen):
//   bench_bigtree [kernel|million|slow] [folder]
// kernel (default): 90,001 files in 5,020 folders committed as one root
//   commit, then 5,000 files modified, 5,000 untracked and 2,000 ignored
//   build files (10,000 changes);
// million: 1,000,000 files in 60,250 folders, 20 changes (making it takes
//   minutes; the folder given is kept and used again);
// slow: the kernel tree where every git command that walks the work tree
//   waits first (QUILBERN_BENCH_SLOW_MS, default 2000): the stand-in for a
//   FUSE passthrough with slow stats where FUSE cannot be mounted.
// Every git, the client's and the yardstick's, runs through one wrapper that
// logs its subcommand, so the reads the client made can be counted.
// Figures: a staged file and a committed row shown (goal: git's own time for
// the action + one `git status` + 0.5 s), the root commit's click (goal: no
// stall over 200 ms, memory under 2 KB per file beyond the diff shown), ten
// activations during a read (goal: at most two reads).
#include "benchSupport.h"
#include "commitChanges.h"
#include "commitInfo.h"
#include "commitLayout.h"
#include "fileModel.h"
#include "graphLayout.h"
#include "mainwindow.h"
#include "repoTab.h"
#include "testSupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

using namespace Bench;

namespace {

QString mode = "kernel";

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        std::printf("cannot write %s\n", qPrintable(path));
    f.write(content);
}

// The wrapper every git of this run goes through: logs the subcommand, and
// in slow mode waits before the commands that walk the work tree.
QString installWrapper(const QString &dir, const QString &log, int slowMs)
{
    const QString real = QStandardPaths::findExecutable("git");
    QDir().mkpath(dir);
    const QByteArray script =
        "#!/bin/sh\n"
        "sub=\"\"; skip=0\n"
        "for a in \"$@\"; do if [ $skip = 1 ]; then skip=0; continue; fi\n"
        "  case \"$a\" in -c|-C|--git-dir|--work-tree) skip=1;; -*) ;; *) sub=\"$a\"; break;; esac; done\n"
        "echo \"$sub\" >> '" + log.toUtf8() + "'\n"
        "case \"$sub\" in status|diff|diff-files|ls-files|add|commit|stash|checkout|reset|update-index)\n"
        "  [ " + QByteArray::number(slowMs) + " -gt 0 ] && sleep " + QByteArray::number(slowMs / 1000.0, 'f', 3) + ";;\n"
        "esac\n"
        "exec '" + real.toUtf8() + "' \"$@\"\n";
    writeFile(dir + "/git", script);
    QFile::setPermissions(dir + "/git", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", (dir + ":" + qEnvironmentVariable("PATH")).toUtf8());
    return dir + "/git";
}

int logged(const QString &log, const QString &sub)
{
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    int n = 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        n += line == sub.toUtf8();
    return n;
}

// The folder of file i: kernel's folders lie side by side; a million files'
// 60,250 folders are 250 with 240 each (git fast-import looks a folder's
// entries through one by one, so 60,250 side by side take it hours).
QByteArray folderOf(int i, int folders)
{
    if (folders <= 10000)
        return "d" + QByteArray::number(i % folders);
    const int leaf = i % 60000;
    return "d" + QByteArray::number(leaf / 240) + "/s" + QByteArray::number(leaf % 240);
}

// One root commit of files files in folders folders, made by fast-import, checked out.
void makeTree(const QString &dir, int files, int folders)
{
    QElapsedTimer t;
    t.start();
    QDir().mkpath(dir);
    git(dir, {"init", "-q", "-b", "main"});
    git(dir, {"config", "user.name", "Bench"});
    git(dir, {"config", "user.email", "b@example.com"});
    git(dir, {"config", "gc.auto", "0"});
    // A file's own text each, up to distinct; beyond it files share texts
    // (a million blobs would take fast-import most of an hour).
    QByteArray stream;
    const int distinct = std::min(files, 100000);
    for (int i = 0; i < distinct; ++i) {
        QByteArray content;
        for (int l = 0; l < 8; ++l)
            content += "line " + QByteArray::number(l) + " of file " + QByteArray::number(i) + "\n";
        stream += "blob\nmark :" + QByteArray::number(i + 1) + "\ndata " + QByteArray::number(content.size()) + "\n" +
                  content + "\n";
    }
    stream += "commit refs/heads/main\ncommitter Bench <b@example.com> 1700000000 +0000\ndata 7\nimport\n";
    for (int i = 0; i < files; ++i)
        stream += "M 100644 :" + QByteArray::number(i % distinct + 1) + " " + folderOf(i, folders) + "/f" +
                  QByteArray::number(i) + ".c\n";
    stream += "\n";
    git(dir, {"fast-import", "--quiet"}, stream);
    for (int i = 1; i <= 3; ++i) {
        const QByteArray text = "later " + QByteArray::number(i) + "\n";
        git(dir, {"fast-import", "--quiet"},
            "commit refs/heads/main\ncommitter Bench <b@example.com> " + QByteArray::number(1700000000 + i) +
                " +0000\ndata " + QByteArray::number(text.size()) + "\n" + text + "from refs/heads/main^0\n" +
                "M 100644 inline later.txt\ndata " + QByteArray::number(text.size()) + "\n" + text + "\n");
    }
    git(dir, {"reset", "-q", "--hard", "main"});
    pack(dir);
    std::printf("made %d files in %d folders in %.1f s\n", files, folders, t.elapsed() / 1000.0);
}

// modified files changed, as many new files, ignored build output.
void makeChanges(const QString &dir, int files, int folders, int modified, int added, int ignored)
{
    for (int k = 0; k < modified; ++k) {
        const int i = int(qint64(k) * files / modified);
        const QString path = dir + "/" + folderOf(i, folders) + "/f" + QString::number(i) + ".c";
        QFile f(path);
        f.open(QIODevice::Append);
        f.write("changed\n");
    }
    for (int k = 0; k < added; ++k)
        writeFile(dir + "/" + folderOf(k, folders) + "/new" + QString::number(k) + ".c", "new\n");
    writeFile(dir + "/.gitignore", "build/\n");
    QDir().mkpath(dir + "/build");
    const QByteArray blob(10 * 1024, 'o');
    for (int k = 0; k < ignored; ++k)
        writeFile(dir + "/build/out" + QString::number(k) + ".o", blob);
}

long trimmedKb()
{
    malloc_trim(0);
    return residentKb();
}

bool inStaged(CommitLayout *pane, const QString &file)
{
    for (FileChanges *f : std::as_const(pane->stagedFiles))
        if (f->filename == file || f->filename.endsWith("/" + file))
            return true;
    return false;
}

QString topHash(MainWindow *w, const QString &repo)
{
    for (CommitInfo *row : w->graphLayout->histories.value(repo))
        if (row->hash != "------")
            return row->hash;
    return {};
}

// goal < 0: no time goal.
void printRatio(const char *what, double client, double yardstick, double goal)
{
    std::printf("%-40s client %8.0f ms, git alone %8.0f ms, ratio %5.2f", what, client, yardstick,
                yardstick > 0 ? client / yardstick : 0);
    if (goal >= 0)
        std::printf("; goal %8.0f ms: %s", goal, client <= goal ? "held" : "NOT held");
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setvbuf(stdout, nullptr, _IOLBF, 0); // figures show as they come, also into a file
    if (argc > 1)
        mode = QString::fromLocal8Bit(argv[1]);
    if (mode != "kernel" && mode != "million" && mode != "slow") {
        std::printf("usage: bench_bigtree [kernel|million|slow] [folder]\n");
        return 2;
    }
    TestSupport::isolateGit();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QTemporaryDir temp;
    const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temp.path() + "/" + mode;
    const bool million = mode == "million";
    const int files = million ? 1000000 : 90001, folders = million ? 60250 : 5020;
    const int slowMs = mode == "slow" ? qEnvironmentVariableIntValue("QUILBERN_BENCH_SLOW_MS") : 0;
    const QString log = temp.path() + "/git.log";
    if (access("/dev/fuse", R_OK | W_OK) != 0 || QStandardPaths::findExecutable("fusermount").isEmpty())
        if (mode == "slow")
            std::printf("FUSE cannot be mounted here: slow stats stand in as a wait before each tree walk\n");
    installWrapper(temp.path() + "/bin", log, mode == "slow" ? (slowMs > 0 ? slowMs : 2000) : 0);

    if (!QFileInfo::exists(dir + "/.git")) {
        makeTree(dir, files, folders);
        if (million)
            makeChanges(dir, files, folders, 10, 10, 0);
        else
            makeChanges(dir, files, folders, 5000, 5000, 2000);
    }
    git(dir, {"reset", "-q"});
    // git alone on this tree: status, add, commit (undone), the root commit's patch.
    const double status = timedGit(dir, {"status", "-uall", "--porcelain"});
    printYardstick("git status -uall", status, packState(dir));
    writeFile(dir + "/alone.txt", "alone\n");
    const double add = timedGit(dir, {"add", "--", "alone.txt"});
    const double commit = timedGit(dir, {"commit", "-q", "-m", "alone"});
    git(dir, {"reset", "-q", "--soft", "HEAD~1"});
    git(dir, {"reset", "-q", "--", "alone.txt"});
    QFile::remove(dir + "/alone.txt");
    const QString root = QString::fromUtf8(git(dir, {"rev-list", "--max-parents=0", "main"})).trimmed();
    const double show = timedGit(dir, {"log", "-p", "-1", root});
    std::printf("git alone: add %.0f ms, commit %.0f ms, log -p of the root commit %.0f ms\n", add, commit, show);

    QTemporaryDir work;
    qputenv("QUILBERN_SETTINGS", (work.path() + "/settings.ini").toUtf8());
    QDir::setCurrent(work.path());
    auto *w = new MainWindow();
    w->resize(1400, 900);
    w->show();
    CommitLayout *pane = w->commitLayout;
    auto settled = [&] { return w->gitProcess->isIdle() && w->graphLayout->isSettled(); };
    StallMeter stall;

    QElapsedTimer t;
    t.start();
    w->gitProcess->runOpenRepo(dir);
    waitFor([&] { return w->repoTab->count() == 1 && settled(); });
    std::printf("open to settled: %.0f ms (longest stall %.0f ms)\n", t.nsecsElapsed() / 1e6, stall.stop());
    w->graphLayout->setSelectedCommit("------");
    waitFor(settled);

    // Stage one file: the time until the staged tree shows it.
    writeFile(dir + "/staged.txt", "staged\n");
    waitFor(settled);
    stall.start();
    t.restart();
    w->gitProcess->workDir = dir;
    w->gitProcess->runStageFiles({"staged.txt"});
    waitFor([&] { return inStaged(pane, "staged.txt"); });
    const double stageMs = t.nsecsElapsed() / 1e6;
    const double stageStall = stall.stop();
    printRatio("stage a file, shown staged", stageMs, add, add + status + 500);
    std::printf("  longest stall %.0f ms\n", stageStall);
    waitFor(settled);

    // Commit: the time until the new row heads the history and the staged tree is empty.
    const QString before = topHash(w, dir);
    stall.start();
    t.restart();
    w->gitProcess->runCommit("bench commit");
    waitFor([&] { return topHash(w, dir) != before && !inStaged(pane, "staged.txt"); });
    const double commitMs = t.nsecsElapsed() / 1e6;
    const double commitStall = stall.stop();
    printRatio("Commit, row shown and staged emptied", commitMs, commit, commit + status + 500);
    std::printf("  longest stall %.0f ms\n", commitStall);
    waitFor(settled);
    git(dir, {"reset", "-q", "--soft", "HEAD~1"});
    git(dir, {"reset", "-q", "--", "staged.txt"});
    QFile::remove(dir + "/staged.txt");
    w->refreshShownChanges();
    waitFor(settled);

    // The root commit's click.
    if (!million) {
        const long kbBefore = trimmedKb();
        stall.start();
        t.restart();
        QString rootRow;
        for (CommitInfo *row : w->graphLayout->histories.value(dir))
            if (!row->hash.isEmpty() && root.startsWith(row->hash))
                rootRow = row->hash;
        w->graphLayout->setSelectedCommit(rootRow);
        w->graphLayout->followHighlight();
        if (rootRow.isEmpty())
            std::printf("the root commit is not among the rows shown\n");
        else waitFor([&] {
            return pane->changes && pane->changes->description.contains(root) && pane->filesModel->rowCount() > 0;
        });
        const double clickMs = t.nsecsElapsed() / 1e6;
        waitFor(settled);
        const double clickStall = stall.stop();
        const long kbAfter = trimmedKb();
        printRatio("root commit's click, details shown", clickMs, show, -1);
        std::printf("  longest stall %.0f ms (goal: 200): %s; memory %ld KB more, %.2f KB per file (goal: under 2 "
                    "beyond the diff shown)\n",
                    clickStall, clickStall <= 200 ? "held" : "NOT held", kbAfter - kbBefore,
                    double(kbAfter - kbBefore) / files);
        w->graphLayout->setSelectedCommit("------");
        waitFor(settled);
    }

    // Ten activations spread over one read of the uncommitted changes.
    const int statusBefore = logged(log, "status");
    stall.start();
    t.restart();
    w->refreshShownChanges();
    const double gap = std::max(50.0, status / 10);
    for (int i = 0; i < 10; ++i) {
        runFor(int(gap));
        w->refreshShownChanges(); // what an activation of the window starts
    }
    waitFor(settled);
    const int reads = logged(log, "status") - statusBefore;
    std::printf("%-40s %d reads (status runs) for 11 starts in %.0f ms, one read %.0f ms; goal: at most two beyond "
                "the one running: %s; longest stall %.0f ms\n",
                "ten activations during a read", reads, t.nsecsElapsed() / 1e6, status, reads <= 3 ? "held" : "NOT held",
                stall.stop());

    delete w;
    return 0;
}
