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
    QStringList args{"clone"};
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
    auto hashOf = [](const QString &line) { return line.left(line.indexOf(';')); };
    QSet<QString> known;
    for (const QString &line : before)
        if (isHistoryLine(line))
            known.insert(hashOf(line));
    // git may print a longer abbreviation once the fetch brought many objects:
    // one hash being the start of the other is the same commit.
    auto isKnown = [&known](const QString &hash) {
        if (known.contains(hash))
            return true;
        for (const QString &old : known)
            if (!old.isEmpty() && (hash.startsWith(old) || old.startsWith(hash)))
                return true;
        return false;
    };
    QStringList fresh;
    for (int i = after.size() - 1; i >= 0; --i) {
        const QString &line = after.at(i);
        if (!isHistoryLine(line))
            continue;
        const QString hash = hashOf(line);
        if (!hash.isEmpty() && !isKnown(hash))
            fresh.append(line);
    }
    return fresh;
}

void GitProcess::runInitRepo(QString path)
{
    reportMessage("git", "GitProcess::runInitRepo");
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        reportMessage("warning", "The folder does not exist: " + path);
        return;
    }
    workDir = path;
    auto *request = new Request();
    request->path = path;
    request->commands = {{"init"}};
    request->name = "InitRepo";
    addRequest(request);
}

void GitProcess::finishedInitRepo()
{
    reportMessage("git", "GitProcess::finishedInitRepo");
    Request *request = current();
    if (!request)
        return;
    const QStringList output = request->outputs.value(0);
    if (output.join('\n').contains("fatal:")) {
        reportMessage("warning", "Git error: " + output.join(' '));
        if (MainWindow *w = MainWindow::instance(); w && w->repoTab)
            w->repoTab->retitle();
        return;
    }
    if (MainWindow *w = MainWindow::instance(); w && w->graphLayout)
        w->graphLayout->loadHistory(request->path);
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
    workDir = path;
    auto *request = new Request();
    request->path = path;
    request->commands = {args};
    request->name = "CloneRepo";
    addRequest(request);
}

void GitProcess::finishedCloneRepo()
{
    reportMessage("git", "GitProcess::finishedCloneRepo");
    Request *request = current();
    if (!request)
        return;
    const QStringList output = request->outputs.value(0);
    if (output.join('\n').contains("fatal:")) {
        reportMessage("warning", "Git error: " + hideCredentials(output.join(' ')));
        // The title named the clone when it started; another repository is still shown.
        if (MainWindow *w = MainWindow::instance(); w && w->repoTab)
            w->repoTab->retitle();
        return;
    }
    if (MainWindow *w = MainWindow::instance(); w && w->graphLayout)
        w->graphLayout->loadHistory(request->path);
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
    auto *request = new Request();
    request->path = dir;
    // A vanished saved tab keeps its place among the restores and fails at its turn.
    if (!missing)
        request->commands = {{"log", "--all", "--date-order", "-400", historyFormat()}};
    request->name = "OpenRepo";
    request->init = init;
    addRequest(request);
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
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        reportMessage("info", "Git error: the folder does not exist: " + path);
        skipRestoredTab();
        reselectAfterRestore();
        return;
    }
    if (!output.isEmpty() && output.first().contains("fatal:")) {
        reportMessage("info", "Git error: " + output.join(' '));
        skipRestoredTab();
        reselectAfterRestore();
        return;
    }

    QList<CommitInfo *> rows;
    for (const QString &line : output)
        if (line.length() > 2 && isHistoryLine(line))
            rows.append(commitFromLog(line));
    const QString name = path.split('/').last();

    if (tabs)
        tabs->newTab(path, name, !request->init);
    workDir = path;
    if (w && w->graphLayout) {
        w->graphLayout->setPath(path);
        w->graphLayout->displayHistory(rows);
    } else {
        qDeleteAll(rows);
    }
    if (w && w->appMenuBar)
        w->appMenuBar->addOpenedRepository(name, path);
    reselectAfterRestore();
}

void GitProcess::runGetHead(QString repoPath)
{
    if (repoPath.isEmpty() || !QFileInfo(repoPath).isDir())
        return;
    auto *request = new Request();
    request->path = repoPath;
    request->commands = {{"rev-parse", "--short", "HEAD"}};
    request->name = "RunGetHead";
    request->readOnly = true;
    addRequest(request);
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
    auto *request = new Request();
    request->path = repoPath;
    const QStringList log{"log", "--all", "--date-order", "-400", historyFormat()};
    request->commands = {log, {"fetch", "--all"}, log};
    request->name = "RunFetch";
    addRequest(request);
}

void GitProcess::finishedFetch()
{
    reportMessage("git", "GitProcess::finishedFetch");
    Request *request = current();
    if (!request)
        return;
    const QStringList fresh = fetchedLines(request->outputs.value(0), request->outputs.value(2));
    MainWindow *w = MainWindow::instance();
    for (const QString &line : fresh) {
        if (w && w->graphLayout)
            w->graphLayout->addNewCommit(request->path, commitFromLog(line));
        if (w && w->repoTab)
            w->repoTab->addFetchedChanges(request->path);
    }
}

// History line: hash;author;date;subject;parents;refs;
// The subject may itself hold ";": the hash, author and date are read from
// the left, parents and refs from the right, the subject is what lies between.
CommitInfo *GitProcess::commitFromLog(const QString &logLine)
{
    CommitInfo *commit = new CommitInfo();
    QStringList fields = logLine.split(';');
    if (fields.size() > 7) {
        const int extra = fields.size() - 7;
        QStringList subject = fields.mid(3, extra + 1);
        fields = fields.mid(0, 3) + QStringList{subject.join(';')} + fields.mid(4 + extra);
    }
    commit->hash = fields.value(0);
    commit->description = fields.value(3);
    commit->author = fields.value(1);
    commit->date = fields.value(2);

    const QString parents = fields.value(4);
    if (parents.length() > 4)
        commit->parents = parents.split(' ');

    QString refs = fields.value(5);
    refs.remove(' ');
    refs.remove('(');
    refs.remove(')');
    if (refs.isEmpty())
        return commit;
    for (QString item : refs.split(',')) {
        if (item.contains("tag:")) {
            item.remove("tag:");
            commit->tags.append(item);
        } else if (!item.contains("refs/") && !item.isEmpty()) {
            if (!item.contains("HEAD")) {
                commit->branches.append(item);
            } else {
                commit->current = true;
                if (item != "HEAD")
                    commit->branches.append(item.mid(item.lastIndexOf('>') + 1));
            }
        }
    }
    return commit;
}
