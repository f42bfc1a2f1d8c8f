#include "mainwindow.h"

#include "commitLayout.h"
#include "fileView.h"
#include "focusKeys.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "graphView.h"
#include "hunkView.h"
#include "hunkWidget.h"
#include "logSystem.h"
#include "menuBar.h"
#include "repoTab.h"
#include "shownText.h"
#include "sideLeftLayout.h"
#include "statusBar.h"
#include "stylesheet.h"
#include "ui_mainwindow.h"
#include "updateManager.h"
#include "updateSettings.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QIcon>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QWindow>
#include <QSettings>
#include <QTimer>
#include <QTreeView>

#include <iterator>

MainWindow *MainWindow::s_instance = nullptr;

MainWindow *MainWindow::instance()
{
    return s_instance;
}

QString defaultSettingsPath()
{
    return UpdateSettings::filePath();
}

QString settingsReadProblem(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    if (!info.isFile())
        return "it is not a file";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    return QString();
}

bool mayWriteSettings(const QString &path, const QString &what)
{
    MainWindow *window = MainWindow::instance();
    const bool unreadableAtStart = window && window->settingsUnreadable && window->settingsPath == path;
    const QString problem = settingsReadProblem(path);
    if (!unreadableAtStart && problem.isEmpty())
        return true;
    // Written now, the file would keep only this run's keys: the user's others would be lost.
    reportMessage("warning", QString("%1 not saved: the settings file %2 could not be read%3")
                                 .arg(what, path, problem.isEmpty() ? QString() : " (" + problem + ")"));
    return false;
}

QString settingsWriteFailure(QSettings &settings)
{
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return {};
    return settings.status() == QSettings::AccessError ? QString("the disk may be full, or the file not writable")
                                                       : QString("format error");
}

void reportMessage(const QString &type, const QString &text)
{
    if (MainWindow *window = MainWindow::instance())
        emit window->logMessage(type, text);
    else
        qDebug().noquote() << "[" + type + "]" << text;
}

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui_MainWindow)
{
    Q_ASSERT(!s_instance);
    s_instance = this;

    ui->setupUi(this);
    logSystem = new LogSystem(nullptr);
    gitProcess = new GitProcess(nullptr);
    repoTab = new RepoTab();
    appStatusBar = new StatusBar();
    setStatusBar(appStatusBar);

    connect(this, &MainWindow::logMessage, appStatusBar, &StatusBar::displayMessage);
    connect(this, &MainWindow::logMessage, logSystem, &LogSystem::logMessage);
    connect(logSystem, &LogSystem::notWriting, this, [](QString text) { reportMessage("warning", text); });

    updateManager = new UpdateManager();
    // The query may wait seconds for its server: the window shows first.
    QTimer::singleShot(0, updateManager, &UpdateManager::checkForUpdate);

    appMenuBar = new MenuBar();
    appMenuBar->setGitProcess(gitProcess);
    appMenuBar->setMenu(ui->menubar);
    appMenuBar->initMenu();

    settingsPath = defaultSettingsPath();
    loadSettings();

    appStyleSheet = new StyleSheet();
    appStyleSheet->load();

    // A title names a repository's folder: what draws nothing in it is shown.
    const auto retitle = [this](const QString &title) { setWindowTitle(ShownText::of(title)); };
    connect(repoTab, &RepoTab::changeTitle, this, retitle);
    connect(appMenuBar, &MenuBar::changeTitle, this, retitle);
    connect(appMenuBar, &MenuBar::setMessage, this, &MainWindow::setMessage);
    connect(appMenuBar, &MenuBar::closeApp, this, &MainWindow::closeApp);

    auto *grid = new QGridLayout();
    ui->centralwidget->setLayout(grid);
    auto *repositoryBox = new QGroupBox("Repository");
    auto *graphBox = new QGroupBox("Graph");
    commitBox = new QGroupBox("");
    // Its title is empty: a reader entering it hears what it holds.
    commitBox->setAccessibleName("Details");

    sideLeftLayout = new SideLeftLayout();
    repositoryBox->setLayout(sideLeftLayout);
    repositoryBox->setMaximumWidth(300);

    commitLayout = new CommitLayout();
    commitLayout->setGitProcess(gitProcess);
    commitBox->setLayout(commitLayout);
    commitBox->setMinimumHeight(450);
    commitBox->setMaximumHeight(550);

    graphLayout = new GraphLayout();
    graphLayout->setGitProcess(gitProcess);
    graphLayout->showGraphMessage("");

    appMenuBar->setGitView(graphLayout);

    connect(graphLayout, &GraphLayout::displayCommit, gitProcess, &GitProcess::runCommitLog);
    connect(graphLayout, &GraphLayout::displayUncommit, gitProcess, &GitProcess::displayUncommitted);
    connect(graphLayout, &GraphLayout::runUncommited, gitProcess, &GitProcess::runUncommited);
    connect(graphLayout, &GraphLayout::runFetch, gitProcess, &GitProcess::runFetch);
    connect(graphLayout, &GraphLayout::runGetHead, gitProcess, &GitProcess::runGetHead);
    connect(appMenuBar, &MenuBar::changeTitle, commitLayout, &CommitLayout::clear);

    grid->addWidget(repoTab, 0, 0, 1, 3);
    grid->addWidget(repositoryBox, 1, 0, 2, 1);
    grid->addWidget(commitBox, 2, 1, 1, 1);
    graphBox->setLayout(graphLayout);
    grid->addWidget(graphBox, 1, 1, 1, 1);

    // Tab goes through the parts as they are laid out: tab bar, side tree,
    // history, then the details from left to right (message, Commit, staged
    // and unstaged files, the diff and its buttons).
    QWidget *order[] = {repoTab, sideLeftLayout->treeView, graphLayout->view, commitLayout->messageEdit,
                        commitLayout->commitButton, commitLayout->stagedView, commitLayout->filesView,
                        commitLayout->hunkWidget->view};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    FocusKeys::install(this);

    fitToScreen();
    // The size the window has until the window manager has maximized it: a
    // smaller one would be enlarged as the first tab grows the minimum size,
    // and that resize request makes the manager drop the maximized state.
    if (const QScreen *shownOn = screen())
        resize(shownOn->availableGeometry().size().expandedTo(minimumSizeHint()));
    showMaximized();
    if (QWindow *handle = windowHandle())
        connect(handle, &QWindow::screenChanged, this, &MainWindow::fitToScreen);

    connect(this, &MainWindow::logProgress, appStatusBar, &StatusBar::actionPercent);
    connect(appStatusBar, &StatusBar::stopRequested, gitProcess, &GitProcess::stopRunning);

    setAcceptDrops(true);
    // Said last, so that no message of the start hides it.
    logSystem->sayIfNotWriting();
}

MainWindow::~MainWindow()
{
    // A window closed by the user has saved them already (and said so when it could not).
    if (!settingsSaved)
        saveSettings();
    delete ui;
    ui = nullptr;
    // Components without parent are released here so that nothing reaches a
    // dead window; the window's own children go with it.
    disconnect(this, nullptr, nullptr, nullptr);
    if (s_instance == this)
        s_instance = nullptr;
    delete appMenuBar;
    appMenuBar = nullptr;
    delete appStyleSheet;
    appStyleSheet = nullptr;
    delete updateManager;
    updateManager = nullptr;
    delete gitProcess;
    gitProcess = nullptr;
    delete logSystem;
    logSystem = nullptr;
}

namespace {
const int commitPaneMinimum = 450;
}

// The layout as drawn (the commit pane at least 450 pixels high) asks for more
// height than a laptop's scaled screen has. Where the screen is smaller than
// the layout asks, the commit pane gives up its fixed minimum as far as the
// screen needs, never below what its contents need, and the history keeps room
// for five rows: the window fits maximized, with Commit on the screen. The
// room is what panels leave of the screen less the window manager's frame:
// a minimum taller than that puts the status bar under the screen's edge.
void MainWindow::fitToScreen()
{
    const QScreen *shownOn = screen();
    if (!shownOn || !commitBox || !graphLayout || !graphLayout->view)
        return;
    GraphView *table = graphLayout->view;
    const QWindow *handle = windowHandle();
    fittedFrame = handle ? handle->frameMargins() : QMargins();
    // Scaled, each figure is rounded from the screen's pixels: a pixel less
    // keeps the minimum, in the screen's pixels, inside the room.
    const int rounding = shownOn->devicePixelRatio() == 1.0 ? 0 : 1;
    const int room = shownOn->availableGeometry().height() - fittedFrame.top() - fittedFrame.bottom() - rounding;
    const int rowHeight = table->verticalHeader()->defaultSectionSize();
    table->setMinimumHeight(table->horizontalHeader()->sizeHint().height() + 5 * rowHeight + 2 * table->frameWidth()
                            + table->horizontalScrollBar()->sizeHint().height());
    commitBox->setMinimumHeight(commitPaneMinimum);
    // An empty tab bar has no height yet; its first tab will give it one.
    int tabBar = 0;
    if (repoTab && repoTab->count() == 0) {
        QTabBar probe;
        probe.setFont(repoTab->font());
        probe.setTabsClosable(true);
        QPixmap badge(20, 20);
        badge.fill(Qt::transparent);
        probe.addTab(QIcon(badge), "x");
        tabBar = probe.sizeHint().height();
    }
    // What the layout as drawn asks: the grid's minimum, read afresh (nothing
    // is applied to the window before the fitted minimums are set), with the
    // menu and status bars around it.
    const int bars = menuBar()->sizeHint().height() + statusBar()->sizeHint().height();
    const int asked = ui->centralwidget->layout()->minimumSize().height() + bars + tabBar;
    const int over = asked - room;
    if (over > 0) {
        commitBox->setMinimumHeight(0);
        const int contents = commitBox->minimumSizeHint().height();
        commitBox->setMinimumHeight(qMax(contents, commitPaneMinimum - over));
    }
    ui->centralwidget->layout()->activate();
    layout()->activate();
}

// The frame is known only once the window manager has framed the window
// (which moves it), and changes with the manager's decorations.
void MainWindow::fitToFrame()
{
    if (const QWindow *handle = windowHandle(); handle && handle->frameMargins() != fittedFrame)
        fitToScreen();
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    fitToFrame();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    fitToFrame();
}

void MainWindow::setMessage(QString message)
{
    // A refusal from the menu: the user reads it in the status bar, the log keeps it.
    reportMessage("warning", message);
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Edits made in another program (in place, or in a subfolder) give the
    // folder watcher no signal: coming back to the window reads them.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refreshShownChanges();
}

void MainWindow::refreshShownChanges()
{
    if (!graphLayout || !gitProcess || graphLayout->currentRepo.isEmpty())
        return;
    GitProcess::Background background(gitProcess);
    gitProcess->runUncommited(graphLayout->currentRepo);
    // Commits, branches and tags made in a terminal show as well.
    graphLayout->checkRefs(graphLayout->currentRepo);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A commit or push of the user's is never cut short by the close: the
    // window stays, says what it waits for, and goes once git is done (Stop
    // ends the command at once). Reads and background work are stopped.
    if (const QString work = gitProcess ? gitProcess->usersWork() : QString(); !work.isEmpty()) {
        event->ignore();
        if (!closeWhenDone) {
            closeWhenDone = new QTimer(this);
            closeWhenDone->setInterval(50);
            connect(closeWhenDone, &QTimer::timeout, this, [this] {
                if (!gitProcess->usersWork().isEmpty())
                    return;
                closeWhenDone->stop();
                close();
            });
        }
        if (!closeWhenDone->isActive()) {
            reportMessage("warning", QString("The window closes once git has finished: %1; Stop in the status bar "
                                             "ends it now")
                                         .arg(work));
            closeWhenDone->start();
        }
        return;
    }
    if (settingsSaved) {
        if (gitProcess)
            gitProcess->closeDown();
        QMainWindow::closeEvent(event);
        return;
    }
    // Saved while the window is still there: a file that cannot be written
    // (a full disk) is said where the user looks, before the window goes.
    if (saveSettings()) {
        if (gitProcess)
            gitProcess->closeDown();
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    auto *box = new QMessageBox(QMessageBox::Warning, "Settings not saved",
                                QString("The recent repositories and open tabs of this run could not be saved: "
                                        "the settings file %1 could not be written (%2).")
                                    .arg(settingsPath, settingsWriteProblem),
                                QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Once read, the window goes.
    connect(box, &QMessageBox::finished, this, &QWidget::close, Qt::QueuedConnection);
    box->open();
}

void MainWindow::closeApp()
{
    close();
}

void MainWindow::loadSettings()
{
    // Read as an empty file, it would be written over with this run's keys alone.
    const QString problem = settingsReadProblem(settingsPath);
    settingsUnreadable = !problem.isEmpty();
    if (settingsUnreadable)
        reportMessage("warning", QString("The settings file %1 could not be read (%2): no recent repositories or "
                                         "tabs are restored, and it is not written in this run")
                                     .arg(settingsPath, problem));
    QSettings settings(settingsPath, QSettings::NativeFormat);

    if (appMenuBar)
        appMenuBar->setRecentRepo(MenuBar::readRecentRepo(settings, 10));

    QStringList paths;
    for (int n = 0; n < 50; ++n) {
        const QString key = "tabs/tab_" + QString::number(n) + "_path";
        if (settings.contains(key))
            paths.append(settings.value(key).toString());
    }
    if (gitProcess)
        for (const QString &path : paths)
            gitProcess->runOpenRepo(path, true);

    // No tab exists yet: this only remembers which one to select once reopened.
    const int selected = settings.value("tabs/selected_tab", "").toString().toInt();
    if (repoTab)
        repoTab->selectRepo(selected);
}

bool MainWindow::saveSettings()
{
    settingsSaved = true;
    settingsWriteProblem.clear();
    // Not written on purpose (said at warning level): nothing failed.
    if (!mayWriteSettings(settingsPath, "The recent repositories and tabs"))
        return true;
    QSettings settings(settingsPath, QSettings::NativeFormat);

    if (appMenuBar)
        appMenuBar->writeRecentRepo(settings);

    if (repoTab) {
        settings.beginGroup("tabs");
        for (int n = 0; n < 50; ++n) {
            settings.remove("tab_" + QString::number(n) + "_path");
            settings.remove("tab_" + QString::number(n) + "_name");
        }
        for (const OneRepo *repo : repoTab->getRepoOpened()) {
            settings.setValue("tab_" + QString::number(repo->index) + "_path", repo->path);
            settings.setValue("tab_" + QString::number(repo->index) + "_name", repo->name);
        }
        settings.setValue("selected_tab", QString::number(repoTab->getCurrentRepoIdx()));
        settings.endGroup();
    }
    // The file as it was stays whole (written whole or not at all); this run's keys are lost.
    settingsWriteProblem = settingsWriteFailure(settings);
    if (settingsWriteProblem.isEmpty())
        return true;
    reportMessage("critical", QString("The recent repositories and tabs not saved: the settings file %1 could not "
                                      "be written (%2)")
                                  .arg(settingsPath, settingsWriteProblem));
    return false;
}
