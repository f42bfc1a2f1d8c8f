// The diff view on big files: a click on an unstaged file of many hunks, one
// of its lines staged from far down, a commit's file of many hunks, a commit's
// big new file and a long commit message; each size against git alone.
// Run by hand: bench_hunks [scale=1] (scale 0.1 for a quick look)
#include "benchSupport.h"
#include "commitChanges.h"
#include "commitLayout.h"
#include "gitProcess.h"
#include "hunkItem.h"
#include "hunkModel.h"
#include "hunkView.h"
#include "hunkWidget.h"
#include "testSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <cstdio>

using namespace TestSupport;

namespace {

// Before the three timed runs of git, one untimed run warms the object store and file cache, so
// the median compares runs under the same conditions.
double medianGit(const QString &dir, const QStringList &args)
{
    Bench::timedGit(dir, args);
    QList<double> runs;
    for (int i = 0; i < 3; ++i)
        runs << Bench::timedGit(dir, args);
    return Bench::median(runs);
}

// A file of `hunks` lines changed eight lines apart: git makes one hunk of
// nine rows for each.
QByteArray spaced(int hunks, bool changed)
{
    QByteArray text;
    for (int l = 0; l < hunks * 8; ++l) {
        text += "line " + QByteArray::number(l) + " of the spaced file";
        if (changed && l % 8 == 4)
            text += " changed";
        text += '\n';
    }
    return text;
}

// The pane shown in a window of its own, as the commit pane holds it.
struct Shown {
    QWidget host;
    // The pane is a child of host, so host deletes it. Because members are initialised in
    // declaration order, host must stay declared above it.
    HunkWidget *pane = new HunkWidget(&host);
    Shown()
    {
        auto *grid = new QGridLayout(&host);
        grid->addWidget(pane);
        host.resize(1200, 800);
        host.show();
        // If the window never shows, the bench only prints a note and goes on, and the timings
        // then cover an unexposed window.
        if (!QTest::qWaitForWindowExposed(&host))
            std::printf("window not shown\n");
    }
    // The GUI thread's CPU time of the last show: a busy machine stretches
    // the wall time, not this.
    double cpuMs = 0;
    // The longest stall of the event loop in the last show.
    double stallMs = 0;
    // addDiff to the painted table, in milliseconds.
    double show(const QString &mode, const QString &diff, const QString &file = QString())
    {
        Bench::StallMeter watch;
        QElapsedTimer t;
        // The CPU reading is taken before the timer starts, so the two cover the same stretch from
        // addDiff through the final paint.
        const double cpu = Bench::threadCpuMs();
        t.start();
        pane->addDiff(mode, diff, file);
        // addDiff may keep loading after it returns, so the wait runs until the pane reports no
        // more loading. The synchronous repaint that follows puts the drawing of the visible rows
        // into the time.
        Bench::waitFor([&] { return !pane->isLoading(); });
        pane->view->viewport()->repaint();
        QCoreApplication::processEvents();
        cpuMs = Bench::threadCpuMs() - cpu;
        stallMs = watch.stop();
        return t.nsecsElapsed() / 1e6;
    }
    // Median wall time of three shows of one diff, of the GUI thread's CPU and
    // of the longest stall.
    double medianShow(const QString &mode, const QString &diff, double *medianCpu, double *medianStall)
    {
        QList<double> runs, cpu, stalls;
        for (int i = 0; i < 3; ++i) {
            // These shows pass no file name, unlike the clicks on an unstaged file in main.
            runs << show(mode, diff);
            cpu << cpuMs;
            stalls << stallMs;
        }
        *medianCpu = Bench::median(cpu);
        *medianStall = Bench::median(stalls);
        return Bench::median(runs);
    }
    // The longest step of paging through the table and jumping to its end.
    double scroll()
    {
        QScrollBar *bar = pane->view->verticalScrollBar();
        double worst = 0;
        // There are 22 steps: steps 0 to 19 page down, step 20 jumps to the end and step 21 jumps
        // back to the middle. Only the slowest step counts.
        for (int i = 0; i <= 21; ++i) {
            QElapsedTimer t;
            t.start();
            if (i < 20)
                bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            else
                bar->setValue(i == 20 ? bar->maximum() : bar->maximum() / 2);
            pane->view->viewport()->repaint();
            QCoreApplication::processEvents();
            worst = qMax(worst, t.nsecsElapsed() / 1e6);
        }
        return worst;
    }
};

// git's own time for the last commit's diff of file, and the pane's median show of it.
double showCommitDiff(Shown &shown, const Repo &repo, const QString &file, double *gitMs, double *cpu, double *stall)
{
    Bench::pack(repo.path());
    // With --format= the diff given to the pane holds only the patch. The timed git command in the
    // next line keeps the commit header.
    const QString diff = repo.git({"log", "-p", "-1", "--format=", "--", file});
    *gitMs = medianGit(repo.path(), {"log", "-p", "-1", "--", file});
    return shown.medianShow("commit", diff, cpu, stall);
}

FileChanges *unstaged(GitProcess &git, const QString &repo, const QString &file)
{
    // The pane's file has to come from the same refresh the client runs, so the unstaged change is
    // looked up under the repository's "------" entry. The first unstaged entry for the file wins,
    // and the result is null when there is none.
    git.runUncommited(repo);
    Bench::waitFor([&] { return git.isIdle(); });
    for (FileChanges *f : git.changes.value(repo).value("------")->files)
        if (f->filename == file && !f->staged)
            return f;
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double scale = app.arguments().value(1, "1").toDouble();
    isolateGit();
    // Sizes scale down but never fall below one. At scale 0.1, 500 hunks become 50; at scale
    // 0.001, 500 × 0.001 truncates to 0 and becomes 1.
    const auto scaled = [&](int n) { return qMax(1, int(n * scale)); };

    std::printf("Unstaged file of many hunks: the click to the painted diff, one line staged\n");
    std::printf("goal: click within 3 x git diff -- file + 500 ms; staging within 1 s; no stall over 200 ms\n");
    for (int size : {500, 1250, 2500, 12500}) {
        const int hunks = scaled(size);
        Repo repo;
        // Turning off git's automatic gc keeps repacking from landing inside a timed run.
        // Bench::pack packs once, before git is timed.
        repo.git({"config", "gc.auto", "0"});
        repo.commitFile("spaced.txt", spaced(hunks, false), "base");
        // The base is committed unchanged and only the working file gets the changes, so every
        // hunk shows up as unstaged.
        repo.write("spaced.txt", spaced(hunks, true));
        Bench::pack(repo.path());
        const double gitMs = medianGit(repo.path(), {"diff", "--", "spaced.txt"});

        GitProcess git;
        git.workDir = repo.path();
        FileChanges *file = unstaged(git, repo.path(), "spaced.txt");
        Shown shown;
        // The line buttons send their staging requests through this GitProcess, which is also the
        // one waited on for idle below.
        shown.pane->setGitProcess(&git);
        QList<double> clicks, clickCpu, clickStall;
        for (int i = 0; i < 3; ++i) {
            clicks << shown.show("uncommitted-unstaged", file->diff, file->filename);
            clickCpu << shown.cpuMs;
            clickStall << shown.stallMs;
        }
        const double clickMs = Bench::median(clicks);
        const double scrollMs = shown.scroll();

        // The added line of the last hunk, clicked where it shows, and staged.
        HunkWidget *pane = shown.pane;
        pane->view->scrollToBottom();
        QCoreApplication::processEvents();
        int row = pane->items.size() - 1;
        // The search walks back from the last row to the last Added row, which is the added line
        // of the last hunk, as far from the top as the diff goes.
        while (row > 0 && pane->items.at(row)->type != HunkType::Added)
            --row;
        const QModelIndex index = pane->model->index(row, 1);
        pane->view->scrollTo(index);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        Bench::StallMeter watch;
        QElapsedTimer t;
        t.start();
        // The mouse click on the row's centre is what makes its line buttons appear. The button is
        // found by its name "plus;<line number>;1", and if it is missing the bench stops with
        // status 1.
        QTest::mouseClick(pane->view->viewport(), Qt::LeftButton, {}, pane->view->visualRect(index).center());
        QAbstractButton *plus = hunkButton(pane, "plus;" + QString::number(pane->items.at(row)->lineNo) + ";1");
        if (!plus) {
            std::printf("no line button after the click\n");
            return 1;
        }
        // This figure runs from the click to the button being found, and appliedMs minus it is the
        // time git apply and the refresh take.
        const double lineButtonMs = t.nsecsElapsed() / 1e6;
        plus->click();
        Bench::waitFor([&] { return git.isIdle(); });
        const double appliedMs = t.nsecsElapsed() / 1e6;
        FileChanges *after = nullptr;
        // The last unstaged entry for the file is taken. When nothing unstaged is left it stays
        // null and the pane is shown an empty diff.
        for (FileChanges *f : git.changes.value(repo.path()).value("------")->files)
            if (f->filename == "spaced.txt" && !f->staged)
                after = f;
        QElapsedTimer shownAgain;
        shownAgain.start();
        shown.show("uncommitted-unstaged", after ? after->diff : QString(), "spaced.txt");
        const double reshowMs = shownAgain.nsecsElapsed() / 1e6;
        const double stageMs = t.nsecsElapsed() / 1e6;
        const double stageStall = watch.stop();
        // A staged single line reads in numstat as 1 added and 0 removed, so the output must begin
        // "1\t0\t".
        const bool staged = repo.git({"diff", "--cached", "--numstat"}).startsWith("1\t0\t");

        // The per-row figure is the median CPU in milliseconds times 1000 over the row count. For
        // example, 90 ms over 22,500 rows gives 4.00 µs per row.
        std::printf("%6d hunks (%d rows): git diff %7.1f ms; click %7.1f ms = %5.2f x git (goal %.0f ms; GUI thread "
                    "CPU %.1f ms, %.2f us per row; longest stall %.1f ms); worst scroll step %5.1f ms\n",
                    hunks, int(pane->items.size()), gitMs, clickMs, clickMs / gitMs, 3 * gitMs + 500,
                    Bench::median(clickCpu), Bench::median(clickCpu) * 1000 / pane->items.size(),
                    Bench::median(clickStall), scrollMs);
        std::printf("        stage the last hunk's line: %7.1f ms (line buttons %.1f ms, git apply and refresh %.1f ms, "
                    "pane again %.1f ms), longest stall %.1f ms%s\n",
                    stageMs, lineButtonMs, appliedMs - lineButtonMs, reshowMs, stageStall,
                    staged ? "" : " -- NOT STAGED");
    }

    std::printf("\nA commit's file of many hunks, clicked (mode commit)\n");
    for (int size : {2500, 12500, 25000}) {
        const int hunks = scaled(size);
        Repo repo;
        repo.git({"config", "gc.auto", "0"});
        repo.commitFile("spaced.txt", spaced(hunks, false), "base");
        // Committing both versions puts every hunk into the last commit's diff, which
        // showCommitDiff reads.
        repo.commitFile("spaced.txt", spaced(hunks, true), "change");
        Shown shown;
        double gitMs = 0, cpu = 0, stall = 0;
        const double ms = showCommitDiff(shown, repo, "spaced.txt", &gitMs, &cpu, &stall);
        std::printf("%6d hunks: git log -p -1 %7.1f ms; click %7.1f ms = %5.2f x git (GUI thread CPU %.1f ms, %.2f us "
                    "per hunk; longest stall %.1f ms); worst scroll step %5.1f ms\n",
                    hunks, gitMs, ms, ms / gitMs, cpu, cpu * 1000 / hunks, stall, shown.scroll());
    }

    std::printf("\nA commit's new file of many lines, clicked\n");
    for (int size : {100000, 200000}) {
        const int lines = scaled(size);
        Repo repo;
        repo.git({"config", "gc.auto", "0"});
        QByteArray text;
        for (int l = 0; l < lines; ++l)
            text += "a line of the new file, number " + QByteArray::number(l) + "\n";
        repo.commitFile("new.txt", text, "new file");
        Shown shown;
        double gitMs = 0, cpu = 0, stall = 0;
        const double ms = showCommitDiff(shown, repo, "new.txt", &gitMs, &cpu, &stall);
        std::printf("%7d lines: git log -p -1 %7.1f ms; click %7.1f ms = %5.2f x git (GUI thread CPU %.1f ms, %.2f us "
                    "per line; longest stall %.1f ms)\n",
                    lines, gitMs, ms, ms / gitMs, cpu, cpu * 1000 / lines, stall);
    }

    std::printf("\nA commit message of many lines, shown\n");
    for (int size : {50000, 100000}) {
        const int lines = scaled(size);
        Repo repo;
        repo.git({"config", "gc.auto", "0"});
        QByteArray message;
        for (int l = 0; l < lines; ++l)
            message += "line " + QByteArray::number(l) + " of a long message\n";
        // The message is written to a file and passed with commit -F, so the long text never goes
        // through the command line.
        writeFile(repo.path() + "/message.txt", message);
        repo.write("f.txt", "f\n");
        repo.git({"add", "f.txt"});
        repo.git({"commit", "-q", "-F", "message.txt"});
        const double gitMs = medianGit(repo.path(), {"log", "-p", "-1"});
        CommitChanges c;
        // The description is the whole git log -1 output, header included, and that output is what
        // the pane shows.
        c.description = repo.git({"log", "-1"});
        QWidget host;
        // The CommitLayout is set as host's layout, so host owns it and deletes it.
        auto *pane = new CommitLayout();
        host.setLayout(pane);
        host.resize(1400, 800);
        host.show();
        if (!QTest::qWaitForWindowExposed(&host))
            std::printf("window not shown\n");
        QList<double> runs, stalls;
        for (int i = 0; i < 3; ++i) {
            Bench::StallMeter watch;
            QElapsedTimer t;
            t.start();
            pane->displayCommit(&c);
            host.repaint();
            // The wait ends only once the message editor's document holds more characters than the
            // description, that is, once the whole text has been placed.
            Bench::waitFor([&] { return pane->messageEdit->document()->characterCount() > c.description.size(); });
            runs << t.nsecsElapsed() / 1e6;
            stalls << watch.stop();
        }
        const double ms = Bench::median(runs);
        std::printf("%7d lines: git log -p -1 %7.1f ms; shown whole %7.1f ms = %5.2f x git; longest stall %.1f ms\n",
                    lines, gitMs, ms, ms / gitMs, Bench::median(stalls));
    }
    return 0;
}
