#pragma once

#include <QGridLayout>
#include <QList>
#include <memory>

class CommitChanges;
class FileChanges;
class FileModel;
class FileView;
class GitProcess;
class HunkWidget;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The commit details and staging pane: message box and Commit button, the
// staged (upper) and unstaged or committed (lower) file trees, and the diff pane.
class CommitLayout : public QGridLayout {
    Q_OBJECT
public:
    CommitLayout();
    ~CommitLayout() override;

    void setGitProcess(GitProcess *process);
    void displayClear();
    // Shows one commit, read-only.
    void displayCommit(CommitChanges *c);
    // Shows the uncommitted changes: staged files above, unstaged below.
    void displayUncommitted(CommitChanges *c);
    // A refresh that arrived during a press or drag in a file tree, shown after it.
    CommitChanges *heldUncommitted = nullptr;
    void updateDetails(QString path);
    void updateStagedDetails(QString path);
    void clearDescription();
    void runCommit();

    CommitChanges *changes = nullptr;
    GitProcess *gitProcess = nullptr;
    QPlainTextEdit *messageEdit = nullptr;
    QPushButton *commitButton = nullptr;
    // What git has in progress (a merge, a stopped rebase) and how it goes on; hidden without one.
    QLabel *operationLabel = nullptr;
    FileView *filesView = nullptr;
    FileModel *filesModel = nullptr;
    QList<FileChanges *> files;
    QList<FileChanges *> stagedFiles;
    FileView *stagedView = nullptr;
    FileModel *stagedModel = nullptr;
    HunkWidget *hunkWidget = nullptr;

public slots:
    void clear();

private:
    // Shares in the records shown and held above: the cache may let them go
    // (a refresh replaces the uncommitted changes) while the pane still shows them.
    std::shared_ptr<CommitChanges> shownRecord;
    std::shared_ptr<CommitChanges> heldRecord;
    void showHeldUncommitted();
    // A long message goes in in slices between events: a text of 100,000
    // lines would hold the window for half a second. Any newer text ends the
    // slices of an older one.
    void showDescription(const QString &text);
    void appendDescription(const QString &text, int from, int round);
    int descriptionRound = 0;
    void showDiff(const QString &path, bool staged);
    void reselect(FileView *view, FileModel *model);
    QMetaObject::Connection descriptionConnection;
};
