#pragma once

#include <QGridLayout>

class GitProcess;

// The commit details and staging pane.
class CommitLayout : public QGridLayout {
    Q_OBJECT
public:
    CommitLayout();

    void setGitProcess(GitProcess *process);
    void displayClear();

    GitProcess *gitProcess = nullptr;

public slots:
    void clear();
};
