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
    QList<QStringList> collected;
    for (const QString &e : std::as_const(previousCommit->elements)) {
        if (!e.contains("line"))
            continue;
        const QStringList f = e.split('.');
        if (f.value(4) != "-" && f.value(4).toInt() == int(previousCommitShift))
            collected.append(f);
    }
    if (collected.isEmpty())
        return "black";
    QString colour = collected.first().value(1);
    if (collected.size() > 1) {
        for (const QStringList &f : std::as_const(collected)) {
            if (f.value(3) == f.value(4))
                colour = f.value(1);
        }
    }
    return colour;
}

void GraphLayout::layoutRow(CommitInfo *c, CommitInfo *prev, QStringList &above)
{
    // A row laid out again starts from nothing, not from its old strings;
    // a fresh row's frames are new already.
    if (!c->elements.isEmpty() || c->framesDrawn)
        c->clear();
    c->elements.clear();
    QStringList below;
    QString pendingNew;
    QString pendingMerge;
    c->lanesAbove = above;

    if (!prev) {
        const QString x = getNewColor();
        QString d = x;
        for (int k = 0; k < c->parents.size(); ++k) {
            c->add(BottomLine, d, 0, k);
            below.append(c->parents.at(k));
            d = getNewColor();
        }
        c->circleShift = 0;
        c->add(Circle, x, 0);
    } else {
        QString d;
        int circleLane = -1;
        for (int i = 0; i < above.size(); ++i) {
            const QString h = above.at(i);
            if (h == c->hash) {
                const QString f = getDerivedColor(prev, uint(i));
                d = f;
                c->add(TopLine, f, i, i);
                if (c->branches.join("").contains("origin"))
                    d = getNewColor();
                circleLane = i;
                c->circleShift = i;
                for (const QString &m : std::as_const(c->parents)) {
                    if (!above.contains(m)) {
                        if (below.size() == i) {
                            below.append(m);
                            c->add(BottomLine, d, i, i);
                        } else {
                            pendingNew = m;
                        }
                    } else if (below.contains(m)) {
                        c->add(BottomLine, d, i, int(below.indexOf(m)));
                    } else if (below.size() == i) {
                        below.append(m);
                        c->add(BottomLine, d, i, i);
                    } else {
                        pendingMerge = m;
                    }
                }
            } else {
                const int l = i;
                const QString f = getDerivedColor(prev, uint(l));
                if (below.contains(h)) {
                    c->add(TopLine, f, l, l);
                    c->add(BottomLine, f, l, int(below.indexOf(h)));
                } else {
                    below.append(h);
                    c->add(TopLine, f, l, l);
                    c->add(BottomLine, f, l, int(below.size()) - 1);
                }
            }
        }

        if (circleLane < 0) {
            // A branch tip: its circle goes right of every passing lane.
            const int n = below.size();
            circleLane = n;
            d = getNewColor();
            QString e = d;
            c->circleShift = n;
            for (int k = 0; k < c->parents.size(); ++k) {
                const QString &m = c->parents.at(k);
                if (k > 0)
                    e = getNewColor();
                if (!above.contains(m)) {
                    if (below.size() == above.size()) {
                        below.append(m);
                        c->add(BottomLine, e, n, n);
                    } else {
                        pendingNew = m;
                    }
                } else {
                    c->add(BottomLine, d, n, int(below.indexOf(m)));
                }
            }
        }

        if (!pendingNew.isEmpty()) {
            c->add(BottomLine, getNewColor(), circleLane, int(below.size()));
            below.append(pendingNew);
        }
        if (!pendingMerge.isEmpty()) {
            const int j = below.indexOf(pendingMerge);
            if (j >= 0)
                c->add(BottomLine, getDerivedColor(prev, uint(j)), circleLane, j);
        }
        c->add(Circle, d, circleLane);
    }

    c->lanesBelow = below;
    above = below;
    c->restart();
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
    localRows.remove(currentRepo);
    if (!commitInfos.isEmpty())
        commitInfos.first()->circleShift = 0;

    QStringList above;
    CommitInfo *prev = nullptr;
    for (CommitInfo *c : std::as_const(commitInfos)) {
        if (!c)
            continue;
        layoutRow(c, prev, above);
        prev = c;
    }

    model->populateData(commitInfos);
    setTableModel(model);
    shownRepo = currentRepo;
    if (previous && previous != shownBefore) {
        known.unite(QSet<CommitInfo *>(previous->rows.begin(), previous->rows.end()));
        delete previous;
    }
    view->setSelectionBehavior(QAbstractItemView::SelectRows);

    QStringList branches;
    QStringList tags;
    for (CommitInfo *c : std::as_const(commitInfos)) {
        if (!c)
            continue;
        branches += c->branches;
        tags += c->tags;
    }
    MainWindow *window = MainWindow::instance();
    if (window && window->sideLeftLayout) {
        window->sideLeftLayout->addBranches(currentRepo, branches);
        window->sideLeftLayout->addTags(currentRepo, tags);
    }
    if (window && window->gitProcess)
        window->gitProcess->runSubmodulesStatus(currentRepo);
    if (window && window->sideLeftLayout)
        window->sideLeftLayout->showInfo(currentRepo);

    emit runGetHead(currentRepo);
    emit runUncommited(currentRepo);

    updateView();

    if (!currentRepo.isEmpty() && !watcher->directories().contains(currentRepo))
        watcher->addPath(currentRepo);
    activity->addRepo(currentRepo);

    if (!watcherConnected) {
        watcherConnected = true;
        connect(watcher, &QFileSystemWatcher::directoryChanged, this, &GraphLayout::localChangesTimer);
        connect(debounceTimer, &QTimer::timeout, this, &GraphLayout::onLocalChanges);
    }
}

