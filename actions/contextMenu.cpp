/*
 * Builds the history table's pop-up menu for one row and turns its entries into git requests. The
 * caller sets the process first, then the commit, then the entries: setCommit fills hash,
 * uncommitted and commitBranches, which setReset, setCheckout, setTagMenu and setMerge then read.
 * An entry either emits a request signal at once or opens a dialog or loss question, and the
 * answer comes back through a slot. Every emit runs inside inRepo, so it targets repoPath. The
 * menu frees itself only after it is hidden and every dialog it kept has been destroyed.
 */
#include "contextMenu.h"

#include "commitInfo.h"
#include "gitProcess.h"
#include "lossQuestion.h"
#include "mainwindow.h"
#include "mergeDialog.h"
#include "newBranchDialog.h"
#include "newTagDialog.h"
#include "removeBranchDialog.h"
#include "shownText.h"

#include <QMessageBox>
#include <QTimer>

ContextMenu::ContextMenu() : QMenu()
{
    pushAction = new QAction("Push", this);
    pullAction = new QAction("Pull", this);
    resetAction = new QAction("Reset", this);
    cleanAction = new QAction("Clean", this);
    stashAction = new QAction("Stash", this);
    // The check is put off to the event loop so that slots run by the same click, which may open a
    // dialog and raise openDialogs, come before freeWhenDone looks.
    connect(this, &QMenu::aboutToHide, this, [this] {
        hidden = true;
        QTimer::singleShot(0, this, &ContextMenu::freeWhenDone);
    });
}

ContextMenu::~ContextMenu() = default;

void ContextMenu::setGitProcess(GitProcess *p)
{
    gitProcess = p;
    // The entry actions are wired even without a process: their slots then emit signals nothing
    // receives, and inRepo leaves workDir alone.
    connect(pushAction, &QAction::triggered, this, &ContextMenu::triggerPushAction);
    connect(pullAction, &QAction::triggered, this, &ContextMenu::triggerPullAction);
    connect(resetAction, &QAction::triggered, this, &ContextMenu::triggerResetAction);
    connect(cleanAction, &QAction::triggered, this, &ContextMenu::triggerCleanAction);
    if (!p)
        return;
    // The history view has just set workDir to the repository it shows.
    repoPath = p->workDir;
    // Request signals reach the process only when one was given.
    connect(this, &ContextMenu::push, p, &GitProcess::runPush);
    connect(this, &ContextMenu::pull, p, &GitProcess::runPull);
    connect(this, &ContextMenu::checkout, p, &GitProcess::runCheckout);
    connect(this, &ContextMenu::reset, p, &GitProcess::runReset);
    connect(this, &ContextMenu::clean, p, &GitProcess::runClean);
    connect(this, &ContextMenu::newTag, p, &GitProcess::runNewTag);
    // The history menu removes a tag everywhere, "origin" included.
    connect(this, &ContextMenu::removeTag, p, [p](QString tag) { p->runRemoveTag(tag, true); });
    connect(this, &ContextMenu::newBranch, p, &GitProcess::runNewBranch);
    connect(this, &ContextMenu::removeBranch, p, &GitProcess::runRemoveBranch);
    connect(this, &ContextMenu::merge, p, &GitProcess::runMerge);
}

void ContextMenu::setBranchList(QStringList branches)
{
    branchList = branches;
}

void ContextMenu::setCommit(CommitInfo *row)
{
    commit = row;
    hash = row ? row->hash : QString();
    // The uncommitted row's hash holds a run of dashes instead of a commit id. A null row gives an
    // empty hash, so uncommitted is false.
    uncommitted = hash.contains("------");
    commitBranches = row ? row->branches : QStringList();
    // A push names a local branch; a remote branch's label is no branch to push.
    pushBranch.clear();
    for (const QString &b : std::as_const(commitBranches)) {
        if (!CommitInfo::isRemoteLabel(b)) {
            pushBranch = b;
            break;
        }
    }
}

void ContextMenu::showEntry(QAction *action, bool show)
{
    // removeAction on an entry not in the menu does nothing, so hiding may be asked before any
    // showing.
    if (show)
        addAction(action);
    else
        removeAction(action);
}

void ContextMenu::setPush(bool show) { showEntry(pushAction, show); }
void ContextMenu::setPull(bool show) { showEntry(pullAction, show); }
void ContextMenu::setReset(bool show)
{
    showEntry(resetAction, show);
    // Needs setCommit first, since needsCommit reads uncommitted.
    needsCommit(resetAction);
}
void ContextMenu::setClean(bool show) { showEntry(cleanAction, show); }
void ContextMenu::setStash(bool show) { showEntry(stashAction, show); }

// The uncommitted row is no commit: an entry that needs one stays in its
// place, greyed, and says why.
static const char noCommitTip[] = "Needs a commit: the uncommitted changes are not one yet";

void ContextMenu::needsCommit(QAction *action)
{
    if (!uncommitted)
        return;
    action->setEnabled(false);
    action->setToolTip(noCommitTip);
    // QMenu hides entry tooltips by default, so the entry's own menu is switched to show them; an
    // action made by QMenu::addAction has that menu as parent, and resetAction has this menu.
    if (QMenu *menu = qobject_cast<QMenu *>(action->parent()))
        menu->setToolTipsVisible(true);
}

bool ContextMenu::refusedWithoutCommit(const QString &what)
{
    // The warning is the answer when a commit-bound slot runs on the uncommitted row; the caller
    // stops on true.
    if (uncommitted)
        reportMessage("warning", what + " needs a commit: the uncommitted changes are not one yet");
    return uncommitted;
}

void ContextMenu::setCheckout(bool)
{
    // Zero or one branch gives a single entry; with none, value(0) is an empty name. Two or more
    // give a submenu with one entry per branch, each carrying its name as data.
    if (commitBranches.size() <= 1) {
        checkoutAction = ShownText::addEntry(this, "Checkout ", commitBranches.value(0));
        connect(checkoutAction, &QAction::triggered, this, &ContextMenu::triggerCheckoutAction);
        needsCommit(checkoutAction);
        return;
    }
    checkoutMenu = new QMenu("Checkout", this);
    for (const QString &b : std::as_const(commitBranches))
        ShownText::addEntry(checkoutMenu, "Checkout ", b)->setData(b);
    connect(checkoutMenu, &QMenu::triggered, this, &ContextMenu::triggerCheckoutAction2);
    addMenu(checkoutMenu);
}

void ContextMenu::setTagMenu(QStringList tags)
{
    tagMenu = new QMenu("Tag", this);
    // New Tag carries no data, which is how triggerTagAction tells it from the removal entries.
    needsCommit(tagMenu->addAction("New Tag"));
    for (const QString &t : std::as_const(tags))
        ShownText::addEntry(tagMenu, "Remove ", t)->setData(t);
    connect(tagMenu, &QMenu::triggered, this, &ContextMenu::triggerTagAction);
    addMenu(tagMenu);
}

void ContextMenu::setBranchMenu()
{
    branchMenu = new QMenu("Branch", this);
    newBranchAction = branchMenu->addAction("New branch");
    removeBranchAction = branchMenu->addAction("Remove branch");
    connect(newBranchAction, &QAction::triggered, this, &ContextMenu::openNewBranch);
    connect(removeBranchAction, &QAction::triggered, this, &ContextMenu::openRemoveBranch);
    addMenu(branchMenu);
}

void ContextMenu::setMerge(QStringList remoteBranches)
{
    mergeList = remoteBranches;
    mergeMenu = new QMenu("Merge", this);
    int added = 0;
    // At most five branches are listed, skipping those the row already carries: seven remote
    // branches, one of them on the row, show the first five of the other six.
    for (const QString &b : std::as_const(remoteBranches)) {
        if (added == 5)
            break;
        if (commitBranches.contains(b))
            continue;
        ShownText::addEntry(mergeMenu, QString(), b)->setData(b);
        ++added;
    }
    // More... has no data, so openMerge passes its text as the selected branch; the dialog still
    // gets the whole mergeList.
    mergeMenu->addAction("More...");
    connect(mergeMenu, &QMenu::triggered, this, &ContextMenu::openMerge);
    addMenu(mergeMenu);
}

// Requests go to the repository the menu was opened for, whichever tab is selected now.
template <typename Emit> void ContextMenu::inRepo(Emit emitter)
{
    if (!gitProcess) {
        emitter();
        return;
    }
    // The swap lasts only while the emit runs: a receiver that reads workDir during the call sees
    // repoPath, and afterwards the earlier value is back.
    const QString saved = gitProcess->workDir;
    gitProcess->workDir = repoPath;
    emitter();
    gitProcess->workDir = saved;
}

void ContextMenu::triggerPushAction()
{
    inRepo([this] { emit push(hash, pushBranch); });
}

void ContextMenu::triggerPullAction()
{
    inRepo([this] { emit pull(hash); });
}

void ContextMenu::triggerCheckoutAction()
{
    if (refusedWithoutCommit("Checkout"))
        return;
    const QString branch = commitBranches.value(0);
    // Capturing by reference is enough because inRepo calls the lambda before it returns; track is
    // true only when the row carries exactly one branch.
    inRepo([&] { emit checkout(hash, branch, commitBranches.size() == 1); });
}

void ContextMenu::triggerCheckoutAction2(QAction *action)
{
    // Submenu entries carry the branch as data; without data, the "Checkout " prefix is cut from
    // the text, so "Checkout dev" gives "dev".
    const QString name = action->data().isValid() ? action->data().toString()
                                                  : action->text().mid(QString("Checkout ").size());
    inRepo([&] { emit checkout(hash, name, !commitBranches.contains(name)); });
}

void ContextMenu::triggerResetAction()
{
    if (refusedWithoutCommit("Reset"))
        return;
    // The uncommitted row is refused before any question is shown; the reset runs only if the
    // destructive button is pressed.
    confirmLoss("Reset", "&Reset",
                "Reset the branch to " + hash + "?\n\nThe uncommitted changes (staged and unstaged edits) "
                "will be lost.",
                [this] { inRepo([this] { emit reset(hash); }); });
}

void ContextMenu::triggerCleanAction()
{
    confirmLoss("Clean", "&Clean",
                "Clean the work tree?\n\nThis deletes the uncommitted changes, untracked and ignored files "
                "(build folders and local settings files included).",
                [this] { inRepo([this] { emit clean(hash); }); });
}

// Work that only lives in the work tree is gone for good: the user says so first.
void ContextMenu::confirmLoss(const QString &title, const QString &button, const QString &text,
                              const std::function<void()> &action)
{
    // The question box is kept like a dialog, so the menu outlives it and the action's this is
    // still valid when the user answers.
    keepWhileOpen(LossQuestion::ask(this, title, button, text, action));
}

void ContextMenu::triggerTagAction(QAction *action)
{
    // Removal entries carry the tag as data; New Tag is the one without.
    if (!action->data().isValid() && action->text() == "New Tag") {
        if (refusedWithoutCommit("New Tag"))
            return;
        // The dialog's answer arrives in triggerNewTag, which checks the row again before
        // emitting.
        auto *dialog = new NewTagDialog();
        connect(dialog, &NewTagDialog::newTag, this, &ContextMenu::triggerNewTag);
        keepWhileOpen(dialog);
        dialog->show();
        return;
    }
    // Only the leading "Remove " is taken off: a tag may be named "Remove-old".
    const QString tag = action->data().isValid() ? action->data().toString()
                                                 : action->text().mid(QString("Remove ").size());
    // "Remove v2" gives "v2"; the removal reaches the process with remote set to true through the
    // lambda in setGitProcess.
    triggerRemoveTag(tag);
}

void ContextMenu::triggerNewTag(QString tag)
{
    if (refusedWithoutCommit("New Tag"))
        return;
    inRepo([&] { emit newTag(hash, tag); });
}

void ContextMenu::triggerRemoveTag(QString tag)
{
    inRepo([&] { emit removeTag(tag); });
}

void ContextMenu::openNewBranch()
{
    // A new name is refused when a local branch has it, whatever its label.
    QStringList names;
    for (const QString &label : std::as_const(branchList))
        names << CommitInfo::localName(label);
    auto *dialog = new NewBranchDialog(names);
    connect(dialog, &NewBranchDialog::newBranch, this, &ContextMenu::triggerNewBranch);
    keepWhileOpen(dialog);
    dialog->show();
}

void ContextMenu::openRemoveBranch()
{
    auto *dialog = new RemoveBranchDialog(branchList);
    connect(dialog, &RemoveBranchDialog::removeBranch, this, &ContextMenu::triggerRemoveBranch);
    keepWhileOpen(dialog);
    dialog->show();
}

void ContextMenu::triggerNewBranch(QString branchName, bool remote)
{
    inRepo([&] { emit newBranch(branchName, remote); });
}

void ContextMenu::triggerRemoveBranch(QString branchName, bool remote)
{
    inRepo([&] { emit removeBranch(branchName, remote); });
}

void ContextMenu::openMerge(QAction *action)
{
    const QString selected = action->data().isValid() ? action->data().toString() : action->text();
    // git merges into HEAD, not into the clicked row's branch: the dialog names HEAD's.
    auto *dialog = new MergeDialog(mergeList, QString(), selected);
    // With no process, readHead does nothing and the target stays empty.
    dialog->readHead(gitProcess, repoPath);
    connect(dialog, &MergeDialog::merge, this, &ContextMenu::triggerMerge);
    keepWhileOpen(dialog);
    dialog->show();
}

void ContextMenu::triggerMerge(QString branchName, int strategy, bool noCommit, QString desc)
{
    inRepo([&] { emit merge(branchName, strategy, noCommit, desc); });
}

// Dialogs answer through the menu, so it lives until the last of them closed.
void ContextMenu::keepWhileOpen(QDialog *dialog)
{
    // Closing now destroys the dialog, and its destroyed signal lowers the count, so each call is
    // matched by one decrement.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    ++openDialogs;
    connect(dialog, &QObject::destroyed, this, [this] {
        --openDialogs;
        freeWhenDone();
    });
}

void ContextMenu::freeWhenDone()
{
    // All three must hold. hidden is set only by aboutToHide, so a menu never shown is kept;
    // openDialogs at 0 means every kept dialog is gone; isVisible covers a menu popped up again.
    if (hidden && openDialogs == 0 && !isVisible())
        deleteLater();
}
