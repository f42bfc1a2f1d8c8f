#include "graphLayout.h"

#include <QSet>

#include "commitInfo.h"
#include "contextMenu.h"
#include "gitProcess.h"
#include "graphElements.h"
#include "graphModel.h"
#include "graphView.h"
#include "mainwindow.h"
#include "repoActivity.h"
#include "sideLeftLayout.h"

#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>


// ---- Edits of a laid-out history -------------------------------------------
//
// Every edit changes the row list and lays it out again with the colours the
// rows show; rows whose strings stay keep their frames, the others play from
// their old picture to the new one. A finished edit therefore always shows
// what a fresh layout of the same rows shows.

namespace {

void redrawFinal(CommitInfo *row)
{
    QList<GraphElements::Piece> pieces;
    for (const QString &e : std::as_const(row->elements))
        pieces.append(GraphElements::Piece{e, e, false});
    const int frame = row->frame;
    const bool pending = row->animation;
    GraphElements::drawRow(row, pieces);
    row->frame = frame;
    row->animation = pending;
}

// A short hash and a longer form of the same commit name one row.
bool sameCommit(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    return a.size() <= b.size() ? b.startsWith(a) : a.startsWith(b);
}

CommitInfo *rowNamed(const QList<CommitInfo *> &rows, const QString &hash)
{
    for (CommitInfo *c : rows)
        if (c->hash == hash)
            return c;
    for (CommitInfo *c : rows)
        if (!c->hash.contains("------") && sameCommit(c->hash, hash))
            return c;
    return nullptr;
}

}

void GraphLayout::retire(CommitInfo *row)
{
    if (row)
        known.insert(row);
}

CommitInfo *GraphLayout::localRowOf(const QList<CommitInfo *> &rows) const
{
    for (CommitInfo *c : rows)
        if (c->hash.contains("------"))
            return c;
    return nullptr;
}

QString GraphLayout::repoOfRow(CommitInfo *row) const
{
    if (histories.value(currentRepo).contains(row))
        return currentRepo;
    for (auto it = histories.cbegin(); it != histories.cend(); ++it)
        if (it.value().contains(row))
            return it.key();
    return currentRepo;
}

// The HEAD row: the row marked current (the git layer clears stray marks
// through setCurrentCommit), else the first row.
static CommitInfo *headRowOf(const QList<CommitInfo *> &rows, int *index = nullptr)
{
    int found = -1;
    for (int i = 0; i < rows.size() && found < 0; ++i)
        if (rows.at(i)->current && !rows.at(i)->hash.contains("------"))
            found = i;
    for (int i = int(rows.size()) - 1; i >= 0 && found < 0; --i)
        if (!rows.at(i)->hash.contains("------") && rows.at(i)->elements.join(" ").contains("current"))
            found = i;
    for (int i = 0; i < rows.size() && found < 0; ++i)
        if (!rows.at(i)->hash.contains("------"))
            found = i;
    if (index)
        *index = found;
    return found >= 0 ? rows.at(found) : nullptr;
}

void GraphLayout::addLocalRow(const QString &repo, QList<CommitInfo *> &rows, const QString &mergedCommit)
{
    if (localRowOf(rows))
        return;
    auto *u = new CommitInfo();
    u->hash = "------";
    u->description = "uncommited changes";
    u->date = "--";
    u->circleShift = 0;
    int hIdx = -1;
    const QString gitHead = heads.value(repo);
    if (!gitHead.isEmpty() && !rowNamed(rows, gitHead)) {
        // HEAD lies beyond the shown rows (an old tag checked out): the
        // row's lane runs off the bottom like any lane to a parent not shown.
        u->parents.append(gitHead);
        CommitInfo *merged = mergedCommit.isEmpty() ? nullptr : rowNamed(rows, mergedCommit);
        if (merged)
            u->parents.append(merged->hash);
    } else if (CommitInfo *head = headRowOf(rows, &hIdx)) {
        u->parents.append(head->hash);
        // The commit being merged, when it is shown: a second gray lane runs to it.
        CommitInfo *merged = mergedCommit.isEmpty() ? nullptr : rowNamed(rows, mergedCommit);
        if (merged && merged != head)
            u->parents.append(merged->hash);
    }
    rows.prepend(u);
    relayout(repo);
}

void GraphLayout::dropLocalRows(const QString &repo, QList<CommitInfo *> &rows)
{
    bool dropped = false;
    const QList<CommitInfo *> copy = rows;
    for (CommitInfo *u : copy) {
        if (!u->hash.contains("------"))
            continue;
        model->forward = false;
        rows.removeAll(u);
        retire(u);
        dropped = true;
    }
    if (dropped)
        relayout(repo);
}

void GraphLayout::updateLocalChanges(QString repoPath, bool add, QString mergedCommit)
{
    auto it = histories.find(repoPath);
    if (it != histories.end()) {
        CommitInfo *local = localRowOf(*it);
        // A merge begun or given up while the row is shown: the row is made anew.
        if (add && local && !mergedCommit.isEmpty() != (local->parents.size() > 1))
            dropLocalRows(repoPath, *it);
        if (add)
            addLocalRow(repoPath, *it, mergedCommit);
        else
            dropLocalRows(repoPath, *it);
    }
    // Another repository's rows changed in the background: the table stays.
    if (repoPath != currentRepo)
        return;
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The selection is kept by commit, so it stays on the same commit.
    updateView();
}

int GraphLayout::addCrossLine(QString repoPath, CommitInfo *upperCommit, CommitInfo *lowerCommit, QString color,
                              int startingShift)
{
    Q_UNUSED(color);
    auto it = histories.find(repoPath);
    if (it == histories.end() || !upperCommit || !lowerCommit || !it->contains(upperCommit)
        || !it->contains(lowerCommit))
        return startingShift;
    model->drawAnimatedBranch(upperCommit, startingShift, "one-new-line");
    // A cross lane is a parent link: the layout gives it a lane of its own.
    if (!upperCommit->parents.contains(lowerCommit->hash))
        upperCommit->parents.append(lowerCommit->hash);
    relayout(repoPath);
    const int lane = int(upperCommit->lanesBelow.indexOf(lowerCommit->hash));
    return lane >= 0 ? lane : startingShift;
}

int GraphLayout::addlineBottom(CommitInfo *commit, QString color, int shift, int circleShift)
{
    if (!commit)
        return 0;
    if (circleShift == -1) {
        for (const QString &e : std::as_const(commit->elements))
            if (e.contains("circle"))
                circleShift = e.split('.').last().toInt();
    }
    if (circleShift < 0) {
        reportMessage("debug", "Error: cannot find the correct shift");
        return 0;
    }
    commit->elements.append("line." + color + ".-." + QString::number(circleShift) + "." + QString::number(shift));
    for (int i = 0; i < CommitInfo::frameCount; ++i)
        commit->addBottomLine(color, i, circleShift, shift);
    return circleShift;
}

void GraphLayout::removeCrossLine(QString repoPath, CommitInfo *upperCommit, CommitInfo *lowerCommit)
{
    if (!upperCommit || !lowerCommit)
        return;
    reportMessage("debug", "removeCrossLine " + upperCommit->hash + " <-> " + lowerCommit->hash);
    auto it = histories.find(repoPath);
    if (it == histories.end() || !it->contains(upperCommit))
        return;
    upperCommit->parents.removeAll(lowerCommit->hash);
    relayout(repoPath);
    if (it->contains(lowerCommit))
        model->drawAnimatedBranch(lowerCommit, 0, "only-top-rm");
}

void GraphLayout::addNewCommit(QString repoPath, CommitInfo *newCommit)
{
    reportMessage("debug", "addNewCommit");
    if (!newCommit)
        return;
    auto it = histories.find(repoPath);
    // The caller may still read the row right after this call.
    auto later = [this, newCommit] { QTimer::singleShot(0, this, [newCommit] { delete newCommit; }); };
    if (it == histories.end()) {
        later();
        return;
    }
    QList<CommitInfo *> &rows = *it;
    // A new row is not HEAD yet ("origin/HEAD" on a fetched line sets the
    // flag too); setCurrentCommit marks HEAD.
    newCommit->current = false;
    // The branch labels move up to the new commit.
    const QSet<QString> moving(newCommit->branches.cbegin(), newCommit->branches.cend());
    if (!moving.isEmpty())
        for (CommitInfo *x : std::as_const(rows))
            x->branches.removeIf([&moving](const QString &label) { return moving.contains(label); });
    if (rowNamed(rows, newCommit->hash)) {
        later();
        return;
    }
    bool placed = true;
    for (const QString &p : std::as_const(newCommit->parents))
        placed = placed && rowNamed(rows, p);
    // A root commit stands on its own only in a history without commits:
    // elsewhere it came from outside, as does a commit whose parent is not shown.
    bool hasCommits = false;
    for (CommitInfo *x : std::as_const(rows))
        hasCommits = hasCommits || !x->hash.contains("------");
    if (newCommit->parents.isEmpty() && hasCommits)
        placed = false;
    if (!placed) {
        // Git knows what came in between: the history is read again.
        later();
        reloadFromGit(repoPath);
        if (repoPath == currentRepo)
            updateView();
        return;
    }
    // Parents named by a longer hash than the rows carry take the rows' form.
    for (QString &p : newCommit->parents)
        p = rowNamed(rows, p)->hash;
    CommitInfo *local = localRowOf(rows);
    rows.insert(local ? 1 : 0, newCommit);
    relayout(repoPath);
    model->drawAnimatedBranch(newCommit, 0, "");
    if (repoPath == currentRepo) {
        updateView();
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
}

void GraphLayout::removeCommit(QString commitId)
{
    reportMessage("debug", "removeCommit: " + commitId);
    model->forward = false;
    auto it = histories.find(currentRepo);
    if (it == histories.end())
        return;
    QList<CommitInfo *> &rows = *it;
    if (commitId.isEmpty() || commitId.contains("------"))
        return;
    CommitInfo *c = rowNamed(rows, commitId);
    if (!c)
        return;
    // The uncommitted-changes row may hang on this commit: it comes back on the
    // real HEAD with the next status read.
    if (localRowOf(rows))
        dropLocalRows(currentRepo, rows);
    model->removeAnimatedBranch(c, 0, "rm-line");
    rows.removeAll(c);
    retire(c);
    relayout(currentRepo);
}

void GraphLayout::setCurrentCommit(QString commitId, QString repoPath)
{
    auto it = histories.find(repoPath);
    if (it == histories.end())
        return;
    QList<CommitInfo *> &rows = *it;
    // A HEAD the rows do not hold (a commit made outside, a pull): git is
    // asked for the history again rather than leaving no row marked.
    static const QRegularExpression shortHash("^[0-9a-f]{4,40}$");
    if (shortHash.match(commitId).hasMatch())
        heads.insert(repoPath, commitId);
    if (!rowNamed(rows, commitId) && shortHash.match(commitId).hasMatch() && reloadedFor.value(repoPath) != commitId)
        reloadFromGit(repoPath);
    if (CommitInfo *named = rowNamed(rows, commitId))
        commitId = named->hash;
    bool already = false;
    bool stray = false;
    for (CommitInfo *r : std::as_const(rows)) {
        const bool marked = r->current || r->elements.join(" ").contains("current");
        if (r->hash == commitId && r->current)
            already = true;
        else if (marked && !r->hash.contains("------"))
            stray = true;
    }
    if (already && !stray)
        return;

    bool changed = false;
    // The uncommitted-changes row hangs on HEAD: it comes back on the new one.
    CommitInfo *local = localRowOf(rows);
    if (local && local->parents.value(0) != commitId) {
        dropLocalRows(repoPath, rows);
        changed = true;
    }
    for (CommitInfo *r : std::as_const(rows)) {
        if (r->hash == commitId && r->current)
            continue;
        const bool marked = r->current || r->elements.join(" ").contains("current");
        if (!marked)
            continue;
        for (int i = 0; i < r->elements.size(); ++i) {
            if (r->elements.at(i).contains("current")) {
                QString e = r->elements.takeAt(i);
                e.replace("-current", "");
                r->elements.append(e);
                break;
            }
        }
        r->current = false;
        model->forward = true;
        redrawFinal(r);
        changed = true;
    }
    reportMessage("debug", "setCurrentCommit");
    bool asked = false;
    for (CommitInfo *r : std::as_const(rows)) {
        if (r->hash == commitId && !r->current) {
            setCurrentRow(r, repoPath);
            asked = true;
            changed = true;
        }
    }
    if (local && !asked && changed)
        emit runUncommited(repoPath);
    if (changed && repoPath == currentRepo)
        updateView();
}

void GraphLayout::setCurrentCommit(CommitInfo *commit)
{
    if (commit)
        setCurrentRow(commit, repoOfRow(commit));
}

void GraphLayout::setCurrentRow(CommitInfo *commit, const QString &repo)
{
    reportMessage("debug", "setCurrentCommit2");
    QStringList rebuilt;
    for (const QString &e : std::as_const(commit->elements)) {
        if (e.contains("circle")) {
            const QStringList f = e.split('.');
            rebuilt.append("circle-current." + f.value(1) + "." + f.value(2));
        } else {
            rebuilt.append(e);
        }
    }
    commit->elements = rebuilt;
    commit->current = true;
    // The HEAD circle is drawn hollow: redraw so the picture follows the mark.
    redrawFinal(commit);
    // The status of the row's own repository, which may not be the one shown.
    emit runUncommited(repo);
}

CommitInfo *GraphLayout::getCurrentCommit()
{
    const QList<CommitInfo *> rows = historyOf(currentRepo);
    for (CommitInfo *r : rows)
        if (r->elements.join(" ").contains("current"))
            return r;
    return rows.isEmpty() ? nullptr : rows.first();
}

CommitInfo *GraphLayout::commitFrom(QString hash)
{
    const QList<CommitInfo *> rows = historyOf(currentRepo);
    for (CommitInfo *r : rows)
        if (r->hash == hash)
            return r;
    return rows.isEmpty() ? nullptr : rows.first();
}

void GraphLayout::setSelectedCommit(QString commitId)
{
    const QList<CommitInfo *> rows = historyOf(currentRepo);
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i)->hash == commitId) {
            if (shownModel() != model || model->rows != rows)
                updateView();
            view->selectRow(i);
            return;
        }
    }
}

void GraphLayout::addTag(QString commitId, QString tag)
{
    reportMessage("debug", "addTag");
    if (CommitInfo *row = commitFrom(commitId))
        row->tags.append(tag);
    feedSideTree(currentRepo, historyOf(currentRepo));
    updateView();
}

void GraphLayout::removeTag(QString tag)
{
    reportMessage("debug", "removeTag");
    for (CommitInfo *r : historyOf(currentRepo))
        r->tags.removeOne(tag);
    feedSideTree(currentRepo, historyOf(currentRepo));
    updateView();
}

void GraphLayout::addBranch(QString branchName, bool remote, QString commitId)
{
    reportMessage("debug", "addBranch");
    const QList<CommitInfo *> rows = historyOf(currentRepo);
    CommitInfo *target = getCurrentCommit();
    if (!commitId.isEmpty()) {
        for (CommitInfo *r : rows)
            if (r->hash == commitId)
                target = r;
    }
    if (!target) {
        updateView();
        return;
    }
    bool appended = false;
    if (!target->branches.contains(branchName)) {
        target->branches.append(branchName);
        appended = true;
    }
    if (remote) {
        const QString twin = "origin/" + CommitInfo::localName(branchName);
        // One "origin/" label per name on a row.
        if (!target->branches.contains(twin))
            target->branches.append(twin);
        appended = true;
    }
    if (appended) {
        for (CommitInfo *r : rows) {
            if (r->hash == target->hash)
                continue;
            if (remote && r->branches.contains("origin/" + CommitInfo::localName(branchName)))
                r->branches.removeOne("origin/" + CommitInfo::localName(branchName));
            else if (r->branches.contains(branchName))
                r->branches.removeOne(branchName);
        }
    }
    feedSideTree(currentRepo, rows);
    updateView();
}

void GraphLayout::removeBranch(QString branchName, bool remote)
{
    reportMessage("debug", "removeBranch " + branchName);
    for (CommitInfo *r : historyOf(currentRepo)) {
        while (r->branches.removeOne(branchName)) {
            if (remote)
                r->branches.removeOne("origin/" + CommitInfo::localName(branchName));
        }
    }
    feedSideTree(currentRepo, historyOf(currentRepo));
    updateView();
}


void GraphLayout::reloadFromGit(const QString &repo)
{
    if (!gitProcess || repo.isEmpty() || !histories.contains(repo) || reloadsPending.contains(repo))
        return;
    reloadsPending.insert(repo);
    reportMessage("debug", "reloadFromGit " + repo);
    auto *request = new Request();
    request->path = repo;
    // The refs first, then the history: a change made outside between the two
    // leaves the kept state older than the rows, so the next check of the refs
    // reads again; the other way round it would match and hide the change.
    request->commands = GitProcess::refStateCommands() + QList<QStringList>{GitProcess::historyLog({"--all", "-400"})};
    request->name = "ReloadHistory";
    QPointer<GraphLayout> self(this);
    request->done = [self, repo](Request *r) {
        if (!self)
            return;
        self->reloadsPending.remove(repo);
        if (r->exitCodes.value(2, -1) != 0)
            return;
        QList<CommitInfo *> fresh;
        // Decoded as every history read is: a ref name that is not UTF-8 keeps
        // its bytes, and stays apart from a name that only looks like it.
        for (const QString &line : r->outputs.stdoutLines(2))
            if (GitProcess::isHistoryLine(line))
                fresh.append(GitProcess::commitFromLog(line));
        GitProcess::childrenFirst(fresh);
        const QString head = r->exitCodes.value(0) == 0 ? QString::fromUtf8(r->stdouts.value(0)).trimmed() : QString();
        self->takeHistory(repo, fresh, head, GitProcess::refState(r, 0), true);
    };
    gitProcess->addRequest(request);
}

void GraphLayout::takeHistory(const QString &repo, QList<CommitInfo *> fresh, const QString &head,
                              const QString &state, bool changed)
{
    if (!histories.contains(repo)) {
        qDeleteAll(fresh);
        return;
    }
    const bool moved = !state.isEmpty() && refStates.value(repo) != state;
    if (!state.isEmpty())
        refStates.insert(repo, state);
    if (!changed && !moved) {
        qDeleteAll(fresh);
        return;
    }
    replaceHistory(repo, fresh, head);
}

void GraphLayout::replaceHistory(const QString &repo, QList<CommitInfo *> fresh, const QString &head)
{
    auto it = histories.find(repo);
    if (it == histories.end()) {
        qDeleteAll(fresh);
        return;
    }
    fresh.removeAll(nullptr);
    reloadedFor.insert(repo, head);
    if (!head.isEmpty())
        heads.insert(repo, head);
    QList<CommitInfo *> &rows = *it;
    QHash<QString, CommitInfo *> old;
    CommitInfo *local = nullptr;
    for (CommitInfo *c : std::as_const(rows)) {
        if (c->hash.contains("------"))
            local = c;
        else
            old.insert(c->hash, c);
    }
    // Rows that stay are kept, with git's texts and labels, so that only what
    // changed is redrawn.
    QList<CommitInfo *> next;
    for (CommitInfo *f : std::as_const(fresh)) {
        CommitInfo *kept = old.take(f->hash);
        if (!kept) {
            f->current = false;
            next.append(f);
            continue;
        }
        kept->description = f->description;
        kept->author = f->author;
        kept->date = f->date;
        kept->parents = f->parents;
        kept->branches = f->branches;
        kept->tags = f->tags;
        kept->current = false;
        next.append(kept);
        delete f;
    }
    for (CommitInfo *gone : std::as_const(old))
        retire(gone);
    CommitInfo *headRow = rowNamed(next, head);
    if (headRow)
        headRow->current = true;
    for (CommitInfo *c : std::as_const(next)) {
        // The HEAD mark lives in the circle string too: the layout writes it anew.
        if (c != headRow && c->elements.join(" ").contains("circle-current"))
            for (QString &e : c->elements)
                e.replace("circle-current.", "circle.");
    }
    // The uncommitted-changes row stays only while it still hangs on HEAD;
    // otherwise the next status read puts it back where it belongs.
    bool askChanges = false;
    if (local) {
        const QString onto = local->parents.value(0);
        const bool onHead = headRow ? onto == headRow->hash : !head.isEmpty() && sameCommit(onto, head);
        if (onHead) {
            // HEAD first, shown or not; a merged commit only while shown.
            QStringList parents{onto};
            for (const QString &p : local->parents.mid(1))
                if (rowNamed(next, p))
                    parents.append(p);
            local->parents = parents;
            next.prepend(local);
        } else {
            retire(local);
            askChanges = true;
        }
    }
    rows = next;
    relayout(repo);
    feedSideTree(repo, rows);
    if (askChanges || !local)
        emit runUncommited(repo);
    if (repo == currentRepo) {
        updateView();
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
}
