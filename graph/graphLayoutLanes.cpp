#include "graphLayout.h"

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
#include <QTimer>
#include <algorithm>


QString GraphLayout::getNewColor()
{
    const QString name = colors.value(colorIndex);
    // Twelve names go round; the thirteenth is kept out of the cycle.
    colorIndex = (colorIndex + 1) % 12;
    return name;
}

QString GraphLayout::getDerivedColor(CommitInfo *previousCommit, uint previousCommitShift)
{
    if (!previousCommit)
        return "black";
    return GraphElements::derivedColour(previousCommit->elements, int(previousCommitShift));
}

// The colours a row keeps when its history is laid out again: those of its
// circle and of its lines to its parents, as it shows them now. A row not
// laid out yet takes its first shown parent's colour; the uncommitted-changes
// row is gray.
GraphLayout::KeptColours GraphLayout::keptColours(const CommitInfo *c, const QHash<QString, CommitInfo *> &byHash) const
{
    KeptColours kept;
    if (c->hash.contains("------")) {
        kept.circle = "gray";
        for (const QString &p : c->parents)
            kept.parents.insert(p, "gray");
        return kept;
    }
    if (!c->elements.isEmpty()) {
        for (const QString &e : c->elements) {
            const GraphElements::Elem el = GraphElements::parse(e);
            if (el.kind == Circle && kept.circle.isEmpty())
                kept.circle = el.colour;
            else if (el.kind == BottomLine && el.a == c->circleShift && el.b < c->lanesBelow.size()
                     && c->parents.contains(c->lanesBelow.at(el.b)))
                kept.parents.insert(c->lanesBelow.at(el.b), el.colour);
        }
        return kept;
    }
    for (const QString &p : c->parents) {
        const CommitInfo *parent = byHash.value(p);
        const QString colour = parent ? parent->getColor() : QString();
        if (colour.isEmpty())
            continue;
        if (kept.circle.isEmpty())
            kept.circle = colour;
        kept.parents.insert(p, colour);
    }
    return kept;
}

// Lays a history out top to bottom: each row's lanes from above, its circle
// where a lane to it arrives (else right of every passing lane), a line to
// every parent, and every other lane passed on. With keep, rows keep the
// colours they show; otherwise the colour cycle hands them out afresh.
//
// Hashes are numbered once, so that finding a hash among a row's lanes is a
// look-up, not a walk of the lanes; and the colour each bottom-edge lane of a
// row gets is noted as its lines are added, so that the next row reads it
// without reading the strings again. The cost is linear in rows x lanes.
QList<GraphLayout::LaidRow> GraphLayout::layOut(const QList<CommitInfo *> &rows, bool keep)
{
    QHash<QString, CommitInfo *> byHash;
    if (keep)
        for (CommitInfo *c : rows)
            byHash.insert(c->hash, c);

    QHash<QString, int> ids;
    QStringList names;
    ids.reserve(rows.size() * 2);
    auto idOf = [&](const QString &hash) {
        auto it = ids.constFind(hash);
        if (it != ids.constEnd())
            return it.value();
        const int id = int(names.size());
        ids.insert(hash, id);
        names.append(hash);
        return id;
    };
    QList<int> rowIds(rows.size());
    QList<QList<int>> parentIds(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        rowIds[r] = idOf(rows.at(r)->hash);
        parentIds[r].reserve(rows.at(r)->parents.size());
        for (const QString &p : rows.at(r)->parents)
            parentIds[r].append(idOf(p));
    }
    // Lane of each hash above and below the row being laid out, -1 where it has
    // none; the first lane when a hash stood twice, as a walk would find it.
    QList<int> laneAbove(names.size(), -1);
    QList<int> laneBelow(names.size(), -1);

    QList<LaidRow> laid;
    laid.reserve(rows.size());
    QList<int> above;
    QStringList aboveNames;
    // The colours the lines of the row above give its bottom-edge lanes, by lane.
    QList<GraphElements::LaneColour> edge;
    QList<GraphElements::LaneColour> nextEdge;
    // The last line string made at each lane: a lane passing many rows in one
    // colour is one shared string, made once.
    struct LineText {
        GraphElements::Elem el;
        QString text;
    };
    QList<LineText> topTexts;
    QList<LineText> bottomTexts;
    auto lineText = [](QList<LineText> &texts, const GraphElements::Elem &el) {
        if (texts.size() <= el.a)
            texts.resize(el.a + 1);
        LineText &t = texts[el.a];
        if (t.el.kind != el.kind || t.el.b != el.b || t.el.colour != el.colour)
            t = LineText{el, GraphElements::format(el)};
        return t.text;
    };
    for (int r = 0; r < rows.size(); ++r) {
        const CommitInfo *c = rows.at(r);
        const int self = rowIds.at(r);
        const QList<int> &parents = parentIds.at(r);
        const KeptColours kept = keep ? keptColours(c, byHash) : KeptColours();
        LaidRow out;
        out.above = aboveNames;
        out.elements.reserve(2 * above.size() + parents.size() + 2);
        out.parsed.reserve(out.elements.capacity());
        QList<int> below;
        below.reserve(above.size() + parents.size());
        nextEdge.clear();
        auto append = [&](int id) {
            if (laneBelow.at(id) < 0)
                laneBelow[id] = int(below.size());
            below.append(id);
        };
        auto add = [&](ElemType type, const QString &colour, int a, int b) {
            const GraphElements::Elem el{type, colour, a, type == Circle ? a : b, type == Circle && c->current};
            out.parsed.append(el);
            if (type == Circle) {
                out.elements.append(GraphElements::format(el));
                return;
            }
            out.elements.append(lineText(type == TopLine ? topTexts : bottomTexts, el));
            if (type == BottomLine) {
                if (nextEdge.size() <= b)
                    nextEdge.resize(b + 1);
                nextEdge[b].note(colour, a == b);
            }
        };
        auto derived = [&](int lane) {
            return lane < edge.size() ? edge.at(lane).colour() : QStringLiteral("black");
        };
        // A kept colour, else the given one.
        auto parentColour = [&](int p, const QString &otherwise) {
            return keep ? kept.parents.value(names.at(p), otherwise) : otherwise;
        };
        // A fresh colour only where none is kept: keeping colours spends none of the cycle.
        auto fresh = [&](const QString &keptColour) { return keptColour.isEmpty() ? getNewColor() : keptColour; };

        if (r == 0) {
            const QString x = fresh(kept.circle);
            QString d = x;
            for (int k = 0; k < parents.size(); ++k) {
                add(BottomLine, parentColour(parents.at(k), d), 0, k);
                append(parents.at(k));
                if (!keep || kept.circle.isEmpty())
                    d = getNewColor();
            }
            out.circleShift = 0;
            add(Circle, x, 0, 0);
        } else {
            QString d;
            int circleLane = -1;
            QList<int> pendingNew;
            QList<int> pendingMerge;
            for (int i = 0; i < above.size(); ++i) {
                const int h = above.at(i);
                const QString f = derived(i);
                if (h == self) {
                    d = f;
                    add(TopLine, f, i, i);
                    if (kept.circle.isEmpty()
                        && std::any_of(c->branches.cbegin(), c->branches.cend(), CommitInfo::isRemoteLabel))
                        d = getNewColor();
                    if (!kept.circle.isEmpty())
                        d = kept.circle;
                    circleLane = i;
                    for (int m : parents) {
                        if (laneBelow.at(m) >= 0) {
                            add(BottomLine, parentColour(m, d), i, laneBelow.at(m));
                        } else if (below.size() == i) {
                            // The first parent not placed yet continues straight down.
                            append(m);
                            add(BottomLine, parentColour(m, d), i, i);
                        } else if (laneAbove.at(m) >= 0) {
                            pendingMerge.append(m);
                        } else {
                            pendingNew.append(m);
                        }
                    }
                } else if (laneBelow.at(h) >= 0) {
                    add(TopLine, f, i, i);
                    add(BottomLine, f, i, laneBelow.at(h));
                } else {
                    append(h);
                    add(TopLine, f, i, i);
                    add(BottomLine, f, i, int(below.size()) - 1);
                }
            }

            if (circleLane < 0) {
                // A branch tip: its circle goes right of every passing lane.
                const int n = int(below.size());
                circleLane = n;
                d = fresh(kept.circle);
                QString e = d;
                for (int k = 0; k < parents.size(); ++k) {
                    const int m = parents.at(k);
                    if (k > 0 && (!keep || kept.circle.isEmpty()))
                        e = getNewColor();
                    if (laneBelow.at(m) >= 0) {
                        add(BottomLine, parentColour(m, d), n, laneBelow.at(m));
                    } else if (below.size() == n) {
                        append(m);
                        add(BottomLine, parentColour(m, e), n, n);
                    } else {
                        pendingNew.append(m);
                    }
                }
            }

            // Every further parent gets its own lane at the right.
            for (int m : std::as_const(pendingNew)) {
                const QString &hash = names.at(m);
                add(BottomLine, keep && kept.parents.contains(hash) ? kept.parents.value(hash) : getNewColor(),
                    circleLane, int(below.size()));
                append(m);
            }
            for (int m : std::as_const(pendingMerge)) {
                const int j = laneBelow.at(m);
                if (j >= 0)
                    add(BottomLine, parentColour(m, derived(j)), circleLane, j);
            }
            out.circleShift = circleLane;
            add(Circle, d, circleLane, circleLane);
        }
        // Below becomes the next row's above.
        for (int id : std::as_const(above))
            laneAbove[id] = -1;
        QStringList belowNames;
        belowNames.reserve(below.size());
        for (int lane = 0; lane < below.size(); ++lane) {
            const int id = below.at(lane);
            laneBelow[id] = -1;
            if (laneAbove.at(id) < 0)
                laneAbove[id] = lane;
            belowNames.append(names.at(id));
        }
        out.below = belowNames;
        aboveNames = belowNames;
        above = below;
        edge.swap(nextEdge);
        laid.append(out);
    }
    return laid;
}

// Gives the rows their laid-out lanes and strings. Afresh, every row grows
// in; otherwise a row whose strings stay keeps its frames and the others
// play from what they showed to their new strings.
void GraphLayout::applyLayout(const QList<CommitInfo *> &rows, const QList<LaidRow> &laid, bool afresh)
{
    for (int r = 0; r < rows.size() && r < laid.size(); ++r) {
        CommitInfo *c = rows.at(r);
        const LaidRow &l = laid.at(r);
        c->lanesAbove = l.above;
        c->lanesBelow = l.below;
        c->circleShift = l.circleShift;
        const bool drawn = c->framesDrawn || !c->elements.isEmpty();
        if (!afresh && drawn && c->elements == l.elements)
            continue;
        if (afresh || !drawn)
            GraphElements::growRow(c, l.elements, l.parsed);
        else
            GraphElements::drawRow(c, GraphElements::piecesTowards(c->elements, l.elements), &l.parsed);
        c->restart();
    }
}

void GraphLayout::relayout(const QString &repo)
{
    auto it = histories.find(repo);
    if (it == histories.end())
        return;
    applyLayout(*it, layOut(*it, true), false);
}

void GraphLayout::displayHistory(QList<CommitInfo *> commitInfos)
{
    reportMessage("debug", "displayHistory");
    GraphModel *previous = model;
    GraphModel *shownBefore = shownModel();
    model = new GraphModel(nullptr);
    reportMessage("debug", "GraphLayout new Repo: " + currentRepo);

    commitInfos.removeAll(nullptr);
    histories[currentRepo] = commitInfos;
    if (!commitInfos.isEmpty())
        commitInfos.first()->circleShift = 0;

    applyLayout(commitInfos, layOut(commitInfos, false), true);

    model->populateData(commitInfos);
    setTableModel(model);
    shownRepo = currentRepo;
    if (previous && previous != shownBefore) {
        known.unite(QSet<CommitInfo *>(previous->rows.begin(), previous->rows.end()));
        delete previous;
    }
    view->setSelectionBehavior(QAbstractItemView::SelectRows);

    // Drawn once, below, with the submodules known so far.
    feedSideTree(currentRepo, commitInfos, false);
    MainWindow *window = MainWindow::instance();
    if (window && window->gitProcess)
        window->gitProcess->runSubmodulesStatus(currentRepo);
    if (window && window->sideLeftLayout)
        window->sideLeftLayout->showInfo(currentRepo);

    emit runGetHead(currentRepo);
    emit runUncommited(currentRepo);

    updateView();

    watchRepo(currentRepo, true);
    activity->addRepo(currentRepo);
    // The refs the rows were read with, to tell later changes made outside.
    refStates.remove(currentRepo);
    checkRefs(currentRepo);

    if (!watcherConnected) {
        watcherConnected = true;
        connect(watcher, &QFileSystemWatcher::directoryChanged, this, &GraphLayout::localChangesTimer);
        connect(debounceTimer, &QTimer::timeout, this, &GraphLayout::onLocalChanges);
    }
}


void GraphLayout::feedSideTree(const QString &repo, const QList<CommitInfo *> &rows, bool redraw)
{
    QStringList branches;
    QStringList tags;
    for (CommitInfo *c : rows) {
        branches += c->branches;
        tags += c->tags;
    }
    // The tree lists what the rows carry now: removed names leave it.
    MainWindow *window = MainWindow::instance();
    if (window && window->sideLeftLayout) {
        window->sideLeftLayout->setRefs(repo, branches, tags);
        if (redraw)
            window->sideLeftLayout->refreshInfo(repo);
    }
}
