#pragma once

#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <functional>

class CommitInfo;
class CommitChanges;

// One queued unit of git work. The values an operation hands to its
// completion travel here, so two queued requests of one kind never share them.
struct Request {
    QString path;
    QList<QStringList> commands;
    QList<QStringList> outputs;
    QString name;
    bool useGit = true;
    QString input;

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
    QVariantMap extra;

    // Called after the named completion, with the finished request.
    std::function<void(Request *)> done;
};

// The single git runner: a FIFO queue of requests, one child process,
// one command at a time, everything on the GUI thread.
class GitProcess : public QThread {
    Q_OBJECT
public:
    explicit GitProcess(QObject *parent = nullptr);
    ~GitProcess() override;

    void addRequest(Request *request);
    QStringList readAll();
    static CommitInfo *commitFromLog(const QString &logLine);
    static QString historyFormat();
    // A history line has at least six ';'-separated fields; git's own messages do not.
    static bool isHistoryLine(const QString &line) { return line.split(';').size() >= 6; }
    // The environment every child gets: English messages, no prompts, no colours.
    static QProcessEnvironment childEnvironment();
    bool isIdle() const { return currentRequest == -1; }
    // The request whose completion is running (or whose command runs).
    Request *current() const;

    QList<Request *> requests;
    int currentRequest = -1;
    bool init = true;
    QMap<QString, QMap<QString, CommitChanges *>> changes;
    QString commitId, tag, branchName;
    QString mergeLog, mergeDesc, mergeHead;
    QList<QStringList> commands;
    QStringList patchLines;
    int commandIndex = -1;
    QStringList discardLines;
    int newStart = 0, newCount = 0;
    QString discardFile;
    QString workDir;
    QProcess process;

public slots:
    void runRequest();
    void changePath(QString path);
    void removePath(QString path);

    // Operations (filled in by their subsystems).
    void runCommitLog(QString repoPath, QString commitId);
    void displayUncommitted();
    void runUncommited(QString repoPath);
    void runFetch(QString repoPath);
    void runGetHead(QString repoPath);

    // Completions, called only by runRequest.
    void finishedInitRepo();
    void finishedCloneRepo();
    void finishedOpenRepo();
    void finishedGetHead();
    void finishedUncommited();
    void finishedFetch();
    void finishedCommitLog();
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
    void start(const QStringList &args, bool useGit);
    void dispatch(const QString &name);
    void onProcessError(QProcess::ProcessError error);
    bool startFailed = false;
};
