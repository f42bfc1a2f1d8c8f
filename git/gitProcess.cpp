#include "gitProcess.h"

#include "commitInfo.h"
#include "commitLayout.h"
#include "mainwindow.h"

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
    // Parsers need plain, unquoted output whatever the user configured;
    // added through the environment so argument lists stay as they are.
    bool ok = false;
    int count = env.value("GIT_CONFIG_COUNT").toInt(&ok);
    if (!ok || count < 0)
        count = 0;
    const QList<QPair<QString, QString>> forced = {
        {"color.ui", "false"}, {"core.quotePath", "false"}, {"log.showSignature", "false"}};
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
        } else if (!item.contains("refs/") && item.length() > 2) {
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

void GitProcess::runCommitLog(QString repoPath, QString id)
{
    Q_UNUSED(repoPath);
    Q_UNUSED(id);
}
void GitProcess::displayUncommitted() {}
void GitProcess::runUncommited(QString repoPath) { Q_UNUSED(repoPath); }
void GitProcess::runFetch(QString repoPath) { Q_UNUSED(repoPath); }
void GitProcess::runGetHead(QString repoPath) { Q_UNUSED(repoPath); }

void GitProcess::finishedInitRepo() {}
void GitProcess::finishedCloneRepo() {}
void GitProcess::finishedOpenRepo() {}
void GitProcess::finishedGetHead() {}
void GitProcess::finishedUncommited() {}
void GitProcess::finishedFetch() {}
void GitProcess::finishedCommitLog() {}
void GitProcess::finishedStageFiles() {}
void GitProcess::finishedUnstageFiles() {}
void GitProcess::finishedStageLines() {}
void GitProcess::finishedUnstageLines() {}
void GitProcess::finishedApplyPatch() {}
void GitProcess::rewriteDiscardLines() {}
void GitProcess::finishedCommit() {}
void GitProcess::finishedPush() {}
void GitProcess::finishedPull() {}
void GitProcess::finishedCheckout() {}
void GitProcess::finishedReset() {}
void GitProcess::finishedClean() {}
void GitProcess::finishedNewTag() {}
void GitProcess::finishedRemoveTag() {}
void GitProcess::finishedNewBranch() {}
void GitProcess::finishedRemoveBranch() {}
void GitProcess::finishedMerge() {}
void GitProcess::finishedSubmodulesStatus() {}
