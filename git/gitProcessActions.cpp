#include "gitProcess.h"

#include "commitInfo.h"
#include "commitLayout.h"
#include "linePatch.h"
#include "mainwindow.h"
#include "graphLayout.h"
#include "menuBar.h"
#include "repoTab.h"
#include "sideLeftLayout.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <QTimer>

// ---- Commit, push, pull, checkout, reset and clean ----

// A name that git would read as an option is refused.
bool GitProcess::refusedName(const QString &name, const QString &what)
{
    if (!name.startsWith('-'))
        return false;
    reportMessage("warning", "Refused " + what + " \"" + name + "\": a name may not begin with \"-\"");
    return true;
}

static bool hasFailure(const QStringList &output)
{
    for (const QString &line : output) {
        if (line.startsWith("fatal:") || line.startsWith("error:"))
            return true;
    }
    return false;
}

void GitProcess::runCommit(QString desc)
{
    reportMessage("git", "GitProcess::runCommit");
    auto *r = new Request;
    r->path = workDir;
    r->commands = {{"commit", "-m", desc}, {"log", "-1", historyFormat()}};
    r->name = "RunCommit";
    addRequest(r);
}

void GitProcess::finishedCommit()
{
    reportMessage("git", "GitProcess::finishedCommit");
    Request *r = current();
    if (!r)
        return;
    const QString repo = r->path;
    const QStringList out = r->outputs.value(0);
    // git prints "[branch hash] subject" when it made the commit.
    static const QRegularExpression made(R"(^\[[^\]]* [0-9a-f]{4,}\] )");
    bool committed = false;
    for (const QString &line : out)
        committed = committed || made.match(line).hasMatch();
    if (!committed) {
        reportMessage("warning", "Commit refused: " + out.join(" "));
        return;
    }
    // The commit concludes a pending merge of this repository.
    if (repo == mergeRepo) {
        mergeRepo.clear();
        mergeDesc.clear();
        mergeHead.clear();
    }
    MainWindow *w = MainWindow::instance();
    if (repo == workDir && w && w->commitLayout)
        w->commitLayout->clear();
    if (w && w->graphLayout)
        w->graphLayout->updateLocalChanges(repo, false, QString());
    const QString line = r->outputs.value(1).value(0);
    const QStringList fields = line.split(';');
    if (!isHistoryLine(line))
        return;
    CommitInfo *row = commitFromLog(line);
    row->tags.clear();
    row->current = false;
    row->branches.clear();
    const QString refs = fields.value(fields.size() - 2);
    if (refs.contains("->"))
        row->branches.append(refs.split(' ').last().remove(')'));
    if (w && w->graphLayout) {
        w->graphLayout->addNewCommit(repo, row);
        w->graphLayout->setCurrentCommit(row->hash, repo);
    } else {
        delete row;
    }
}

void GitProcess::runPush(QString commit, QString branch)
{
    Q_UNUSED(commit);
    reportMessage("git", "GitProcess::runPush");
    if (branch.isEmpty()) {
        reportMessage("warning", "Nothing to push: no local branch");
        return;
    }
    if (refusedName(branch, "branch"))
        return;
    auto *r = new Request;
    r->path = workDir;
    r->commands = {{"push", "origin", "--", branch}};
    r->name = "RunPush";
    addRequest(r);
}

void GitProcess::finishedPush()
{
    reportMessage("git", "GitProcess::finishedPush");
    Request *r = current();
    if (!r)
        return;
    const QStringList out = r->outputs.value(0);
    if (out.join(" ").contains("rejected")) {
        reportMessage("warning", "Error: Push rejected");
        return;
    }
    if (hasFailure(out)) {
        reportMessage("warning", "Error: " + hideCredentials(out.join(" ")));
        return;
    }
    MainWindow *w = MainWindow::instance();
    for (const QString &line : out) {
        if (!line.contains("->"))
            continue;
        const QStringList parts = line.split(' ');
        const QString first = parts.value(0);
        const int dots = first.lastIndexOf("..");
        const QString id = dots < 0 ? QString() : first.mid(dots + 2);
        if (w && w->graphLayout && r->path == w->graphLayout->currentRepo)
            w->graphLayout->addBranch(parts.last(), true, id);
    }
}

void GitProcess::runPull(QString commit)
{
    Q_UNUSED(commit);
    reportMessage("git", "GitProcess::runPull");
    auto *r = new Request;
    r->path = workDir;
    r->commands = {{"pull", "origin"}, {"log", "-1", historyFormat()}};
    r->name = "RunPull";
    addRequest(r);
}

void GitProcess::finishedPull()
{
    Request *r = current();
    if (!r)
        return;
    reportMessage("git", "GitProcess::finishedPull " + r->outputs.value(1).join(" "));
    const QStringList out = r->outputs.value(0);
    if (hasFailure(out) || out.join(" ").contains("CONFLICT")) {
        reportMessage("warning", "Error: " + hideCredentials(out.join(" ")));
        return;
    }
    MainWindow *w = MainWindow::instance();
    const QString head = r->outputs.value(1).value(0).split(';').value(0);
    if (w && w->graphLayout && !head.isEmpty())
        w->graphLayout->setCurrentCommit(head, r->path);
    // The pulled commits and the moved labels come from git, not from guesses.
    if (w && w->graphLayout)
        w->graphLayout->reloadFromGit(r->path);
}

void GitProcess::runCheckout(QString commit, QString branch, bool track)
{
    Q_UNUSED(track);
    reportMessage("git", "GitProcess::runCheckout");
    const QString target = branch.isEmpty() ? commit : branch;
    if (target.isEmpty() || refusedName(target, "checkout of"))
        return;
    auto *r = new Request;
    r->path = workDir;
    r->commitId = commit;
    // The trailing "--" keeps the name a revision, never a path.
    r->commands = {{"checkout", target, "--"}, {"log", "-1", historyFormat()}};
    r->name = "RunCheckout";
    addRequest(r);
}

void GitProcess::finishedCheckout()
{
    reportMessage("git", "GitProcess::finishedCheckout");
    Request *r = current();
    if (!r)
        return;
    const QStringList out = r->outputs.value(0);
    if (hasFailure(out)) {
        reportMessage("warning", "Error: " + out.join(" "));
        return;
    }
    const QStringList log = r->outputs.value(1);
    reportMessage("info", log.join("\n"));
    const QString joined = log.join("");
    const QStringList fields = joined.split(';');
    const QString id = fields.value(0);
    QString refs = fields.size() >= 7 ? fields.value(fields.size() - 2) : fields.value(5);
    refs.remove(' ');
    refs.remove('(');
    refs.remove(')');
    for (const QString &item : refs.split(','))
        reportMessage("info", item);
    MainWindow *w = MainWindow::instance();
    if (w && w->graphLayout && !id.isEmpty())
        w->graphLayout->setCurrentCommit(id, r->path);
}

void GitProcess::runReset(QString commit)
{
    reportMessage("git", "GitProcess::runReset");
    if (commit.isEmpty() || refusedName(commit, "reset to"))
        return;
    auto *r = new Request;
    r->path = workDir;
    r->commitId = commit;
    // The plain reset first drops intent-to-add marks, so that the hard reset
    // keeps untracked files as git's own reset does.
    r->commands = {{"log", "--all", "--date-order", historyFormat()},
                   {"reset", "-q"},
                   {"reset", "--hard", commit, "--"},
                   {"log", "--all", "--date-order", historyFormat()},
                   {"rev-parse", "--short", "HEAD"}};
    r->name = "RunReset";
    addRequest(r);
}

void GitProcess::finishedReset()
{
    reportMessage("git", "GitProcess::finishedReset");
    Request *r = current();
    if (!r)
        return;
    const QStringList resetOut = r->outputs.value(2);
    if (!resetOut.join(" ").contains("HEAD is now at")) {
        reportMessage("warning", "Error: " + resetOut.join(" "));
        return;
    }
    const QStringList before = r->outputs.value(0);
    const QStringList after = r->outputs.value(3);
    QSet<QString> kept;
    for (const QString &line : after)
        kept.insert(line.section(';', 0, 0));
    MainWindow *w = MainWindow::instance();
    GraphLayout *graph = w ? w->graphLayout : nullptr;
    const bool shown = graph && graph->currentRepo == r->path;
    for (const QString &line : before) {
        const QString hash = line.section(';', 0, 0);
        if (!kept.contains(hash) && shown)
            graph->removeCommit(hash);
    }
    // The short hash HEAD now names, whatever form the target was given in.
    QString head = r->outputs.value(4).value(0).trimmed();
    if (head.isEmpty())
        head = r->commitId;
    if (graph) {
        graph->setCurrentCommit(head, r->path);
        if (shown)
            graph->setSelectedCommit(head);
        // The branch label moved with HEAD: git gives the labels as they are now.
        graph->reloadFromGit(r->path);
    }
}

void GitProcess::runClean(QString commit)
{
    Q_UNUSED(commit);
    reportMessage("git", "GitProcess::runClean");
    auto *r = new Request;
    r->path = workDir;
    r->commands = {{"reset", "--hard", "HEAD"}, {"clean", "-fdx"}};
    r->name = "RunClean";
    addRequest(r);
}

void GitProcess::finishedClean()
{
    reportMessage("git", "GitProcess::finishedClean");
}
