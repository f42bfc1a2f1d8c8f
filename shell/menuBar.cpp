/*
 * Builds the File, Action, View and Help menus inside the application's QMenuBar, and keeps the
 * list of recent repositories. Repository requests from the menus and dialogs are checked here and
 * then go out as signals, which setGitProcess connects to GitProcess. setGitProcess and setMenu
 * must run before initMenu, which builds nothing without a menu bar. recentRepos maps each path to
 * its shown name and feeds the Recent menu. recentAdded holds the paths added in this run, which
 * writeRecentRepo merges into whatever the settings file holds at save time.
 */
#include "menuBar.h"

#include <QSettings>

#include "aboutDialog.h"
#include "apparenceDialog.h"
#include "cloneRepoDialog.h"
#include "folderDialog.h"
#include "gitProcess.h"
#include "mainwindow.h"
#include "newRepoDialog.h"
#include "preferenceDialog.h"
#include "repoTab.h"
#include "shownText.h"
#include "toolsDialog.h"
#include "updateDialog.h"
#include "updateManager.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QRegularExpression>
#include <QUrl>

MenuBar::MenuBar() : QWidget(nullptr) {}

void MenuBar::setGitProcess(GitProcess *process)
{
    // The process is stored even when null; with null, no signal is connected, so the menu's open,
    // init and clone requests reach nothing.
    gitProcess = process;
    if (!process)
        return;
    connect(this, &MenuBar::initRepo, process, &GitProcess::runInitRepo);
    connect(this, &MenuBar::cloneRepo, process, &GitProcess::runCloneRepo);
    connect(this, &MenuBar::openRepo, process, &GitProcess::runOpenRepo);
}

void MenuBar::setMenu(QMenuBar *menuBar)
{
    mainMenuBar = menuBar;
}

void MenuBar::setGitView(GraphLayout *view)
{
    gitView = view;
}

void MenuBar::initMenu()
{
    // Without a menu bar nothing is built, and recentMenu stays null, so setRecentRepo and
    // addOpenedRepository only update the map.
    if (!mainMenuBar)
        return;
    // Each call appends its menu to the bar, so this order is the left-to-right order the user
    // sees.
    initMenuFile();
    initMenuAction();
    initMenuView();
    initMenuHelp();
}

void MenuBar::initMenuFile()
{
    fileMenu = mainMenuBar->addMenu(tr("File"));

    newRepoAction = new QAction(tr("New Repository"));
    newRepoAction->setShortcuts(QKeySequence::New);
    newRepoAction->setStatusTip(tr("Create a new local repository"));
    connect(newRepoAction, &QAction::triggered, this, &MenuBar::newRepositoryDialog);
    fileMenu->addAction(newRepoAction);

    openRepoAction = new QAction(tr("Open Repository"));
    openRepoAction->setShortcuts(QKeySequence::Open);
    openRepoAction->setStatusTip(tr("Open an existing repository"));
    connect(openRepoAction, &QAction::triggered, this, &MenuBar::openRepository);
    fileMenu->addAction(openRepoAction);

    cloneRepoAction = new QAction(tr("Clone Repository"));
    cloneRepoAction->setStatusTip(tr("Clone a repository"));
    connect(cloneRepoAction, &QAction::triggered, this, &MenuBar::cloneRepositoryDialog);
    fileMenu->addAction(cloneRepoAction);

    fileMenu->addSeparator();
    // Left empty here; setRecentRepo fills it once the settings are read, and the main window
    // calls initMenu before it loads them.
    recentMenu = fileMenu->addMenu(tr("Recent repositories"));
    fileMenu->addSeparator();

    exitAction = new QAction(tr("Exit"));
    exitAction->setShortcuts(QKeySequence::Quit);
    exitAction->setStatusTip(tr("Quit"));
    connect(exitAction, &QAction::triggered, this, &MenuBar::closeApp);
    fileMenu->addAction(exitAction);
}

void MenuBar::initMenuAction()
{
    actionMenu = mainMenuBar->addMenu(tr("Action"));
    fetchAction = new QAction(tr("Fetch"));
    pullAction = new QAction(tr("Pull"));
    pushAction = new QAction(tr("Push"));
    mergeAction = new QAction(tr("Merge"));
    branchAction = new QAction(tr("Branch"));
    stashAction = new QAction(tr("Stash"));
    actionMenu->addAction(fetchAction);
    actionMenu->addAction(pullAction);
    actionMenu->addAction(pushAction);
    actionMenu->addSeparator();
    actionMenu->addAction(mergeAction);
    actionMenu->addAction(branchAction);
    actionMenu->addSeparator();
    actionMenu->addAction(stashAction);
}

void MenuBar::initMenuView()
{
    viewMenu = mainMenuBar->addMenu(tr("View"));

    toolsAction = new QAction(tr("Tools"));
    connect(toolsAction, &QAction::triggered, this, &MenuBar::toolsDialog);
    viewMenu->addAction(toolsAction);

    apparenceAction = new QAction(tr("Apparence"));
    connect(apparenceAction, &QAction::triggered, this, &MenuBar::apparenceDialog);
    viewMenu->addAction(apparenceAction);

    preferencesAction = new QAction(tr("Preferences"));
    // Some platforms (Linux among them) have no binding for Preferences.
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(QKeySequence::Preferences);
    // QKeySequence::keyBindings returns an empty list where the platform has no binding, so the
    // action then has no shortcut.
    if (!bindings.isEmpty())
        preferencesAction->setShortcut(bindings.first());
    connect(preferencesAction, &QAction::triggered, this, &MenuBar::preferenceDialog);
    viewMenu->addAction(preferencesAction);
}

void MenuBar::initMenuHelp()
{
    helpMenu = mainMenuBar->addMenu(tr("Help"));
    helpMenu->addAction(new QAction(tr("Content")));

    updateAction = new QAction(tr("Check for udaptes"));
    connect(updateAction, &QAction::triggered, this, &MenuBar::updateDialog);
    helpMenu->addAction(updateAction);

    onlineHelpAction = new QAction(tr("Online Help"));
    connect(onlineHelpAction, &QAction::triggered, this, &MenuBar::onlineDocDialog);
    helpMenu->addAction(onlineHelpAction);

    aboutAction = new QAction(tr("About"));
    connect(aboutAction, &QAction::triggered, this, &MenuBar::aboutDialog);
    helpMenu->addAction(aboutAction);
}

QString MenuBar::folderName(const QString &path)
{
    // Splits on '/' only: "/home/u/proj" gives "proj", and a path ending in '/' gives an empty
    // name.
    return path.split('/').last();
}

QString MenuBar::cloneOptions(const QString &branch, bool recursive)
{
    // Each option begins with a space: branch "dev" with recursive gives " -b dev
    // --recurse-submodules", and an empty branch without recursive gives "".
    QString opt;
    if (!branch.isEmpty())
        opt += " -b " + branch;
    if (recursive)
        opt += " --recurse-submodules";
    return opt;
}

QString MenuBar::cloneFolderName(const QString &url)
{
    QString text = url.trimmed();
    // user:password@ never becomes part of a name
    text.remove(QRegularExpression("^[A-Za-z][A-Za-z0-9+.-]*://[^/@]*@"));
    while (text.endsWith('/'))
        text.chop(1);
    // A path to the .git folder itself, such as "/srv/proj/.git", names the folder that holds it:
    // "proj".
    if (text.endsWith("/.git")) {
        text.chop(5);
        while (text.endsWith('/'))
            text.chop(1);
    }
    // Like git: the part after the last "/" (or ":" of host:path).
    const int cut = qMax(text.lastIndexOf('/'), text.lastIndexOf(':'));
    QString name = text.mid(cut + 1);
    if (name.endsWith(".git"))
        name.chop(4);
    return name;
}

QMap<QString, QString> MenuBar::distinctNames(const QStringList &paths)
{
    // Paths are grouped by their last part, so only entries that share a folder name need a longer
    // label.
    QMap<QString, QStringList> byName;
    for (const QString &path : paths)
        byName[folderName(path)].append(path);
    // The last k parts of a path, or the whole path when it has no more.
    auto tail = [](const QString &path, int k) {
        const QStringList parts = path.split('/');
        return k >= parts.size() ? path : parts.mid(parts.size() - k).join('/');
    };
    QMap<QString, QString> names;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
        const QStringList &same = it.value();
        for (const QString &path : same) {
            // A path alone in its group is labelled with the plain folder name.
            if (same.size() == 1) {
                names[path] = it.key();
                continue;
            }
            const int parts = int(path.split('/').size());
            QString label = path;
            // The shortest tail of two or more parts that no other path in the group ends with
            // wins. For "/a/x/proj" and "/b/y/proj", k=2 gives "x/proj" and "y/proj". For
            // "/a/x/proj" and "/b/x/proj", k=2 ties and k=3 gives "a/x/proj". When no tail is
            // unique, the whole path stays.
            for (int k = 2; k < parts; ++k) {
                const QString mine = tail(path, k);
                bool unique = true;
                for (const QString &other : same)
                    if (other != path && tail(other, k) == mine)
                        unique = false;
                if (unique) {
                    label = mine;
                    break;
                }
            }
            names[path] = label;
        }
    }
    return names;
}

void MenuBar::setRecentRepo(QMap<QString, QString> repos)
{
    recentRepos = repos;
    if (!recentMenu)
        return;
    int added = 0;
    // QMap iterates in path order, so the first 10 paths in sorted order are shown, not the 10
    // used last.
    for (auto it = recentRepos.cbegin(); it != recentRepos.cend() && added < 10; ++it, ++added)
        addRecentEntry(it.key());
    relabelRecentMenu();
    // The flag keeps repeated calls from connecting the menu a second time, which would open a
    // repository twice per click.
    if (!recentConnected) {
        connect(recentMenu, &QMenu::triggered, this, &MenuBar::openRecentRepo);
        recentConnected = true;
    }
}

void MenuBar::addRecentEntry(const QString &path)
{
    // The path rides in the action's data; relabelRecentMenu and openRecentRepo read it back from
    // there.
    ShownText::addEntry(recentMenu, QString(), recentRepos.value(path))->setData(path);
}

void MenuBar::relabelRecentMenu()
{
    if (!recentMenu)
        return;
    QStringList paths;
    for (const QAction *action : recentMenu->actions())
        paths << action->data().toString();
    const QMap<QString, QString> names = distinctNames(paths);
    // Labels are worked out over every entry at once, because adding one path can make another
    // entry's folder name ambiguous.
    for (QAction *action : recentMenu->actions()) {
        const QString path = action->data().toString();
        // A name of its own stays as the settings file gave it.
        const QString shown = names.value(path);
        // Only an entry whose name is unique keeps the name from recentRepos; one that shares its
        // folder name shows its distinguishing tail instead.
        ShownText::setEntry(action, QString(), shown == folderName(path) ? recentRepos.value(path) : shown,
                            recentMenu->fontMetrics());
    }
}

void MenuBar::addRecent(const QString &path, const QString &name)
{
    recentRepos[path] = name;
    // Only paths recorded here are merged into the file by writeRecentRepo; the menu is not
    // touched, which is left to addOpenedRepository.
    recentAdded.insert(path);
}

void MenuBar::addOpenedRepository(QString name, QString dir)
{
    // A path already in the list keeps its old name and its single menu entry.
    if (recentRepos.contains(dir))
        return;
    addRecent(dir, name);
    if (recentMenu) {
        addRecentEntry(dir);
        relabelRecentMenu();
    }
}

QMap<QString, QString> MenuBar::readRecentRepo(QSettings &settings, int limit)
{
    QMap<QString, QString> recent;
    settings.beginGroup("last_repositories");
    // Numbers past the limit, when all are wanted: whatever numbers are written.
    int last = limit - 1;
    if (limit < 0) {
        for (const QString &key : settings.childKeys()) {
            static const QRegularExpression nameKey("^lastRepo_(\\d+)_Name$");
            const QRegularExpressionMatch m = nameKey.match(key);
            if (m.hasMatch())
                last = qMax(last, m.captured(1).toInt());
        }
    }
    for (int i = 0; i <= last; ++i) {
        const QString key = "lastRepo_" + QString::number(i);
        // Gaps in the numbering are skipped. Entries are keyed by path, so when two numbers share
        // a path, the later number's name wins.
        if (!settings.contains(key + "_Name"))
            continue;
        const QString name = settings.value(key + "_Name", "").toString();
        recent[settings.value(key + "_Path", "").toString()] = name;
    }
    settings.endGroup();
    return recent;
}

void MenuBar::writeRecentRepo(QSettings &settings) const
{
    // Read again just before writing: another copy of the client may have
    // written its own list since this one started.
    QMap<QString, QString> recent = readRecentRepo(settings);
    for (const QString &path : recentAdded)
        recent[path] = recentRepos.value(path);
    settings.beginGroup("last_repositories");
    // Every old numbered key is removed first, so an entry that was written earlier but is now
    // gone leaves no stale key behind.
    for (const QString &key : settings.childKeys())
        if (key.startsWith("lastRepo_"))
            settings.remove(key);
    int i = 0;
    // The list is renumbered from 0 in path order: keys numbered 0, 3 and 7 in the file come back
    // as 0, 1 and 2.
    for (auto it = recent.cbegin(); it != recent.cend(); ++it, ++i) {
        settings.setValue("lastRepo_" + QString::number(i) + "_Name", it.value());
        settings.setValue("lastRepo_" + QString::number(i) + "_Path", it.key());
    }
    settings.endGroup();
}

void MenuBar::openRecentRepo(QAction *action)
{
    if (!action)
        return;
    const QString path = action->data().toString();
    // Only paths that are in the list are opened; an action without a matching path does nothing.
    if (!recentRepos.contains(path))
        return;
    MainWindow *w = MainWindow::instance();
    if (w && w->repoTab) {
        // A repository already open in a tab is selected, not opened a second time.
        for (OneRepo *repo : w->repoTab->getRepoOpened()) {
            if (!path.isEmpty() && repo->path == path) {
                reportMessage("warning", "The repo is already opened");
                w->repoTab->selectRepo(repo->index);
                return;
            }
        }
    }
    const QFileInfo info(path);
    // Checked at click time, because a listed folder may have been moved or deleted since it was
    // saved.
    if (path.isEmpty() || !info.exists() || !info.isDir()) {
        reportMessage("warning", "The repo does not exist");
        return;
    }
    emit openRepo(path, false);
    emit changeTitle("Quilbern - " + folderName(path));
    reportMessage("info", "OpenRecentRepo " + path);
}

void MenuBar::openRepository()
{
    const QString folder = chooseFolder(this, tr("Open Repository"));
    if (folder.isEmpty())
        return; // cancelled
    const QStringList entries =
        QDir(folder).entryList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (!entries.contains(".git")) {
        // Named, so that the user sees which folder the dialog handed over.
        emit setMessage("This is not a git folder: " + folder);
        return;
    }
    const QString name = folderName(folder);
    emit openRepo(folder, false);
    emit changeTitle("Quilbern - " + name);
    // Recorded for the next save; the Recent menu is not updated here.
    addRecent(folder, name);
}

void MenuBar::createNewRepository(QString path)
{
    // A typed "/x/y/" names the folder "y", not "".
    while (path.length() > 1 && path.endsWith('/'))
        path.chop(1);
    // An existing repository is refused before the folder check, so the more specific message is
    // the one shown.
    if (QFileInfo(path + "/.git").isDir()) {
        reportMessage("warning", "Repository already exist: " + path);
        return;
    }
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        reportMessage("warning", "The folder does not exist: " + path);
        return;
    }
    // The title follows the new repository's tab once git has made it.
    emit initRepo(path);
    addRecent(path, folderName(path));
}

void MenuBar::cloneRepository(QString url, QString path, QString branch, bool recursive)
{
    // Text typed into the dialog never becomes an option of git.
    if (url.startsWith('-')) {
        reportMessage("warning", "Clone refused: the url must not begin with \"-\"");
        return;
    }
    if (branch.startsWith('-')) {
        reportMessage("warning", "Clone refused: the branch must not begin with \"-\"");
        return;
    }
    // Only the parent folder must exist; git creates the clone's own folder inside it.
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        reportMessage("warning", "The folder does not exist: " + path);
        return;
    }
    // The title follows the clone's tab once git has made it: until then the
    // repository shown is the one every action works on.
    emit cloneRepo(url, path, cloneOptions(branch, recursive));
    const QString name = cloneFolderName(url);
    addRecent(path + "/" + name, name);
}

void MenuBar::newRepositoryDialog()
{
    reportMessage("info", "new Repo");
    // The dialog has no parent and is shown without blocking; its newRepo signal reaches
    // createNewRepository, which checks the path.
    auto *dialog = new NewRepoDialog();
    connect(dialog, &NewRepoDialog::newRepo, this, &MenuBar::createNewRepository);
    dialog->show();
}

void MenuBar::cloneRepositoryDialog()
{
    reportMessage("debug", "Clone Repo");
    auto *dialog = new CloneRepoDialog();
    connect(dialog, &CloneRepoDialog::clone, this, &MenuBar::cloneRepository);
    dialog->show();
}

void MenuBar::apparenceDialog()
{
    reportMessage("debug", "apparenceDialog");
    (new ApparenceDialog())->show();
}

void MenuBar::preferenceDialog()
{
    reportMessage("debug", "preferenceDialog");
    (new PreferenceDialog())->show();
}

void MenuBar::toolsDialog()
{
    reportMessage("debug", "toolsDialog");
    (new ToolsDialog())->show();
}

void MenuBar::aboutDialog()
{
    reportMessage("debug", "aboutDialog");
    (new AboutDialog())->show();
}

void MenuBar::updateDialog()
{
    MainWindow *w = MainWindow::instance();
    UpdateManager *manager = w ? w->updateManager : nullptr;
    // Without a window or an update manager, nothing opens.
    if (!manager)
        return;
    auto *dialog = new UpdateDialog(false, manager);
    connect(dialog, &UpdateDialog::update, manager, &UpdateManager::update);
    // The manager's later signals fill this dialog, so the result of an update check appears in it
    // as it arrives.
    connect(manager, &UpdateManager::displayInfo, dialog, &UpdateDialog::displayInfo);
    connect(manager, &UpdateManager::updateButton, dialog, &UpdateDialog::updateButton);
    dialog->show();
}

void MenuBar::onlineDocDialog()
{
    // The address is a setting; the built-in one is only its default.
    QSettings settings(defaultSettingsPath(), QSettings::NativeFormat);
    // The settings file is read on each click, so an edited address takes effect without a
    // restart. QUrl::TolerantMode parses the text leniently.
    const QUrl url(settings.value("help/documentation_url", onlineDocUrl).toString(), QUrl::TolerantMode);
    // Only http and https are passed on to the desktop; any other scheme, or an empty address, is
    // refused with a warning.
    if (url.scheme() != "http" && url.scheme() != "https") {
        reportMessage("warning", "The documentation address is not a web address");
        return;
    }
    QDesktopServices::openUrl(url);
}
