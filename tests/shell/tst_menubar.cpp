// The main menu, the recent repositories and the new and clone repository dialogs.
#include "cloneRepoDialog.h"
#include "folderDialog.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "mainwindow.h"
#include "menuBar.h"
#include "newRepoDialog.h"
#include "repoTab.h"
#include "tabsFixture.h"
#include "testSupport.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace TestSupport;

class TstMenuBar : public QObject {
    Q_OBJECT
    QTemporaryDir work;
    QString startDir;

    QString freshFolder(const QString &name)
    {
        const QString path = work.path() + "/" + name;
        QDir(path).removeRecursively();
        QDir().mkpath(path);
        return path;
    }

    static void answerFolder(const QString &answer)
    {
        setFolderChooser([answer](QWidget *, const QString &) { return answer; });
    }

private slots:
    void initTestCase()
    {
        isolateGit();
        startDir = QDir::currentPath();
        QDir::setCurrent(work.path());
        qputenv("QUILBERN_SETTINGS", (work.path() + "/settings.ini").toUtf8());
    }
    void cleanup()
    {
        setFolderChooser(nullptr);
        QFile::remove(work.path() + "/.git");
        closeDialogs();
    }
    void cleanupTestCase() { QDir::setCurrent(startDir); }

    void menusAndEntries()
    {
        Window w(true);
        QStringList titles;
        for (QAction *action : w->menuBar()->actions())
            titles << action->text();
        QCOMPARE(titles, (QStringList{"File", "Action", "View", "Help"}));
        MenuBar *menu = w->appMenuBar;
        QCOMPARE(menu->newRepoAction->shortcuts(), QKeySequence::keyBindings(QKeySequence::New));
        QCOMPARE(menu->openRepoAction->statusTip(), QString("Open an existing repository"));
        QVERIFY(menu->cloneRepoAction->shortcut().isEmpty());
        // No Preferences binding exists here: the entry has none rather than a crash.
        if (QKeySequence::keyBindings(QKeySequence::Preferences).isEmpty())
            QVERIFY(menu->preferencesAction->shortcut().isEmpty());
        QCOMPARE(menu->updateAction->text(), QString("Check for udaptes"));

        QSignalSpy closing(menu, &MenuBar::closeApp);
        menu->exitAction->trigger();
        QCOMPARE(closing.count(), 1);
    }

    void cloneFolderName_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::newRow("https .git") << "https://example.com/team/project.git" << "project";
        QTest::newRow("trailing slash") << "https://example.com/team/project.git/" << "project";
        QTest::newRow("no suffix") << "https://example.com/team/project" << "project";
        QTest::newRow(".git inside the name stays") << "https://example.com/my.gitools" << "my.gitools";
        QTest::newRow("only one .git removed") << "/srv/a.git.git" << "a.git";
        QTest::newRow("path to a .git folder") << "/srv/work/repo/.git" << "repo";
        QTest::newRow("scp-like") << "git@example.com:project.git" << "project";
        QTest::newRow("credentials never in the name") << "https://bob:pw@example.com" << "example.com";
    }

    void cloneFolderName()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        QCOMPARE(MenuBar::cloneFolderName(url), name);
    }

    void cloneOptions_data()
    {
        QTest::addColumn<QString>("branch");
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QString>("opt");
        QTest::newRow("none") << "" << false << "";
        QTest::newRow("branch") << "dev" << false << " -b dev";
        QTest::newRow("recursive") << "" << true << " --recurse-submodules";
        QTest::newRow("both") << "dev" << true << " -b dev --recurse-submodules";
    }

    void cloneOptions()
    {
        QFETCH(QString, branch);
        QFETCH(bool, recursive);
        QFETCH(QString, opt);
        QCOMPARE(MenuBar::cloneOptions(branch, recursive), opt);
        QCOMPARE(GitProcess::cloneArguments("u", opt).mid(3, GitProcess::cloneArguments("u", opt).size() - 5),
                 opt.split(' ', Qt::SkipEmptyParts));
    }

    void cloneThroughTheDialog()
    {
        Repo origin(true);
        Clone seed(origin.path());
        Repo(seed.path()).commitFile("a.txt", "a\n", "first");
        seed.git({"push", "-q", "origin", "main"});
        const QString target = freshFolder("cloned");

        Window w(true);
        w->appMenuBar->cloneRepoAction->trigger();
        QPointer<CloneRepoDialog> dialog = shown<CloneRepoDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QString("Clone repository"));
        dialog->urlEdit->setText(origin.path());
        dialog->folderEdit->setText(target);
        // Return in the URL field only ends its editing.
        QSignalSpy cloned(dialog.data(), &CloneRepoDialog::clone);
        QTest::keyClick(dialog->urlEdit, Qt::Key_Return);
        QCOMPARE(cloned.count(), 0);
        QVERIFY(dialog->isVisible());
        QCOMPARE(w.matching("info: update branches").size(), 1);

        QTest::mouseClick(dialog->cloneButton, Qt::LeftButton);
        QCOMPARE(cloned.count(), 1);
        QCOMPARE(cloned.at(0).at(0).toString(), origin.path());
        QCOMPARE(cloned.at(0).at(1).toString(), target);
        QVERIFY(w.idle());
        QVERIFY(QFileInfo(target + "/origin/a.txt").isFile());
        QCOMPARE(w->windowTitle(), QString("Quilbern - origin"));
        QCOMPARE(w->appMenuBar->getRecentRepo().value(target + "/origin"), QString("origin"));
        QVERIFY(!dialog || !dialog->isVisible());
    }

    // A created or cloned repository opens in a tab of its own, as File > Open
    // brings one; until it is there, and after, every action works on the
    // repository shown.
    void newRepositoryComesInItsOwnTab_data()
    {
        QTest::addColumn<bool>("clone");
        QTest::newRow("New Repository") << false;
        QTest::newRow("Clone Repository") << true;
    }

    void newRepositoryComesInItsOwnTab()
    {
        QFETCH(bool, clone);
        const QString base = freshFolder("owntab");
        const QString shownRepo = TabsFixture::makeRepo(base, "shown", 1);
        Repo origin(true);
        Clone seed(origin.path());
        Repo(seed.path()).commitFile("a.txt", "a\n", "first");
        seed.git({"push", "-q", "origin", "main"});
        const QString parent = freshFolder("owntab-new");
        const QString made = clone ? parent + "/origin" : parent;

        Window w(true);
        w->gitProcess->runOpenRepo(shownRepo);
        QVERIFY(w.idle());
        QCOMPARE(w->repoTab->count(), 1);
        if (clone) {
            QVERIFY(QMetaObject::invokeMethod(w->appMenuBar, "cloneRepository", Q_ARG(QString, origin.path()),
                                              Q_ARG(QString, parent), Q_ARG(QString, QString()),
                                              Q_ARG(bool, false)));
        } else {
            QVERIFY(QMetaObject::invokeMethod(w->appMenuBar, "createNewRepository", Q_ARG(QString, parent)));
        }
        // While git works, the shown repository is the one acted on and named.
        QCOMPARE(w->gitProcess->workDir, shownRepo);
        QCOMPARE(w->windowTitle(), QString("Quilbern - shown"));
        QVERIFY(w.idle());

        QCOMPARE(w->repoTab->count(), 2);
        const OneRepo *tab = w->repoTab->repoAt(w->repoTab->currentIndex());
        QVERIFY(tab);
        QCOMPARE(tab->path, made);
        QCOMPARE(tab->name, MenuBar::folderName(made));
        QCOMPARE(w->windowTitle(), "Quilbern - " + MenuBar::folderName(made));
        QCOMPARE(w->gitProcess->workDir, made);
        QCOMPARE(w->graphLayout->currentRepo, made);
        QCOMPARE(w->graphLayout->histories.value(made).size(), clone ? 1 : 0);

        // Staging goes to the repository shown, whichever that is.
        writeFile(made + "/new.txt", "new\n");
        writeFile(shownRepo + "/new.txt", "other\n");
        w->gitProcess->runStageFiles({"new.txt"});
        QVERIFY(w.idle());
        QCOMPARE(run(made, {"ls-files", "--", "new.txt"}), QString("new.txt\n"));
        QCOMPARE(run(shownRepo, {"ls-files", "--", "new.txt"}), QString());
        emit w->repoTab->tabBarClicked(0);
        w->gitProcess->runStageFiles({"new.txt"});
        QVERIFY(w.idle());
        QCOMPARE(run(shownRepo, {"ls-files", "--", "new.txt"}), QString("new.txt\n"));
        QVERIFY(w.matching("did not match").isEmpty());
    }

    void cloneRefusals_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("branch");
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<QString>("message");
        QTest::newRow("url beginning with -") << "--upload-pack=touch x" << "" << true << "warning: Clone refused";
        QTest::newRow("branch beginning with -") << "/srv/x.git" << "-f" << true << "warning: Clone refused";
        QTest::newRow("missing folder") << "/srv/x.git" << "" << false << "warning: The folder does not exist: ";
    }

    void cloneRefusals()
    {
        QFETCH(QString, url);
        QFETCH(QString, branch);
        QFETCH(bool, folderExists);
        QFETCH(QString, message);
        const QString folder = folderExists ? freshFolder("refusal") : work.path() + "/missing";
        Window w(true);
        QSignalSpy requests(w->appMenuBar, &MenuBar::cloneRepo);
        QVERIFY(QMetaObject::invokeMethod(w->appMenuBar, "cloneRepository", Q_ARG(QString, url),
                                          Q_ARG(QString, folder), Q_ARG(QString, branch), Q_ARG(bool, false)));
        QCOMPARE(requests.count(), 0);
        QCOMPARE(w.matching(message).size(), 1);
        QCOMPARE(w->windowTitle(), QString("Quilbern"));
        QVERIFY(w->appMenuBar->getRecentRepo().isEmpty());
        QVERIFY(w->gitProcess->isIdle());
    }

    void testButtonRunsASafeCheck()
    {
        Repo origin(true);
        Window w(true);
        w->appMenuBar->cloneRepoAction->trigger();
        CloneRepoDialog *dialog = shown<CloneRepoDialog>();
        QVERIFY(dialog);
        QSignalSpy finished(dialog, &CloneRepoDialog::testFinished);

        dialog->urlEdit->setText("--upload-pack=touch " + work.path() + "/pwned");
        QTest::mouseClick(dialog->testButton, Qt::LeftButton);
        QCOMPARE(w.matching("warning: Test refused").size(), 1);
        QCOMPARE(dialog->testProcess.state(), QProcess::NotRunning);

        dialog->urlEdit->setText(origin.path());
        QTest::mouseClick(dialog->testButton, Qt::LeftButton);
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.last().at(0).toBool(), true);

        dialog->urlEdit->setText("http://carol:t0ps3cret@127.0.0.1:1/x.git");
        QTest::mouseClick(dialog->testButton, Qt::LeftButton);
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.last().at(0).toBool(), false);
        QCOMPARE(w.matching("failed").size(), 1);
        QVERIFY(w.matching("t0ps3cret").isEmpty());
        QVERIFY(!readFile("logfile").contains("t0ps3cret"));
        QVERIFY(!QFileInfo::exists(work.path() + "/pwned"));
    }

    void newRepositoryByReturnSendsOnce()
    {
        const QString folder = freshFolder("fresh");
        Window w(true);
        w->appMenuBar->newRepoAction->trigger();
        QCOMPARE(w.matching("info: new Repo").size(), 1);
        QPointer<NewRepoDialog> dialog = shown<NewRepoDialog>();
        QVERIFY(dialog);
        QSignalSpy sent(dialog.data(), &NewRepoDialog::newRepo);
        QSignalSpy inits(w->appMenuBar, &MenuBar::initRepo);
        dialog->folderEdit->setText(folder);
        QTest::keyClick(dialog->folderEdit, Qt::Key_Return);
        QCOMPARE(sent.count(), 1);
        QCOMPARE(inits.count(), 1);
        QVERIFY(!dialog || !dialog->isVisible());
        QVERIFY(w.idle());
        QVERIFY(QFileInfo(folder + "/.git").isDir());
        QCOMPARE(w->windowTitle(), QString("Quilbern - fresh"));
        QCOMPARE(w->appMenuBar->getRecentRepo().value(folder), QString("fresh"));
    }

    void newRepositoryRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("byReturn");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty field") << "empty" << false << "warning: Error on new repo initialisation";
        QTest::newRow("Return in the empty field") << "empty" << true << "warning: Error on new repo initialisation";
        QTest::newRow("folder does not exist") << "missing" << false << "warning: The folder does not exist: ";
        QTest::newRow("already a repository") << "repo" << false << "warning: Repository already exist: ";
    }

    void newRepositoryRefusals()
    {
        QFETCH(QString, kind);
        QFETCH(bool, byReturn);
        QFETCH(QString, message);
        QString folder;
        if (kind == "missing")
            folder = work.path() + "/nowhere";
        else if (kind == "repo")
            folder = TabsFixture::makeRepo(freshFolder("existing"), "repo", 1);
        Window w(true);
        w->appMenuBar->newRepoAction->trigger();
        NewRepoDialog *dialog = shown<NewRepoDialog>();
        QVERIFY(dialog);
        QSignalSpy inits(w->appMenuBar, &MenuBar::initRepo);
        dialog->folderEdit->setText(folder);
        if (byReturn) {
            dialog->activateWindow();
            dialog->folderEdit->setFocus();
            QTest::keyClick(dialog->folderEdit, Qt::Key_Return);
        } else {
            QTest::mouseClick(dialog->createButton, Qt::LeftButton);
        }
        QCOMPARE(inits.count(), 0);
        QCOMPARE(w.matching(message).size(), 1);
        QCOMPARE(w->windowTitle(), QString("Quilbern"));
        QVERIFY(w->gitProcess->isIdle());
        if (kind == "empty")
            QVERIFY(dialog->isVisible());
    }

    void browseFillsTheFieldAndCancelKeepsIt()
    {
        Window w(true);
        w->appMenuBar->newRepoAction->trigger();
        NewRepoDialog *dialog = shown<NewRepoDialog>();
        QVERIFY(dialog);
        answerFolder("/srv/chosen");
        QTest::mouseClick(dialog->browseButton, Qt::LeftButton);
        QCOMPARE(dialog->folderEdit->text(), QString("/srv/chosen"));
        answerFolder("");
        QTest::mouseClick(dialog->browseButton, Qt::LeftButton);
        QCOMPARE(dialog->folderEdit->text(), QString("/srv/chosen"));
    }

    void openRepository_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("opens");
        QTest::addColumn<int>("notGit");
        QTest::newRow("cancelled") << "cancel" << 0 << 0;
        QTest::newRow("plain folder") << "plain" << 0 << 1;
        QTest::newRow("repository") << "repo" << 1 << 0;
        QTest::newRow(".git is a file") << "gitfile" << 1 << 0;
    }

    void openRepository()
    {
        QFETCH(QString, kind);
        QFETCH(int, opens);
        QFETCH(int, notGit);
        QString folder;
        if (kind == "plain")
            folder = freshFolder("plainfolder");
        else if (kind == "repo")
            folder = TabsFixture::makeRepo(freshFolder("opened"), "proj", 1);
        else if (kind == "gitfile") {
            folder = freshFolder("linked");
            writeFile(folder + "/.git", "gitdir: /nowhere\n");
        }
        answerFolder(folder);
        // A cancelled dialog must not examine the working folder, even when it looks like a repository.
        if (kind == "cancel")
            writeFile(work.path() + "/.git", "gitdir: /nowhere\n");

        Window w(true);
        QSignalSpy openSpy(w->appMenuBar, &MenuBar::openRepo);
        QSignalSpy messageSpy(w->appMenuBar, &MenuBar::setMessage);
        w->appMenuBar->openRepoAction->trigger();
        QCOMPARE(openSpy.count(), opens);
        QCOMPARE(messageSpy.count(), notGit);
        if (notGit)
            QCOMPARE(messageSpy.at(0).at(0).toString(), "This is not a git folder: " + folder);
        if (opens) {
            QCOMPARE(openSpy.at(0).at(0).toString(), folder);
            QCOMPARE(openSpy.at(0).at(1).toBool(), false);
            QCOMPARE(w->windowTitle(), "Quilbern - " + MenuBar::folderName(folder));
            QCOMPARE(w->appMenuBar->getRecentRepo().value(folder), MenuBar::folderName(folder));
        } else {
            QCOMPARE(w->windowTitle(), QString("Quilbern"));
        }
        QVERIFY(w.idle());
    }

    // The real folder dialog: a path typed while the folder-name completion
    // list shows, then Return, hands over the folder typed.
    void typedPathWithCompletionShowing()
    {
        const QString base = freshFolder("typed");
        const QString repo = TabsFixture::makeRepo(base, "proj", 1);
        QDir().mkpath(base + "/proj-old");
        Window w(true);
        QSignalSpy openSpy(w->appMenuBar, &MenuBar::openRepo);
        bool popupShown = false;
        QTimer::singleShot(0, [&] {
            QFileDialog *dialog = nullptr;
            waitFor([&] { return (dialog = shown<QFileDialog>()) != nullptr; });
            auto *edit = dialog ? dialog->findChild<QLineEdit *>("fileNameEdit") : nullptr;
            if (!edit) {
                if (dialog)
                    dialog->reject();
                return;
            }
            dialog->activateWindow();
            QApplication::setActiveWindow(dialog);
            edit->setFocus();
            QTest::keyClicks(edit, repo);
            // The list shows once the folder has been read: the last letter is typed again till then.
            QCompleter *completer = edit->completer();
            popupShown = completer && waitFor([edit, completer, &repo] {
                if (completer->popup()->isVisible())
                    return true;
                QTest::keyClick(edit, Qt::Key_Backspace);
                QTest::keyClicks(edit, repo.right(1));
                return completer->popup()->isVisible();
            });
            if (popupShown)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            // Whatever happened, the dialog is not left open.
            if (dialog->isVisible())
                dialog->reject();
        });
        w->appMenuBar->openRepoAction->trigger();
        QVERIFY(popupShown);
        QCOMPARE(openSpy.count(), 1);
        QCOMPARE(openSpy.at(0).at(0).toString(), repo);
        QVERIFY(w.idle());
        QCOMPARE(w->repoTab->count(), 1);
    }

    void recentEntries()
    {
        const QString base = freshFolder("recent");
        const QString alpha = TabsFixture::makeRepo(base, "alpha", 1);
        const QString beta = TabsFixture::makeRepo(base, "beta", 1);
        Window w(true);
        MenuBar *menu = w->appMenuBar;
        menu->setRecentRepo({{alpha, "alpha"}, {beta, "beta"}, {"", "ghost"}, {base + "/gone", "gone"}});
        QCOMPARE(menu->recentMenu->actions().size(), 4);

        // Exactly one open request, then the repository is known and not added twice.
        QSignalSpy openSpy(menu, &MenuBar::openRepo);
        menu->recentMenu->triggered(actionNamed(menu->recentMenu, "alpha"));
        QCOMPARE(openSpy.count(), 1);
        QCOMPARE(w->gitProcess->requests.size(), 1);
        QCOMPARE(w.matching("info: OpenRecentRepo " + alpha).size(), 1);
        QVERIFY(w.idle());
        QCOMPARE(w->repoTab->count(), 1);
        QCOMPARE(menu->recentMenu->actions().size(), 4);

        // Already open: only selected.
        w->gitProcess->runOpenRepo(beta);
        QVERIFY(w.idle());
        QCOMPARE(w->repoTab->currentIndex(), 1);
        menu->recentMenu->triggered(actionNamed(menu->recentMenu, "alpha"));
        QCOMPARE(openSpy.count(), 1);
        QVERIFY(w->gitProcess->isIdle());
        QCOMPARE(w.matching("warning: The repo is already opened").size(), 1);
        QCOMPARE(w->repoTab->currentIndex(), 0);
        QCOMPARE(w->gitProcess->workDir, alpha);

        for (const QString &name : {"ghost", "gone"}) {
            menu->recentMenu->triggered(actionNamed(menu->recentMenu, name));
            QCOMPARE(openSpy.count(), 1);
        }
        QCOMPARE(w.matching("warning: The repo does not exist").size(), 2);

        // An open of a name not yet known (a submodule, say) adds an entry at the end.
        const QString gamma = TabsFixture::makeRepo(base, "gamma", 1);
        w->gitProcess->runOpenRepo(gamma);
        QVERIFY(w.idle());
        QCOMPARE(menu->recentMenu->actions().size(), 5);
        QCOMPARE(menu->recentMenu->actions().last()->text(), QString("gamma"));
    }

    // Two repositories of one folder name: two recent entries told apart, two
    // tabs told apart, and every choice acts on the folder chosen.
    void sameNameInTwoFolders()
    {
        const QString base = freshFolder("twins");
        const QString a = TabsFixture::makeRepo(base + "/a", "proj", 1);
        const QString b = TabsFixture::makeRepo(base + "/b", "proj", 1);
        auto tags = [](const QString &repo) { return run(repo, {"tag", "--list"}).trimmed(); };
        auto tipOf = [](RepoTab *tabs, const QString &path) {
            for (OneRepo *repo : tabs->getRepoOpened())
                if (repo->path == path)
                    return tabs->tabToolTip(repo->index);
            return QString("no tab");
        };
        {
            Window w(true);
            for (const QString &folder : {a, b}) {
                answerFolder(folder);
                w->appMenuBar->openRepoAction->trigger();
                QVERIFY(w.idle());
            }
            QCOMPARE(w->repoTab->count(), 2);
            QCOMPARE(tipOf(w->repoTab, a), a);
            QCOMPARE(tipOf(w->repoTab, b), b);
            emit w->repoTab->tabCloseRequested(0);
            QCOMPARE(w->repoTab->tabToolTip(0), QString()); // alone again: the name says it
        }
        QSettings settings(work.path() + "/settings.ini", QSettings::NativeFormat);
        QCOMPARE(MenuBar::readRecentRepo(settings).keys(), (QStringList{a, b}));

        Window w;
        QVERIFY(waitFor([&] { return w->repoTab->count() == 1 && w->gitProcess->isIdle(); }));
        QCOMPARE(w->gitProcess->workDir, b);
        MenuBar *menu = w->appMenuBar;
        QStringList shown;
        for (QAction *action : menu->recentMenu->actions())
            shown << action->text();
        QCOMPARE(shown, (QStringList{"a/proj", "b/proj"}));

        // b is shown: choosing a opens a, and the next action lands there.
        QSignalSpy openSpy(menu, &MenuBar::openRepo);
        menu->recentMenu->triggered(actionNamed(menu->recentMenu, "a/proj"));
        QCOMPARE(openSpy.count(), 1);
        QVERIFY(w.idle());
        QVERIFY(!w.said("warning", "The repo is already opened"));
        QCOMPARE(w->repoTab->count(), 2);
        QCOMPARE(w->gitProcess->workDir, a);
        w->gitProcess->runNewTag(run(a, {"rev-parse", "--short", "HEAD"}).trimmed(), "on-a");
        QVERIFY(w.idle());
        QCOMPARE(tags(a), QString("on-a"));
        QCOMPARE(tags(b), QString());

        // Both open: choosing b only selects b's tab, where the next tag lands.
        menu->recentMenu->triggered(actionNamed(menu->recentMenu, "b/proj"));
        QCOMPARE(openSpy.count(), 1);
        QCOMPARE(w.matching("warning: The repo is already opened").size(), 1);
        QCOMPARE(w->gitProcess->workDir, b);
        QCOMPARE(w->repoTab->repoAt(w->repoTab->currentIndex())->path, b);
        w->gitProcess->runNewTag(run(b, {"rev-parse", "--short", "HEAD"}).trimmed(), "on-b");
        QVERIFY(w.idle());
        QCOMPARE(tags(a), QString("on-a"));
        QCOMPARE(tags(b), QString("on-b"));
    }

    void distinctNames_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("names of their own") << QStringList{"/x/a", "/y/b"} << QStringList{"a", "b"};
        QTest::newRow("one name, two parents")
            << QStringList{"/w/a/proj", "/w/b/proj", "/w/other"} << QStringList{"a/proj", "b/proj", "other"};
        QTest::newRow("one parent name too")
            << QStringList{"/u/src/proj", "/v/src/proj"} << QStringList{"u/src/proj", "v/src/proj"};
        QTest::newRow("one path the end of the other")
            << QStringList{"/proj", "/x/proj"} << QStringList{"/proj", "x/proj"};
    }

    void distinctNames()
    {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, names);
        const QMap<QString, QString> got = MenuBar::distinctNames(paths);
        QStringList shown;
        for (const QString &path : paths)
            shown << got.value(path);
        QCOMPARE(shown, names);
    }
};

QTEST_MAIN(TstMenuBar)
#include "tst_menubar.moc"
