#include "repoTab.h"

#include "commitLayout.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "mainwindow.h"
#include "shownText.h"
#include "sideLeftLayout.h"

#include <QCoreApplication>
#include <QHash>
#include <QEvent>
#include <QFont>
#include <QIcon>
#include <QMap>
#include <QPainter>
#include <QPixmap>

RepoTab::RepoTab() : QTabBar(nullptr)
{
    setExpanding(false);
    setTabsClosable(true);
    setMovable(true);
    connect(this, &QTabBar::tabBarClicked, this, &RepoTab::selectRepo);
    connect(this, &QTabBar::tabBarDoubleClicked, this, &RepoTab::selectRepo);
    connect(this, &QTabBar::tabCloseRequested, this, &RepoTab::removeRepo);
    connect(this, &QTabBar::tabMoved, this, &RepoTab::moveRepo);
    connect(this, &QTabBar::currentChanged, this, &RepoTab::followCurrent);
}

namespace {
struct Steering {
    int &depth;
    explicit Steering(int &depth) : depth(depth) { ++depth; }
    ~Steering() { --depth; }
};
}

void RepoTab::followCurrent(int index)
{
    if (steering)
        return;
    OneRepo *repo = repoAt(index);
    if (!repo)
        return;
    // The shown tab only moved: its repository stays selected as it is.
    MainWindow *w = MainWindow::instance();
    const bool shown = !w || !w->graphLayout || w->graphLayout->currentRepo == repo->path;
    if (repo->path == selectedPath && shown) {
        selectedRepo = index;
        return;
    }
    selectRepo(index);
}

RepoTab::~RepoTab()
{
    qDeleteAll(repos);
}

OneRepo *RepoTab::repoAt(int index) const
{
    for (OneRepo *repo : repos)
        if (repo->index == index)
            return repo;
    return nullptr;
}

void RepoTab::newTab(QString path, QString name, bool selectNew)
{
    for (OneRepo *repo : repos) {
        if (repo->path == path) {
            // Opened again by the user: its history is what the window now
            // shows, so the title, side tree and saved selection follow, as
            // after a click. A saved tab restored twice leaves the selection
            // to the restore.
            if (selectNew) {
                selectRepo(repo->index);
            } else {
                Steering steer(steering);
                setCurrentIndex(repo->index);
            }
            return;
        }
    }
    auto *repo = new OneRepo();
    repo->path = path;
    repo->name = name;
    {
        Steering steer(steering);
        repo->index = addTab(ShownText::entry(name, fontMetrics()));
    }
    repos.append(repo);
    retip();

    if (selectNew) {
        selectRepo(repo->index);
    } else if (selectedRepo == -1) {
        Steering steer(steering);
        setCurrentIndex(repo->index);
    } else if (selectedRepo >= 0 && selectedRepo < repos.size()) {
        selectRepo(selectedRepo);
    }
    setIcon(repo->index, 0, false);
    // The bar grows with its first tab: the window is laid out now, so that
    // what is painted next (the new history) is painted where it stays.
    if (count() == 1) {
        if (MainWindow *w = MainWindow::instance())
            w->fitToScreen();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

void RepoTab::selectRepo(int index)
{
    selectedRepo = index;
    OneRepo *repo = repoAt(index);
    if (!repo)
        return;
    const QString previous = selectedPath;
    {
        Steering steer(steering);
        setCurrentIndex(index);
    }
    selectedPath = repo->path;
    repo->fetchedCount = 0;
    setIcon(repo->index, repo->fetchedCount, repo->uncommitted);
    if (MainWindow *w = MainWindow::instance()) {
        if (w->graphLayout)
            w->graphLayout->showHistory(repo->path);
        if (w->sideLeftLayout)
            w->sideLeftLayout->showInfo(repo->path);
        if (w->gitProcess)
            w->gitProcess->changePath(repo->path);
        // Another repository shown: its reads waiting as background work (a
        // folder change, the periodic round) are what the user waits for now.
        if (w->gitProcess && previous != repo->path)
            w->gitProcess->putAhead(repo->path);
    }
    emit changeTitle("Quilbern - " + repo->name);
}

void RepoTab::removeRepo(int index)
{
    OneRepo *repo = repoAt(index);
    if (!repo)
        return;
    MainWindow *w = MainWindow::instance();
    if (w && w->graphLayout)
        w->graphLayout->removeHistory(repo->path);
    if (w && w->gitProcess)
        w->gitProcess->removePath(repo->path);
    // Records first, so that the selection removeTab may cause finds them in step.
    repos.removeOne(repo);
    delete repo;
    for (OneRepo *other : repos)
        if (other->index > index)
            --other->index;
    {
        Steering steer(steering);
        removeTab(index);
    }
    retip();

    if (index >= 1) {
        {
            Steering steer(steering);
            setCurrentIndex(index - 1);
        }
        emit tabBarClicked(index - 1);
    } else if (!repos.isEmpty()) {
        // The tab that slid into position 0 is the one now shown.
        selectRepo(currentIndex());
    } else {
        // Nothing left: no pane may keep acting on the closed repository.
        if (w && w->graphLayout)
            w->graphLayout->showHistory(QString());
        if (w && w->gitProcess)
            w->gitProcess->changePath(QString());
        selectedPath.clear();
        emit changeTitle("Quilbern");
    }
}

void RepoTab::retitle()
{
    const OneRepo *repo = repoAt(currentIndex());
    emit changeTitle(repo ? "Quilbern - " + repo->name : QString("Quilbern"));
}

void RepoTab::retip()
{
    QMap<QString, int> named;
    for (const OneRepo *repo : std::as_const(repos))
        ++named[repo->name];
    for (const OneRepo *repo : std::as_const(repos)) {
        // A name cut to fit the tab shows whole in its tooltip.
        const bool cut = ShownText::fitted(repo->name, fontMetrics()) != ShownText::of(repo->name);
        const QString tip = named.value(repo->name) > 1 ? repo->path : cut ? repo->name : QString();
        setTabToolTip(repo->index, tip.isEmpty() ? tip : ShownText::tooltip(ShownText::of(tip), cut));
    }
}

void RepoTab::moveRepo(int from, int to)
{
    // A drag may carry a tab past several others: those between slide by one.
    auto moved = [from, to](int i) {
        if (i == from)
            return to;
        if (from < to && i > from && i <= to)
            return i - 1;
        if (from > to && i >= to && i < from)
            return i + 1;
        return i;
    };
    for (OneRepo *repo : repos)
        repo->index = moved(repo->index);
    if (selectedRepo >= 0)
        selectedRepo = moved(selectedRepo);
}

void RepoTab::setUncommitedChanges(QString path, bool uncommitted)
{
    for (OneRepo *repo : repos)
        if (repo->path == path)
            repo->uncommitted = uncommitted;
    repaintBadges();
}

void RepoTab::addFetchedChanges(QString path, int count)
{
    for (OneRepo *repo : repos) {
        if (repo->path == path) {
            repo->fetchedCount += count;
            reportMessage("debug", "addFetchedChanges: " + path + " " + QString::number(repo->fetchedCount));
        }
    }
    repaintBadges();
}

void RepoTab::repaintBadges()
{
    for (OneRepo *repo : repos)
        setIcon(repo->index, repo->fetchedCount, repo->uncommitted);
}

void RepoTab::setIcon(int index, int count, bool uncommitted)
{
    // One icon per badge for the run: the tab bar keeps scaled copies keyed
    // by the icon's pixmap, and a new one at every refresh would pile up.
    // Dropped with the application, before the platform that holds pixmaps goes.
    static QHash<QString, QIcon> badges;
    static const bool cleared = [] {
        qAddPostRoutine([] { badges.clear(); });
        return true;
    }();
    Q_UNUSED(cleared);
    // The pictures drawn: none, 1 to 3, or "+" for more.
    const QString shown = count == 0 ? QString() : count >= 1 && count <= 3 ? QString::number(count) : QString("+");
    const QString badge = QString("%1 %2").arg(uncommitted).arg(shown);
    auto known = badges.constFind(badge);
    if (known == badges.cend())
        known = badges.insert(badge, badgeIcon(count, uncommitted));
    if (tabIcon(index).cacheKey() != known->cacheKey())
        setTabIcon(index, *known);
}

QIcon RepoTab::badgeIcon(int count, bool uncommitted)
{
    QPixmap pixmap(20, 20);
    // No badge is a clear one of the same size: the tab keeps its width, so its
    // close button does not move under the pointer when the badge comes and goes.
    if (count == 0 && !uncommitted) {
        pixmap.fill(Qt::transparent);
        return QIcon(pixmap);
    }
    pixmap.fill(uncommitted ? Qt::gray : Qt::darkBlue);
    if (count != 0) {
        QPainter painter(&pixmap);
        painter.setPen(Qt::white);
        QFont font("Arial", 13);
        font.setBold(true);
        painter.setFont(font);
        const QString text = (count >= 1 && count <= 3) ? QString::number(count) : QString("+");
        painter.drawText(QRectF(5, 0, 20, 20), text, QTextOption());
    }
    return QIcon(pixmap);
}
