#pragma once

#include <QMenu>
#include <QStringList>
#include <functional>

class CommitInfo;
class GitProcess;
class QDialog;

// The history table's pop-up menu for the clicked row. It copies the row's
// hash, branches and the repository when it is made: its dialogs may answer
// after the row was replaced or another tab was selected.
class ContextMenu : public QMenu {
    Q_OBJECT
public:
    ContextMenu();
    ~ContextMenu() override;

    void setGitProcess(GitProcess *p);
    void setBranchList(QStringList branches);
    void setCommit(CommitInfo *commit);
    void setPush(bool show);
    void setPull(bool show);
    void setReset(bool show);
    void setClean(bool show);
    void setStash(bool show);
    void setCheckout(bool show);
    void setTagMenu(QStringList tags);
    void setBranchMenu();
    void setMerge(QStringList remoteBranches);

    GitProcess *gitProcess = nullptr;
    // Not owned and not read after setCommit: hash and branches are copied.
    CommitInfo *commit = nullptr;
    QString hash;
    // The row is the uncommitted changes, no commit.
    bool uncommitted = false;
    QStringList commitBranches;
    QString repoPath;
    QString pushBranch;
    QStringList branchList;
    QStringList mergeList;
    QAction *pushAction = nullptr;
    QAction *pullAction = nullptr;
    QAction *resetAction = nullptr;
    QAction *cleanAction = nullptr;
    QAction *stashAction = nullptr;
    QAction *checkoutAction = nullptr;
    QMenu *checkoutMenu = nullptr;
    QMenu *tagMenu = nullptr;
    QMenu *branchMenu = nullptr;
    QMenu *mergeMenu = nullptr;
    QAction *newBranchAction = nullptr;
    QAction *removeBranchAction = nullptr;

signals:
    void push(QString commit, QString branch);
    void pull(QString commit);
    void checkout(QString commit, QString branch, bool track);
    void reset(QString commit);
    void clean(QString commit);
    void merge(QString branchName, int strategy, bool noCommit, QString desc);
    void removeTag(QString tag);
    void newTag(QString m_commitId, QString tag);
    void removeBranch(QString branchName, bool remote);
    void newBranch(QString branchName, bool remote);

public slots:
    void triggerPushAction();
    void triggerPullAction();
    void triggerCheckoutAction();
    void triggerCheckoutAction2(QAction *action);
    void triggerResetAction();
    void triggerCleanAction();
    void triggerTagAction(QAction *action);
    void triggerNewTag(QString tag);
    void triggerRemoveTag(QString tag);
    void openNewBranch();
    void openRemoveBranch();
    void triggerNewBranch(QString branchName, bool remote);
    void triggerRemoveBranch(QString branchName, bool remote);
    void openMerge(QAction *action);
    void triggerMerge(QString branchName, int strategy, bool noCommit, QString desc);

private:
    void showEntry(QAction *action, bool show);
    // An entry that acts on the row's commit: greyed, with the reason, on the uncommitted row.
    void needsCommit(QAction *action);
    // Said, and true, when the row is the uncommitted one.
    bool refusedWithoutCommit(const QString &what);
    void keepWhileOpen(QDialog *dialog);
    void freeWhenDone();
    template <typename Emit> void inRepo(Emit emitter);
    void confirmLoss(const QString &title, const QString &button, const QString &text,
                     const std::function<void()> &action);
    int openDialogs = 0;
    bool hidden = false;
};
