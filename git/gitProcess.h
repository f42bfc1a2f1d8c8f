#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <vector>

class CommitInfo;
class QTimer;
#include "commitChanges.h"
#include "detailsCache.h"

// What the commands of a request printed. The queue keeps git's bytes; their
// lines are decoded once, when a completion first asks for them, and every
// later reader shares those strings.
class CommandOutputs {
public:
    void append(const QByteArray &out, const QByteArray &err);
    // Lines already decoded (a request made up outside the queue).
    void append(const QStringList &lines);
    qsizetype size() const { return entries.size(); }
    bool isEmpty() const { return entries.isEmpty(); }
    // Command i's standard-output lines followed by its standard-error lines;
    // none for a command that did not run.
    QStringList value(qsizetype i) const;
    QStringList at(qsizetype i) const { return value(i); }
    QStringList operator[](qsizetype i) const { return value(i); }
    // Standard output alone: git's warnings are no rows of what it printed.
    QStringList stdoutLines(qsizetype i) const;
    operator QList<QStringList>() const;

private:
    struct Entry {
        QByteArray out, err;
        mutable bool decoded = false;
        mutable QStringList outLines, errLines;
    };
    const Entry *decoded(qsizetype i) const;
    QList<Entry> entries;
};

// One queued unit of git work. The values an operation hands to its
// completion travel here, so two queued requests of one kind never share them.
struct Request {
    QString path;
    QList<QStringList> commands;
    CommandOutputs outputs;
    // Per command, beside the lines above: git's standard output and standard
    // error as raw bytes, and the exit status (-1: it never ran or crashed).
    QList<QByteArray> stdouts;
    QList<QByteArray> stderrs;
    QList<int> exitCodes;
    // Per command: why it did not run to its end (could not be started, was
    // stopped); empty when git exited by itself.
    QStringList endings;
    QString name;
    bool useGit = true;
    QString input;
    // Reads only (details, HEAD, uncommitted changes): dropped while queued when its tab closes.
    bool readOnly = false;
    // A read whose result the user waits for (a clicked commit's details): a
    // wait over a second is said, while git runs and while its output is parsed.
    bool awaited = false;

    // Operation values, read by the completion of this very request.
    bool init = true;
    QString commitId;
    QString tag;
    QString branchName;
    QString mergeLog;
    QStringList patchLines;
    QStringList discardLines;
    int newStart = 0;
    int newCount = 0;
    QString discardFile;
    // The hunk (header and rows) a line patch was built from, as the pane showed it.
    QStringList hunk;
    QVariantMap extra;

    // From command indexFileFrom on (when not -1), git reads and writes the
    // index file indexFile instead of the repository's own.
    QString indexFile;
    int indexFileFrom = -1;
    // The command at index objectDirectoryAt (when not -1) writes its objects
    // into objectDirectory, not into the repository's store.
    QString objectDirectory;
    int objectDirectoryAt = -1;

    // The command at this index runs only when the one before it printed
    // nothing on standard output; otherwise it counts as not run (no output,
    // exit status -1).
    int onlyAfterEmpty = -1;

    // Called after the named completion, with the finished request.
    std::function<void(Request *)> done;

    // Work the client does of itself (periodic fetches, folder-change reads):
    // an action of the user queued behind it while it waits runs first.
    bool background = false;
    // Queued to run right after the request that made it; nothing goes between.
    bool pinned = false;
    // When it was queued, in ms of the queue's clock.
    qint64 queuedAt = 0;
    // When its first command started (or the read it goes on with), or -1.
    qint64 startedAt = -1;
    // A read like one already waiting to start (same name, folder and
    // commands) is not queued twice: the one waiting reads the state as it is
    // when it starts.
    bool coalesce = false;
    // A read the user's actions need not wait for: it is stopped when one
    // waits behind it, and what again makes (the read from its first step;
    // null: nothing) runs after that action.
    std::function<Request *()> again;
    // Work that needs nothing but the commands' raw output (turning tens of
    // thousands of files into records): run on a worker thread once the last
    // command has finished, before the completion, which finds the result
    // here. The queue waits meanwhile; nothing else reads these fields then.
    std::function<void(Request &)> prepare;
    bool prepared = false;
    // The uncommitted files prepare parsed; the completion takes them over.
    QList<FileChanges *> parsedFiles;
    // Likewise a commit's details, and the rows of a history.
    CommitChanges *parsedCommit = nullptr;
    QList<CommitInfo *> parsedRows;
};

// The single git runner: a FIFO queue of requests, one child process,
// one command at a time, everything on the GUI thread.
class GitProcess : public QThread {
    Q_OBJECT
public:
    explicit GitProcess(QObject *parent = nullptr);
    ~GitProcess() override;

    void addRequest(Request *request);
    // Queues a request to run right after the current one: a step that must see
    // the state the current request saw (a checked patch and its apply).
    void addRequestNext(Request *request);
    // Options for every diff the parsers read: no colours, no external diff program.
    static QStringList diffOptions();
    QStringList readAll();
    // Splits output into lines as readAll does (decoded as UTF-8, no trailing empty line).
    static QStringList splitLines(const QByteArray &bytes);
    static CommitInfo *commitFromLog(const QString &logLine);
    // The rows of a history's log output, children before their parents; the caller owns them.
    static QList<CommitInfo *> historyRows(const QStringList &lines);
    static QString historyFormat();
    // "log" with the given options and the history format; ref names always in
    // their full form, whatever log.decorate the user configured.
    static QStringList historyLog(const QStringList &options);
    // What a history's refs stand on: HEAD's commit and every ref with its
    // object, read by these two commands; refState joins their output
    // (commands first and first + 1 of a request).
    static QList<QStringList> refStateCommands();
    static QString refState(const Request *request, int first);
    // History fields are separated by NUL, which no name or message can hold.
    static QStringList historyFields(const QString &line) { return line.split(QChar(0)); }
    static QString historyHash(const QString &line) { return line.section(QChar(0), 0, 0); }
    // A history line for the log and status bar: fields shown with ";".
    static QString readableLine(QString line) { return line.replace(QChar(0), ';'); }
    static QString processGitDiff(QStringList output, QString filename);
    // Each file's section of a diff (the lines after its header, each ended by
    // "\n"), by path: the new path, the old one for a deletion. "diff --git" and a
    // conflict's "diff --cc" alike; a line "* Unmerged path" ends a section.
    static QMap<QString, QString> diffSections(const QStringList &output);
    static QMap<QString, QString> diffSections(const QByteArray &output);
    // The uncommitted files from "status --porcelain -z" output and the unstaged
    // (with the untracked files' own) and staged diffs; the caller owns them.
    static QList<FileChanges *> parseUncommitted(const QByteArray &status, const QByteArray &unstaged,
                                                 const QByteArray &staged);
    // Whether a diff still shows this hunk, header and rows, exactly.
    static bool showsHunk(const QByteArray &diff, const QStringList &hunk);
    // Where the hunk starts in the diff (a byte offset), or -1.
    static qsizetype hunkAt(const QByteArray &diff, const QStringList &hunk);
    static QString unquotePath(const QString &path);
    // The path a rename or copy came from, as the header of its file's section
    // names it (the lines up to the first hunk); empty for any other change.
    static QString movedFromOf(const QStringList &lines);
    // A history line has at least six fields; git's own messages have one.
    static bool isHistoryLine(const QString &line) { return historyFields(line).size() >= 6; }
    // The environment every child gets: English messages, no prompts, no colours.
    static QProcessEnvironment childEnvironment();
    // Nothing runs or waits, periodic fetches included: the client is settled.
    bool isIdle() const { return currentRequest == -1 && pendingFetches.isEmpty(); }
    // The reads of repo waiting as background work become the user's: ahead
    // of background work, and a background read running gives way to them.
    void putAhead(const QString &repo);
    // What a close of the window would cut short: the user's commands that
    // change something (a commit, a push), running or waiting; empty when none.
    QString usersWork() const;
    // The window goes: queued work is dropped and a running read stopped at
    // once; a command of the user's is let finish (usersWork says which).
    void closeDown();

    // How long the queue lets things wait; tests shorten them.
    struct Limits {
        int waitNoteMs = 1000;          // an action waiting this long is said in the status bar
        int preemptMs = 500;            // a background network command gives way to an action waiting this long
        int readGiveWayMs = 200;        // a read gives way to an action waiting this long
        int backgroundFetchMs = 45000;  // a background fetch is ended after this
        int longCommandMs = 180000;     // a command of the user's running this long is reported
        int killGraceMs = 3000;         // a stopped command that is still there then is killed
        int lowSpeedTimeS = 60;         // git ends an HTTP transfer that moved nothing for this long
        int sshConnectTimeoutS = 30;
        int sshAliveIntervalS = 15;
        int sshAliveCountMax = 4;
    };
    static Limits &limits();
    // While one lives, requests queued are background work.
    class Background {
    public:
        explicit Background(GitProcess *git) : git(git) { if (git) ++git->backgroundDepth; }
        ~Background() { if (git) --git->backgroundDepth; }
        Background(const Background &) = delete;
        Background &operator=(const Background &) = delete;
    private:
        GitProcess *git;
    };
    // The subcommand of an argument list, past "-c key=value" and other options.
    static QString subcommand(const QStringList &args);
    // Commands that talk to a remote.
    static bool isNetworkCommand(const QStringList &args);
    // git's own bounds for a network command run in folder: HTTP transfers that
    // move nothing end, ssh gives up connecting and notices a dead server;
    // what the user configured (an ssh command, HTTP speed limits) stays.
    static void addNetworkBounds(QProcessEnvironment &env, const QString &folder);
    // What a command is doing, for the user: "push of repo", "pre-commit hook of repo".
    static QString describeCommand(const QString &path, const QStringList &args);
    // The status bar's note of what an action waits for; empty when none.
    QString waitNote() const { return shownNote; }
    // What git said when command i of a request failed (its standard error, or
    // all it printed), or why it never finished; for the user and the log.
    static QString failureText(const Request *request, int i);
    // The request whose completion is running (or whose command runs).
    Request *current() const;
    // The folder of repoPath's work files: where git's core.worktree puts them,
    // else the tab's folder.
    QString workTreeOf(const QString &repoPath) const;
    // Completions draw on the panes only for the repository the user works in.
    bool isShown(const QString &repo) const { return !repo.isEmpty() && repo == workDir; }

    QList<Request *> requests;
    int currentRequest = -1;
    bool init = true;
    // The details cache of each repository, by folder.
    QMap<QString, DetailsCache> changes;
    QString commitId, tag, branchName;
    QString mergeLog, mergeDesc, mergeHead;
    // The repository mergeDesc and mergeHead belong to; other repositories see none.
    QString mergeRepo;
    QString mergeDescFor(const QString &repo) const { return repo == mergeRepo ? mergeDesc : QString(); }
    QString mergeHeadFor(const QString &repo) const { return repo == mergeRepo ? mergeHead : QString(); }
    QList<QStringList> commands;
    QStringList patchLines;
    int commandIndex = -1;
    QStringList discardLines;
    int newStart = 0, newCount = 0;
    QString discardFile;
    QString workDir;
    QProcess process;

    // The repositories open in tabs. Their requests run only while the folder
    // still holds that repository; git never looks above it for another one.
    QSet<QString> tabRepos;
    // Why the repository in path can no longer be used (its folder or its .git
    // is gone), or empty while it can.
    static QString repositoryGone(const QString &path);
    // A folder that is a repository of its own without a work tree.
    static bool isBareFolder(const QString &path);
    // What git has in progress in a repository, read from its own files.
    struct Operation {
        QString kind;         // "merge", "cherry-pick", "revert", "rebase", "am"; empty: none
        QString message;      // the message git prepared, comment lines taken out
        QString mergedCommit; // MERGE_HEAD, short as the history shows it
        QString author;       // a stopped rebase's picked commit: "Name <email>"
        QString authorDate;
        QString next;         // the command that goes on after the commit, or empty
    };
    // The state in each repository as its latest refresh read it.
    QMap<QString, Operation> operations;
    // The commands whose standard output operationFrom reads: where git keeps
    // the state, then whether each pseudo-ref of a stopped pick is there.
    static QList<QStringList> operationCommands();
    // The state from the output of operationCommands, run in request r from
    // command first on (paths relative to repoPath).
    static Operation operationFrom(const QString &repoPath, const Request &r, int first);
    // "merge", "rebase", ... as the messages name them.
    static QString operationName(const QString &kind);
    // Git's message with comment lines and surrounding blank lines taken out,
    // as a commit made in git's editor records it.
    static QString preparedMessage(const QByteArray &text);
    // The line for the pane while an operation waits; empty without one.
    static QString operationNote(const Operation &op);
    // "run "<next>" to go on", with what that command does to the work tree.
    static QString goOnText(const QString &next);

public slots:
    void runRequest();
    // The user's Stop: ends the command of the user's that runs; git leaves
    // its state as it leaves it on an interrupt.
    void stopRunning();
    void changePath(QString path);
    void removePath(QString path);

    // Repositories into tabs: create, clone, open (init true for start-up restores).
    void runInitRepo(QString path);
    void runCloneRepo(QString url, QString path, QString opt);
    void runOpenRepo(QString dir, bool init = false);

public:
    // "clone" [-b branch] [--recurse-submodules] -- url; empty when url or branch
    // would be read as an option.
    static QStringList cloneArguments(const QString &url, const QString &opt);
    // The history lines of after whose hash is not in before, oldest first.
    static QStringList fetchedLines(const QStringList &before, const QStringList &after);
    static void childrenFirst(QList<CommitInfo *> &rows);
    // Text fit for the log and status bar: the user:password@ of any URL hidden.
    static QString hideCredentials(const QString &text);
    // The submodule paths of "submodule status" output.
    static QStringList submodulePaths(const QStringList &lines);

    // What a commit request did, from the exit status and text of "commit",
    // HEAD before and after it, and the one-line log of the new HEAD.
    struct CommitOutcome {
        bool made = false;          // HEAD moved to a new commit
        CommitInfo *row = nullptr;  // its history row, owned by the caller
        QString warning;            // for the user; empty when all went well
    };
    static CommitOutcome commitOutcome(int exitCode, const QString &gitText, const QString &headBefore,
                                       const QString &headAfter, const QString &logLine);

public slots:

    // Operations (filled in by their subsystems).
    void runCommitLog(QString repoPath, QString commitId);
    // Drop targets of the file trees and the Commit button (filled in with staging).
    void runStageFiles(QStringList files);
    void runUnstageFiles(QStringList files);
    void runCommit(QString desc);
    void runPush(QString commit, QString branch);
    void runPull(QString commit);
    void runCheckout(QString commit, QString branch, bool track);
    void runReset(QString commit);
    void runClean(QString commit);
    void displayUncommitted();
    void runUncommited(QString repoPath);
    void runFetch(QString repoPath);
    void runGetHead(QString repoPath);
    void runSubmodulesStatus(QString repoPath);
    // Tags, branches and merge, in workDir.
    void runNewTag(QString commit, QString tag);
    // remote false keeps the tag on "origin".
    void runRemoveTag(QString tag, bool remote = true);
    void runNewBranch(QString branchName, bool remote);
    void runRemoveBranch(QString branchName, bool remote);
    void runMerge(QString branchName, int strategy, bool noCommit, QString desc);
    // hunk: the hunk the lines were chosen from; the patch is refused when git no
    // longer shows it (a stale pane, a second click).
    void runStageLines(QString filename, QStringList lines, QStringList hunk = {});
    void runUnstageLines(QString filename, QStringList lines, QStringList hunk = {});
    void runApplyPatch(QStringList lines, QString option, QString repoPath = QString());
    void runDiscardLines(QString filename, QStringList lines, QStringList hunk = {});
    void finishedDiscardLines();

    // Completions, called only by runRequest.
    void finishedInitRepo();
    void finishedCloneRepo();
    void finishedOpenRepo();
    void finishedGetHead();
    void finishedUncommited();
    void finishedFetch();
    void finishedCommitLog();
    // A commit's details from "log -p" output; mergeLog, the merge's own log,
    // goes in front of its parents' diff. The caller owns the result.
    static CommitChanges *parseCommitLog(const QStringList &lines, const QString &mergeLog = QString());
    // The same from git's bytes: each file keeps its span of output, undecoded.
    static CommitChanges *parseCommitLog(const QByteArray &output, const QString &mergeLog = QString());
    // The first count lines of bytes, decoded; the rest is not looked at.
    static QStringList firstLines(const QByteArray &bytes, int count);
    // A finished "RunCommitLog" request's parse, done before its completion
    // (on the queue's worker for a big output): into parsedCommit.
    static void prepareCommitLog(Request &request);
    // The two parents a merge's log names, or none.
    static QStringList mergeParents(const QStringList &lines);
    // One file's chunk of a diff ("diff --git" first); the caller owns it.
    static FileChanges *parseFileChunk(const QStringList &lines, bool staged = false);
    // The file's name and status from its chunk's header lines ("diff --git"
    // first); returns the line after which the file's diff begins.
    static int nameFileChunk(FileChanges *file, const QStringList &lines);
    // One file's chunk of a diff into a FileChanges of the cache entry commitId.
    void processFileInfo(QString commitId, QStringList lines, bool staged = false);
    void finishedStageFiles();
    void finishedUnstageFiles();
    void finishedStageLines();
    void finishedUnstageLines();
    void finishedApplyPatch();
    void rewriteDiscardLines();
    void finishedCommit();
    void finishedPush();
    void finishedPull();
    void finishedCheckout();
    void finishedReset();
    void finishedClean();
    void finishedNewTag();
    void finishedRemoveTag();
    void finishedNewBranch();
    void finishedRemoveBranch();
    void finishedMerge();
    void finishedSubmodulesStatus();

private:
    // The one way a request is made: for path, with its completion name and
    // commands; fill sets its operation values before it can start; trace, when
    // given, goes to the log; next queues it right behind the current one.
    void queueRequest(const QString &trace, const QString &path, const QString &name,
                      const QList<QStringList> &commands, const std::function<void(Request &)> &fill = {},
                      bool next = false);
    void start(const QStringList &args, bool useGit);
    void dispatch(const QString &name);
    void onProcessError(QProcess::ProcessError error);
    // cached false: onto the work tree.
    void applyLinePatch(bool reverse, bool cached = true);
    void queueLinePatch(const QString &name, const QString &filename, const QStringList &lines,
                        const QStringList &hunk, bool cached);
    static bool refusedName(const QString &name, const QString &what);
public:
    // The full name of the branch a label names (CommitInfo::branchLabel): a
    // tag of the same name never stands in for it.
    static QString branchRef(const QString &name);
private:
    // The argument lists of staging and unstaging whole files.
    static QStringList stageFilesCommand(const QStringList &files);
    static QStringList unstageFilesCommand(const QStringList &files);
    // A copy of a repository's index in a folder of the client's own, marking the
    // given untracked files intent-to-add there; empty when it cannot be made.
    QString scratchIndex(const QString &repoPath, const QByteArray &indexPath, const QList<QByteArray> &names);
    // useScratch false: each new file's content is read alone, without a scratch index.
    void readUncommitted(const QString &repoPath, bool useScratch);
    Request *changesRead(const QString &repoPath, bool useScratch);
    // The uncommitted changes of repo are files (taken over; none: no changes):
    // entry, row, tab mark and pane.
    void showUncommitted(const QString &repo, const QList<FileChanges *> &files);
    void showStagedPaths(const QString &repo, const QStringList &paths);
public:
    // The records shown with those of paths (files or folders) replaced by
    // the sections of git's staged and unstaged diffs of those paths; the
    // caller owns them.
    static QList<FileChanges *> withPaths(const CommitChanges *shown, const QStringList &paths,
                                          const QByteArray &staged, const QByteArray &unstaged);
private:
    // The repository has no uncommitted changes: no row, no mark, no entry.
    void showNoUncommitted(const QString &repo);
    // What each repository's latest refresh said of new files it could not read.
    QMap<QString, QSet<QString>> unreadSaid;
    // The git folder and the work tree git names for each repository (its
    // core.worktree may lie elsewhere), as its latest refresh read them.
    QMap<QString, QString> gitDirs, workTrees;
    // A new file's diff as git shows it, read from the work tree without index or objects.
    QStringList newFileDiff(const QString &repoPath, const QString &name) const;
    // Shows a commit's details unless the history highlights another row by now.
    void showCommit(CommitChanges *entry, const QString &id);
    // After an action git refused or left half done: the view reads git's
    // state again (HEAD, labels, uncommitted changes) rather than keep its own.
    void readStateAfterFailure(const QString &repo);
    // A refresh that could not read the uncommitted changes: said, nothing changed.
    void keepUncommitted(const QString &repo, const Request *r, int failed);
    // Argument and environment bytes for a child that must get them exactly.
    struct ExactExec {
        QByteArray program;
        QList<QByteArray> strings;
        std::vector<char *> argv, envp;
    };
    void prepareExactArguments(const QString &program, const QStringList &arguments);
    std::shared_ptr<ExactExec> exactExec;
    bool startFailed = false;
    // Tabs whose gone repository was reported already (background reads say it once).
    QSet<QString> goneSaid;
    // True when the request's repository is gone; says so and empties the request.
    bool dropForGoneRepository(Request *request);
    void reportGone(const QString &path, const QString &reason, bool always);
    QTemporaryDir *scratch = nullptr;
    // The worker running a request's prepare step, or null.
    QThread *preparing = nullptr;
    void startPrepare(Request *request);
    // The children's environment, taken when this runner is made.
    QProcessEnvironment baseEnvironment;

    // Waiting and stopping.
    enum class Stop { None, GiveWay, Limit, User };
    int backgroundDepth = 0;
    Request *completing = nullptr;
    // Where an action of the user goes: behind the actions already waiting,
    // ahead of background work that has not started.
    int aheadOfBackground() const;
    // Requests queued now are background work (inside Background, or queued
    // by background work's completion).
    bool queuingBackground() const { return backgroundDepth > 0 || (completing && completing->background); }
    // A read like request waits already: request is dropped (the one waiting,
    // when it was the client's own and request is the user's, goes ahead of
    // background work). False when none waits.
    bool mergeIntoWaiting(Request *request);
    bool closing = false;
    void stopCommand(Stop why);
    void watchQueue();
    void setWaitNote(const QString &note, bool stoppable);
    // A stopped command is over: requeues work that gave way; false then.
    bool afterStop(Request *request);
    QStringList pendingFetches;
    void startPendingFetch();
    QElapsedTimer queueClock;
    QElapsedTimer commandClock;
    bool commandNetwork = false;
    bool longSaid = false;
    Stop stopping = Stop::None;
    QTimer *watchTimer = nullptr;
    QTimer *killTimer = nullptr;
    QString shownNote;
    bool shownStoppable = false;
    // Why each repository's periodic fetch failed (git's lines, sorted), as
    // said: a failure is said once, until another one comes or the fetch
    // works again (said too).
    QMap<QString, QString> fetchFailures;
    // failure empty: the fetch worked; reason: git's text that follows it.
    void noteFetch(const QString &repo, const QString &failure, const QString &reason = QString());
};
