#pragma once

#include <QGridLayout>

class GitProcess;

// The history view: the history table and the requests it turns clicks into.
class GraphLayout : public QGridLayout {
    Q_OBJECT
public:
    GraphLayout();

    void setGitProcess(GitProcess *process);
    void showGraphMessage(QString message);

    GitProcess *gitProcess = nullptr;

signals:
    void displayCommit(QString repoPath, QString commitId);
    void displayUncommit(QString repoPath);
    void runUncommited(QString repoPath);
    void runFetch(QString repoPath);
    void runGetHead(QString repoPath);
};
