#include "graphLayout.h"

#include "commitInfo.h"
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

GraphLayout::GraphLayout() : QGridLayout()
{
    reportMessage("debug", "=> init graph layout");

    debounceTimer = new QTimer(this);
    debounceTimer->setInterval(200);

    animationTimer = new QTimer(this);
    animationTimer->setInterval(50);
    animationTimer->start();

    model = new GraphModel(nullptr);
    view = new GraphView();
    table = view;
    watcher = new QFileSystemWatcher(this);

    view->setMinimumWidth(600);
    setTableModel(model);
    view->setUpdatesEnabled(true);
    view->setColumnWidth(0, 200);
    view->setColumnWidth(2, 600);
    view->setColumnWidth(4, 250);

    colors = QStringList{"red",      "blue",      "green",    "cyan",        "magenta",
                         "yellow",   "gray",      "darkRed",  "darkGreen",   "darkBlue",
                         "darkCyan", "darkMagenta", "darkYellow"};

    updateView();

    connect(view, &QAbstractItemView::clicked, this, &GraphLayout::clickOnCommit);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, &GraphLayout::showContextMenu);

    refreshTimer = new QTimer(this);
    refreshTimer->setInterval(300000);
    connect(refreshTimer, &QTimer::timeout, this, &GraphLayout::refresh);
    refreshTimer->start();

    activity = new RepoActivity();
}

GraphLayout::~GraphLayout()
{
    animationTimer->stop();
    refreshTimer->stop();
    debounceTimer->stop();

    QSet<CommitInfo *> rows = known;
    for (const QList<CommitInfo *> &history : std::as_const(histories))
        rows.unite(QSet<CommitInfo *>(history.begin(), history.end()));
    GraphModel *shown = shownModel();
    for (GraphModel *m : {model, shown}) {
        if (!m)
            continue;
        rows.unite(QSet<CommitInfo *>(m->rows.begin(), m->rows.end()));
        rows.unite(QSet<CommitInfo *>(m->leftRows.begin(), m->leftRows.end()));
    }

    if (table) {
        QItemSelectionModel *selection = table->selectionModel();
        table->setModel(nullptr);
        delete selection;
        if (!table->parent())
            delete table.data();
    }
    if (shown != model)
        delete shown;
    delete model;
    qDeleteAll(rows);
    delete activity;
}

void GraphLayout::setGitProcess(GitProcess *process)
{
    gitProcess = process;
}

void GraphLayout::showGraphMessage(QString message)
{
    Q_UNUSED(message);
    addWidget(view);
    view->setMaximumHeight(1000);
    // Without a parent widget yet, showing it would open a window of its own;
    // it appears with the widget that takes this layout.
    if (parentWidget())
        view->setVisible(true);
}

void GraphLayout::setPath(QString path)
{
    currentRepo = path;
}

void GraphLayout::loadHistory(QString repoFolder)
{
    Q_UNUSED(repoFolder);
    reportMessage("debug", "loadHistory");
}

QList<CommitInfo *> GraphLayout::historyOf(const QString &repo) const
{
    return histories.value(repo);
}

GraphModel *GraphLayout::shownModel() const
{
    return table ? qobject_cast<GraphModel *>(table->model()) : nullptr;
}

CommitInfo *GraphLayout::shownRow(int row) const
{
    GraphModel *shown = shownModel();
    return shown ? shown->rowAt(row) : nullptr;
}

void GraphLayout::setTableModel(GraphModel *newModel)
{
    GraphModel *old = shownModel();
    if (!table || old == newModel)
        return;
    QList<int> widths;
    if (old) {
        for (int i = 0; i < old->columnCount(); ++i)
            widths.append(view->columnWidth(i));
    }
    QItemSelectionModel *oldSelection = view->selectionModel();
    reloading = true;
    view->setModel(newModel);
    reloading = false;
    // The view leaves its old selection model to us.
    delete oldSelection;
    for (int i = 0; i < widths.size(); ++i)
        view->setColumnWidth(i, widths.at(i));
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this]() {
        if (reloading || !table)
            return;
        const QModelIndexList selected = view->selectionModel()->selectedRows();
        CommitInfo *row = selected.isEmpty() ? nullptr : shownRow(selected.first().row());
        selectedCommit = row ? row->hash : QString();
    });
    if (old) {
        known.unite(QSet<CommitInfo *>(old->rows.begin(), old->rows.end()));
        known.unite(QSet<CommitInfo *>(old->leftRows.begin(), old->leftRows.end()));
        if (old != model)
            delete old;
    }
    selectHash(selectedCommit);
}

void GraphLayout::selectHash(const QString &hash)
{
    GraphModel *shown = shownModel();
    if (hash.isEmpty() || !shown)
        return;
    for (int r = 0; r < shown->rows.size(); ++r) {
        if (shown->rows.at(r)->hash == hash) {
            view->selectRow(r);
            return;
        }
    }
    selectedCommit.clear();
}

void GraphLayout::freeUnused()
{
    QSet<CommitInfo *> alive;
    for (const QList<CommitInfo *> &history : std::as_const(histories))
        alive.unite(QSet<CommitInfo *>(history.begin(), history.end()));
    GraphModel *shown = shownModel();
    for (GraphModel *m : {model, shown}) {
        if (!m)
            continue;
        alive.unite(QSet<CommitInfo *>(m->rows.begin(), m->rows.end()));
        known.unite(QSet<CommitInfo *>(m->leftRows.begin(), m->leftRows.end()));
        m->leftRows.clear();
    }
    for (CommitInfo *row : std::as_const(known)) {
        if (!alive.contains(row))
            delete row;
    }
    known = alive;
}

void GraphLayout::showHistory(QString repo)
{
    currentRepo = repo;
    model->populateData(historyOf(repo));
    setTableModel(model);
    shownRepo = repo;
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    updateView();
}

void GraphLayout::removeHistory(QString repo)
{
    histories.remove(repo);
    if (watcher->directories().contains(repo))
        watcher->removePath(repo);
    activity->removeRepo(repo);
    // Rows the table still shows live on until its next reload.
    freeUnused();
}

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

void GraphLayout::addNewCommit(QString, CommitInfo *) {}
void GraphLayout::removeCommit(QString) {}
void GraphLayout::setCurrentCommit(QString, QString) {}
void GraphLayout::updateLocalChanges(QString, bool, QString) {}
void GraphLayout::addBranch(QString, bool, QString) {}
void GraphLayout::removeBranch(QString, bool) {}
void GraphLayout::addTag(QString, QString) {}
void GraphLayout::removeTag(QString) {}

int GraphLayout::selectedRow()
{
    const QModelIndex index = view->currentIndex();
    return index.row() >= 0 ? index.row() + 1 : -1;
}

QStringList GraphLayout::localBranchLabels() const
{
    QStringList labels;
    for (CommitInfo *c : historyOf(currentRepo)) {
        for (const QString &b : std::as_const(c->branches))
            if (!b.contains("origin"))
                labels.append(b);
    }
    return labels;
}

QStringList GraphLayout::remoteBranchLabels() const
{
    QStringList labels;
    for (CommitInfo *c : historyOf(currentRepo)) {
        for (const QString &b : std::as_const(c->branches))
            if (b.contains("origin"))
                labels.append(b);
    }
    return labels;
}

void GraphLayout::clickOnCommit(QModelIndex index)
{
    // The row comes from what the table shows, which may not be the
    // current history; an index of another or an older model is ignored.
    if (!index.isValid() || !table || index.model() != view->model())
        return;
    CommitInfo *row = shownRow(index.row());
    if (!row)
        return;
    if (row->hash.contains("------"))
        emit displayUncommit(shownRepo);
    else
        emit displayCommit(shownRepo, row->hash);
}

void GraphLayout::showContextMenu(QPoint pos)
{
    const QModelIndex index = view->indexAt(pos);
    if (!index.isValid())
        return;
    CommitInfo *row = shownRow(index.row());
    if (!row)
        return;
    if (gitProcess)
        gitProcess->workDir = shownRepo;
}

void GraphLayout::localChangesTimer(QString repoPath)
{
    if (!changedRepos.contains(repoPath))
        changedRepos.append(repoPath);
    debounceTimer->start();
    activity->onActivity(repoPath);
}

void GraphLayout::onLocalChanges()
{
    animationTimer->setInterval(500);
    debounceTimer->stop();
    reportMessage("debug", "onLocalChanges");
    const QStringList folders = changedRepos;
    for (const QString &folder : folders)
        emit runGetHead(folder);
    for (const QString &folder : folders)
        emit runUncommited(folder);
    changedRepos.clear();
}

void GraphLayout::refresh()
{
    reportMessage("debug", "refresh");
    const QStringList folders = histories.keys();
    for (const QString &folder : folders)
        emit runFetch(folder);
    refreshTimer->start();
}

void GraphLayout::updateView()
{
    const QString keep = selectedCommit;
    reloading = true;
    model->reload(historyOf(currentRepo));
    reloading = false;
    shownRepo = currentRepo;
    setTableModel(model);
    selectHash(keep);

    disconnect(animationTimer, &QTimer::timeout, nullptr, nullptr);
    connect(animationTimer, &QTimer::timeout, this, &GraphLayout::animate);

    const int rowCount = model->rowCount();
    const int columnCount = model->columnCount();
    for (int r = 0; r < rowCount; ++r)
        for (int c = 0; c < columnCount; ++c)
            view->update(model->index(r, c));

    freeUnused();
}

void GraphLayout::animate()
{
    if (!table || !view->isVisible())
        return;
    GraphModel *shown = shownModel();
    if (!shown)
        return;
    const int first = view->rowAt(0);
    const int last = view->rowAt(view->height());
    shown->animate(first, last);
    view->viewport()->update(QRect(0, 0, view->columnWidth(0), view->viewport()->height()));
}
