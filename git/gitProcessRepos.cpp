#include "gitProcess.h"

#include <QScopeGuard>
#include <utility>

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

#include <queue>
#include <vector>

// ---- Repositories into tabs: create, clone, open, HEAD and background fetch ----

QString GitProcess::hideCredentials(const QString &text)
{
    static const QRegularExpression userInfo("([A-Za-z][A-Za-z0-9+.-]*://)[^/@\\s]*@");
    QString hidden = text;
    hidden.replace(userInfo, "\\1***@");
    return hidden;
}

QStringList GitProcess::cloneArguments(const QString &url, const QString &opt)
{
    if (url.startsWith('-'))
        return {};
    // The remote is origin whatever clone.defaultRemoteName says: push, pull
    // and the remote labels name it so.
    QStringList args{"clone", "--origin", "origin"};
    const QStringList parts = opt.split(' ', Qt::SkipEmptyParts);
    for (int i = 0; i + 1 < parts.size(); ++i) {
        if (parts.at(i) == "-b") {
            if (parts.at(i + 1).startsWith('-'))
                return {};
            args << "-b" << parts.at(i + 1);
            break;
        }
    }
    if (parts.contains("--recurse-submodules"))
        args << "--recurse-submodules";
    args << "--" << url;
    return args;
}

QStringList GitProcess::fetchedLines(const QStringList &before, const QStringList &after)
{
    // git may print a longer abbreviation once the fetch brought many objects:
    // one hash being the start of the other is the same commit. Abbreviations
    // have at least four digits: those pick the few hashes to compare.
    QHash<QString, QStringList> known;
    for (const QString &line : before)
        if (isHistoryLine(line) && !historyHash(line).isEmpty())
            known[historyHash(line).left(4)].append(historyHash(line));
    auto isKnown = [&known](const QString &hash) {
        for (const QString &old : known.value(hash.left(4)))
            if (hash.startsWith(old) || old.startsWith(hash))
                return true;
        return false;
    };
    QStringList fresh;
    for (int i = after.size() - 1; i >= 0; --i) {
        const QString &line = after.at(i);
        if (!isHistoryLine(line))
            continue;
        const QString hash = historyHash(line);
        if (!hash.isEmpty() && !isKnown(hash))
            fresh.append(line);
    }
    return fresh;
}

// git's default order prints the first rows at once but may list a parent above
// its child when commit times agree or clocks are skewed. Each row moves below
// every shown child of it; otherwise git's order stays.
void GitProcess::childrenFirst(QList<CommitInfo *> &rows)
{
    QHash<QString, int> indexOf;
    for (int i = 0; i < rows.size(); ++i)
        indexOf.insert(rows.at(i)->hash, i);
    // For each row the number of its shown children not yet placed.
    QList<int> waiting(rows.size(), 0);
    QList<QList<int>> parentsOf(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        for (const QString &parent : rows.at(i)->parents) {
            const int p = indexOf.value(parent, -1);
            if (p < 0 || p == i || parentsOf[i].contains(p))
                continue;
            parentsOf[i].append(p);
            ++waiting[p];
        }
    }
    // The ready row that git printed first goes next.
    std::priority_queue<int, std::vector<int>, std::greater<int>> ready;
    for (int i = 0; i < rows.size(); ++i)
        if (waiting[i] == 0)
            ready.push(i);
    QList<CommitInfo *> ordered;
    ordered.reserve(rows.size());
    while (!ready.empty()) {
        const int i = ready.top();
        ready.pop();
        ordered.append(rows.at(i));
        for (int p : parentsOf[i])
            if (--waiting[p] == 0)
                ready.push(p);
    }
    if (ordered.size() == rows.size()) // a cycle cannot come from git; keep the rows if it did
        rows = ordered;
}

void GitProcess::runInitRepo(QString path)
{
    reportMessage("git", "GitProcess::runInitRepo");
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        reportMessage("warning", "The folder does not exist: " + path);
        return;
    }
    // workDir stays with the repository shown until the new one has its tab.
    queueRequest({}, path, "InitRepo", {{"init"}});
}

void GitProcess::finishedInitRepo()
{
    reportMessage("git", "GitProcess::finishedInitRepo");
    Request *request = current();
    if (!request)
        return;
    const QStringList output = request->outputs.value(0);
    if (request->exitCodes.value(0, -1) != 0 || output.join('\n').contains("fatal:")) {
        reportMessage("warning", "Git error: " + failureText(request, 0));
        if (MainWindow *w = MainWindow::instance(); w && w->repoTab)
            w->repoTab->retitle();
        return;
    }
    // The new repository comes in its own tab, as File > Open brings one.
    runOpenRepo(request->path);
}

void GitProcess::runCloneRepo(QString url, QString path, QString opt)
{
    reportMessage("git", "GitProcess::runCloneRepo");
    const QStringList args = cloneArguments(url, opt);
    if (args.isEmpty()) {
        reportMessage("warning", "Clone refused: neither the url nor the branch may begin with \"-\"");
        return;
    }
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        reportMessage("warning", "The folder does not exist: " + path);
        return;
    }
    queueRequest({}, path, "CloneRepo", {args});
}

// The folder git cloned into, from its "Cloning into 'name'..." line; empty
// when it named none.
static QString clonedFolder(const QString &parent, const QStringList &output)
{
    static const QRegularExpression cloning("^Cloning into '(.+)'\\.\\.\\.$");
    for (const QString &line : output) {
        const QRegularExpressionMatch match = cloning.match(line);
        if (!match.hasMatch())
            continue;
        const QString name = match.captured(1);
        return QFileInfo(name).isAbsolute() ? name : parent + "/" + name;
    }
    return QString();
}

void GitProcess::finishedCloneRepo()
{
    reportMessage("git", "GitProcess::finishedCloneRepo");
    Request *request = current();
    if (!request)
        return;
    const QStringList output = request->outputs.value(0);
    const QString folder = clonedFolder(request->path, output);
    // git's exit status is the verdict: a clone killed half-way printed no
    // "fatal:" and left a folder without a HEAD, which gets no tab.
    if (request->exitCodes.value(0, -1) != 0 || output.join('\n').contains("fatal:")) {
        QString text = "Git error: clone failed: " + hideCredentials(failureText(request, 0));
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            text += "\nThe unfinished folder " + folder + " was left as it is.";
        reportMessage("warning", text);
        // The title named the clone when it started; another repository is still shown.
        if (MainWindow *w = MainWindow::instance(); w && w->repoTab)
            w->repoTab->retitle();
        return;
    }
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        reportMessage("warning", "Clone: the cloned folder is not known; open it with File > Open Repository");
        return;
    }
    runOpenRepo(folder);
}

void GitProcess::runOpenRepo(QString dir, bool init)
{
    reportMessage("git", "GitProcess::openRepo " + dir);
    // Without a folder git would run in the program's own working folder.
    const bool missing = dir.isEmpty() || !QFileInfo(dir).isDir();
    if (missing && !init) {
        reportMessage("info", "Git error: the folder does not exist: " + dir);
        return;
    }
    queueRequest({}, dir, "OpenRepo", {}, [&](Request &request) {
        // A vanished saved tab keeps its place among the restores and fails at its turn.
        if (!missing)
            request.commands = {historyLog({"--all", "-400"})};
        request.init = init;
        // Tens of thousands of refs are read off the GUI thread.
        request.prepare = [](Request &done) { done.parsedRows = historyRows(done.outputs.value(0)); };
    });
}

void GitProcess::finishedOpenRepo()
{
    reportMessage("git", "GitProcess::finishedOpenRepo");
    Request *request = current();
    if (!request)
        return;
    MainWindow *w = MainWindow::instance();
    RepoTab *tabs = w ? w->repoTab : nullptr;

    // The last start-up open selects the remembered tab once, even when it failed.
    auto reselectAfterRestore = [this, request, tabs]() {
        if (!request->init || !tabs)
            return;
        for (int i = currentRequest + 1; i < requests.size(); ++i)
            if (requests.at(i)->name == "OpenRepo")
                return;
        int selected = tabs->getSelectedRepo();
        if (selected >= tabs->count() && tabs->count() > 0)
            selected = tabs->count() - 1; // the remembered tab itself did not come back
        tabs->selectRepo(selected);
    };
    // A saved tab that does not come back moves the remembered ones after it up by one.
    auto skipRestoredTab = [request, tabs]() {
        if (request->init && tabs && tabs->selectedRepo > tabs->count())
            --tabs->selectedRepo;
    };

    const QString path = request->path;
    const QStringList output = request->outputs.value(0);
    // Read by prepare; freed here unless a history takes them.
    QList<CommitInfo *> rows = std::exchange(request->parsedRows, {});
    auto dropRows = qScopeGuard([&rows] { qDeleteAll(rows); });
    // A saved tab that does not come back is named, so the user knows which one is missing.
    auto notOpened = [&](const QString &level, const QString &text) {
        if (request->init)
            reportMessage("warning", "Saved tab not opened: " + path + ": " + text);
        else
            reportMessage(level, text);
        skipRestoredTab();
        reselectAfterRestore();
    };
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        notOpened("info", "Git error: the folder does not exist: " + path);
        return;
    }
    // No tab for a repository that git could not even look at.
    if (request->exitCodes.value(0, -1) == -1) {
        notOpened("warning", "Git error: git cannot be started (is it installed and on the PATH?); "
                             "not opened: " + path);
        return;
    }
    if (!output.isEmpty() && output.first().contains("fatal:")) {
        notOpened("info", "Git error: " + output.join(' '));
        return;
    }

    if (!request->prepared)
        rows = historyRows(output);
    const QString name = path.split('/').last();

    tabRepos.insert(path);
    goneSaid.remove(path);
    if (tabs)
        tabs->newTab(path, name, !request->init);
    workDir = path;
    if (w && w->graphLayout) {
        w->graphLayout->setPath(path);
        w->graphLayout->displayHistory(std::exchange(rows, {}));
    }
    if (w && w->appMenuBar)
        w->appMenuBar->addOpenedRepository(name, path);
    reselectAfterRestore();
}

void GitProcess::runGetHead(QString repoPath)
{
    if (repoPath.isEmpty() || !QFileInfo(repoPath).isDir())
        return;
    queueRequest({}, repoPath, "RunGetHead", {{"rev-parse", "--short", "HEAD"}}, [](Request &r) {
        r.readOnly = true;
        r.coalesce = true;
    });
}

void GitProcess::finishedGetHead()
{
    Request *request = current();
    if (!request)
        return;
    const QString commitId = request->outputs.value(0).value(0).split(' ').first();
    if (MainWindow *w = MainWindow::instance(); w && w->graphLayout)
        w->graphLayout->setCurrentCommit(commitId, request->path);
}

void GitProcess::runFetch(QString repoPath)
{
    reportMessage("git", "GitProcess::runFetch");
    // A folder removed behind the client's back is skipped, not reported every five minutes.
    if (repoPath.isEmpty() || !QFileInfo(repoPath).isDir())
        return;
    // One fetch at a time, the next when the queue is idle: the periodic fetches
    // of many tabs never fill the queue ahead of what the user does.
    if (!pendingFetches.contains(repoPath))
        pendingFetches.append(repoPath);
    startPendingFetch();
}

void GitProcess::startPendingFetch()
{
    while (currentRequest == -1 && !pendingFetches.isEmpty()) {
        const QString repoPath = pendingFetches.takeFirst();
        if (!QFileInfo(repoPath).isDir())
            continue;
        const QStringList log = historyLog({"--all", "-400"});
        // The refs as the fetch leaves them: the view compares them with those it shows.
        queueRequest({}, repoPath, "RunFetch", QList<QStringList>{log, {"fetch", "--all"}, log} + refStateCommands(),
                     [](Request &r) {
                         r.background = true;
                         // A history of tens of thousands of refs is read off the GUI thread.
                         r.prepare = [](Request &done) {
                             if (done.exitCodes.value(2, -1) == 0)
                                 done.parsedRows = historyRows(done.outputs.value(2));
                         };
                     });
    }
}

void GitProcess::finishedFetch()
{
    reportMessage("git", "GitProcess::finishedFetch");
    Request *request = current();
    if (!request)
        return;
    // What git said of a failing fetch, once; a repository gone is said as such.
    const bool worked = request->exitCodes.value(1, -1) == 0;
    if (!request->extra.value("stoppedAtLimit").toBool() && repositoryGone(request->path).isEmpty())
        noteFetch(request->path, worked ? QString() : QString("failed: "),
                  worked ? QString() : hideCredentials(failureText(request, 1)));
    const QStringList before = request->outputs.value(0);
    const QStringList after = request->outputs.value(2);
    // Read by prepare; freed here unless the history takes them.
    QList<CommitInfo *> rows = std::exchange(request->parsedRows, {});
    auto dropRows = qScopeGuard([&rows] { qDeleteAll(rows); });
    const int arrived = int(fetchedLines(before, after).size());
    MainWindow *w = MainWindow::instance();
    if (w && w->repoTab && arrived > 0)
        w->repoTab->addFetchedChanges(request->path, arrived);
    if (!w || !w->graphLayout || request->exitCodes.value(2, -1) != 0)
        return;
    // The history as git now gives it, laid out once: new commits, and the
    // tags and branches that moved onto commits already shown.
    if (!request->prepared)
        rows = historyRows(after);
    const QString head = request->exitCodes.value(3, -1) == 0 ? request->outputs.value(3).value(0).trimmed() : QString();
    w->graphLayout->takeHistory(request->path, std::exchange(rows, {}), head, refState(request, 3), before != after);
}

QList<CommitInfo *> GitProcess::historyRows(const QStringList &lines)
{
    QList<CommitInfo *> rows;
    for (const QString &line : lines)
        if (line.length() > 2 && isHistoryLine(line))
            rows.append(commitFromLog(line));
    childrenFirst(rows);
    return rows;
}

// History line: hash, author, date, subject, parents, refs, each ended by NUL.
// The refs field is " (item, item, ...)"; names hold no blank, so items are
// split at ", " and a "," inside a name stays. Full names ("refs/heads/x",
// "refs/remotes/origin/x", "tag: refs/tags/x") and the short forms are read.
CommitInfo *GitProcess::commitFromLog(const QString &logLine)
{
    CommitInfo *commit = new CommitInfo();
    const QStringList fields = historyFields(logLine);
    commit->hash = fields.value(0);
    commit->description = fields.value(3);
    commit->author = fields.value(1);
    commit->date = fields.value(2);

    const QString parents = fields.value(4);
    if (parents.length() > 4)
        commit->parents = parents.split(' ');

    QString refs = fields.value(5).trimmed();
    if (refs.startsWith('(') && refs.endsWith(')'))
        refs = refs.mid(1, refs.size() - 2);
    if (refs.isEmpty())
        return commit;
    auto addBranch = [commit](const QString &name) {
        if (name.startsWith("refs/heads/") || name.startsWith("refs/remotes/"))
            commit->branches.append(CommitInfo::branchLabel(name));
        else if (!name.isEmpty() && !name.startsWith("refs/"))
            commit->branches.append(name);
    };
    for (const QString &item : refs.split(", ")) {
        if (item.startsWith("tag: ")) {
            QString name = item.mid(5);
            if (name.startsWith("refs/tags/"))
                name = name.mid(10);
            commit->tags.append(name);
        } else if (item == "HEAD") {
            commit->current = true;
        } else if (item.startsWith("HEAD -> ")) {
            commit->current = true;
            addBranch(item.mid(8));
        } else if (item == "grafted") {
            // A shallow clone's cut, not a ref.
        } else {
            // A remote's default branch, origin/HEAD, marks its commit as well.
            if (item.endsWith("/HEAD") && !item.startsWith("refs/heads/"))
                commit->current = true;
            addBranch(item);
        }
    }
    return commit;
}
