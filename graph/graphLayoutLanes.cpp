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
QList<GraphLayout::LaidRow> GraphLayout::layOut(const QList<CommitInfo *> &rows, bool keep)
{
    QHash<QString, CommitInfo *> byHash;
    for (CommitInfo *c : rows)
        byHash.insert(c->hash, c);
    QList<LaidRow> laid;
    QStringList above;
    for (int r = 0; r < rows.size(); ++r) {
        const CommitInfo *c = rows.at(r);
        const KeptColours kept = keep ? keptColours(c, byHash) : KeptColours();
        const QStringList prev = r > 0 ? laid.at(r - 1).elements : QStringList();
        LaidRow out;
        out.above = above;
        QStringList below;
        auto add = [&](ElemType type, const QString &colour, int a, int b) {
            if (type == Circle)
                out.elements.append(QString(c->current ? "circle-current." : "circle.") + colour + "."
                                    + QString::number(a));
            else
                out.elements.append(GraphElements::format(GraphElements::Elem{type, colour, a, b}));
        };
        // A kept colour, else the given one.
        auto parentColour = [&](const QString &p, const QString &otherwise) {
            return kept.parents.value(p, otherwise);
        };
        // A fresh colour only where none is kept: keeping colours spends none of the cycle.
        auto fresh = [&](const QString &keptColour) { return keptColour.isEmpty() ? getNewColor() : keptColour; };

        if (r == 0) {
            const QString x = fresh(kept.circle);
            QString d = x;
            for (int k = 0; k < c->parents.size(); ++k) {
                add(BottomLine, parentColour(c->parents.at(k), d), 0, k);
                below.append(c->parents.at(k));
                if (!keep || kept.circle.isEmpty())
                    d = getNewColor();
            }
            out.circleShift = 0;
            add(Circle, x, 0, 0);
        } else {
            QString d;
            int circleLane = -1;
            QStringList pendingNew;
            QStringList pendingMerge;
            for (int i = 0; i < above.size(); ++i) {
                const QString h = above.at(i);
                const QString f = GraphElements::derivedColour(prev, i);
                if (h == c->hash) {
                    d = f;
                    add(TopLine, f, i, i);
                    if (c->branches.join("").contains("origin") && kept.circle.isEmpty())
                        d = getNewColor();
                    if (!kept.circle.isEmpty())
                        d = kept.circle;
                    circleLane = i;
                    for (const QString &m : c->parents) {
                        if (below.contains(m)) {
                            add(BottomLine, parentColour(m, d), i, int(below.indexOf(m)));
                        } else if (below.size() == i) {
                            // The first parent not placed yet continues straight down.
                            below.append(m);
                            add(BottomLine, parentColour(m, d), i, i);
                        } else if (above.contains(m)) {
                            pendingMerge.append(m);
                        } else {
                            pendingNew.append(m);
                        }
                    }
                } else if (below.contains(h)) {
                    add(TopLine, f, i, i);
                    add(BottomLine, f, i, int(below.indexOf(h)));
                } else {
                    below.append(h);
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
                for (int k = 0; k < c->parents.size(); ++k) {
                    const QString &m = c->parents.at(k);
                    if (k > 0 && (!keep || kept.circle.isEmpty()))
                        e = getNewColor();
                    if (below.contains(m)) {
                        add(BottomLine, parentColour(m, d), n, int(below.indexOf(m)));
                    } else if (below.size() == n) {
                        below.append(m);
                        add(BottomLine, parentColour(m, e), n, n);
                    } else {
                        pendingNew.append(m);
                    }
                }
            }

            // Every further parent gets its own lane at the right.
            for (const QString &m : std::as_const(pendingNew)) {
                add(BottomLine, kept.parents.contains(m) ? kept.parents.value(m) : getNewColor(), circleLane,
                    int(below.size()));
                below.append(m);
            }
            for (const QString &m : std::as_const(pendingMerge)) {
                const int j = int(below.indexOf(m));
                if (j >= 0)
                    add(BottomLine, parentColour(m, GraphElements::derivedColour(prev, j)), circleLane, j);
            }
            out.circleShift = circleLane;
            add(Circle, d, circleLane, circleLane);
        }
        out.below = below;
        above = below;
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
        QList<GraphElements::Piece> pieces;
        if (afresh || !drawn) {
            for (const QString &e : l.elements)
                pieces.append(GraphElements::Piece{e, QString(), true});
        } else {
            pieces = GraphElements::piecesTowards(c->elements, l.elements);
        }
        GraphElements::drawRow(c, pieces);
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

    feedSideTree(currentRepo, commitInfos);
    MainWindow *window = MainWindow::instance();
    if (window && window->gitProcess)
        window->gitProcess->runSubmodulesStatus(currentRepo);
    if (window && window->sideLeftLayout)
        window->sideLeftLayout->showInfo(currentRepo);

    emit runGetHead(currentRepo);
    emit runUncommited(currentRepo);

    updateView();

    if (!currentRepo.isEmpty() && !watcher->directories().contains(currentRepo))
        watcher->addPath(currentRepo);
    if (!currentRepo.isEmpty())
        watchRefs(currentRepo);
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


void GraphLayout::feedSideTree(const QString &repo, const QList<CommitInfo *> &rows)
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
        window->sideLeftLayout->refreshInfo(repo);
    }
}
