// The request queue: environment, start, collected output and dispatch.
#include "gitProcess.h"

#include "byteText.h"

#include "commitInfo.h"
#include "commitLayout.h"
#include "linePatch.h"
#include "mainwindow.h"
#include "graphLayout.h"
#include "menuBar.h"
#include "repoTab.h"
#include "sideLeftLayout.h"
#include "statusBar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSet>

#include <QTimer>

#include <signal.h>
#include <unistd.h>

GitProcess::GitProcess(QObject *parent) : QThread(parent)
{
    baseEnvironment = childEnvironment();
    process.setProcessEnvironment(baseEnvironment);
    // A child of its own session has no controlling terminal: ssh cannot ask for
    // a host key or a password there and fails at once instead of holding the queue.
    process.setChildProcessModifier([] { ::setsid(); });
    // One connection for the whole run; runRequest tells a start from a finish.
    connect(&process, &QProcess::finished, this, &GitProcess::runRequest);
    connect(&process, &QProcess::errorOccurred, this, &GitProcess::onProcessError);
    queueClock.start();
    // Looks at what runs and what waits while the queue is busy.
    watchTimer = new QTimer(this);
    watchTimer->setInterval(50);
    connect(watchTimer, &QTimer::timeout, this, &GitProcess::watchQueue);
    killTimer = new QTimer(this);
    killTimer->setSingleShot(true);
    connect(killTimer, &QTimer::timeout, this, [this] {
        if (process.state() != QProcess::NotRunning && process.processId() > 0)
            ::kill(-pid_t(process.processId()), SIGKILL);
    });
}

GitProcess::~GitProcess()
{
    process.disconnect(this);
    // The worker reads a request about to be freed: it ends first.
    if (preparing) {
        preparing->wait();
        delete preparing;
    }
    if (process.state() != QProcess::NotRunning) {
        // Its hooks and helpers go with it.
        if (process.processId() > 0)
            ::kill(-pid_t(process.processId()), SIGKILL);
        process.kill();
        process.waitForFinished(1000);
    }
    qDeleteAll(requests);
    delete scratch;
}

// The fields of the history line, each followed by a NUL: %x00 cannot occur in
// a name or message, where ";" or "," can.
QString GitProcess::historyFormat()
{
    return QStringLiteral("--pretty=format:%h%x00%an%x00%cd%x00%s%x00%p%x00%d%x00");
}

// Full ref names tell a branch called "grafted" from a shallow clone's mark.
// The labels are named namespaces: they win over the user's
// log.excludeDecoration, which would hide tags or branches.
QStringList GitProcess::historyLog(const QStringList &options)
{
    return QStringList{"log", "--decorate=full", "--decorate-refs=HEAD", "--decorate-refs=refs/heads/",
                       "--decorate-refs=refs/remotes/", "--decorate-refs=refs/tags/"} +
           options + QStringList{historyFormat()};
}

QList<QStringList> GitProcess::refStateCommands()
{
    return {{"rev-parse", "--short", "HEAD"}, {"for-each-ref", "--format=%(objectname) %(refname)"}};
}

QString GitProcess::refState(const Request *request, int first)
{
    if (!request || request->exitCodes.value(first + 1, -1) != 0)
        return QString();
    return ByteText::decode(request->stdouts.value(first)).trimmed() + "\n"
           + ByteText::decode(request->stdouts.value(first + 1));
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
    // It wins over every context option and setting: the pane's hunks and the
    // patches built from them need git's three lines.
    env.remove("GIT_DIFF_OPTS");
    // No child has a terminal or a user to edit a message: a command that
    // would start an editor fails at once with git's reason instead of waiting
    // forever. A merge keeps git's prepared message, as without a terminal.
    env.insert("GIT_EDITOR", "false");
    env.insert("GIT_SEQUENCE_EDITOR", "false");
    env.insert("GIT_MERGE_AUTOEDIT", "no");
    // Each child works on the repository of its request's folder: what the
    // client was started with (a dotfiles GIT_DIR, a hook's GIT_INDEX_FILE)
    // must not send it to another repository, index or object store. The
    // scratch index and the ceiling are set per command by the client itself.
    for (const char *name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_IMPLICIT_WORK_TREE", "GIT_INDEX_FILE",
                             "GIT_OBJECT_DIRECTORY", "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_COMMON_DIR",
                             "GIT_NAMESPACE", "GIT_PREFIX", "GIT_INTERNAL_SUPER_PREFIX", "GIT_SHALLOW_FILE",
                             "GIT_GRAFT_FILE", "GIT_REPLACE_REF_BASE", "GIT_NO_REPLACE_OBJECTS",
                             "GIT_QUARANTINE_PATH", "GIT_CEILING_DIRECTORIES", "GIT_DISCOVERY_ACROSS_FILESYSTEM",
                             // Names are passed literally (--literal-pathspecs); these would clash or re-read them.
                             "GIT_LITERAL_PATHSPECS", "GIT_GLOB_PATHSPECS", "GIT_NOGLOB_PATHSPECS",
                             "GIT_ICASE_PATHSPECS"})
        env.remove(QString::fromLatin1(name));
    // Reads (status above all) take no index.lock of their own: an editor's or a
    // terminal's "git add" beside the client must not fail on it.
    env.insert("GIT_OPTIONAL_LOCKS", "0");
    // Parsers need plain, unquoted output whatever the user configured;
    // added through the environment so argument lists stay as they are.
    bool ok = false;
    int count = env.value("GIT_CONFIG_COUNT").toInt(&ok);
    if (!ok || count < 0)
        count = 0;
    const QList<QPair<QString, QString>> forced = {
        {"color.ui", "false"},          {"core.quotePath", "false"},        {"log.showSignature", "false"},
        {"diff.noprefix", "false"},     {"diff.mnemonicPrefix", "false"},   {"diff.relative", "false"},
        // color.ui does not win over the per-command colour settings.
        {"color.diff", "false"},        {"color.status", "false"},          {"color.branch", "false"},
        // Line and hunk patches need every row, blank context rows with their
        // blank, three lines of context, and git apply must not rewrite them.
        {"diff.suppressBlankEmpty", "false"}, {"diff.context", "3"},         {"apply.whitespace", "nowarn"},
        {"diff.interHunkContext", "0"},
        {"status.branch", "false"},
        // A submodule's change as its own "diff --git" section, not a summary
        // that reads as part of the file before it.
        {"diff.submodule", "short"},
        // Every text is read as UTF-8, whatever encoding the user's log or commits use;
        // a message typed here is stored as the UTF-8 it is, with no other encoding named.
        {"i18n.logOutputEncoding", "UTF-8"}, {"i18n.commitEncoding", "UTF-8"}};
    for (const auto &kv : forced) {
        env.insert(QString("GIT_CONFIG_KEY_%1").arg(count), kv.first);
        env.insert(QString("GIT_CONFIG_VALUE_%1").arg(count), kv.second);
        ++count;
    }
    env.insert("GIT_CONFIG_COUNT", QString::number(count));
    return env;
}

QString GitProcess::failureText(const Request *request, int i)
{
    if (!request)
        return QString();
    QString text = QString::fromUtf8(request->stderrs.value(i)).trimmed();
    if (text.isEmpty())
        text = QString::fromUtf8(request->stdouts.value(i)).trimmed();
    const QString ending = request->endings.value(i);
    if (i >= request->exitCodes.size())
        return "git did not run";
    if (!ending.isEmpty())
        return text.isEmpty() ? ending : ending + "\n" + text;
    if (text.isEmpty())
        return QString("git exited with status %1").arg(request->exitCodes.value(i));
    return text;
}

Request *GitProcess::current() const
{
    if (currentRequest < 0 || currentRequest >= requests.size())
        return nullptr;
    return requests.at(currentRequest);
}

void GitProcess::addRequest(Request *request)
{
    // Follow-ups of background work are background work too.
    if (queuingBackground())
        request->background = true;
    request->queuedAt = queueClock.elapsed();
    // The window is gone: nothing new starts.
    if (closing) {
        delete request;
        return;
    }
    if (currentRequest != -1) {
        if (mergeIntoWaiting(request))
            return;
        if (request->background)
            requests.append(request);
        else
            requests.insert(aheadOfBackground(), request);
        return;
    }
    currentRequest = 0;
    requests.append(request);
    commandIndex = -1;
    runRequest();
}

bool GitProcess::mergeIntoWaiting(Request *request)
{
    if (!request->coalesce)
        return false;
    for (int i = currentRequest + 1; i < requests.size(); ++i) {
        Request *waiting = requests.at(i);
        if (!waiting->coalesce || waiting->pinned || waiting->path != request->path || waiting->name != request->name
            || waiting->commands != request->commands)
            continue;
        if (waiting->background && !request->background) {
            requests.removeAt(i);
            waiting->background = false;
            waiting->queuedAt = request->queuedAt;
            requests.insert(aheadOfBackground(), waiting);
        }
        delete request;
        return true;
    }
    return false;
}

int GitProcess::aheadOfBackground() const
{
    int i = currentRequest + 1;
    if (i < requests.size() && requests.at(i)->pinned)
        ++i;
    while (i < requests.size() && !requests.at(i)->background)
        ++i;
    return i;
}

void GitProcess::queueRequest(const QString &trace, const QString &path, const QString &name,
                              const QList<QStringList> &commands, const std::function<void(Request &)> &fill,
                              bool next)
{
    if (!trace.isEmpty())
        reportMessage("git", trace);
    auto *request = new Request;
    request->path = path;
    request->name = name;
    request->commands = commands;
    if (fill)
        fill(*request);
    if (next)
        addRequestNext(request);
    else
        addRequest(request);
}

void GitProcess::addRequestNext(Request *request)
{
    if (currentRequest == -1) {
        addRequest(request);
        return;
    }
    if (queuingBackground())
        request->background = true;
    request->queuedAt = queueClock.elapsed();
    if (closing) {
        delete request;
        return;
    }
    request->pinned = true;
    requests.insert(currentRequest + 1, request);
}

// Outputs of at least this size are prepared on a worker (about a thousand changed files).
static const qsizetype prepareInWorkerBytes = 128 * 1024;

void GitProcess::runRequest()
{
    Request *request = current();
    if (!request || commandIndex == -3)
        return;
    // The window has gone: what was stopped for it completes nothing.
    if (closing) {
        killTimer->stop();
        watchTimer->stop();
        qDeleteAll(requests);
        requests.clear();
        currentRequest = -1;
        commandIndex = -1;
        return;
    }

    if (commandIndex == -1) {
        if (request->startedAt < 0)
            request->startedAt = queueClock.elapsed();
        dropForGoneRepository(request);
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
        if (!afterStop(request))
            return;
        const QByteArray out = process.readAllStandardOutput();
        const QByteArray err = process.readAllStandardError();
        request->stdouts.append(out);
        request->stderrs.append(err);
        const bool ran = !startFailed && process.exitStatus() == QProcess::NormalExit;
        request->exitCodes.append(ran ? process.exitCode() : -1);
        request->endings.append(ran ? QString()
                                    : startFailed ? "git could not be started: " + process.errorString()
                                                  : QString("git was stopped before it finished"));
        request->outputs.append(out, err);
        ++commandIndex;
        if (commandIndex == request->onlyAfterEmpty && commandIndex < commands.size() && !out.isEmpty()) {
            request->stdouts.append(QByteArray());
            request->stderrs.append(QByteArray());
            request->exitCodes.append(-1);
            request->endings.append("not run");
            request->outputs.append(QByteArray(), QByteArray());
            ++commandIndex;
        }
        if (commandIndex < commands.size()) {
            start(commands.at(commandIndex), request->useGit);
            return;
        }
    }

    if (request->prepare && !request->prepared) {
        qsizetype bytes = 0;
        for (const QByteArray &out : std::as_const(request->stdouts))
            bytes += out.size();
        // Small outputs are parsed at once: no turn of the event loop comes
        // between the last command and its completion.
        if (bytes >= prepareInWorkerBytes) {
            startPrepare(request);
            return;
        }
        request->prepare(*request);
        request->prepared = true;
    }
    commandIndex = -1;
    completing = request;
    dispatch(request->name);
    if (request->done)
        request->done(request);
    completing = nullptr;

    ++currentRequest;
    if (currentRequest < requests.size()) {
        runRequest();
    } else {
        qDeleteAll(requests);
        requests.clear();
        currentRequest = -1;
        watchTimer->stop();
        setWaitNote({}, false);
        startPendingFetch();
    }
}

// The request's prepare step on a worker; the completion follows on the GUI
// thread, through the event loop, like a command's end (-3: preparing).
void GitProcess::startPrepare(Request *request)
{
    commandIndex = -3;
    auto work = request->prepare;
    QThread *worker = QThread::create([work, request] { work(*request); });
    preparing = worker;
    connect(worker, &QThread::finished, this, [this, worker, request] {
        if (preparing == worker)
            preparing = nullptr;
        worker->deleteLater();
        request->prepared = true;
        if (current() != request)
            return;
        commandIndex = -2;
        runRequest();
    });
    worker->start();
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
    QProcessEnvironment env = baseEnvironment;
    if (request && request->indexFileFrom >= 0 && commandIndex >= request->indexFileFrom)
        env.insert("GIT_INDEX_FILE", request->indexFile);
    if (request && request->objectDirectoryAt >= 0 && commandIndex == request->objectDirectoryAt)
        env.insert("GIT_OBJECT_DIRECTORY", request->objectDirectory);
    // git looks for the repository in the request's folder only: a folder whose
    // .git is gone must not act on a repository around it.
    const QString folder = request && useGit ? QFileInfo(request->path).canonicalFilePath() : QString();
    const QString parent = folder.isEmpty() ? QString() : QFileInfo(folder).path();
    if (!parent.isEmpty() && parent != folder) {
        env.insert("GIT_CEILING_DIRECTORIES", parent);
    }
    // A bare repository the user opened is named: newer gits do not take one
    // found from the working folder (safe.bareRepository=explicit). A git
    // folder of a work tree, or one inside it, is left to git's own search.
    if (!folder.isEmpty() && QFileInfo(folder).fileName() != ".git" && !folder.contains("/.git/")
        && isBareFolder(folder))
        env.insert("GIT_DIR", folder);
    commandNetwork = useGit && isNetworkCommand(arguments);
    if (commandNetwork)
        addNetworkBounds(env, request ? request->path : QString());
    process.setProcessEnvironment(env);
    stopping = Stop::None;
    longSaid = false;
    commandClock.start();
    if (!watchTimer->isActive())
        watchTimer->start();
    prepareExactArguments(program, arguments);
    process.start(program, arguments, QIODevice::ReadWrite);
    exactExec.reset();
    // Standard input is closed for every command; a patch is written first.
    if (request && !request->input.isEmpty())
        process.write(ByteText::encode(request->input));
    process.closeWriteChannel();
}

// A name may hold bytes that are not UTF-8 (kept by ByteText as private
// characters); QProcess encodes every argument as UTF-8, which would name
// another file. For such an argument list the child executes the program
// itself with the exact bytes (the environment then goes as UTF-8 text);
// should that fail, QProcess's own start runs and reports the failure as usual.
void GitProcess::prepareExactArguments(const QString &program, const QStringList &arguments)
{
    bool exact = true;
    QList<QByteArray> argv{QFile::encodeName(program)};
    for (const QString &arg : arguments) {
        argv.append(ByteText::encode(arg));
        exact = exact && argv.last() == arg.toUtf8();
    }
    if (exact) {
        process.setChildProcessModifier([] { ::setsid(); });
        return;
    }
    const QProcessEnvironment env = process.processEnvironment();
    const QString found = program.contains('/')
                              ? program
                              : QStandardPaths::findExecutable(program, env.value("PATH").split(':', Qt::SkipEmptyParts));
    auto exec = std::make_shared<ExactExec>();
    exec->program = QFile::encodeName(found);
    exec->strings = argv;
    for (const QString &entry : env.toStringList())
        exec->strings.append(QFile::encodeName(entry));
    // Pointers into strings, made before the fork: the child only calls execve.
    for (int i = 0; i < exec->strings.size(); ++i) {
        (i < argv.size() ? exec->argv : exec->envp).push_back(exec->strings[i].data());
        if (i + 1 == argv.size())
            exec->argv.push_back(nullptr);
    }
    exec->envp.push_back(nullptr);
    exactExec = exec;
    ExactExec *raw = exec.get();
    process.setChildProcessModifier([raw] {
        ::setsid();
        if (!raw->program.isEmpty())
            ::execve(raw->program.constData(), raw->argv.data(), raw->envp.data());
    });
}

void GitProcess::onProcessError(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart || startFailed)
        return;
    startFailed = true;
    Request *request = current();
    // The folder went away after the request was checked: said once, not as git's chdir failure.
    if (request && !request->path.isEmpty() && !QFileInfo(request->path).isDir())
        reportGone(request->path, repositoryGone(request->path), false);
    else
        reportMessage("warning", QString("GitProcess: cannot start \"%1\" in \"%2\": %3")
                                     .arg(commands.value(commandIndex).value(0),
                                          request ? request->path : QString(), process.errorString()));
    // No finished signal will come: finish the command as if it had printed nothing.
    QTimer::singleShot(0, this, &GitProcess::runRequest);
}

GitProcess::Limits &GitProcess::limits()
{
    static Limits values;
    return values;
}

// "1.5 s", "3 min": how long something took, for a message.
static QString span(qint64 ms)
{
    if (ms >= 60000)
        return QString("%1 min").arg(ms / 60000);
    if (ms >= 10000)
        return QString("%1 s").arg(ms / 1000);
    return QString("%1 s").arg(ms / 1000.0, 0, 'f', 1);
}

QString GitProcess::subcommand(const QStringList &args)
{
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == "-c" || args.at(i) == "-C") {
            ++i;
            continue;
        }
        if (!args.at(i).startsWith('-'))
            return args.at(i);
    }
    return QString();
}

bool GitProcess::isNetworkCommand(const QStringList &args)
{
    static const QStringList remote{"fetch", "pull", "push", "clone", "ls-remote", "submodule"};
    return remote.contains(subcommand(args));
}

void GitProcess::addNetworkBounds(QProcessEnvironment &env, const QString &folder)
{
    const Limits &l = limits();
    // What the user configured is read in the command's own folder, as git reads it.
    QProcess config;
    config.setWorkingDirectory(folder.isEmpty() || !QFileInfo(folder).isDir() ? QDir::tempPath() : folder);
    config.setProcessEnvironment(env);
    config.start("git", {"config", "--get-regexp", "^(core\\.sshcommand|http\\.lowspeed(limit|time))$"});
    QString set;
    if (!config.waitForFinished(3000)) {
        config.kill();
        config.waitForFinished(1000);
        return; // what the user has cannot be told: left as it is
    }
    if (config.exitStatus() != QProcess::NormalExit || config.exitCode() > 1)
        return;
    set = QString::fromUtf8(config.readAllStandardOutput()).toLower();
    if (!env.contains("GIT_HTTP_LOW_SPEED_LIMIT") && !set.contains("http.lowspeedlimit "))
        env.insert("GIT_HTTP_LOW_SPEED_LIMIT", "1");
    if (!env.contains("GIT_HTTP_LOW_SPEED_TIME") && !set.contains("http.lowspeedtime "))
        env.insert("GIT_HTTP_LOW_SPEED_TIME", QString::number(l.lowSpeedTimeS));
    if (env.contains("GIT_SSH_COMMAND") || env.contains("GIT_SSH") || set.contains("core.sshcommand "))
        return;
    env.insert("GIT_SSH_COMMAND", QString("ssh -o ConnectTimeout=%1 -o ServerAliveInterval=%2 -o ServerAliveCountMax=%3")
                                      .arg(l.sshConnectTimeoutS)
                                      .arg(l.sshAliveIntervalS)
                                      .arg(l.sshAliveCountMax));
}

// A hook of the repository in path, as git finds it without core.hooksPath.
static bool hasHook(const QString &path, const QString &name)
{
    QString gitDir = path + "/.git";
    if (QFileInfo(gitDir).isFile()) {
        QFile file(gitDir);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.startsWith("gitdir: "))
            return false;
        gitDir = QDir(path).absoluteFilePath(line.mid(8));
        QFile common(gitDir + "/commondir");
        if (common.open(QIODevice::ReadOnly))
            gitDir = QDir(gitDir).absoluteFilePath(QString::fromUtf8(common.readAll()).trimmed());
    }
    const QFileInfo hook(gitDir + "/hooks/" + name);
    return hook.isFile() && hook.isExecutable();
}

QString GitProcess::describeCommand(const QString &path, const QStringList &args)
{
    QString what = subcommand(args);
    if (what == "commit" && hasHook(path, "pre-commit"))
        what = "pre-commit hook";
    else if (what == "push" && hasHook(path, "pre-push"))
        what = "push (or its pre-push hook)";
    if (what.isEmpty())
        what = args.value(0);
    return what + " of " + QDir::cleanPath(path).section('/', -1);
}

void GitProcess::stopCommand(Stop why)
{
    if (process.state() == QProcess::NotRunning || process.processId() <= 0 || stopping != Stop::None)
        return;
    stopping = why;
    // The child leads a process group of its own (it was started in a session
    // of its own): hooks, helpers and remote helpers get the signal with it.
    // git removes its lock files on SIGTERM; what it left half done stays so.
    ::kill(-pid_t(process.processId()), SIGTERM);
    killTimer->start(limits().killGraceMs);
}

void GitProcess::putAhead(const QString &repo)
{
    QList<Request *> moved;
    for (int i = currentRequest + 1; i < requests.size();) {
        Request *r = requests.at(i);
        // A pinned step stays with the request before it.
        if (r->path == repo && r->readOnly && r->background && !r->pinned) {
            r->background = false;
            r->queuedAt = queueClock.elapsed();
            moved.append(requests.takeAt(i));
        } else {
            ++i;
        }
    }
    for (Request *r : std::as_const(moved))
        requests.insert(aheadOfBackground(), r);
}

QString GitProcess::usersWork() const
{
    for (int i = qMax(currentRequest, 0); i < requests.size(); ++i) {
        const Request *r = requests.at(i);
        if (r->background || r->readOnly || r->commands.isEmpty())
            continue;
        return describeCommand(r->path, i == currentRequest && commandIndex >= 0 ? commands.value(commandIndex)
                                                                                  : r->commands.value(0));
    }
    return QString();
}

void GitProcess::closeDown()
{
    closing = true;
    pendingFetches.clear();
    // Reads and the client's own work: dropped while waiting, stopped while
    // running (git removes its lock files on SIGTERM; a read has none).
    while (currentRequest >= 0 && requests.size() > currentRequest + 1)
        delete requests.takeLast();
    if (process.state() != QProcess::NotRunning && process.processId() > 0)
        ::kill(-pid_t(process.processId()), SIGTERM);
    setWaitNote({}, false);
}

void GitProcess::stopRunning()
{
    Request *r = current();
    if (r && !r->background && commandIndex >= 0)
        stopCommand(Stop::User);
}

bool GitProcess::afterStop(Request *request)
{
    killTimer->stop();
    const Stop why = stopping;
    stopping = Stop::None;
    const QString what = why == Stop::None ? QString() : describeCommand(request->path, commands.value(commandIndex));
    if (why == Stop::GiveWay) {
        // Tried again from its first command once the user's actions have run.
        process.readAllStandardOutput();
        process.readAllStandardError();
        requests.takeAt(currentRequest);
        Request *again = request;
        if (request->again) {
            // A read runs again whole: what its first step saw is old now.
            again = request->again();
            if (again) {
                again->background = request->background;
                again->queuedAt = request->queuedAt;
            }
            delete request;
        } else {
            request->outputs = CommandOutputs();
            request->stdouts.clear();
            request->stderrs.clear();
            request->exitCodes.clear();
            request->endings.clear();
            request->startedAt = -1;
        }
        --currentRequest;
        if (again && !mergeIntoWaiting(again))
            requests.insert(aheadOfBackground(), again);
        ++currentRequest;
        commandIndex = -1;
        reportMessage("git", "GitProcess: " + what + " stopped for the user's action; it runs again after it");
        if (currentRequest < requests.size()) {
            runRequest();
        } else {
            requests.clear();
            currentRequest = -1;
            watchTimer->stop();
            setWaitNote({}, false);
        }
        return false;
    }
    if (why == Stop::Limit) {
        // The fetch's completion leaves this failure as it is.
        request->extra.insert("stoppedAtLimit", true);
        noteFetch(request->path, QString("gave no answer in %1 s; stopped").arg(limits().backgroundFetchMs / 1000));
    } else if (why == Stop::User) {
        reportMessage("warning", "Stopped: " + what);
    }
    return true;
}

void GitProcess::noteFetch(const QString &repo, const QString &failure, const QString &reason)
{
    const QString name = QDir::cleanPath(repo).section('/', -1);
    if (failure.isEmpty()) {
        if (fetchFailures.remove(repo))
            reportMessage("info", QString("Fetch of %1 works again").arg(name));
        return;
    }
    // git's lines, whatever order its processes printed them in (a local
    // origin's upload-pack writes to the same stream as the fetch).
    QStringList lines = reason.split('\n', Qt::SkipEmptyParts);
    lines.sort();
    lines.removeDuplicates();
    const QString same = failure + '\n' + lines.join('\n');
    if (fetchFailures.value(repo) == same)
        return;
    fetchFailures.insert(repo, same);
    reportMessage("warning", QString("Fetch of %1 %2%3").arg(name, failure, reason));
}

void GitProcess::watchQueue()
{
    Request *r = current();
    // A big output parsed on the worker after git ended is still waited on.
    const bool parsing = r && commandIndex == -3 && r->awaited && !r->background;
    if (!r || (!parsing && (commandIndex < 0 || process.state() == QProcess::NotRunning))) {
        setWaitNote({}, false);
        return;
    }
    const Limits &l = limits();
    const qint64 ran = commandClock.elapsed();
    Request *waiting = nullptr;
    for (int i = currentRequest + 1; i < requests.size() && !waiting; ++i)
        if (!requests.at(i)->background)
            waiting = requests.at(i);
    const qint64 waited = waiting ? queueClock.elapsed() - waiting->queuedAt : 0;
    // Background work that talks to a remote may never end: it gives way to
    // the user and has a limit of its own.
    if (r->background && commandNetwork && stopping == Stop::None) {
        if (waiting && waited >= l.preemptMs)
            stopCommand(Stop::GiveWay);
        else if (ran >= l.backgroundFetchMs)
            stopCommand(Stop::Limit);
    }
    // A read changes nothing: the user's action goes first, the read after it.
    // A read the user waits for (after a stage, a tab switch) gives way to an
    // action, not to another such read.
    if (r->again && stopping == Stop::None && waiting && waited >= l.readGiveWayMs
        && (r->background || !waiting->again))
        stopCommand(Stop::GiveWay);
    const bool users = !r->background;
    // The read that follows the user's action (the state after a stage or a
    // commit, a tab just shown) is said once it takes a while.
    if (users && r->again && !waiting && queueClock.elapsed() - r->startedAt >= l.waitNoteMs) {
        setWaitNote("Reading the uncommitted changes of " + QDir::cleanPath(r->path).section('/', -1) + "…", false);
        return;
    }
    const bool wait = waiting && waited >= l.waitNoteMs;
    const bool remote = users && commandNetwork && ran >= l.waitNoteMs;
    // The user's own action held this long (a hook that sleeps) is as much
    // waited on as one queued behind it.
    const bool held = users && (!r->readOnly || r->awaited) && ran >= l.waitNoteMs;
    const bool long_ = users && ran >= l.longCommandMs;
    if (!wait && !remote && !held && !long_) {
        setWaitNote({}, false);
        return;
    }
    const QString what = describeCommand(r->path, commands.value(parsing ? commands.size() - 1 : commandIndex));
    if (long_ && !longSaid) {
        longSaid = true;
        reportMessage("warning", QString("%1%2 has run for %3; Stop in the status bar ends it")
                                     .arg(what.left(1).toUpper(), what.mid(1), span(ran)));
    }
    const QString note = (wait || !remote ? "Waiting for git: " : "Waiting for the remote: ") + what + "…";
    setWaitNote(note, users && !parsing && stopping == Stop::None);
}

void GitProcess::setWaitNote(const QString &note, bool stoppable)
{
    if (note == shownNote && stoppable == shownStoppable)
        return;
    if (!note.isEmpty() && note != shownNote)
        reportMessage("git", note);
    shownNote = note;
    shownStoppable = stoppable;
    if (MainWindow *w = MainWindow::instance(); w && w->appStatusBar)
        w->appStatusBar->showWait(note, stoppable);
}

QStringList GitProcess::diffOptions()
{
    return {"--no-color", "--no-ext-diff"};
}

QStringList GitProcess::splitLines(const QByteArray &bytes)
{
    // Bytes that are not UTF-8 survive: a patch made of these lines gives them back.
    return ByteText::decodeLines(bytes);
}

void CommandOutputs::append(const QByteArray &out, const QByteArray &err)
{
    entries.append(Entry{out, err});
}

void CommandOutputs::append(const QStringList &lines)
{
    Entry entry;
    entry.decoded = true;
    entry.outLines = lines;
    entries.append(entry);
}

const CommandOutputs::Entry *CommandOutputs::decoded(qsizetype i) const
{
    if (i < 0 || i >= entries.size())
        return nullptr;
    const Entry &entry = entries.at(i);
    if (!entry.decoded) {
        entry.outLines = GitProcess::splitLines(entry.out);
        entry.errLines = GitProcess::splitLines(entry.err);
        entry.decoded = true;
    }
    return &entry;
}

QStringList CommandOutputs::value(qsizetype i) const
{
    const Entry *entry = decoded(i);
    if (!entry)
        return {};
    if (entry->errLines.isEmpty())
        return entry->outLines;
    return entry->outLines + entry->errLines;
}

QStringList CommandOutputs::stdoutLines(qsizetype i) const
{
    const Entry *entry = decoded(i);
    return entry ? entry->outLines : QStringList();
}

CommandOutputs::operator QList<QStringList>() const
{
    QList<QStringList> all;
    for (qsizetype i = 0; i < entries.size(); ++i)
        all.append(value(i));
    return all;
}

QStringList GitProcess::readAll()
{
    QStringList lines = splitLines(process.readAllStandardOutput());
    lines += splitLines(process.readAllStandardError());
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

QString GitProcess::repositoryGone(const QString &path)
{
    if (!QFileInfo(path).isDir())
        return "its folder no longer exists";
    const QDir dir(path);
    // ".git" is a folder, or a file in a submodule or a linked work tree.
    if (QFileInfo::exists(dir.filePath(".git")))
        return QString();
    if (isBareFolder(path))
        return QString();
    return "its .git was removed";
}

bool GitProcess::isBareFolder(const QString &path)
{
    // A bare repository is its own git folder.
    const QDir dir(path);
    return !QFileInfo::exists(dir.filePath(".git")) && QFileInfo(dir.filePath("HEAD")).isFile()
           && QFileInfo(dir.filePath("objects")).isDir();
}

void GitProcess::reportGone(const QString &path, const QString &reason, bool always)
{
    if (!always && goneSaid.contains(path))
        return;
    goneSaid.insert(path);
    reportMessage("warning", QString("The repository is gone: %1 (%2); nothing is run there").arg(path, reason));
}

bool GitProcess::dropForGoneRepository(Request *request)
{
    // Creating, cloning and opening look at a folder that need not be a repository yet.
    static const QStringList looking{"InitRepo", "CloneRepo", "OpenRepo"};
    if (!tabRepos.contains(request->path) || looking.contains(request->name))
        return false;
    const QString reason = repositoryGone(request->path);
    if (reason.isEmpty()) {
        goneSaid.remove(request->path);
        return false;
    }
    // Reads and background fetches say it once; every action of the user is answered.
    reportGone(request->path, reason, !request->readOnly && request->name != "RunFetch");
    request->commands.clear();
    request->name.clear();
    request->done = nullptr;
    return true;
}

void GitProcess::removePath(QString path)
{
    tabRepos.remove(path);
    goneSaid.remove(path);
    unreadSaid.remove(path);
    pendingFetches.removeAll(path);
    fetchFailures.remove(path);
    gitDirs.remove(path);
    workTrees.remove(path);
    operations.remove(path);
    // What waits only to read the closed repository has no one to show it to.
    for (int i = requests.size() - 1; i > currentRequest; --i) {
        if (requests.at(i)->path == path && requests.at(i)->readOnly)
            delete requests.takeAt(i);
    }
    // A running read finishes, but queues no follow-up for the closed tab.
    if (Request *running = current(); running && running->path == path && running->readOnly) {
        running->done = nullptr;
        // Stopped for an action, it is not read again.
        if (running->again)
            running->again = [] { return static_cast<Request *>(nullptr); };
    }
    changes.remove(path);
    if (MainWindow *w = MainWindow::instance(); w && w->commitLayout)
        w->commitLayout->displayClear();
}

