#pragma once

#include <QMenu>
#include <QStringList>

class GitProcess;
class QDialog;

// The side tree's pop-up menu for the clicked branch, tag or submodule.
class ContextSideMenu : public QMenu {
    Q_OBJECT
public:
    ContextSideMenu(GitProcess *gitProcess, QStringList path);
    ~ContextSideMenu() override;

    // The clicked leaf's text: every element of path but the root, joined.
    QString nodeName() const;

    void triggerCheckoutBranch();
    void triggerCheckoutTag();
    void openRemoveBranch();
    void triggerRemoveBranch(QString branchName, bool remote);
    void openRemoveTag();
    void triggerRemoveTag(QString tagName, bool remote);
    void triggerOpenSubmodule();
    void triggerNewSubmodule();
    void triggerRemoveSubmodule();

    QStringList path;
    GitProcess *gitProcess = nullptr;
    // The repository the menu was opened for; answers of its dialogs go there
    // even when another tab was selected meanwhile.
    QString repoPath;

signals:
    void removeBranch(QString branchName, bool remote);
    void removeTag(QString tagName, bool remote);

private:
    void keepWhileOpen(QDialog *dialog);
    void freeWhenDone();
    template <typename Emit> void inRepo(Emit emitter);
    int openDialogs = 0;
    bool hidden = false;
};
