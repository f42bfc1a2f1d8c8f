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

GitProcess::GitProcess(QObject *parent) : QThread(parent)
{
    process.setProcessEnvironment(childEnvironment());
    // One connection for the whole run; runRequest tells a start from a finish.
    connect(&process, &QProcess::finished, this, &GitProcess::runRequest);
    connect(&process, &QProcess::errorOccurred, this, &GitProcess::onProcessError);
}

GitProcess::~GitProcess()
{
    process.disconnect(this);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
    }
    qDeleteAll(requests);
}

QString GitProcess::historyFormat()
{
    return QStringLiteral("--pretty=format:%h;%an;%cd;%s;%p;%d;");
}

QProcessEnvironment GitProcess::childEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Every success test reads English markers ("fatal:", "rejected", ...).
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("LANGUAGE", "C");
    // A credential question must fail, not hold the queue forever.
    env.insert("GIT_TERMINAL_PROMPT", "0");
    env.insert("GIT_ASKPASS", "");
    env.insert("SSH_ASKPASS", "");
    env.insert("GIT_PAGER", "cat");
    env.remove("GIT_EXTERNAL_DIFF");
    // Parsers need plain, unquoted output whatever the user configured;
    // added through the environment so argument lists stay as they are.
    bool ok = false;
    int count = env.value("GIT_CONFIG_COUNT").toInt(&ok);
    if (!ok || count < 0)
        count = 0;
    const QList<QPair<QString, QString>> forced = {
        {"color.ui", "false"},          {"core.quotePath", "false"},        {"log.showSignature", "false"},
        {"diff.noprefix", "false"},     {"diff.mnemonicPrefix", "false"},   {"diff.relative", "false"}};
    for (const auto &kv : forced) {
        env.insert(QString("GIT_CONFIG_KEY_%1").arg(count), kv.first);
        env.insert(QString("GIT_CONFIG_VALUE_%1").arg(count), kv.second);
        ++count;
    }
    env.insert("GIT_CONFIG_COUNT", QString::number(count));
    return env;
}

Request *GitProcess::current() const
{
    if (currentRequest < 0 || currentRequest >= requests.size())
        return nullptr;
    return requests.at(currentRequest);
}

void GitProcess::addRequest(Request *request)
{
    if (currentRequest != -1) {
        requests.append(request);
        return;
    }
    currentRequest = 0;
    requests.append(request);
    commandIndex = -1;
    runRequest();
}

void GitProcess::runRequest()
{
    Request *request = current();
    if (!request)
        return;

    if (commandIndex == -1) {
        process.setWorkingDirectory(request->path);
        commands.clear();
        commandIndex = 0;
        commands = request->commands;
        if (commands.isEmpty()) {
            // Nothing to run: complete through the event loop like a real command.
            commandIndex = -2;
            QTimer::singleShot(0, this, &GitProcess::runRequest);
            return;
        }
        start(commands.at(0), request->useGit);
        return;
    }

    if (commandIndex >= 0) {
        request->outputs.append(readAll());
        ++commandIndex;
        if (commandIndex < commands.size()) {
            start(commands.at(commandIndex), request->useGit);
            return;
        }
    }

    commandIndex = -1;
    dispatch(request->name);
    if (request->done)
        request->done(request);

    ++currentRequest;
    if (currentRequest < requests.size()) {
        runRequest();
    } else {
        qDeleteAll(requests);
        requests.clear();
        currentRequest = -1;
    }
}

void GitProcess::start(const QStringList &args, bool useGit)
{
    startFailed = false;
    Request *request = current();
    QString program = "git";
    QStringList arguments = args;
    if (!useGit) {
        program = arguments.isEmpty() ? QString() : arguments.takeFirst();
    }
    process.start(program, arguments, QIODevice::ReadWrite);
    // Standard input is closed for every command; a patch is written first.
    if (request && !request->input.isEmpty())
        process.write(request->input.toUtf8());
    process.closeWriteChannel();
}

void GitProcess::onProcessError(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart || startFailed)
        return;
    startFailed = true;
    Request *request = current();
    reportMessage("warning", QString("GitProcess: cannot start \"%1\" in \"%2\": %3")
                                 .arg(commands.value(commandIndex).value(0),
                                      request ? request->path : QString(), process.errorString()));
    // No finished signal will come: finish the command as if it had printed nothing.
    QTimer::singleShot(0, this, &GitProcess::runRequest);
}

QStringList GitProcess::readAll()
{
    auto split = [](const QByteArray &bytes) {
        QStringList lines = QString::fromUtf8(bytes).split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    };
    QStringList lines = split(process.readAllStandardOutput());
    lines += split(process.readAllStandardError());
    return lines;
}

void GitProcess::dispatch(const QString &name)
{
    using Completion = void (GitProcess::*)();
    static const QList<QPair<QString, Completion>> table = {
        {"InitRepo", &GitProcess::finishedInitRepo},
        {"CloneRepo", &GitProcess::finishedCloneRepo},
        {"OpenRepo", &GitProcess::finishedOpenRepo},
        {"RunGetHead", &GitProcess::finishedGetHead},
        {"Uncommited", &GitProcess::finishedUncommited},
        {"RunFetch", &GitProcess::finishedFetch},
        {"RunCommitLog", &GitProcess::finishedCommitLog},
        {"RunStageFiles", &GitProcess::finishedStageFiles},
        {"RunUnstageFiles", &GitProcess::finishedUnstageFiles},
        {"RunStageLines", &GitProcess::finishedStageLines},
        {"RunUnstageLines", &GitProcess::finishedUnstageLines},
        {"RunApplyPatch", &GitProcess::finishedApplyPatch},
        {"runDiscardLines", &GitProcess::rewriteDiscardLines},
        {"RunCommit", &GitProcess::finishedCommit},
        {"RunPush", &GitProcess::finishedPush},
        {"RunPull", &GitProcess::finishedPull},
        {"RunCheckout", &GitProcess::finishedCheckout},
        {"RunReset", &GitProcess::finishedReset},
        {"RunClean", &GitProcess::finishedClean},
        {"RunNewTag", &GitProcess::finishedNewTag},
        {"RunRemoveTag", &GitProcess::finishedRemoveTag},
        {"RunNewBranch", &GitProcess::finishedNewBranch},
        {"RunRemoveBranch", &GitProcess::finishedRemoveBranch},
        {"RunMerge", &GitProcess::finishedMerge},
        {"RunSubmodulesStatus", &GitProcess::finishedSubmodulesStatus},
    };
    for (const auto &entry : table) {
        if (entry.first == name) {
            (this->*entry.second)();
            return;
        }
    }
}

void GitProcess::changePath(QString path)
{
    workDir = path;
    if (MainWindow *w = MainWindow::instance(); w && w->commitLayout)
        w->commitLayout->displayClear();
}

void GitProcess::removePath(QString path)
{
    changes.remove(path);
    if (MainWindow *w = MainWindow::instance(); w && w->commitLayout)
        w->commitLayout->displayClear();
}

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

// ---- Operations and completions, filled in by their subsystems ----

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

// ---- Commit details and the details cache ----

void GitProcess::runCommitLog(QString repoPath, QString id)
{
    reportMessage("git", "GitProcess::runCommitLog");
    workDir = repoPath;
    // The id comes from a history row; one that reads as an option never reaches git.
    if (id.isEmpty() || id.startsWith('-')) {
        reportMessage("warning", QString("GitProcess: refused commit id \"%1\"").arg(id));
        return;
    }
    if (changes.value(repoPath).contains(id)) {
        // Served from the cache at once; workDir still names repoPath.
        commitId = id + "-present";
        finishedCommitLog();
        return;
    }
    Request *request = new Request();
    request->path = repoPath;
    request->commands = {{"log", "-p", "-1", id}};
    request->name = "RunCommitLog";
    request->commitId = id;
    addRequest(request);
}

// git may quote a path ("a/x\ty"); undo C-style quoting.
static QString unquoteGitPath(const QString &text)
{
    if (text.size() < 2 || !text.startsWith('"') || !text.endsWith('"'))
        return text;
    QByteArray out;
    const QByteArray in = text.mid(1, text.size() - 2).toUtf8();
    for (int i = 0; i < in.size(); ++i) {
        char c = in.at(i);
        if (c != '\\' || i + 1 >= in.size()) {
            out.append(c);
            continue;
        }
        char e = in.at(++i);
        switch (e) {
        case 'n': out.append('\n'); break;
        case 't': out.append('\t'); break;
        case 'r': out.append('\r'); break;
        case 'a': out.append('\a'); break;
        case 'b': out.append('\b'); break;
        case 'f': out.append('\f'); break;
        case 'v': out.append('\v'); break;
        default:
            if (e >= '0' && e <= '7' && i + 2 < in.size()) {
                out.append(char(in.mid(i, 3).toInt(nullptr, 8)));
                i += 2;
            } else {
                out.append(e);
            }
        }
    }
    return QString::fromUtf8(out);
}

// The path of a "--- " or "+++ " line: everything after the marker, without the
// tab git adds after a name that holds a blank.
static QString pathOfMarkerLine(const QString &line)
{
    QString path = line.mid(4);
    if (path.endsWith('\t'))
        path.chop(1);
    return unquoteGitPath(path);
}

// The new path of a "diff --git a/X b/Y" line (with its "b/"), blanks kept.
static QString pathOfDiffLine(const QStringList &lines)
{
    for (const QString &line : lines) {
        if (line.startsWith("rename to "))
            return "b/" + line.mid(10);
        if (line.startsWith("copy to "))
            return "b/" + line.mid(8);
    }
    const QString rest = lines.value(0).mid(QString("diff --git ").size());
    // Same path on both sides: "a/P b/P".
    if ((rest.size() - 5) % 2 == 0 && rest.size() > 5) {
        const int len = (rest.size() - 5) / 2;
        const QString p = rest.mid(2, len);
        if (rest.startsWith("a/") && rest.mid(2 + len) == " b/" + p)
            return "b/" + p;
    }
    if (rest.startsWith('"') || rest.endsWith('"')) {
        const int split = rest.lastIndexOf(" \"");
        if (split > 0)
            return unquoteGitPath(rest.mid(split + 1));
    }
    const int split = rest.lastIndexOf(" b/");
    if (split >= 0)
        return rest.mid(split + 1);
    return rest.mid(rest.lastIndexOf(' ') + 1);
}

void GitProcess::finishedCommitLog()
{
    if (commitId.endsWith("-present")) {
        const QString id = commitId.left(commitId.size() - QString("-present").size());
        commitId.clear();
        CommitChanges *cached = changes.value(workDir).value(id);
        if (cached)
            if (MainWindow *w = MainWindow::instance(); w && w->commitLayout)
                w->commitLayout->displayCommit(cached);
        return;
    }
    Request *request = current();
    if (!request)
        return;
    reportMessage("git", "GitProcess::finishedCommitLog");
    const QString path = request->path;
    const QString id = request->commitId;
    QStringList lines;
    for (const QStringList &output : request->outputs)
        lines += output;

    // A merge's log has "Merge: p1 p2" as its second line; its files are the
    // parents' diff, read by a second request that carries the log along.
    if (request->mergeLog.isEmpty() && lines.size() >= 2 && lines.at(1).startsWith("Merge: ")) {
        const QStringList fields = lines.at(1).split(' ', Qt::SkipEmptyParts);
        if (fields.size() >= 3 && !fields.at(1).startsWith('-') && !fields.at(2).startsWith('-')) {
            Request *diff = new Request();
            diff->path = path;
            diff->commands = {{"diff", fields.at(1), fields.at(2)}};
            diff->name = "RunCommitLog";
            diff->commitId = id;
            diff->mergeLog = lines.join("\n");
            addRequest(diff);
            return;
        }
    }

    QString header = request->mergeLog;
    bool inHeader = true;
    QStringList chunk;
    for (const QString &line : lines) {
        const bool opens = line.startsWith("diff --git ");
        if (inHeader) {
            if (!opens) {
                header += line + "\n";
                continue;
            }
            inHeader = false;
            CommitChanges *entry = new CommitChanges();
            entry->description = header;
            changes[path][id] = entry;
            chunk = {line};
            continue;
        }
        if (opens) {
            if (chunk.size() > 1)
                processFileInfo(id, chunk);
            chunk = {line};
        } else {
            chunk.append(line);
        }
    }
    if (!inHeader) {
        if (chunk.size() > 1)
            processFileInfo(id, chunk);
    } else {
        CommitChanges *entry = new CommitChanges();
        entry->description = request->mergeLog.isEmpty() ? lines.join("\n") : header;
        changes[path][id] = entry;
    }
    if (MainWindow *w = MainWindow::instance(); w && w->commitLayout)
        w->commitLayout->displayCommit(changes.value(path).value(id));
}

void GitProcess::processFileInfo(QString id, QStringList lines, bool staged)
{
    if (lines.size() < 2)
        return;
    FileChanges *file = new FileChanges();
    file->staged = staged;

    // Only the chunk's own header is searched: a hunk line may read "--- x".
    int i = 0;
    for (int k = 0; k < lines.size() && !lines.at(k).startsWith("@@"); ++k) {
        if (lines.at(k).startsWith("--- ")) {
            i = k;
            break;
        }
    }
    if (lines.at(i).startsWith("--- ") && i + 1 < lines.size() && lines.at(i + 1).startsWith("+++ ")) {
        const QString oldPath = pathOfMarkerLine(lines.at(i));
        const QString newPath = pathOfMarkerLine(lines.at(i + 1));
        if (oldPath == "/dev/null") {
            file->filename = newPath;
            file->status = "N";
        } else {
            file->filename = oldPath;
            file->status = newPath == "/dev/null" ? "R" : "M";
        }
    } else {
        i = 0;
        file->filename = pathOfDiffLine(lines);
        for (const QString &line : lines) {
            if (line.startsWith("@@"))
                break;
            if (line.startsWith("new file mode "))
                file->status = "N";
            else if (line.startsWith("deleted file mode "))
                file->status = "R";
        }
    }
    QString diff;
    for (int k = i + 1; k < lines.size(); ++k)
        diff += lines.at(k) + "\n";
    file->diff = diff;

    Request *request = current();
    const QString path = request ? request->path : workDir;
    CommitChanges *&entry = changes[path][id];
    if (!entry)
        entry = new CommitChanges();
    entry->files.append(file);
}

// Staging of whole files and the commit itself come with the staging work.

// ---- Uncommitted changes and staging ----

// Undoes git's C-style quoting of a path ("a \"b\".txt" -> a "b".txt).
QString GitProcess::unquotePath(const QString &path)
{
    if (path.size() < 2 || !path.startsWith('"') || !path.endsWith('"'))
        return path;
    const QByteArray in = path.mid(1, path.size() - 2).toUtf8();
    QByteArray out;
    for (int i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c != '\\' || i + 1 >= in.size()) {
            out += c;
            continue;
        }
        const char n = in.at(++i);
        switch (n) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        default:
            if (n >= '0' && n <= '7' && i + 2 < in.size()) {
                out += char(in.mid(i, 3).toInt(nullptr, 8));
                i += 2;
            } else {
                out += n;
            }
        }
    }
    return QString::fromUtf8(out);
}

// Untracked files get git's intent-to-add mark so that their content shows in
// the diff. Only the untracked ones: the mark on a conflicted file would
// destroy its merge state.
void GitProcess::runUncommited(QString repoPath)
{
    auto *list = new Request;
    list->path = repoPath;
    list->commands = {{"ls-files", "--others", "--exclude-standard", "-z"}};
    list->done = [this, repoPath](Request *r) {
        QStringList names;
        for (const QString &chunk : r->outputs.value(0))
            names += chunk.split(QChar(0), Qt::SkipEmptyParts);
        auto *read = new Request;
        read->path = repoPath;
        read->commands = {{"status", "--porcelain", "-u"}, {"diff"}, {"diff", "--staged"}};
        read->name = "Uncommited";
        if (names.isEmpty()) {
            addRequest(read);
            return;
        }
        auto *mark = new Request;
        mark->path = repoPath;
        mark->commands = {{"--literal-pathspecs", "add", "--intent-to-add", "--pathspec-from-file=-",
                           "--pathspec-file-nul"}};
        mark->input = names.join(QChar(0)) + QChar(0);
        mark->done = [this, read](Request *) { addRequest(read); };
        addRequest(mark);
    };
    addRequest(list);
}

// The file's section of a diff output: the lines after its exact
// "diff --git a/F b/F" header up to the next file's header.
QString GitProcess::processGitDiff(QStringList output, QString filename)
{
    const QString header = "diff --git a/" + filename + " b/" + filename;
    const QString quoted = "diff --git \"a/" + filename + "\" \"b/" + filename + "\"";
    QString result;
    bool inside = false;
    for (const QString &line : output) {
        if (line.startsWith("diff --git ")) {
            inside = line == header || unquoteHeaderMatches(line, filename) || line == quoted;
            continue;
        }
        if (inside)
            result += line + "\n";
    }
    return result;
}

// A header whose paths git quoted (special characters) names the file too.
bool GitProcess::unquoteHeaderMatches(const QString &line, const QString &filename)
{
    const QString rest = line.mid(QString("diff --git ").size());
    if (!rest.startsWith('"'))
        return false;
    const int split = rest.indexOf("\" ", 1);
    if (split < 0)
        return false;
    const QString a = unquotePath(rest.left(split + 1));
    const QString b = unquotePath(rest.mid(split + 2));
    return a == "a/" + filename && b == "b/" + filename;
}

void GitProcess::finishedUncommited()
{
    Request *r = current();
    if (!r)
        return;
    const QString repo = r->path;
    // The last three outputs: status, unstaged diff, staged diff.
    const int base = r->outputs.size() - 3;
    const QStringList status = r->outputs.value(base);
    const QStringList unstaged = r->outputs.value(base + 1);
    const QStringList staged = r->outputs.value(base + 2);
    MainWindow *w = MainWindow::instance();
    // A refresh of a repository in the background never touches the pane of another.
    const bool shown = repo == workDir;

    if (!status.join("").isEmpty()) {
        auto *entry = new CommitChanges;
        entry->description = mergeDescFor(repo).isEmpty() ? QString("Uncommited changes") : mergeDescFor(repo);
        changes[repo]["------"] = entry;
        auto record = [&](const QString &name, const QString &letter, bool isStaged) {
            auto *f = new FileChanges;
            f->filename = name;
            f->status = letter;
            f->staged = isStaged;
            f->diff = processGitDiff(isStaged ? staged : unstaged, name);
            entry->files.append(f);
        };
        for (const QString &line : status) {
            if (line.length() <= 3)
                continue;
            const QString code = line.left(2);
            const QString name = unquotePath(line.mid(3));
            if (code == "??" || code == " A")
                record(name, "N", false);
            else if (code == "A ")
                record(name, "N", true);
            else if (code == "M ")
                record(name, "M", true);
            else if (code == " M")
                record(name, "M", false);
            else if (code == "UU")
                record(name, "m", false);
            else if (code == "MM" || code == "AM") {
                // A partly staged new file shows on both sides like "MM".
                record(name, code == "AM" ? "N" : "M", true);
                record(name, code == "AM" ? "N" : "M", false);
            }
        }
        if (w && w->repoTab)
            w->repoTab->setUncommitedChanges(repo, true);
        if (shown && w && w->graphLayout && w->commitLayout && w->graphLayout->selectedRow() < 0)
            w->commitLayout->displayClear();
        if (w && w->graphLayout)
            w->graphLayout->updateLocalChanges(repo, true, mergeDescFor(repo).isEmpty() ? QString() : mergeHeadFor(repo));
        if (shown)
            displayUncommitted();
    } else {
        if (w && w->repoTab)
            w->repoTab->setUncommitedChanges(repo, false);
        changes[repo].remove("------");
        if (w && w->graphLayout)
            w->graphLayout->updateLocalChanges(repo, false, QString());
        if (shown && w && w->graphLayout && w->commitLayout && w->graphLayout->selectedRow() < 0)
            w->commitLayout->displayClear();
    }
}

void GitProcess::displayUncommitted()
{
    MainWindow *w = MainWindow::instance();
    if (!changes.contains(workDir) || !changes[workDir].contains("------"))
        return;
    if (w && w->commitLayout)
        w->commitLayout->displayUncommitted(changes[workDir]["------"]);
}

void GitProcess::runStageFiles(QStringList files)
{
    reportMessage("git", "GitProcess::runStageFiles ");
    if (files.isEmpty())
        return;
    auto *r = new Request;
    r->path = workDir;
    // Names pass unchanged, after "--", so none is read as an option.
    r->commands = {QStringList{"--literal-pathspecs", "add", "--"} + files};
    r->name = "RunStageFiles";
    addRequest(r);
}

void GitProcess::finishedStageFiles()
{
    Request *r = current();
    if (!r)
        return;
    const QStringList out = r->outputs.value(0);
    for (const QString &line : out) {
        if (line.contains("fatal")) {
            reportMessage("critical", "Error: " + out.join(" "));
            return;
        }
    }
    runUncommited(r->path);
}

void GitProcess::runUnstageFiles(QStringList files)
{
    reportMessage("git", "GitProcess::runUnStageFiles ");
    if (files.isEmpty())
        return;
    auto *r = new Request;
    r->path = workDir;
    r->commands = {QStringList{"--literal-pathspecs", "reset", "-q", "HEAD", "--"} + files};
    r->name = "RunUnstageFiles";
    addRequest(r);
}

void GitProcess::finishedUnstageFiles()
{
    if (Request *r = current())
        runUncommited(r->path);
}

// lines: a one-hunk patch (header and rows) for the file; the file's own
// diff header is put in front when the diff has been read again.
void GitProcess::runStageLines(QString filename, QStringList lines)
{
    reportMessage("git", "GitProcess::runStageLines");
    auto *r = new Request;
    r->path = workDir;
    r->patchLines = lines;
    r->discardFile = filename;
    r->commands = {{"diff", "--", filename}};
    r->name = "RunStageLines";
    addRequest(r);
}

void GitProcess::runUnstageLines(QString filename, QStringList lines)
{
    reportMessage("git", "GitProcess::RunUnstageLines");
    auto *r = new Request;
    r->path = workDir;
    r->patchLines = lines;
    r->discardFile = filename;
    r->commands = {{"diff", "--cached", "--", filename}};
    r->name = "RunUnstageLines";
    addRequest(r);
}

void GitProcess::applyLinePatch(const QString &option)
{
    Request *r = current();
    if (!r)
        return;
    QStringList header = LinePatch::diffHeader(r->outputs.value(0));
    // Unstaging part of a staged new file keeps the file in the index: the
    // reversed patch must not read as the file's deletion.
    const LinePatch::Range range = LinePatch::parseHeader(r->patchLines.value(0));
    if (option.contains("--reverse") && range.valid && range.oldCount > 0) {
        QStringList kept;
        for (const QString &line : header) {
            if (line.startsWith("new file mode "))
                continue;
            kept << (line == "--- /dev/null" ? "--- a/" + r->discardFile : line);
        }
        header = kept;
    }
    if (header.isEmpty() || r->patchLines.isEmpty()) {
        reportMessage("warning", "Nothing to apply for " + r->discardFile);
        runUncommited(r->path);
        return;
    }
    runApplyPatch(header + r->patchLines, option, r->path);
}

void GitProcess::finishedStageLines()
{
    applyLinePatch("--cached");
}

void GitProcess::finishedUnstageLines()
{
    applyLinePatch(" --reverse --cached");
}

void GitProcess::runApplyPatch(QStringList lines, QString option, QString repoPath)
{
    reportMessage("git", "GitProcess::runApplyPatch");
    auto *r = new Request;
    r->path = repoPath.isEmpty() ? workDir : repoPath;
    QStringList args{"apply", "-v"};
    args += option.split(' ', Qt::SkipEmptyParts);
    r->commands = {args};
    r->input = lines.join("\n") + "\n";
    r->name = "RunApplyPatch";
    addRequest(r);
}

void GitProcess::finishedApplyPatch()
{
    Request *r = current();
    if (!r)
        return;
    const QString out = r->outputs.value(0).join("\n");
    if (out.contains("error:") || out.contains("fatal:"))
        reportMessage("warning", "Error: the lines could not be applied: " + out);
    runUncommited(r->path);
}

// The discard runs in queue order, behind what was queued before it, and
// rewrites the work file itself (checked against the patch, atomically).
void GitProcess::runDiscardLines(QString filename, QStringList lines)
{
    reportMessage("git", "GitProcess::runDiscardLines");
    auto *r = new Request;
    r->path = workDir;
    r->discardLines = lines;
    r->discardFile = filename;
    const LinePatch::Range range = LinePatch::parseHeader(lines.value(0));
    r->newStart = range.newStart;
    r->newCount = range.newCount;
    r->name = "runDiscardLines";
    addRequest(r);
}

void GitProcess::rewriteDiscardLines()
{
    Request *r = current();
    if (!r)
        return;
    QString error;
    if (!LinePatch::discardInFile(r->path, r->discardFile, r->discardLines, &error))
        reportMessage("warning", "Discard refused for " + r->discardFile + ": " + error);
    finishedDiscardLines();
}

void GitProcess::finishedDiscardLines()
{
    reportMessage("git", "GitProcess::finishedDiscardLines");
    if (Request *r = current())
        runUncommited(r->path);
}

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
