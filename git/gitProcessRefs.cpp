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
    auto *r = new Request;
    r->path = workDir;
    r->commitId = commit;
    r->tag = t;
    QStringList args{"tag", "--", t};
    if (!commit.isEmpty())
        args << commit;
    r->commands = {args};
    r->name = "RunNewTag";
    addRequest(r);
}

// First the local tag; only a tag made just now is pushed, never an older one of that name.
void GitProcess::finishedNewTag()
{
    reportMessage("git", "GitProcess::finishedNewTag ");
    Request *r = current();
    if (!r)
        return;
    if (!r->extra.value("pushing").toBool()) {
        const QString out = r->outputs.value(0).join(" ");
        if (mentionsFailure(out)) {
            reportMessage("warning", "Add tag failed: " + out);
            return;
        }
        auto *push = new Request;
        push->path = r->path;
        push->commitId = r->commitId;
        push->tag = r->tag;
        push->extra.insert("pushing", true);
        push->commands = {{"push", "origin", "--", "refs/tags/" + r->tag}};
        push->name = "RunNewTag";
        addRequest(push);
        return;
    }
    const QString out = r->outputs.value(0).join(" ");
    if (!out.contains("[new tag]")) {
        reportMessage("warning", "Add tag failed: " + hideCredentials(out));
        return;
    }
    if (MainWindow *w = MainWindow::instance(); w && w->graphLayout && w->graphLayout->currentRepo == r->path)
        w->graphLayout->addTag(r->commitId, r->tag);
}

void GitProcess::runRemoveTag(QString tag, bool remote)
{
    const QString t = withoutBlanks(tag);
    if (t.isEmpty() || refusedName(t, "tag"))
        return;
    auto *r = new Request;
    r->path = workDir;
    r->tag = t;
    r->extra.insert("remote", remote);
    r->commands = {{"tag", "-d", "--", t}};
    if (remote)
        r->commands.append({"push", "--delete", "origin", "--", "refs/tags/" + t});
    r->name = "RunRemoveTag";
    addRequest(r);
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
    const bool localDone = local.contains("Deleted tag");
    const bool remoteDone = remote && deletedOnRemote(pushed);
    if (!localDone && !remoteDone) {
        reportMessage("warning", "Remove tag failed: " + hideCredentials(remote ? local + " " + pushed : local));
        return;
    }
    if (remote && !remoteDone)
        reportMessage("warning", "Remove tag failed on origin: " + hideCredentials(pushed));
    // The label shows the local tag.
    if (!localDone)
        return;
    if (MainWindow *w = MainWindow::instance(); w && w->graphLayout && w->graphLayout->currentRepo == r->path)
        w->graphLayout->removeTag(r->tag);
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
    auto *r = new Request;
    r->path = workDir;
    r->branchName = branchName;
    r->extra.insert("remote", remote);
    r->commands = {{"branch", "--", branchName}};
    r->name = "RunNewBranch";
    addRequest(r);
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
    const QString out = r->outputs.value(0).join(" ");
    if (!r->extra.value("pushing").toBool()) {
        if (mentionsFailure(out)) {
            reportMessage("warning", "New branch failed: " + out);
            return;
        }
        if (!r->extra.value("remote").toBool()) {
            if (graph)
                graph->addBranch(r->branchName, false, "");
            return;
        }
        auto *push = new Request;
        push->path = r->path;
        push->branchName = r->branchName;
        push->extra.insert("pushing", true);
        // --set-upstream: the branch tracks origin/<name> once it is there.
        push->commands = {{"push", "--set-upstream", "origin", "--", r->branchName}};
        push->name = "RunNewBranch";
        addRequest(push);
        return;
    }
    if (out.contains("[new branch]")) {
        if (graph)
            graph->addBranch(r->branchName, true, "");
        return;
    }
    if (graph)
        graph->addBranch(r->branchName, false, "");
    reportMessage("warning", "New remote branch failed: " + hideCredentials(out));
}

void GitProcess::runRemoveBranch(QString branchName, bool remote)
{
    if (branchName.isEmpty() || refusedName(branchName, "branch"))
        return;
    auto *r = new Request;
    r->path = workDir;
    r->branchName = branchName;
    r->extra.insert("remote", remote);
    r->commands = {{"branch", "-d", "--", branchName}};
    if (remote)
        r->commands.append({"push", "origin", "--delete", "--", branchName});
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
    const QString local = r->outputs.value(0).join(" ");
    const bool localDone = local.contains("Deleted branch") || (local.trimmed().size() < 5 && !mentionsFailure(local));
    if (!r->extra.value("remote").toBool()) {
        if (!localDone) {
            reportMessage("warning", "Remove branch failed: " + local);
            return;
        }
        if (graph)
            graph->removeBranch(r->branchName, false);
        return;
    }
    const QString pushed = r->outputs.value(1).join(" ");
    const bool remoteDone = deletedOnRemote(pushed);
    if (localDone && remoteDone) {
        if (graph)
            graph->removeBranch(r->branchName, true);
        return;
    }
    reportMessage("git", "GitProcess::finishedRemoveBranch " + local);
    if (localDone) {
        if (graph)
            graph->removeBranch(r->branchName, false);
        reportMessage("warning", "Remove remote branch failed: " + hideCredentials(pushed));
        return;
    }
    // git kept the local branch (for example not fully merged): only its copy on origin went.
    if (remoteDone && graph)
        graph->removeBranch("origin/" + r->branchName, false);
    reportMessage("warning", "Remove branch failed: " + local);
    if (!remoteDone)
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
    if (noCommit)
        args << "--no-commit";
    if (!desc.isEmpty())
        args << "-m" << desc;
    args << "--" << branchName;
    auto *r = new Request;
    r->path = workDir;
    r->branchName = branchName;
    r->extra.insert("desc", desc);
    r->commands = {args,
                   {"log", "-1", historyFormat()},
                   {"log", "-n", "1", "--pretty=format:%h", "MERGE_HEAD", "--"}};
    r->name = "RunMerge";
    addRequest(r);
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
    if (mentionsFailure(out) || out.contains("not something we can merge")) {
        reportMessage("warning", "Merge failed: " + r->outputs.value(0).join(" "));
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
    const QString head = line.section(';', 0, 0);
    // A fast-forward moves HEAD onto commits the history already shows.
    if (out.contains("Fast-forward")) {
        if (graph)
            graph->setCurrentCommit(head, repo);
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
    auto *r = new Request;
    r->path = path;
    r->commands = {{"submodule", "status", "--recursive"}};
    r->name = "RunSubmodulesStatus";
    r->readOnly = true;
    addRequest(r);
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
        w->sideLeftLayout->showInfo(r->path);
    }
}
