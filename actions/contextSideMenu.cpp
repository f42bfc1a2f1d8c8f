#include "contextSideMenu.h"

#include "gitProcess.h"
#include "mainwindow.h"
#include "newSubmoduleDialog.h"
#include "removeBranchDialog2.h"
#include "removeTagDialog2.h"
#include "repoTab.h"

#include <QFileInfo>
#include <QTimer>

ContextSideMenu::ContextSideMenu(GitProcess *process, QStringList nodePath)
    : QMenu(), path(nodePath), gitProcess(process)
{
    if (gitProcess)
        repoPath = gitProcess->workDir;
    connect(this, &QMenu::aboutToHide, this, [this] {
        hidden = true;
        QTimer::singleShot(0, this, &ContextSideMenu::freeWhenDone);
    });
    if (path.size() <= 1)
        return;
    const QString root = path.first();
    if (root == "Branches") {
        connect(addAction("Checkout"), &QAction::triggered, this, &ContextSideMenu::triggerCheckoutBranch);
        connect(addAction("Remove"), &QAction::triggered, this, &ContextSideMenu::openRemoveBranch);
        if (gitProcess)
            connect(this, &ContextSideMenu::removeBranch, gitProcess, &GitProcess::runRemoveBranch);
    } else if (root == "Tags") {
        connect(addAction("Checkout"), &QAction::triggered, this, &ContextSideMenu::triggerCheckoutTag);
        connect(addAction("Remove"), &QAction::triggered, this, &ContextSideMenu::openRemoveTag);
        if (gitProcess)
            connect(this, &ContextSideMenu::removeTag, gitProcess, &GitProcess::runRemoveTag);
    } else if (root == "Submodules") {
        connect(addAction("Open"), &QAction::triggered, this, &ContextSideMenu::triggerOpenSubmodule);
        connect(addAction("New"), &QAction::triggered, this, &ContextSideMenu::triggerNewSubmodule);
        connect(addAction("Remove"), &QAction::triggered, this, &ContextSideMenu::triggerRemoveSubmodule);
    }
}

ContextSideMenu::~ContextSideMenu() = default;

QString ContextSideMenu::nodeName() const
{
    QString name;
    for (const QString &element : path)
        if (element != path.first())
            name += element;
    return name;
}

// The request is queued for the menu's repository; the current one stays as it is.
template <typename Emit> void ContextSideMenu::inRepo(Emit emitter)
{
    if (!gitProcess) {
        emitter();
        return;
    }
    const QString saved = gitProcess->workDir;
    gitProcess->workDir = repoPath;
    emitter();
    gitProcess->workDir = saved;
}

void ContextSideMenu::triggerCheckoutBranch()
{
    inRepo([this] {
        if (gitProcess)
            gitProcess->runCheckout("", nodeName(), true);
    });
}

void ContextSideMenu::triggerCheckoutTag()
{
    // The tag by its full name: a branch of the same name is not what was chosen.
    if (nodeName().isEmpty())
        return;
    inRepo([this] {
        if (gitProcess)
            gitProcess->runCheckout("refs/tags/" + nodeName(), "", true);
    });
}

void ContextSideMenu::openRemoveBranch()
{
    auto *dialog = new RemoveBranchDialog2(nodeName());
    connect(dialog, &RemoveBranchDialog2::removeBranch, this, &ContextSideMenu::triggerRemoveBranch);
    keepWhileOpen(dialog);
    dialog->show();
}

void ContextSideMenu::triggerRemoveBranch(QString branchName, bool remote)
{
    inRepo([&] { emit removeBranch(branchName, remote); });
}

void ContextSideMenu::openRemoveTag()
{
    auto *dialog = new RemoveTagDialog2(nodeName());
    connect(dialog, &RemoveTagDialog2::removeTag, this, &ContextSideMenu::triggerRemoveTag);
    keepWhileOpen(dialog);
    dialog->show();
}

// The flag goes along: an unticked "Remove on remote also" keeps the tag on origin.
void ContextSideMenu::triggerRemoveTag(QString tagName, bool remote)
{
    inRepo([&] { emit removeTag(tagName, remote); });
}

void ContextSideMenu::triggerOpenSubmodule()
{
    MainWindow *w = MainWindow::instance();
    RepoTab *tabs = w ? w->repoTab : nullptr;
    if (!tabs)
        return;
    const QList<OneRepo *> repos = tabs->getRepoOpened();
    // The submodule is one of the listed repository's; without one, the selected tab's.
    QString top = repoPath;
    for (OneRepo *repo : repos)
        if (top.isEmpty() && repo && repo->index == tabs->getCurrentRepoIdx())
            top = repo->path;
    if (top.isEmpty() || path.isEmpty())
        return;
    const QString full = top + "/" + path.last();
    for (OneRepo *repo : repos) {
        if (repo && repo->path == full) {
            tabs->selectRepo(repo->index);
            return;
        }
    }
    // A submodule that was never checked out is an empty folder without its .git:
    // git would only say "not a git repository".
    if (!QFileInfo::exists(full + "/.git")) {
        // The path is the repository's text: pasted into a shell, the command
        // must take it as one word and run nothing of it.
        QString quoted = path.last();
        quoted.replace("'", "'\\''");
        reportMessage("warning", QString("The submodule %1 is not initialised: run \"git submodule update --init -- '%2'\" "
                                         "in %3 to check it out, then open it")
                                     .arg(path.last(), quoted, top));
        return;
    }
    if (gitProcess)
        gitProcess->runOpenRepo(full, false);
}

void ContextSideMenu::triggerNewSubmodule()
{
    auto *dialog = new NewSubmoduleDialog();
    keepWhileOpen(dialog);
    dialog->show();
}

void ContextSideMenu::triggerRemoveSubmodule() {}

// Dialogs answer through the menu, so it lives until the last of them closed.
void ContextSideMenu::keepWhileOpen(QDialog *dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    ++openDialogs;
    connect(dialog, &QObject::destroyed, this, [this] {
        --openDialogs;
        freeWhenDone();
    });
}

void ContextSideMenu::freeWhenDone()
{
    if (hidden && openDialogs == 0 && !isVisible())
        deleteLater();
}
