#include "graphLayout.h"

#include "commitInfo.h"
#include "contextMenu.h"
#include "gitProcess.h"
#include "graphModel.h"
#include "graphView.h"
#include "mainwindow.h"
#include "repoActivity.h"
#include "sideLeftLayout.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QContextMenuEvent>
#include <QEvent>
#include <QScrollBar>
#include <QTimer>

#include <sys/stat.h>

GraphLayout::GraphLayout() : QGridLayout()
{
    reportMessage("debug", "=> init graph layout");

    debounceTimer = new QTimer(this);
    debounceTimer->setInterval(200);
    refsTimer = new QTimer(this);
    refsTimer->setInterval(200);
    refsTimer->setSingleShot(true);
    connect(refsTimer, &QTimer::timeout, this, &GraphLayout::onRefsChanged);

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
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &GraphLayout::wakeAnimation);
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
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
    refsTimer->stop();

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
        followHighlight();
    });
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &GraphLayout::followHighlight);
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
    reloadsPending.remove(repo);
    reloadedFor.remove(repo);
    refStates.remove(repo);
    heads.remove(repo);
    refsChanged.removeAll(repo);
    unwatchRefs(repo);
    watchedIds.remove(repo);
    releaseAwaited(awaited.take(repo));
    releaseAwaited(repo);
    activity->removeRepo(repo);
    // Rows the table still shows live on until its next reload.
    freeUnused();
}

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
            if (!CommitInfo::isRemoteLabel(b))
                labels.append(b);
    }
    return labels;
}

QStringList GraphLayout::remoteBranchLabels() const
{
    QStringList labels;
    for (CommitInfo *c : historyOf(currentRepo)) {
        for (const QString &b : std::as_const(c->branches))
            if (CommitInfo::isRemoteLabel(b))
                labels.append(b);
    }
    return labels;
}

int GraphLayout::highlightedTableRow() const
{
    if (!table || !view->selectionModel())
        return -1;
    QItemSelectionModel *selection = view->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row(), QModelIndex()))
        return current.row();
    const QModelIndexList selected = selection->selectedRows();
    return selected.size() == 1 ? selected.first().row() : -1;
}

CommitInfo *GraphLayout::highlightedRow() const
{
    const int row = highlightedTableRow();
    return row >= 0 ? shownRow(row) : nullptr;
}

bool GraphLayout::mayShowDetails(const QString &hash) const
{
    CommitInfo *row = highlightedRow();
    if (!row)
        return true;
    return hash.contains("------") ? row->hash.contains("------") : row->hash == hash;
}

void GraphLayout::showDetails(CommitInfo *row)
{
    detailsAsked = shownRepo + '\n' + row->hash;
    if (row->hash.contains("------"))
        emit displayUncommit(shownRepo);
    else
        emit displayCommit(shownRepo, row->hash);
}

// However the highlight moved (keys, a press of either button, a restored
// selection), the details pane is asked for that row; a row asked for already
// (the same commit kept across a reload) is not asked again.
void GraphLayout::followHighlight()
{
    if (reloading || !table)
        return;
    CommitInfo *row = highlightedRow();
    if (!row || detailsAsked == shownRepo + '\n' + row->hash)
        return;
    showDetails(row);
    askedByPress = pressing;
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
    // The press of this click has asked for the row already.
    const bool asked = askedByPress && detailsAsked == shownRepo + '\n' + row->hash;
    askedByPress = false;
    if (!asked)
        showDetails(row);
}

void GraphLayout::showContextMenu(QPoint pos)
{
    const QModelIndex index = view->indexAt(pos);
    if (!index.isValid())
        return;
    popUpMenu(shownRow(index.row()), view->viewport()->mapToGlobal(pos));
}

// The Menu key opens the menu of the row the details show: a screen reader's
// selection moves the highlight without the current cell, which the key's
// position would name. It opens beside that row while the row is in sight.
void GraphLayout::showKeyMenu()
{
    const int row = highlightedTableRow();
    if (row < 0)
        return;
    const QModelIndex current = view->currentIndex();
    const QRect cell = view->visualRect(view->model()->index(row, current.isValid() ? current.column() : 0));
    QPoint at = cell.center();
    if (!view->viewport()->rect().contains(at))
        at = view->viewport()->rect().center();
    popUpMenu(shownRow(row), view->viewport()->mapToGlobal(at));
}

void GraphLayout::popUpMenu(CommitInfo *row, QPoint globalPos)
{
    if (!row)
        return;
    if (gitProcess)
        gitProcess->workDir = shownRepo;

    QStringList local;
    QStringList remote;
    for (CommitInfo *c : historyOf(shownRepo)) {
        for (const QString &b : std::as_const(c->branches))
            (CommitInfo::isRemoteLabel(b) ? remote : local).append(b);
    }
    // The menu frees itself once it and its dialogs have closed.
    auto *menu = new ContextMenu();
    menu->setGitProcess(gitProcess);
    menu->setBranchList(local);
    menu->setCommit(row);
    menu->setPush(true);
    menu->setPull(true);
    menu->setCheckout(true);
    menu->addSeparator();
    menu->setReset(true);
    menu->setClean(true);
    menu->addSeparator();
    menu->setTagMenu(row->tags);
    menu->addSeparator();
    menu->setBranchMenu();
    menu->setMerge(remote);
    menu->setStash(true);
    menu->popup(globalPos);
}

void GraphLayout::localChangesTimer(QString repoPath)
{
    // A folder above a repository whose folder went away: it may be back.
    const QStringList waiting = awaited.keys(repoPath);
    for (const QString &repo : waiting) {
        if (!watchRepo(repo, false))
            continue;
        if (!changedRepos.contains(repo))
            changedRepos.append(repo);
        debounceTimer->start();
        if (!refsChanged.contains(repo))
            refsChanged.append(repo);
        refsTimer->start();
    }
    if (!waiting.isEmpty() && !histories.contains(repoPath) && !refFolders.contains(repoPath))
        return;
    // The repository's folder itself went away: its watch went with it.
    if (histories.contains(repoPath) && !QFileInfo(repoPath).isDir())
        watchRepo(repoPath, false);
    // A folder of git's own: refs moved, HEAD or packed-refs rewritten. Only
    // the refs are read again; the client's own status reads touch this
    // folder too, and the uncommitted changes are not read for it.
    const QString refsOf = refFolders.value(repoPath);
    if (!refsOf.isEmpty()) {
        if (!refsChanged.contains(refsOf))
            refsChanged.append(refsOf);
        refsTimer->start();
        return;
    }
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
    GitProcess::Background background(gitProcess);
    const QStringList folders = changedRepos;
    // A folder made again (by a clone, say) gets its .git after the folder.
    for (const QString &folder : folders)
        if (watchRepo(folder, false))
            checkRefs(folder);
    for (const QString &folder : folders)
        emit runGetHead(folder);
    for (const QString &folder : folders)
        emit runUncommited(folder);
    changedRepos.clear();
}

void GraphLayout::onRefsChanged()
{
    const QStringList moved = refsChanged;
    refsChanged.clear();
    GitProcess::Background background(gitProcess);
    // A branch "a/b" made a folder that is watched from now on.
    for (const QString &repo : moved)
        checkRefs(repo);
}

// The folders git keeps a work tree's HEAD and refs in: ".git", or the one a
// ".git" file names, and the common folder of a linked work tree.
static QStringList gitFolders(const QString &repo)
{
    QString gitDir = repo + "/.git";
    if (QFileInfo(gitDir).isFile()) {
        QFile file(gitDir);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.startsWith("gitdir: "))
            return {};
        gitDir = QDir(repo).absoluteFilePath(line.mid(8));
    }
    if (!QFileInfo(gitDir).isDir())
        return {};
    QStringList folders{QDir::cleanPath(gitDir)};
    QFile common(gitDir + "/commondir");
    if (common.open(QIODevice::ReadOnly)) {
        const QString commonDir = QDir::cleanPath(QDir(gitDir).absoluteFilePath(QString::fromUtf8(common.readAll()).trimmed()));
        if (QFileInfo(commonDir).isDir() && !folders.contains(commonDir))
            folders.append(commonDir);
    }
    return folders;
}

// A folder watch sees only its own entries: git's folder (HEAD and
// packed-refs are replaced there) and every folder under refs/ are watched.
bool GraphLayout::watchRefs(const QString &repo)
{
    QStringList wanted;
    for (const QString &gitDir : gitFolders(repo)) {
        wanted.append(gitDir);
        if (!QFileInfo(gitDir + "/refs").isDir())
            continue;
        wanted.append(gitDir + "/refs");
        QDirIterator it(gitDir + "/refs", QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            wanted.append(it.next());
    }
    const QStringList watched = watcher->directories();
    bool added = false;
    for (const QString &folder : std::as_const(wanted)) {
        if (folder == repo)
            continue;
        // Watched already (for this repository or one sharing git's folder).
        if (watched.contains(folder)) {
            if (!refFolders.contains(folder))
                refFolders.insert(folder, repo);
            continue;
        }
        // Not watched, or its watch went with a folder removed: watched again.
        if (watcher->addPath(folder)) {
            refFolders.insert(folder, repo);
            added = true;
        }
    }
    return added;
}

bool GraphLayout::watchRepo(const QString &repo, bool everyRefsFolder)
{
    // Only the repositories of open tabs are watched.
    if (repo.isEmpty() || !histories.contains(repo))
        return false;
    struct stat info;
    const QByteArray name = QFile::encodeName(repo);
    auto there = [&] { return ::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode); };
    if (!there()) {
        awaitRepo(repo);
        // Made again before the watch above was in place: taken as back.
        if (!there())
            return false;
    }
    releaseAwaited(awaited.take(repo));
    bool added = false;
    const QPair<quint64, quint64> id(quint64(info.st_dev), quint64(info.st_ino));
    const bool watched = watcher->directories().contains(repo);
    if (!watched || watchedIds.value(repo) != id) {
        // Another folder by that name: the watches of the old one's git folders go.
        if (watched)
            watcher->removePath(repo);
        if (watchedIds.contains(repo))
            unwatchRefs(repo);
        added = watcher->addPath(repo);
        watchedIds.insert(repo, id);
    }
    if (!everyRefsFolder && !added) {
        const QStringList watchedNow = watcher->directories();
        const QStringList own = gitFolders(repo);
        bool complete = true;
        for (const QString &folder : own)
            complete = complete && watchedNow.contains(folder);
        if (complete)
            return false;
    }
    return watchRefs(repo) || added;
}

void GraphLayout::awaitRepo(const QString &repo)
{
    QString up = QFileInfo(repo).absolutePath();
    while (!QFileInfo(up).isDir() && QFileInfo(up).absolutePath() != up)
        up = QFileInfo(up).absolutePath();
    const QString before = awaited.value(repo);
    awaited.insert(repo, up);
    if (before != up)
        releaseAwaited(before);
    if (!watcher->directories().contains(up))
        watcher->addPath(up);
}

void GraphLayout::releaseAwaited(const QString &folder)
{
    if (folder.isEmpty() || histories.contains(folder) || refFolders.contains(folder)
        || !awaited.keys(folder).isEmpty())
        return;
    if (watcher->directories().contains(folder))
        watcher->removePath(folder);
}

void GraphLayout::unwatchRefs(const QString &repo)
{
    for (auto it = refFolders.begin(); it != refFolders.end();) {
        if (it.value() == repo) {
            watcher->removePath(it.key());
            it = refFolders.erase(it);
        } else {
            ++it;
        }
    }
}

void GraphLayout::checkRefs(const QString &repo)
{
    if (!gitProcess || repo.isEmpty() || !histories.contains(repo))
        return;
    // The folders are watched again where their watch was lost.
    watchRepo(repo, true);
    if (!QFileInfo(repo).isDir())
        return;
    auto *request = new Request();
    request->path = repo;
    request->commands = GitProcess::refStateCommands();
    request->name = "CheckRefs";
    request->readOnly = true;
    // One waiting is enough: it reads the refs as they are when it runs.
    request->coalesce = true;
    QPointer<GraphLayout> self(this);
    request->done = [self, repo](Request *r) {
        if (!self || !self->histories.contains(repo))
            return;
        const QString state = GitProcess::refState(r, 0);
        if (state.isEmpty())
            return;
        if (!self->refStates.contains(repo))
            self->refStates.insert(repo, state);
        else if (self->refStates.value(repo) != state)
            self->reloadFromGit(repo);
    };
    gitProcess->addRequest(request);
}

bool GraphLayout::isSettled() const
{
    return !debounceTimer->isActive() && !refsTimer->isActive() && changedRepos.isEmpty() && refsChanged.isEmpty()
           && reloadsPending.isEmpty();
}

void GraphLayout::refresh()
{
    reportMessage("debug", "refresh");
    GitProcess::Background background(gitProcess);
    const QStringList folders = histories.keys();
    for (const QString &folder : folders) {
        // A disk mounted again gives no signal: its folders are watched anew.
        watchRepo(folder, false);
        emit runFetch(folder);
    }
    // The watcher misses in-place edits and subfolders: read the shown repository's changes again.
    if (histories.contains(currentRepo))
        emit runUncommited(currentRepo);
    refreshTimer->start();
}

void GraphLayout::wakeAnimation()
{
    if (!animationTimer->isActive())
        animationTimer->start();
}

bool GraphLayout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        wakeAnimation();
    if (table && (watched == view || watched == view->viewport()) && event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
        showKeyMenu();
        return true;
    }
    // A press that moves the highlight asks for the row; its click then need not.
    if (table && watched == view->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            pressing = true;
            askedByPress = false;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            pressing = false;
        }
    }
    return QGridLayout::eventFilter(watched, event);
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
    // The tick runs while rows have frames to play; an idle tick stops it.
    if (!animationTimer->isActive())
        animationTimer->start();

    const int rowCount = model->rowCount();
    const int columnCount = model->columnCount();
    for (int r = 0; r < rowCount; ++r)
        for (int c = 0; c < columnCount; ++c)
            view->update(model->index(r, c));

    freeUnused();
}

void GraphLayout::animate()
{
    if (!table || !view->isVisible()) {
        // Shown again later, the view's show event starts the tick.
        animationTimer->stop();
        return;
    }
    GraphModel *shown = shownModel();
    const int first = view->rowAt(0);
    const int last = view->rowAt(view->height());
    if (!shown || !shown->canMove(first, last)) {
        // Nothing moves: no walk and no repaint until an edit, a new history
        // or a scroll gives rows frames to play (updateView and
        // wakeAnimation start the tick).
        animationTimer->stop();
        return;
    }
    shown->animate(first, last);
    view->viewport()->update(QRect(0, 0, view->columnWidth(0), view->viewport()->height()));
}
