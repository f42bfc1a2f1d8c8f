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
#include <memory>

// ---- Commit, push, pull, checkout, reset and clean ----

// A name that git would read as an option is refused.
bool GitProcess::refusedName(const QString &name, const QString &what)
{
    if (!name.startsWith('-'))
        return false;
    reportMessage("warning", "Refused " + what + " \"" + name + "\": a name may not begin with \"-\"");
    return true;
}

QString GitProcess::branchRef(const QString &name)
{
    return CommitInfo::labelRef(name);
}

void GitProcess::readStateAfterFailure(const QString &repo)
{
    // A checkout stopped by a full disk has written some files and not others.
    runUncommited(repo);
    if (MainWindow *w = MainWindow::instance(); w && w->graphLayout)
        w->graphLayout->reloadFromGit(repo);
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
    // What git has in progress is read when the commit runs, not at the last
    // refresh: a rebase continued in a terminal meanwhile has no author to keep.
    auto commit = [this, desc](Request *state) {
        const Operation op = operationFrom(state->path, splitLines(state->stdouts.value(0)));
        QStringList args{"commit", "-m", desc};
        // git commit keeps a cherry-pick's author itself, but not a stopped rebase's.
        if (op.kind == "rebase" || op.kind == "am") {
            if (!op.author.isEmpty())
                args << "--author=" + op.author;
            if (!op.authorDate.isEmpty())
                args << "--date=" + op.authorDate;
        }
        const QStringList head{"rev-parse", "-q", "--verify", "HEAD"};
        queueRequest({}, state->path, "RunCommit", {head, args, head, historyLog({"-1"})},
                     [&op](Request &r) {
                         r.extra.insert("operation", op.kind);
                         r.extra.insert("next", op.next);
                     },
                     true);
    };
    queueRequest({}, workDir, {}, {operationPaths()}, [commit](Request &state) { state.done = commit; });
}

// The branch HEAD points to in a history line's refs field, or none.
static QString headBranch(const QString &logLine)
{
    QString refs = GitProcess::historyFields(logLine).value(5).trimmed();
    refs = refs.mid(1, refs.size() - 2);
    for (const QString &item : refs.split(", ")) {
        if (!item.startsWith("HEAD -> "))
            continue;
        return CommitInfo::branchLabel(item.mid(8));
    }
    return QString();
}

// git made a commit exactly when HEAD moved; its exit status says whether it
// complained. The row carries the new commit and the branch it went on, no
// tags and no HEAD mark (the history view sets that).
GitProcess::CommitOutcome GitProcess::commitOutcome(int exitCode, const QString &gitText, const QString &headBefore,
                                                    const QString &headAfter, const QString &logLine)
{
    CommitOutcome outcome;
    const QString before = headBefore.trimmed();
    const QString after = headAfter.trimmed();
    outcome.made = !after.isEmpty() && after != before;
    if (!outcome.made) {
        outcome.warning = "Commit refused: " + (gitText.trimmed().isEmpty() ? QString("nothing was committed")
                                                                            : gitText.trimmed());
        return outcome;
    }
    if (exitCode != 0)
        outcome.warning = "Commit made, but git reported: " + gitText.trimmed();
    const QString hash = historyHash(logLine);
    if (!isHistoryLine(logLine) || hash.isEmpty() || !after.startsWith(hash))
        return outcome;
    CommitInfo *row = commitFromLog(logLine);
    row->tags.clear();
    row->current = false;
    row->branches.clear();
    const QString branch = headBranch(logLine);
    if (!branch.isEmpty())
        row->branches.append(branch);
    outcome.row = row;
    return outcome;
}

void GitProcess::finishedCommit()
{
    reportMessage("git", "GitProcess::finishedCommit");
    Request *r = current();
    if (!r)
        return;
    const QString repo = r->path;
    const CommitOutcome outcome =
        commitOutcome(r->exitCodes.value(1, -1), r->outputs.value(1).join(" "), QString::fromUtf8(r->stdouts.value(0)),
                      QString::fromUtf8(r->stdouts.value(2)), r->outputs.value(3).value(0));
    if (!outcome.warning.isEmpty())
        reportMessage("warning", outcome.warning);
    if (!outcome.made) {
        // A hook may have changed files before it refused the commit.
        readStateAfterFailure(repo);
        return;
    }
    // The operation git stopped goes on only by its own command.
    const QString next = r->extra.value("next").toString();
    if (!next.isEmpty())
        reportMessage("info", QString("Committed; the %1 is not finished: %2")
                                  .arg(operationName(r->extra.value("operation").toString()), goOnText(next)));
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
    CommitInfo *row = outcome.row;
    if (!row)
        return;
    // A first commit brings the repository its first branch.
    if (w && w->sideLeftLayout) {
        w->sideLeftLayout->addBranches(repo, row->branches);
        w->sideLeftLayout->refreshInfo(repo);
    }
    // The staged files went into the commit; the unstaged ones are as they
    // were. Shown so at once: the read of the whole tree that follows the
    // new HEAD may take long.
    QList<FileChanges *> rest;
    if (const CommitChanges *before = changes.value(repo).value("------"))
        for (const FileChanges *f : before->files)
            if (!f->staged)
                rest.append(new FileChanges(*f));
    if (w && w->graphLayout) {
        w->graphLayout->addNewCommit(repo, row);
        w->graphLayout->setCurrentCommit(row->hash, repo);
    } else {
        delete row;
    }
    showUncommitted(repo, rest);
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
    queueRequest({}, workDir, "RunPush", {{"push", "origin", "--", branchRef(branch)}});
}

void GitProcess::finishedPush()
{
    reportMessage("git", "GitProcess::finishedPush");
    Request *r = current();
    if (!r)
        return;
    const QStringList out = r->outputs.value(0);
    // git's exit status is the verdict: a remote's note may say "rejected" of
    // anything. A refusal comes with git's own lines (the refs it turned down,
    // its hints, a hook's "remote:" lines), whole in the log file.
    if (r->exitCodes.value(0, -1) != 0) {
        const bool rejected = out.join("\n").contains("[rejected]") || out.join("\n").contains("[remote rejected]");
        const QString why = hideCredentials(failureText(r, 0));
        reportMessage("warning", rejected ? "Error: Push rejected\n" + why : "Error: " + why);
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
        // git names the branch it pushed by its name on origin, the local one's.
        if (w && w->graphLayout && r->path == w->graphLayout->currentRepo)
            w->graphLayout->addBranch(CommitInfo::localLabel(parts.last()), true, id);
    }
}

void GitProcess::runPull(QString commit)
{
    Q_UNUSED(commit);
    reportMessage("git", "GitProcess::runPull");
    // With neither pull.rebase nor pull.ff in the user's config, git refuses to
    // pull diverged branches until told how: the pull then merges, as git did
    // before it asked. A rebase or fast-forward only that the user chose stays.
    auto pull = [this](Request *check) {
        QStringList pullArgs{"pull", "origin"};
        if (check->exitCodes.value(0) == 1) // no such key
            pullArgs = QStringList{"-c", "pull.rebase=false"} + pullArgs;
        queueRequest({}, check->path, "RunPull", {pullArgs, historyLog({"-1"})}, {}, true);
    };
    queueRequest({}, workDir, {}, {{"config", "--get-regexp", "^pull\\.(rebase|ff)$"}},
                 [pull](Request &check) { check.done = pull; });
}

void GitProcess::finishedPull()
{
    Request *r = current();
    if (!r)
        return;
    reportMessage("git", "GitProcess::finishedPull " + readableLine(r->outputs.value(1).join(" ")));
    const QStringList out = r->outputs.value(0);
    // A pull without an upstream fails with exit status 1 and no "fatal:".
    if (r->exitCodes.value(0, -1) != 0 || hasFailure(out) || out.join(" ").contains("CONFLICT")) {
        // git's reason whole: the bar's tooltip and the log hold all of it.
        reportMessage("warning", "Error: " + hideCredentials(out.join(" ")));
        readStateAfterFailure(r->path);
        return;
    }
    MainWindow *w = MainWindow::instance();
    const QString head = historyHash(r->outputs.value(1).value(0));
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
    const QString chosen = branch.isEmpty() ? commit : branch;
    if (chosen.isEmpty() || refusedName(chosen, "checkout of"))
        return;
    // A local branch by its short name, which checkout takes as that branch
    // (its full name would detach HEAD); a remote one by its full name.
    const QString ref = branch.isEmpty() ? commit : branchRef(branch);
    const QString target = ref.startsWith("refs/heads/") ? ref.mid(11) : ref;
    // The trailing "--" keeps the name a revision, never a path.
    queueRequest({}, workDir, "RunCheckout", {{"checkout", target, "--"}, historyLog({"-1"})},
                 [&](Request &r) { r.commitId = commit; });
}

// git's warning of commits a checkout leaves behind on a detached HEAD, with
// their ids and its advice how to keep them; empty when it gave none.
static QString leftBehindWarning(const QStringList &gitLines)
{
    QStringList warning;
    for (const QString &line : gitLines) {
        if (warning.isEmpty() && !line.startsWith("Warning: you are leaving"))
            continue;
        // What follows is the checkout's own report.
        if (!warning.isEmpty()
            && (line.startsWith("Switched to") || line.startsWith("HEAD is now at")
                || line.startsWith("Previous HEAD position") || line.startsWith("Your branch")))
            break;
        if (!line.trimmed().isEmpty())
            warning.append(line.trimmed());
    }
    return warning.join("\n");
}

void GitProcess::finishedCheckout()
{
    reportMessage("git", "GitProcess::finishedCheckout");
    Request *r = current();
    if (!r)
        return;
    const QStringList out = r->outputs.value(0);
    if (r->exitCodes.value(0, -1) != 0 || hasFailure(out)) {
        reportMessage("warning", "Error: " + out.join(" "));
        readStateAfterFailure(r->path);
        return;
    }
    const QStringList log = r->outputs.value(1);
    reportMessage("info", readableLine(log.join("\n")));
    const QString joined = log.join("");
    const QString id = historyHash(joined);
    // The refs now on HEAD's commit, one message each.
    const std::unique_ptr<CommitInfo> row(commitFromLog(joined));
    for (const QString &branch : std::as_const(row->branches))
        reportMessage("info", branch);
    for (const QString &tag : std::as_const(row->tags))
        reportMessage("info", "tag:" + tag);
    // Last, so that no report of the checkout itself replaces it.
    const QString leftBehind = leftBehindWarning(splitLines(r->stderrs.value(0)));
    if (!leftBehind.isEmpty())
        reportMessage("warning", leftBehind);
    MainWindow *w = MainWindow::instance();
    if (w && w->graphLayout && !id.isEmpty())
        w->graphLayout->setCurrentCommit(id, r->path);
    // A checkout may make a branch (from origin/x): the labels come from git.
    if (w && w->graphLayout)
        w->graphLayout->reloadFromGit(r->path);
}

void GitProcess::runReset(QString commit)
{
    reportMessage("git", "GitProcess::runReset");
    if (commit.isEmpty() || refusedName(commit, "reset to"))
        return;
    // The target is checked before anything touches the index: a refused reset
    // leaves the staged content as it was.
    auto reset = [this, commit](Request *check) {
        if (check->exitCodes.value(0) != 0) {
            reportMessage("warning", QString("Error: cannot reset to \"%1\": no such commit").arg(commit));
            return;
        }
        // The plain reset first drops intent-to-add marks, so that the hard reset
        // keeps untracked files as git's own reset does.
        queueRequest({}, check->path, "RunReset",
                     {historyLog({"--all"}),
                      {"reset", "-q"},
                      {"reset", "--hard", commit, "--"},
                      historyLog({"--all"}),
                      {"rev-parse", "--short", "HEAD"}},
                     [&](Request &r) { r.commitId = commit; }, true);
    };
    queueRequest({}, workDir, {}, {{"rev-parse", "-q", "--verify", commit + "^{commit}"}},
                 [reset](Request &check) { check.done = reset; });
}

void GitProcess::finishedReset()
{
    reportMessage("git", "GitProcess::finishedReset");
    Request *r = current();
    if (!r)
        return;
    const QStringList resetOut = r->outputs.value(2);
    if (r->exitCodes.value(2, -1) != 0 || !resetOut.join(" ").contains("HEAD is now at")) {
        reportMessage("warning", "Error: " + resetOut.join(" "));
        readStateAfterFailure(r->path);
        return;
    }
    const QStringList before = r->outputs.value(0);
    const QStringList after = r->outputs.value(3);
    QSet<QString> kept;
    for (const QString &line : after)
        kept.insert(historyHash(line));
    MainWindow *w = MainWindow::instance();
    GraphLayout *graph = w ? w->graphLayout : nullptr;
    const bool shown = graph && graph->currentRepo == r->path;
    for (const QString &line : before) {
        const QString hash = historyHash(line);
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
    // The dropped edits leave the pane and the uncommitted row.
    runUncommited(r->path);
}

void GitProcess::runClean(QString commit)
{
    Q_UNUSED(commit);
    reportMessage("git", "GitProcess::runClean");
    queueRequest({}, workDir, "RunClean", {{"reset", "--hard", "HEAD"}, {"clean", "-fdx"}});
}

void GitProcess::finishedClean()
{
    reportMessage("git", "GitProcess::finishedClean");
    Request *r = current();
    if (!r)
        return;
    for (int i = 0; i < r->commands.size(); ++i) {
        if (r->exitCodes.value(i, -1) != 0) {
            reportMessage("warning", "Error: Clean failed: " + QString::fromUtf8(r->stderrs.value(i)).trimmed());
            break;
        }
    }
    // The pane and the uncommitted row show the tree as it now is.
    runUncommited(r->path);
}
