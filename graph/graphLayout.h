#pragma once

#include <QGridLayout>
#include <QMap>
#include <QModelIndex>
#include <QPoint>

class CommitInfo;
class GitProcess;

// The history view: the history table and the requests it turns clicks into.
class GraphLayout : public QGridLayout {
    Q_OBJECT
public:
    GraphLayout();

    void setGitProcess(GitProcess *process);
    void showGraphMessage(QString message);
    void setPath(QString path);
    void loadHistory(QString repoFolder);
    void showHistory(QString repo);
    void removeHistory(QString repo);
    void displayHistory(QList<CommitInfo *> commitInfos);
    void addNewCommit(QString repoPath, CommitInfo *newCommit);
    void removeCommit(QString commitId);
    void setCurrentCommit(QString commitId, QString repoPath);
    void updateLocalChanges(QString repoPath, bool add, QString mergedCommit = QString());
    void addBranch(QString branchName, bool remote, QString commitId = "");
    void removeBranch(QString branchName, bool remote);
    void addTag(QString commitId, QString tag);
    void removeTag(QString tag);
    int selectedRow();

    GitProcess *gitProcess = nullptr;
    QMap<QString, QList<CommitInfo *>> histories;
    QString currentRepo;

signals:
    void displayCommit(QString repoPath, QString commitId);
    void displayUncommit(QString repoPath);
    void runUncommited(QString repoPath);
    void runFetch(QString repoPath);
    void runGetHead(QString repoPath);
};
