#include "graphLayout.h"

#include "commitInfo.h"
#include "contextMenu.h"
#include "gitProcess.h"
#include "graphModel.h"
#include "graphView.h"
#include "mainwindow.h"
#include "repoActivity.h"
#include "sideLeftLayout.h"

#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTimer>


// ---- Edits of a laid-out history -------------------------------------------

namespace {

// One graph element, parsed: a circle at lane a; a top line from lane a at the
// top edge to lane b at the circle level; a bottom line from lane a at the
// circle level to lane b at the bottom edge.
struct Elem {
    int kind = 0;
    QString colour;
    int a = 0;
    int b = 0;
    bool current = false;
};

Elem parseElem(const QString &e)
{
    Elem el;
    const QStringList f = e.split('.');
    el.colour = f.value(1);
    if (e.contains("circle")) {
        el.kind = Circle;
        el.current = f.value(0) == "circle-current";
        el.a = el.b = f.value(2).toInt();
    } else if (e.contains("line") && f.value(2) != "-" && f.value(4) == "-") {
        el.kind = TopLine;
        el.a = f.value(2).toInt();
        el.b = f.value(3).toInt();
    } else if (e.contains("line") && f.value(2) == "-" && f.value(4) != "-") {
        el.kind = BottomLine;
        el.a = f.value(3).toInt();
        el.b = f.value(4).toInt();
    }
    return el;
}

QString formatElem(const Elem &el)
{
    switch (el.kind) {
    case Circle:
        return QString(el.current ? "circle-current." : "circle.") + el.colour + "." + QString::number(el.a);
    case TopLine:
        return "line." + el.colour + "." + QString::number(el.a) + "." + QString::number(el.b) + ".-";
    case BottomLine:
        return "line." + el.colour + ".-." + QString::number(el.a) + "." + QString::number(el.b);
    default:
        return QString();
    }
}

// The element moved as CommitInfo::shift draws it: every lane by delta, or in
// mode "top" only the upper end of a top line.
QString movedElem(const QString &e, int from, int delta, const QString &mode)
{
    Elem el = parseElem(e);
    if (el.kind == 0 || !(el.a >= from || el.b >= from))
        return e;
    if (mode.isEmpty()) {
        el.a += delta;
        el.b += delta;
        if (el.kind == Circle)
            el.b = el.a;
    } else if (mode == "top" && el.kind == TopLine) {
        el.a += delta;
    } else {
        return e;
    }
    return formatElem(el);
}

// One element of a redrawn row: its string now, what it was before (it slides
// from there), or new (it grows in).
struct Piece {
    QString now;
    QString before;
    bool grow = false;
};

// Redraws a row's six frames from its pieces, in order, and sets its strings:
// frame 5 is always the final picture of the strings.
void drawRow(CommitInfo *row, const QList<Piece> &pieces)
{
    row->clear();
    QStringList strings;
    for (const Piece &p : pieces) {
        strings.append(p.now);
        const Elem el = parseElem(p.now);
        if (el.kind == 0)
            continue;
        const Elem old = parseElem(p.before);
        const bool slides = !p.grow && !p.before.isEmpty() && p.before != p.now && old.kind == el.kind;
        for (int i = 0; i < CommitInfo::frameCount; ++i) {
            const int frame = (p.grow || slides) ? i : -1;
            if (frame == -1 && i > 0)
                break;
            if (el.kind == Circle) {
                if (slides)
                    row->shiftCircle(el.colour, i, old.a, el.a);
                else
                    row->addCircle(el.colour, frame, el.a);
            } else if (el.kind == TopLine) {
                if (slides)
                    row->shiftTopLine(el.colour, i, old.a, old.b, el.a, el.b);
                else
                    row->addTopLine(el.colour, frame, el.a, el.b);
            } else {
                if (slides)
                    row->shiftBottomLine(el.colour, i, old.a, old.b, el.a, el.b);
                else
                    row->addBottomLine(el.colour, frame, el.a, el.b);
            }
        }
    }
    row->elements = strings;
}

// Edits a row's elements and redraws it, every kept element sliding from where it was.
struct RowEdit {
    CommitInfo *row;
    QList<Elem> els;
    QStringList before;
    QList<bool> grow;

    explicit RowEdit(CommitInfo *r) : row(r)
    {
        for (const QString &e : std::as_const(r->elements)) {
            els.append(parseElem(e));
            before.append(e);
            grow.append(false);
        }
    }
    void removeAt(int i)
    {
        els.removeAt(i);
        before.removeAt(i);
        grow.removeAt(i);
    }
    void insert(int i, const Elem &el)
    {
        els.insert(i, el);
        before.insert(i, QString());
        grow.insert(i, true);
    }
    void append(const Elem &el) { insert(int(els.size()), el); }
    void commit()
    {
        QList<Piece> pieces;
        for (int i = 0; i < els.size(); ++i) {
            Piece p;
            p.now = els.at(i).kind ? formatElem(els.at(i)) : before.at(i);
            p.before = before.at(i);
            p.grow = grow.at(i);
            pieces.append(p);
        }
        drawRow(row, pieces);
        row->restart();
    }
};

// New lines go after the row's lines and before its circle, which stays on top.
int linePlace(const RowEdit &edit)
{
    for (int i = 0; i < edit.els.size(); ++i)
        if (edit.els.at(i).kind == Circle)
            return i;
    return int(edit.els.size());
}

// Frees a circle-level lane: everything right of it moves one lane left.
void closeCircleLane(RowEdit &edit, int m)
{
    for (Elem &el : edit.els) {
        if (el.kind == Circle && el.a > m)
            el.a = el.b = el.a - 1;
        else if (el.kind == TopLine && el.b > m)
            --el.b;
        else if (el.kind == BottomLine && el.a > m)
            --el.a;
    }
    if (edit.row->circleShift > m)
        --edit.row->circleShift;
}

void redrawFinal(CommitInfo *row)
{
    QList<Piece> pieces;
    for (const QString &e : std::as_const(row->elements))
        pieces.append(Piece{e, e, false});
    const int frame = row->frame;
    const bool pending = row->animation;
    drawRow(row, pieces);
    row->frame = frame;
    row->animation = pending;
}

QString mergedParentOf(const CommitInfo *local)
{
    return local ? local->parents.value(1) : QString();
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
        if (rows.at(i)->elements.join(" ").contains("current"))
            found = i;
    if (found < 0 && !rows.isEmpty())
        found = 0;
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
    LocalRow record;
    record.row = u;

    int hIdx = -1;
    CommitInfo *head = headRowOf(rows, &hIdx);
    if (!head) {
        // A repository without commits: the row stands alone.
        u->add(Circle, "gray", 0);
        u->restart();
        rows.prepend(u);
        localRows.insert(repo, record);
        return;
    }
    int mIdx = -1;
    if (!mergedCommit.isEmpty()) {
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i)->hash == mergedCommit && i != hIdx) {
                mIdx = i;
                break;
            }
    }
    // Where a lane to HEAD runs already (HEAD has children shown), the gray
    // lane joins it at the newest such row rather than running beside it.
    int joinIdx = hIdx;
    int joinLane = head->circleShift;
    for (int i = 0; i < hIdx; ++i) {
        const int j = int(rows.at(i)->lanesBelow.indexOf(head->hash));
        if (j < 0)
            continue;
        joinIdx = i;
        joinLane = j;
        for (const QString &e : std::as_const(rows.at(i)->elements)) {
            const Elem el = parseElem(e);
            if (el.kind == BottomLine && el.b == j)
                joinLane = el.a;
        }
        break;
    }
    const int last = qMax(joinIdx, mIdx);
    for (int i = 0; i <= last; ++i) {
        CommitInfo *r = rows.at(i);
        record.changed.append(
            RowState{r, r->elements, r->lanesAbove, r->lanesBelow, r->circleShift,
                     i < joinIdx ? QString() : (i == joinIdx ? QString("top") : QString("none"))});
    }

    // Every row above HEAD makes room for the gray lane at lane 0.
    for (int i = 0; i < joinIdx; ++i) {
        CommitInfo *r = rows.at(i);
        QList<Piece> pieces{{"line.gray.0.0.-", QString(), true}, {"line.gray.-.0.0", QString(), true}};
        for (const QString &e : std::as_const(r->elements))
            pieces.append(Piece{movedElem(e, 0, 1, ""), e, false});
        drawRow(r, pieces);
        r->lanesAbove.prepend(head->hash);
        r->lanesBelow.prepend(head->hash);
        ++r->circleShift;
        r->restart();
    }
    // HEAD: its lanes from above move one right at the top edge; the gray lane
    // comes in at lane 0 and ends at HEAD's circle.
    {
        CommitInfo *join = rows.at(joinIdx);
        QList<Piece> pieces{{"line.gray.0." + QString::number(joinLane) + ".-", QString(), true}};
        for (const QString &e : std::as_const(join->elements))
            pieces.append(Piece{movedElem(e, 0, 1, "top"), e, false});
        drawRow(join, pieces);
        join->lanesAbove.prepend(head->hash);
        join->restart();
    }

    u->parents.append(head->hash);
    u->lanesBelow.append(head->hash);
    u->add(BottomLine, "gray", 0, 0);
    if (mIdx >= 0) {
        CommitInfo *merged = rows.at(mIdx);
        u->parents.append(merged->hash);
        u->lanesBelow.append(merged->hash);
        u->add(BottomLine, "gray", 0, 1);
        addCrossLine(repo, u, merged, "gray", 1);
    } else if (!mergedCommit.isEmpty()) {
        u->parents.append(mergedCommit);
    }
    u->add(Circle, "gray", 0);
    u->restart();
    rows.prepend(u);
    localRows.insert(repo, record);
}

void GraphLayout::dropLocalRows(const QString &repo, QList<CommitInfo *> &rows)
{
    const QList<CommitInfo *> copy = rows;
    for (CommitInfo *u : copy) {
        if (!u->hash.contains("------"))
            continue;
        model->forward = false;
        const auto it = localRows.constFind(repo);
        if (it != localRows.constEnd() && it->row == u) {
            // Back to exactly what the rows were, sliding back into place.
            for (const RowState &s : it->changed) {
                if (!rows.contains(s.row))
                    continue;
                QList<Piece> pieces;
                for (const QString &e : s.elements) {
                    const QString was = s.mode == "none" ? e : movedElem(e, 0, 1, s.mode);
                    pieces.append(Piece{e, was, false});
                }
                drawRow(s.row, pieces);
                s.row->lanesAbove = s.lanesAbove;
                s.row->lanesBelow = s.lanesBelow;
                s.row->circleShift = s.circleShift;
                s.row->restart();
            }
        } else {
            for (int p = int(u->parents.size()) - 1; p >= 0; --p) {
                CommitInfo *parentRow = nullptr;
                for (CommitInfo *r : std::as_const(rows))
                    if (r->hash == u->parents.at(p))
                        parentRow = r;
                if (!parentRow && !rows.isEmpty())
                    parentRow = rows.first();
                if (parentRow && parentRow != u)
                    removeCrossLine(repo, u, parentRow);
            }
        }
        rows.removeAll(u);
        retire(u);
    }
    localRows.remove(repo);
}

void GraphLayout::updateLocalChanges(QString repoPath, bool add, QString mergedCommit)
{
    auto it = histories.find(repoPath);
    if (it != histories.end()) {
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
    Q_UNUSED(upperCommit);
    int result = startingShift;
    auto it = histories.find(repoPath);
    if (it == histories.end() || !lowerCommit)
        return result;
    QList<CommitInfo *> &rows = *it;
    const int lowerIdx = int(rows.indexOf(lowerCommit));
    if (lowerIdx < 0)
        return result;
    // Where a lane to the lower commit runs already, the new lane joins it there.
    int end = lowerIdx;
    for (int i = 0; i < lowerIdx; ++i) {
        if (rows.at(i)->lanesBelow.contains(lowerCommit->hash)) {
            end = i;
            break;
        }
    }
    CommitInfo *r = rows.at(end);
    {
        RowEdit edit(r);
        const int n = int(r->lanesAbove.size());
        const int top = end == 0 ? startingShift : n;
        if (end == lowerIdx) {
            edit.insert(linePlace(edit), Elem{TopLine, color, top, r->circleShift});
        } else {
            const int j = int(r->lanesBelow.indexOf(lowerCommit->hash));
            int m = j;
            for (const Elem &el : std::as_const(edit.els))
                if (el.kind == BottomLine && el.b == j)
                    m = el.a;
            edit.insert(linePlace(edit), Elem{TopLine, color, top, m});
        }
        r->lanesAbove.append(lowerCommit->hash);
        result = n;
        edit.commit();
    }
    for (int i = end - 1; i >= 0; --i) {
        CommitInfo *row = rows.at(i);
        const int a = int(row->lanesAbove.size());
        const int b = int(row->lanesBelow.size());
        const int topLane = i == 0 ? startingShift : a;
        const int mid = i == 0 ? b : qMax(a, b);
        RowEdit edit(row);
        const int place = linePlace(edit);
        edit.insert(place, Elem{BottomLine, color, mid, b});
        edit.insert(place, Elem{TopLine, color, topLane, mid});
        row->lanesAbove.append(lowerCommit->hash);
        model->drawAnimatedBranch(row, b, "one-new-line");
        row->lanesBelow.append(lowerCommit->hash);
        edit.commit();
    }
    return result;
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

// Takes away the lane that enters row r at top-edge lane idx, following it
// down until it ends at a circle or joins a lane that others use as well.
void GraphLayout::cutDown(QList<CommitInfo *> &rows, int r, int idx)
{
    while (r < rows.size()) {
        CommitInfo *row = rows.at(r);
        if (idx < 0 || idx >= row->lanesAbove.size())
            return;
        RowEdit edit(row);
        row->lanesAbove.removeAt(idx);
        QList<int> mids;
        for (int i = int(edit.els.size()) - 1; i >= 0; --i) {
            const Elem &el = edit.els.at(i);
            if (el.kind == TopLine && el.a == idx) {
                mids.append(el.b);
                edit.removeAt(i);
            }
        }
        for (Elem &el : edit.els)
            if (el.kind == TopLine && el.a > idx)
                --el.a;
        int next = -1;
        for (int m : std::as_const(mids)) {
            bool shared = m == row->circleShift;
            for (const Elem &el : std::as_const(edit.els))
                if ((el.kind == TopLine && el.b == m) || (el.kind == Circle && el.a == m))
                    shared = true;
            if (shared)
                continue;
            int k = -1;
            for (int i = int(edit.els.size()) - 1; i >= 0; --i) {
                const Elem &el = edit.els.at(i);
                if (el.kind == BottomLine && el.a == m) {
                    k = el.b;
                    edit.removeAt(i);
                }
            }
            closeCircleLane(edit, m);
            if (k < 0)
                continue;
            bool fed = false;
            for (const Elem &el : std::as_const(edit.els))
                if (el.kind == BottomLine && el.b == k)
                    fed = true;
            if (fed)
                continue;
            row->lanesBelow.removeAt(k);
            for (Elem &el : edit.els)
                if (el.kind == BottomLine && el.b > k)
                    --el.b;
            next = k;
        }
        edit.commit();
        if (next < 0)
            return;
        idx = next;
        ++r;
    }
}

// Takes away every line that leaves row r at bottom-edge lane k, following
// the lane up until it starts at a circle or leaves a lane others use too.
void GraphLayout::cutUp(QList<CommitInfo *> &rows, int r, int k)
{
    if (r < 0 || r >= rows.size())
        return;
    CommitInfo *row = rows.at(r);
    if (k < 0 || k >= row->lanesBelow.size())
        return;
    RowEdit edit(row);
    row->lanesBelow.removeAt(k);
    QList<int> mids;
    for (int i = int(edit.els.size()) - 1; i >= 0; --i) {
        const Elem &el = edit.els.at(i);
        if (el.kind == BottomLine && el.b == k) {
            mids.append(el.a);
            edit.removeAt(i);
        }
    }
    for (Elem &el : edit.els)
        if (el.kind == BottomLine && el.b > k)
            --el.b;
    QList<int> ups;
    for (int m : std::as_const(mids)) {
        bool shared = m == row->circleShift;
        for (const Elem &el : std::as_const(edit.els))
            if ((el.kind == BottomLine && el.a == m) || (el.kind == Circle && el.a == m))
                shared = true;
        if (shared)
            continue;
        for (int i = int(edit.els.size()) - 1; i >= 0; --i) {
            const Elem &el = edit.els.at(i);
            if (el.kind == TopLine && el.b == m) {
                ups.append(el.a);
                edit.removeAt(i);
            }
        }
        closeCircleLane(edit, m);
    }
    // Highest first, so that the lower indices stay valid.
    std::sort(ups.begin(), ups.end(), std::greater<int>());
    QList<int> gone;
    for (int u : std::as_const(ups)) {
        bool still = false;
        for (const Elem &el : std::as_const(edit.els))
            if (el.kind == TopLine && el.a == u)
                still = true;
        if (still || u >= row->lanesAbove.size() || gone.contains(u))
            continue;
        row->lanesAbove.removeAt(u);
        for (Elem &el : edit.els)
            if (el.kind == TopLine && el.a > u)
                --el.a;
        gone.append(u);
    }
    edit.commit();
    for (int u : std::as_const(gone))
        cutUp(rows, r - 1, u);
}

void GraphLayout::removeCrossLine(QString repoPath, CommitInfo *upperCommit, CommitInfo *lowerCommit)
{
    if (!upperCommit || !lowerCommit)
        return;
    reportMessage("info", "removeCrossLine " + upperCommit->hash + " <-> " + lowerCommit->hash);
    auto it = histories.find(repoPath);
    if (it == histories.end())
        return;
    QList<CommitInfo *> &rows = *it;
    const int u = int(rows.indexOf(upperCommit));
    if (u < 0)
        return;
    const int idx = int(upperCommit->lanesBelow.indexOf(lowerCommit->hash));
    if (idx < 0)
        return;
    RowEdit edit(upperCommit);
    bool others = false;
    for (int i = int(edit.els.size()) - 1; i >= 0; --i) {
        const Elem &el = edit.els.at(i);
        if (el.kind == BottomLine && el.b == idx) {
            if (el.a == upperCommit->circleShift)
                edit.removeAt(i);
            else
                others = true;
        }
    }
    if (!others) {
        upperCommit->lanesBelow.removeAt(idx);
        for (Elem &el : edit.els)
            if (el.kind == BottomLine && el.b > idx)
                --el.b;
    }
    edit.commit();
    if (!others)
        cutDown(rows, u + 1, idx);
    if (rows.contains(lowerCommit))
        model->drawAnimatedBranch(lowerCommit, 0, "only-top-rm");
}

void GraphLayout::addNewCommit(QString repoPath, CommitInfo *newCommit)
{
    reportMessage("debug", "addNewCommit");
    if (!newCommit)
        return;
    auto it = histories.find(repoPath);
    if (it == histories.end()) {
        QTimer::singleShot(0, this, [newCommit] { delete newCommit; });
        return;
    }
    QList<CommitInfo *> &rows = *it;
    // A new row is not HEAD yet ("origin/HEAD" on a fetched line sets the
    // flag too); setCurrentCommit marks HEAD.
    newCommit->current = false;
    CommitInfo *local = localRowOf(rows);
    const QString merged = mergedParentOf(local);
    if (local)
        dropLocalRows(repoPath, rows);

    int found = 0;
    const QList<CommitInfo *> walk = rows;
    for (CommitInfo *x : walk) {
        if (newCommit->parents.contains(x->hash)) {
            ++found;
            const QString c = x->getColor();
            if (found == 1) {
                newCommit->circleShift = 0;
                newCommit->add(Circle, c, 0);
                const int lane = addCrossLine(repoPath, newCommit, x, c, 0);
                addlineBottom(newCommit, c, 0, 0);
                newCommit->lanesBelow.append(x->hash);
                model->drawAnimatedBranch(x, lane, "only-top");
            } else if (found == 2) {
                const int s = newCommit->circleShift + 1;
                const int lane = addCrossLine(repoPath, newCommit, x, c, s);
                addlineBottom(newCommit, c, s);
                newCommit->lanesBelow.append(x->hash);
                model->drawAnimatedBranch(x, lane, "only-top");
            }
        }
        // The branch labels move up to the new commit.
        for (const QString &label : std::as_const(newCommit->branches))
            x->branches.removeAll(label);
    }
    // A root commit (the first of a repository) stands on its own.
    if (found == 0 && newCommit->parents.isEmpty()) {
        newCommit->circleShift = 0;
        newCommit->add(Circle, getNewColor(), 0);
        found = 1;
    }
    if (found > 0) {
        rows.prepend(newCommit);
        model->drawAnimatedBranch(newCommit, 0, "");
        newCommit->restart();
    } else {
        // The caller may still read the row right after this call.
        QTimer::singleShot(0, this, [newCommit] { delete newCommit; });
    }
    if (local)
        addLocalRow(repoPath, rows, merged);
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
    int ci = -1;
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i)->hash == commitId) {
            ci = i;
            break;
        }
    if (ci < 0 || commitId.contains("------"))
        return;
    // The uncommitted-changes row may hang on this commit: it comes back on the
    // real HEAD with the next status read.
    if (localRowOf(rows)) {
        dropLocalRows(currentRepo, rows);
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i)->hash == commitId)
                ci = i;
    }
    CommitInfo *c = rows.at(ci);

    // Lanes from children still shown end here: they go, up to their rows.
    for (int idx = int(c->lanesAbove.size()) - 1; idx >= 0; --idx) {
        if (c->lanesAbove.at(idx) != c->hash)
            continue;
        RowEdit edit(c);
        for (int i = int(edit.els.size()) - 1; i >= 0; --i)
            if (edit.els.at(i).kind == TopLine && edit.els.at(i).a == idx)
                edit.removeAt(i);
        c->lanesAbove.removeAt(idx);
        for (Elem &el : edit.els)
            if (el.kind == TopLine && el.a > idx)
                --el.a;
        edit.commit();
        cutUp(rows, ci - 1, idx);
    }
    // Lanes to the parents go down to the parents' rows.
    for (int k = int(c->lanesBelow.size()) - 1; k >= 0; --k) {
        RowEdit edit(c);
        bool own = false, passing = false;
        for (int i = int(edit.els.size()) - 1; i >= 0; --i) {
            const Elem &el = edit.els.at(i);
            if (el.kind == BottomLine && el.b == k) {
                if (el.a == c->circleShift) {
                    own = true;
                    edit.removeAt(i);
                } else {
                    passing = true;
                }
            }
        }
        if (!own)
            continue;
        if (!passing) {
            c->lanesBelow.removeAt(k);
            for (Elem &el : edit.els)
                if (el.kind == BottomLine && el.b > k)
                    --el.b;
        }
        edit.commit();
        if (!passing)
            cutDown(rows, ci + 1, k);
    }

    // What is left passes through the row: the row below takes those lanes
    // straight from the row above.
    if (ci + 1 < rows.size()) {
        CommitInfo *below = rows.at(ci + 1);
        QMap<int, QList<int>> from; // bottom-edge lane of c -> its top-edge lanes
        const QList<Elem> els = [&] {
            QList<Elem> list;
            for (const QString &e : std::as_const(c->elements))
                list.append(parseElem(e));
            return list;
        }();
        for (const Elem &bottom : els) {
            if (bottom.kind != BottomLine)
                continue;
            for (const Elem &top : els)
                if (top.kind == TopLine && top.b == bottom.a && !from[bottom.b].contains(top.a))
                    from[bottom.b].append(top.a);
        }
        RowEdit edit(below);
        for (int i = int(edit.els.size()) - 1; i >= 0; --i) {
            Elem el = edit.els.at(i);
            if (el.kind != TopLine)
                continue;
            const QList<int> uppers = from.value(el.a);
            if (uppers.isEmpty())
                continue;
            edit.els[i].a = uppers.first();
            for (int j = 1; j < uppers.size(); ++j) {
                Elem extra = el;
                extra.a = uppers.at(j);
                edit.insert(i + 1, extra);
                edit.grow[i + 1] = false;
                edit.before[i + 1] = formatElem(el);
            }
        }
        below->lanesAbove = c->lanesAbove;
        edit.commit();
    }
    model->removeAnimatedBranch(c, 0, "rm-line");
    rows.removeAt(ci);
    retire(c);
}

void GraphLayout::setCurrentCommit(QString commitId, QString repoPath)
{
    auto it = histories.find(repoPath);
    if (it == histories.end())
        return;
    QList<CommitInfo *> &rows = *it;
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
    updateView();
}

void GraphLayout::removeTag(QString tag)
{
    reportMessage("debug", "removeTag");
    for (CommitInfo *r : historyOf(currentRepo))
        r->tags.removeOne(tag);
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
        const QString twin = "origin/" + branchName;
        // One "origin/" label per name on a row.
        if (!target->branches.contains(twin))
            target->branches.append(twin);
        appended = true;
    }
    if (appended) {
        for (CommitInfo *r : rows) {
            if (r->hash == target->hash)
                continue;
            if (remote && r->branches.contains("origin/" + branchName))
                r->branches.removeOne("origin/" + branchName);
            else if (r->branches.contains(branchName))
                r->branches.removeOne(branchName);
        }
    }
    updateView();
}

void GraphLayout::removeBranch(QString branchName, bool remote)
{
    reportMessage("debug", "removeBranch " + branchName);
    for (CommitInfo *r : historyOf(currentRepo)) {
        while (r->branches.removeOne(branchName)) {
            if (remote)
                r->branches.removeOne("origin/" + branchName);
        }
    }
    updateView();
}

