// The settings file: recent repositories and open tabs across a restart.
#include "gitProcess.h"
#include "graphLayout.h"
#include "mainwindow.h"
#include "menuBar.h"
#include "repoTab.h"
#include "tabsFixture.h"
#include "testSupport.h"

#include <QProcess>
#include <QSettings>
#include <QTextStream>
#include <QtTest>

using namespace TestSupport;

// Each test function and data row starts with no settings file, since init deletes it. The tests
// run inside a temporary folder made current, with QUILBERN_SETTINGS pointing every Window of this
// process at settings.ini there. The three repositories are made once and shared by all tests.
class TstSettingsFile : public QObject {
    Q_OBJECT
    QTemporaryDir work;
    // initTestCase saves this before making the temporary folder current, and cleanupTestCase
    // returns to it.
    QString startDir;
    // Windows read and write this path through QUILBERN_SETTINGS, and the tests reopen it with
    // QSettings to check the keys that were written.
    QString settingsFile;
    // The tests expect tabs and saved keys in this index order.
    QStringList repos; // alpha, beta, gamma

    // Gives one entry per tab, in tab order; a tab without a repository yields "?", so a
    // comparison fails instead of dereferencing null.
    static QStringList tabPaths(RepoTab *tabs)
    {
        QStringList paths;
        for (int i = 0; i < tabs->count(); ++i)
            paths << (tabs->repoAt(i) ? tabs->repoAt(i)->path : QString("?"));
        return paths;
    }

    // Waits until the restored tabs are all back and the queue is quiet.
    static bool restored(Window &w, int tabs)
    {
        // Both conditions are needed: the count can reach its target while git work from the
        // restore is still queued. A false result after the limit makes the caller's QVERIFY fail.
        return waitFor([&w, tabs]() { return w->repoTab->count() == tabs && w->gitProcess->isIdle(); }, 15000);
    }

private slots:
    void initTestCase()
    {
        isolateGit();
        // Saved before the switch below, so cleanupTestCase can restore it.
        startDir = QDir::currentPath();
        QDir::setCurrent(work.path());
        settingsFile = work.path() + "/settings.ini";
        // Set before any Window is built, so every window in this process uses the temporary file.
        qputenv("QUILBERN_SETTINGS", settingsFile.toUtf8());
        for (const QString &name : {"alpha", "beta", "gamma"})
            repos << TabsFixture::makeRepo(work.path(), name, 2);
    }
    // Runs before each test function and each data row.
    void init() { QFile::remove(settingsFile); }
    void cleanupTestCase() { QDir::setCurrent(startDir); }

    // Covers both branches: with the variable unset the path is beside the executable, and with it
    // set the path is its value. The variable is restored so the tests that follow keep using the
    // temporary file.
    void defaultLocationIsBesideTheProgram()
    {
        const QByteArray saved = qgetenv("QUILBERN_SETTINGS");
        qunsetenv("QUILBERN_SETTINGS");
        QCOMPARE(defaultSettingsPath(), QCoreApplication::applicationDirPath() + "/settings.ini");
        qputenv("QUILBERN_SETTINGS", saved);
        QCOMPARE(defaultSettingsPath(), settingsFile);
    }

    void restartRoundTrip()
    {
        {
            // The window is destroyed at the end of this block, and the checks that follow expect
            // the settings to be on disk by then.
            Window w;
            for (const QString &path : repos)
                w->gitProcess->runOpenRepo(path);
            QVERIFY(w.idle());
            // Selects beta as a click would, so selected_tab should be saved as "1".
            emit w->repoTab->tabBarClicked(1);
        }
        {
            // Scoped so this QSettings is gone before the next Window reads the file.
            QSettings settings(settingsFile, QSettings::NativeFormat);
            QCOMPARE(settings.value("tabs/tab_0_path").toString(), repos[0]);
            QCOMPARE(settings.value("tabs/tab_1_path").toString(), repos[1]);
            QCOMPARE(settings.value("tabs/tab_2_path").toString(), repos[2]);
            QCOMPARE(settings.value("tabs/tab_1_name").toString(), QString("beta"));
            QCOMPARE(settings.value("tabs/selected_tab").toString(), QString("1"));
            QCOMPARE(settings.value("last_repositories/lastRepo_0_Name").toString(), QString("alpha"));
            QCOMPARE(settings.value("last_repositories/lastRepo_0_Path").toString(), repos[0]);
            QCOMPARE(settings.value("last_repositories/lastRepo_2_Name").toString(), QString("gamma"));
        }
        // A fresh window reading the same file stands for a restart.
        Window w;
        QVERIFY(restored(w, 3));
        QCOMPARE(tabPaths(w->repoTab), repos);
        QCOMPARE(w->repoTab->currentIndex(), 1);
        // The selected tab drives the git working folder, the graph and the title alike.
        QCOMPARE(w->gitProcess->workDir, repos[1]);
        QCOMPARE(w->graphLayout->currentRepo, repos[1]);
        QCOMPARE(w->windowTitle(), QString("Quilbern - beta"));
        // One recent entry for each of the three repositories opened before the restart.
        QCOMPARE(w->appMenuBar->recentMenu->actions().size(), 3);
    }

    void closingAllTabsLeavesNoTabKeys()
    {
        {
            QSettings settings(settingsFile, QSettings::NativeFormat);
            // A stale tab index that no run would write; after the run it must be gone along with
            // the real tabs.
            settings.setValue("tabs/tab_7_path", "/stale/seven");
            settings.setValue("tabs/tab_7_name", "seven");
        }
        {
            Window w;
            QVERIFY(restored(w, 0)); // the stale tab fails cleanly
            for (int i = 0; i < 2; ++i)
                w->gitProcess->runOpenRepo(repos[i]);
            QVERIFY(w.idle());
            // Closing index 1 before 0 keeps the second index valid.
            emit w->repoTab->tabCloseRequested(1);
            emit w->repoTab->tabCloseRequested(0);
            QCOMPARE(w->repoTab->count(), 0);
        }
        QSettings settings(settingsFile, QSettings::NativeFormat);
        settings.beginGroup("tabs");
        // Only selected_tab survives, with -1 standing for no selection.
        QCOMPARE(settings.childKeys(), QStringList{"selected_tab"});
        QCOMPARE(settings.value("selected_tab").toString(), QString("-1"));
        settings.endGroup();

        // Next start: nothing selected is remembered, so a later open becomes current.
        Window w;
        QVERIFY(w.idle());
        QCOMPARE(w->repoTab->getSelectedRepo(), -1);
        w->gitProcess->runOpenRepo(repos[2]);
        QVERIFY(w.idle());
        QCOMPARE(w->repoTab->currentIndex(), 0);
        QCOMPARE(w->gitProcess->workDir, repos[2]);
    }

    // Tab 1 is always a deleted folder, so it drops out and later tabs shift down by one. For
    // example, a saved selection of 2 (gamma) lands on index 1, and 0 stays 0. A selection of 3
    // points at a second vanished tab, and the front tab ends up at index 1, the last one left.
    void vanishedSavedTabFailsCleanly_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("expectedIndex");
        QTest::newRow("selection after the vanished tab") << 2 << 1;
        QTest::newRow("selection before it") << 0 << 0;
        QTest::newRow("the vanished tab was the last and selected") << 3 << 1;
    }

    void vanishedSavedTabFailsCleanly()
    {
        QFETCH(int, selected);
        QFETCH(int, expectedIndex);
        {
            QSettings settings(settingsFile, QSettings::NativeFormat);
            settings.setValue("tabs/tab_0_path", repos[0]);
            settings.setValue("tabs/tab_1_path", work.path() + "/deleted");
            settings.setValue("tabs/tab_2_path", repos[2]);
            // Only the third row writes a fourth tab.
            if (selected == 3)
                settings.setValue("tabs/tab_3_path", work.path() + "/deleted-too");
            settings.setValue("tabs/selected_tab", QString::number(selected));
        }
        Window w;
        // Two of the three or four saved tabs come back.
        QVERIFY(restored(w, 2));
        QCOMPARE(tabPaths(w->repoTab), (QStringList{repos[0], repos[2]}));
        // Reported while the window was being built: the log file has it.
        QVERIFY(readFile("logfile").contains("[warning] Saved tab not opened: " + work.path().toUtf8() +
                                             "/deleted: Git error: the folder does not exist"));
        // Whatever was remembered, the views agree with the tab in front.
        const int current = w->repoTab->currentIndex();
        QCOMPARE(current, expectedIndex);
        const QString path = w->repoTab->repoAt(current)->path;
        QCOMPARE(w->gitProcess->workDir, path);
        QCOMPARE(w->graphLayout->currentRepo, path);
        QCOMPARE(w->windowTitle(), "Quilbern - " + w->repoTab->repoAt(current)->name);
    }

    // A saved tab whose .git was removed inside another repository comes back
    // neither as itself nor as the outer repository, and is named.
    void savedTabWithoutItsRepositoryIsNamed()
    {
        // With its .git removed, inner lies inside beta's repository, so git would find beta for
        // it; the tab must not come back as beta.
        const QString inner = repos[1] + "/inner";
        TabsFixture::makeRepo(repos[1], "inner", 1);
        QVERIFY(QDir(inner + "/.git").removeRecursively());
        {
            QSettings settings(settingsFile, QSettings::NativeFormat);
            settings.setValue("tabs/tab_0_path", repos[0]);
            settings.setValue("tabs/tab_1_path", inner);
            settings.setValue("tabs/selected_tab", "1");
        }
        Window w;
        QVERIFY(restored(w, 1));
        // The warning can arrive after the tab count has settled, so it is waited for separately.
        QVERIFY(waitFor([&] { return !w.matching("Saved tab not opened").isEmpty(); }));
        QCOMPARE(tabPaths(w->repoTab), QStringList{repos[0]});
        QVERIFY(!w->graphLayout->histories.contains(inner));
        QCOMPARE(w.matching("warning: Saved tab not opened: " + inner + ": Git error: fatal: not a git repository")
                     .size(),
                 1);
        // Removes the folder from beta, which other tests also open.
        QDir(inner).removeRecursively();
    }

    void recentListReadsTenOfTwelve()
    {
        {
            QSettings settings(settingsFile, QSettings::NativeFormat);
            for (int i = 0; i < 12; ++i) {
                const QString key = "last_repositories/lastRepo_" + QString::number(i);
                // Zero-padded to two digits, e.g. 3 gives "repo03", so "repo10" matches only entry
                // 10.
                settings.setValue(key + "_Name", QString("repo%1").arg(i, 2, 10, QChar('0')));
                // Entry 3 gets no path, so the map below holds it under an empty path.
                if (i != 3)
                    settings.setValue(key + "_Path", work.path() + "/nowhere" + QString::number(i));
            }
        }
        Window w;
        const QMap<QString, QString> recent = w->appMenuBar->getRecentRepo();
        // Entries 0 to 9 are read; 10 and 11 are not.
        QCOMPARE(recent.size(), 10);
        QVERIFY(recent.values().contains("repo09"));
        QVERIFY(!recent.values().contains("repo10"));
        QCOMPARE(recent.value(""), QString("repo03"));
        QStringList shown;
        for (QAction *action : w->appMenuBar->recentMenu->actions())
            shown << action->text();
        QCOMPARE(shown.size(), 10);
        QVERIFY(shown.contains("repo00"));
        QAction *missing = actionNamed(w->appMenuBar->recentMenu, "repo03");
        QVERIFY(missing);
        // Choosing the entry without a path warns once and queues no git work.
        w->appMenuBar->recentMenu->triggered(missing);
        QCOMPARE(w.matching("warning: The repo does not exist").size(), 1);
        QVERIFY(w->gitProcess->isIdle());
    }

    // Two copies of the client on one settings file, each in a process of its
    // own: neither drops what the other added to the recent list; the tabs
    // are those of the last one to quit.
    void twoCopiesKeepBothRecentLists()
    {
        const QString onlyA = TabsFixture::makeRepo(work.path(), "onlyA", 1);
        const QString onlyB = TabsFixture::makeRepo(work.path(), "onlyB", 1);
        const QString earlier = TabsFixture::makeRepo(work.path(), "earlier", 1);
        {
            QSettings settings(settingsFile, QSettings::NativeFormat);
            // An entry present before either copy starts must survive both writes.
            settings.setValue("last_repositories/lastRepo_0_Name", "earlier");
            settings.setValue("last_repositories/lastRepo_0_Path", earlier);
        }
        QProcess a, b;
        QByteArray outA, outB;
        // Runs this same executable with QUILBERN_TEST_CLIENT set, which main routes to runClient.
        // Each copy gets its own working folder and a forwarded stderr, while stdout is kept to
        // look for "ready". The lambda is true only if "ready" came before the process ended or
        // the 60-second limit passed.
        auto start = [&](QProcess &p, QByteArray &out, const QString &repo) {
            const QString dir = work.path() + "/run-" + MenuBar::folderName(repo);
            QDir().mkpath(dir);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QUILBERN_TEST_CLIENT", repo);
            env.insert("QUILBERN_SETTINGS", settingsFile);
            p.setProcessEnvironment(env);
            p.setWorkingDirectory(dir);
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(QCoreApplication::applicationFilePath(), QStringList());
            return waitFor([&] {
                out += p.readAllStandardOutput();
                return out.contains("ready") || p.state() == QProcess::NotRunning;
            }, 60000) && out.contains("ready");
        };
        // The written line releases the client's readLine; it then destroys its window and must
        // exit with 0.
        auto quit = [](QProcess &p) {
            p.write("quit\n");
            return waitFor([&] { return p.state() == QProcess::NotRunning; }, 60000) && p.exitCode() == 0;
        };
        QVERIFY(start(a, outA, onlyA));
        QVERIFY(start(b, outB, onlyB));
        // A quits before B, so B's tabs are the ones expected to remain.
        QVERIFY(quit(a));
        QVERIFY(quit(b));

        QSettings settings(settingsFile, QSettings::NativeFormat);
        QCOMPARE(MenuBar::readRecentRepo(settings).keys(), (QStringList{earlier, onlyA, onlyB}));
        QCOMPARE(settings.value("tabs/tab_0_path").toString(), onlyB);
        QVERIFY(!settings.contains("tabs/tab_1_path"));
    }

    void oddSelectedTabCountsAsZero()
    {
        {
            QSettings settings(settingsFile, QSettings::NativeFormat);
            settings.setValue("tabs/tab_0_path", repos[0]);
            settings.setValue("tabs/tab_1_path", repos[1]);
            // A value that is not a number; the window must fall back to index 0.
            settings.setValue("tabs/selected_tab", "first");
        }
        Window w;
        QVERIFY(restored(w, 2));
        QCOMPARE(w->repoTab->currentIndex(), 0);
        QCOMPARE(w->gitProcess->workDir, repos[0]);
    }
};

// A copy of the client in a process of its own: opens the folder that
// QUILBERN_TEST_CLIENT names, says "ready", and quits (writing the settings)
// when a line arrives on its input.
static int runClient(int argc, char **argv)
{
    // Widgets need a QApplication in the child process too.
    QApplication app(argc, argv);
    {
        Window w;
        w->gitProcess->runOpenRepo(qEnvironmentVariable("QUILBERN_TEST_CLIENT"));
        // Exit code 2 ends the child without printing "ready", which the parent's start lambda
        // reports as a failure.
        if (!w.idle() || w->repoTab->count() != 1)
            return 2;
        // endl flushes, so the parent sees "ready" while this process waits.
        QTextStream(stdout) << "ready" << Qt::endl;
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return 3;
        // Blocks until the parent writes a line. Leaving the block then destroys the window before
        // 0 is returned.
        in.readLine();
    }
    return 0;
}

int main(int argc, char **argv)
{
    // The start lambda in twoCopiesKeepBothRecentLists sets this, so child copies act as clients
    // instead of running the tests.
    if (qEnvironmentVariableIsSet("QUILBERN_TEST_CLIENT"))
        return runClient(argc, argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TstSettingsFile test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_settingsfile.moc"
