#include "gitProcess.h"

#include "commitInfo.h"
#include "commitLayout.h"
#include "linePatch.h"
#include "mainwindow.h"
#include "graphLayout.h"
#include "menuBar.h"
#include "repoTab.h"
#include "sideLeftLayout.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <QTimer>

// ---- Tags, branches, merge and submodules ----

// Blanks have no place in a ref name; a name typed with them still makes its tag.
static QString withoutBlanks(QString name)
{
    name.remove(' ');
    return name;
}

static bool mentionsFailure(const QString &text)
{
    return text.contains("fatal:") || text.contains("error:");
}

// A local origin prints "[deleted]" even for a ref it never had.
static bool deletedOnRemote(const QString &pushOutput)
{
    return pushOutput.contains("[deleted]") && !pushOutput.contains("non-existent ref");
}

void GitProcess::runNewTag(QString commit, QString tag)
{
    reportMessage("git", "GitProcess::runNewTag");
    const QString t = withoutBlanks(tag);
    if (t.isEmpty()) {
        reportMessage("warning", "Add tag failed: the tag name is empty");
        return;
    }
    if (refusedName(t, "tag") || refusedName(commit, "commit"))
        return;
    // Under tag.gpgSign git makes every tag a signed one, which needs a
    // message: without one it would start an editor and wait. The tag's name
    // is its message, as given on the command line. Any other answer (unset,
    // false, a value git refuses) leaves the tag to git as it is.
    auto makeTag = [this, commit, t](Request *check) {
        QStringList args{"tag"};
        if (check->exitCodes.value(0, -1) == 0 && check->stdouts.value(0).trimmed() == "true")
            args << "-m" << t;
        args << "--" << t;
        if (!commit.isEmpty())
            args << commit;
        queueRequest({}, check->path, "RunNewTag", {args}, [&](Request &r) {
            r.commitId = commit;
            r.tag = t;
        }, true);
    };
    queueRequest({}, workDir, {}, {{"config", "--type=bool", "--get", "tag.gpgSign"}},
                 [makeTag](Request &check) { check.done = makeTag; });
}

// First the local tag; only a tag made just now is pushed, never an older one
// of that name. The local tag is the result: it gets its label whatever the push does.
void GitProcess::finishedNewTag()
{
    reportMessage("git", "GitProcess::finishedNewTag ");
    Request *r = current();
    if (!r)
        return;
    const QString out = r->outputs.value(0).join(" ");
    if (!r->extra.value("pushing").toBool()) {
        if (r->exitCodes.value(0, -1) != 0 || mentionsFailure(out)) {
            reportMessage("warning", "Add tag failed: " + out);
            return;
        }
        if (MainWindow *w = MainWindow::instance(); w && w->graphLayout && w->graphLayout->currentRepo == r->path)
            w->graphLayout->addTag(r->commitId, r->tag);
        queueRequest({}, r->path, "RunNewTag", {{"push", "origin", "--", "refs/tags/" + r->tag}},
                     [&](Request &push) {
            push.commitId = r->commitId;
            push.tag = r->tag;
            push.extra.insert("pushing", true);
        });
        return;
    }
    if (r->exitCodes.value(0, -1) != 0 || !out.contains("[new tag]"))
        reportMessage("warning", "Tag " + r->tag + " made here, but its push to origin failed: " + hideCredentials(out));
}

void GitProcess::runRemoveTag(QString tag, bool remote)
{
    const QString t = withoutBlanks(tag);
    if (t.isEmpty() || refusedName(t, "tag"))
        return;
    queueRequest({}, workDir, "RunRemoveTag", {}, [&](Request &r) {
        r.tag = t;
        r.extra.insert("remote", remote);
        r.commands = {{"tag", "-d", "--", t}};
        if (remote)
            r.commands.append({"push", "--delete", "origin", "--", "refs/tags/" + t});
    });
}

void GitProcess::finishedRemoveTag()
{
    reportMessage("git", "GitProcess::finishedRemoveTag ");
    Request *r = current();
    if (!r)
        return;
    const bool remote = r->extra.value("remote").toBool();
    const QString local = r->outputs.value(0).join(" ");
    const QString pushed = r->outputs.value(1).join(" ");
    const bool localDone = r->exitCodes.value(0, -1) == 0 && local.contains("Deleted tag");
    const bool remoteDone = remote && r->exitCodes.value(1, -1) == 0 && deletedOnRemote(pushed);
    if (!localDone && !remoteDone) {
        reportMessage("warning", "Remove tag failed: " + hideCredentials(remote ? local + " " + pushed : local));
        return;
    }
    if (remote && !remoteDone)
        reportMessage("warning", "Remove tag failed on origin: " + hideCredentials(pushed));
    // The label shows the local tag.
    if (!localDone)
        return;
    MainWindow *w = MainWindow::instance();
    if (w && w->graphLayout && w->graphLayout->currentRepo == r->path)
        w->graphLayout->removeTag(r->tag);
    if (w && w->sideLeftLayout) {
        w->sideLeftLayout->removeTag(r->path, r->tag);
        w->sideLeftLayout->refreshInfo(r->path);
    }
}

void GitProcess::runNewBranch(QString branchName, bool remote)
{
    reportMessage("git", "GitProcess::runNewBranch " + branchName);
    if (branchName.isEmpty()) {
        reportMessage("warning", "New branch failed: the branch name is empty");
        return;
    }
    if (refusedName(branchName, "branch"))
        return;
    queueRequest({}, workDir, "RunNewBranch", {{"branch", "--", branchName}}, [&](Request &r) {
        r.branchName = branchName;
        r.extra.insert("remote", remote);
    });
}

// The new branch starts at HEAD; when asked, it is pushed and tracks its copy on "origin".
void GitProcess::finishedNewBranch()
{
    reportMessage("git", "GitProcess::finishedNewBranch ");
    Request *r = current();
    if (!r)
        return;
    MainWindow *w = MainWindow::instance();
    GraphLayout *graph = w && w->graphLayout && w->graphLayout->currentRepo == r->path ? w->graphLayout : nullptr;
    auto listed = [w, r](const QStringList &names) {
        if (w && w->sideLeftLayout) {
            w->sideLeftLayout->addBranches(r->path, names);
            w->sideLeftLayout->refreshInfo(r->path);
        }
    };
    const QString out = r->outputs.value(0).join(" ");
    if (!r->extra.value("pushing").toBool()) {
        if (r->exitCodes.value(0, -1) != 0 || mentionsFailure(out)) {
            reportMessage("warning", "New branch failed: " + out);
            return;
        }
        if (graph)
            graph->addBranch(CommitInfo::localLabel(r->branchName), false, "");
        listed({CommitInfo::localLabel(r->branchName)});
        if (!r->extra.value("remote").toBool())
            return;
        // --set-upstream: the branch tracks origin/<name> once it is there.
        queueRequest({}, r->path, "RunNewBranch",
                     {{"push", "--set-upstream", "origin", "--", "refs/heads/" + r->branchName}},
                     [&](Request &push) {
            push.branchName = r->branchName;
            push.extra.insert("pushing", true);
        });
        return;
    }
    if (r->exitCodes.value(0, -1) == 0 && out.contains("[new branch]")) {
        if (graph)
            graph->addBranch(CommitInfo::localLabel(r->branchName), true, "");
        listed({"origin/" + r->branchName});
        return;
    }
    reportMessage("warning", "New remote branch failed: " + hideCredentials(out));
}

// Removal in up to three steps, each queued by the one before: a check with
// nothing deleted yet (only with remote), the local "branch -d", then the
// deletion on origin. The check refuses when a commit of the branch or of its
// copy on origin would be on no other branch; origin's copy goes only after
// the local branch went, and only while it is still the commit checked here.
void GitProcess::runRemoveBranch(QString branchName, bool remote)
{
    // A label names one ref: a branch of origin is no local branch to remove,
    // whatever local branch bears its short name.
    if (!branchName.isEmpty() && CommitInfo::isRemoteLabel(branchName)) {
        reportMessage("warning", "Remove branch refused: " + branchName
                                     + " is a branch of a remote, not a local branch; nothing was deleted");
        return;
    }
    branchName = CommitInfo::localName(branchName);
    if (branchName.isEmpty() || refusedName(branchName, "branch"))
        return;
    auto *r = new Request;
    r->path = workDir;
    r->branchName = branchName;
    r->extra.insert("remote", remote);
    const QString local = "refs/heads/" + branchName;
    const QString copy = "refs/remotes/origin/" + branchName;
    if (remote) {
        r->extra.insert("step", "check");
        r->commands = {{"rev-parse", "-q", "--verify", local},
                       {"rev-parse", "-q", "--verify", copy},
                       {"rev-list", "--count", "--ignore-missing", local, copy, "--not", "--exclude=" + branchName,
                        "--branches", "--exclude=origin/" + branchName, "--remotes"}};
    } else {
        r->extra.insert("step", "local");
        r->commands = {{"branch", "-d", "--", branchName}};
    }
    r->name = "RunRemoveBranch";
    addRequest(r);
}

void GitProcess::finishedRemoveBranch()
{
    reportMessage("git", "GitProcess::finishedRemoveBranch ");
    Request *r = current();
    if (!r)
        return;
    MainWindow *w = MainWindow::instance();
    GraphLayout *graph = w && w->graphLayout && w->graphLayout->currentRepo == r->path ? w->graphLayout : nullptr;
    const QString name = r->branchName;
    const QString step = r->extra.value("step").toString();
    auto next = [this, r](const QString &nextStep, const QStringList &command) {
        auto *follow = new Request;
        follow->path = r->path;
        follow->branchName = r->branchName;
        follow->extra = r->extra;
        follow->extra.insert("step", nextStep);
        follow->commands = {command};
        follow->name = "RunRemoveBranch";
        addRequest(follow);
    };

    if (step == "check") {
        if (r->exitCodes.value(0, -1) != 0) {
            reportMessage("warning", "Remove branch failed: there is no local branch " + name);
            return;
        }
        const QString copy = QString::fromUtf8(r->stdouts.value(1)).trimmed();
        bool counted = false;
        const int alone = QString::fromUtf8(r->stdouts.value(2)).trimmed().toInt(&counted);
        if (r->exitCodes.value(2, -1) != 0 || !counted) {
            reportMessage("warning", "Remove branch failed: " + r->outputs.value(2).join(" "));
            return;
        }
        if (alone > 0) {
            reportMessage("warning", QString("Remove branch refused: %1 commit(s) of %2 are on no other branch, "
                                             "here or on origin; nothing was deleted")
                                         .arg(alone)
                                         .arg(name));
            return;
        }
        r->extra.insert("copy", copy);
        next("local", {"branch", "-d", "--", name});
        return;
    }

    if (step == "local") {
        const QString out = r->outputs.value(0).join(" ");
        if (r->exitCodes.value(0, -1) != 0) {
            reportMessage("warning", "Remove branch failed: " + out);
            return;
        }
        if (graph)
            graph->removeBranch(CommitInfo::localLabel(name), false);
        if (!r->extra.value("remote").toBool())
            return;
        const QString copy = r->extra.value("copy").toString();
        if (copy.isEmpty()) {
            reportMessage("warning", "Remove remote branch failed: origin has no branch " + name + " known here");
            return;
        }
        // The lease: origin's branch goes only while it is the commit checked above.
        next("remote", {"push", "--force-with-lease=refs/heads/" + name + ":" + copy, "origin", "--delete", "--", "refs/heads/" + name});
        return;
    }

    const QString pushed = r->outputs.value(0).join(" ");
    if (r->exitCodes.value(0, -1) == 0 && deletedOnRemote(pushed)) {
        if (graph)
            graph->removeBranch("origin/" + name, false);
        return;
    }
    reportMessage("warning", "Remove remote branch failed: " + hideCredentials(pushed));
}

void GitProcess::runMerge(QString branchName, int strategy, bool noCommit, QString desc)
{
    if (branchName.isEmpty()) {
        reportMessage("warning", "Merge failed: no branch to merge");
        return;
    }
    if (refusedName(branchName, "merge of"))
        return;
    QStringList args{"merge"};
    if (strategy == 1)
        args << "-X" << "ours";
    else if (strategy == 2)
        args << "-X" << "theirs";
    // Without --no-ff a fast-forward would move HEAD all the same.
    if (noCommit)
        args << "--no-commit" << "--no-ff";
    if (!desc.isEmpty())
        args << "-m" << desc;
    // git names the merged branch in its message as it was given: the short
    // name while it means the chosen branch alone, the full name when a tag
    // (or another ref) of that name would stand in for it.
    const QString full = branchRef(branchName);
    auto merge = [this, args, full, branchName, desc](Request *check) {
        const QString chosen = QString::fromUtf8(check->stdouts.value(0)).trimmed();
        const bool same = check->exitCodes.value(1, -1) == 0 && !chosen.isEmpty()
                          && QString::fromUtf8(check->stdouts.value(1)).trimmed() == chosen
                          && !check->stderrs.value(1).contains("ambiguous");
        queueRequest({}, check->path, "RunMerge",
                     {args + QStringList{"--", same ? branchName : full}, historyLog({"-1"}),
                      {"log", "-n", "1", "--pretty=format:%h", "MERGE_HEAD", "--"}},
                     [&](Request &r) {
                         r.branchName = branchName;
                         r.extra.insert("desc", desc);
                     },
                     true);
    };
    queueRequest({}, workDir, {},
                 {{"rev-parse", "-q", "--verify", full + "^{commit}"},
                  {"rev-parse", "--verify", branchName + "^{commit}"}},
                 [merge](Request &check) { check.done = merge; });
}

void GitProcess::finishedMerge()
{
    Request *r = current();
    if (!r)
        return;
    const QString out = r->outputs.value(0).join("\n");
    reportMessage("git", "GitProcess::finishedMerge " + out);
    const QString repo = r->path;
    const QString desc = r->extra.value("desc").toString();
    MainWindow *w = MainWindow::instance();
    GraphLayout *graph = w ? w->graphLayout : nullptr;

    // Conflicts, or a merge that stopped before committing: the merge waits in
    // the work tree for a commit there.
    if (out.contains("CONFLICT") || out.contains("stopped before committing")) {
        static const QRegularExpression hash("^[0-9a-f]{4,}$");
        const QString head = r->outputs.value(2).join("");
        if (repo != mergeRepo)
            mergeDesc.clear();
        mergeRepo = repo;
        mergeHead = hash.match(head).hasMatch() ? head : QString();
        if (!desc.isEmpty())
            mergeDesc = desc;
        reportMessage("info", out.contains("CONFLICT") ? "Merge with conflicts: resolve them and commit"
                                                       : "Merge stopped before committing");
        runUncommited(repo);
        return;
    }
    if (r->exitCodes.value(0, -1) != 0 || mentionsFailure(out) || out.contains("not something we can merge")) {
        reportMessage("warning", "Merge failed: " + r->outputs.value(0).join(" "));
        readStateAfterFailure(repo);
        return;
    }
    if (repo == mergeRepo) {
        mergeRepo.clear();
        mergeDesc.clear();
        mergeHead.clear();
    }
    if (out.contains("Already up to date")) {
        reportMessage("info", "Already up to date");
        return;
    }
    const QString line = r->outputs.value(1).join("");
    if (!isHistoryLine(line))
        return;
    const QString head = historyHash(line);
    // A fast-forward moves HEAD onto commits the history already shows.
    if (out.contains("Fast-forward")) {
        if (graph) {
            graph->setCurrentCommit(head, repo);
            // The branch label moved with HEAD: git gives the labels as they are now.
            graph->reloadFromGit(repo);
        }
        return;
    }
    CommitInfo *row = commitFromLog(line);
    if (graph) {
        graph->addNewCommit(repo, row);
        graph->setCurrentCommit(row->hash, repo);
    } else {
        delete row;
    }
}

// One line per submodule: a status character, the commit, a blank, the path
// and, when it is checked out, a blank and "(describe)".
QStringList GitProcess::submodulePaths(const QStringList &lines)
{
    static const QRegularExpression entry("^.[0-9a-f]{7,} (.+)$");
    QStringList paths;
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = entry.match(line);
        if (!m.hasMatch())
            continue;
        QString path = m.captured(1);
        const int describe = path.lastIndexOf(" (");
        if (describe > 0 && path.endsWith(')'))
            path = path.left(describe);
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

void GitProcess::runSubmodulesStatus(QString repoPath)
{
    // The history that asks names its repository; workDir may already be another's.
    const QString path = repoPath.isEmpty() ? workDir : repoPath;
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return;
    // Without .gitmodules git maps no submodule and the status would list
    // none; a restore of many tabs would otherwise run it once for each.
    if (!QFileInfo::exists(QDir(path).filePath(".gitmodules")))
        return;
    queueRequest({}, path, "RunSubmodulesStatus", {{"submodule", "status", "--recursive"}},
                 [](Request &r) { r.readOnly = true; });
}

void GitProcess::finishedSubmodulesStatus()
{
    Request *r = current();
    if (!r)
        return;
    const QStringList out = r->outputs.value(0);
    reportMessage("git", "GitProcess::finishedSubmodulesStatus " + out.join("\n"));
    if (out.join("").isEmpty())
        return;
    const QStringList paths = submodulePaths(out);
    if (paths.isEmpty())
        return;
    if (MainWindow *w = MainWindow::instance(); w && w->sideLeftLayout) {
        w->sideLeftLayout->addSubmodules(r->path, paths);
        w->sideLeftLayout->refreshInfo(r->path);
    }
}
