// Opening, creating and cloning repositories, and the background fetch.
#include "gitProcess.h"
#include "commitInfo.h"
#include "graphLayout.h"
#include "graphView.h"
#include "menuBar.h"
#include "mainwindow.h"
#include "repoTab.h"
#include "tabsFixture.h"
#include "testSupport.h"

#include <QFileInfo>
#include <QtTest>

using namespace TestSupport;

class TstRepoOpen : public QObject {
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

private slots:
    void initTestCase()
    {
        isolateGit();
        startDir = QDir::currentPath();
        QDir::setCurrent(work.path());
        qputenv("QUILBERN_SETTINGS", (work.path() + "/settings.ini").toUtf8());
    }
    void cleanupTestCase() { QDir::setCurrent(startDir); }

    void openLaysOutTheHistory()
    {
        const QString path = TabsFixture::makeRepo(work.path(), "history", 3);
        Window w(true);
        w->gitProcess->runOpenRepo(path);
        QVERIFY(w.idle());
        QCOMPARE(w->repoTab->count(), 1);
        QCOMPARE(w->repoTab->tabText(0), QString("history"));
        QCOMPARE(w->gitProcess->workDir, path);
        QVERIFY(w->graphLayout->histories.contains(path));
        QCOMPARE(w->appMenuBar->getRecentRepo().value(path), QString("history"));
        QCOMPARE(w.matching("git: GitProcess::openRepo " + path).size(), 1);
    }

    // The tab bar grows with the first tab: the rows are first painted where
    // they stay, not once above the bar and then again below it.
    void firstOpenIsLaidOutBeforeItsRowsPaint()
    {
        const QString path = TabsFixture::makeRepo(work.path(), "laidout", 3);
        Window w(true);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window));
        QPoint atCompletion;
        w->gitProcess->runOpenRepo(path);
        w->gitProcess->requests.last()->done = [&](Request *) {
            atCompletion = w->graphLayout->view->mapTo(w.window, QPoint(0, 0));
        };
        QVERIFY(w.idle());
        // The layout requests the open posted, carried out.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(w->repoTab->height() > 0);
        QCOMPARE(atCompletion, w->graphLayout->view->mapTo(w.window, QPoint(0, 0)));
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder without repository") << "plain";
        QTest::newRow("folder that does not exist") << "missing";
        QTest::newRow("empty path") << "empty";
    }

    void openFailures()
    {
        QFETCH(QString, kind);
        QString path;
        if (kind == "plain")
            path = freshFolder("plain");
        else if (kind == "missing")
            path = work.path() + "/gone/away";
        Window w(true);
        w->gitProcess->runOpenRepo(path);
        QVERIFY(w.idle());
        QCOMPARE(w->repoTab->count(), 0);
        QCOMPARE(w.matching("info: Git error: ").size(), 1);
        QVERIFY(!w->appMenuBar->getRecentRepo().contains(path));
        QCOMPARE(w->gitProcess->workDir, QString());
    }

    void repositoryWithoutCommitsOpensEmpty()
    {
        const QString path = TabsFixture::makeRepo(work.path(), "nocommit", 0);
        Window w(true);
        w->gitProcess->runOpenRepo(path);
        QVERIFY(w.idle());
        QCOMPARE(w->repoTab->count(), 1);
        QVERIFY(w->graphLayout->histories.contains(path));
        QVERIFY(w.matching("Git error").isEmpty());
    }

    void reopeningMakesNoSecondTab()
    {
        const QString path = TabsFixture::makeRepo(work.path(), "twice", 1);
        Window w(true);
        w->gitProcess->runOpenRepo(path);
        w->gitProcess->runOpenRepo(path);
        QVERIFY(w.idle());
        QCOMPARE(w->repoTab->count(), 1);
    }

    void initCreatesTheRepository()
    {
        const QString path = freshFolder("created");
        Window w(true);
        w->gitProcess->runInitRepo(path);
        QCOMPARE(w->gitProcess->workDir, QString()); // until its tab is there
        QVERIFY(w.idle());
        QVERIFY(QFileInfo(path + "/.git").isDir());
        // The new repository opens in its own tab, without rows yet.
        QCOMPARE(w->repoTab->count(), 1);
        QCOMPARE(w->repoTab->repoAt(0)->path, path);
        QCOMPARE(w->gitProcess->workDir, path);

        w->gitProcess->runInitRepo(work.path() + "/no/such/folder");
        QVERIFY(w->gitProcess->isIdle());
        QCOMPARE(w.matching("warning: The folder does not exist: " + work.path() + "/no/such/folder").size(), 1);
        QCOMPARE(w->gitProcess->workDir, path);
    }

    void cloneArguments_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("opt");
        QTest::addColumn<QStringList>("expected");
        const QString url = "https://example.com/project.git";
        QTest::newRow("plain") << url << "" << QStringList{"clone", "--origin", "origin", "--", url};
        QTest::newRow("branch") << url << " -b dev" << QStringList{"clone", "--origin", "origin", "-b", "dev", "--", url};
        QTest::newRow("submodules") << url << " --recurse-submodules"
                                    << QStringList{"clone", "--origin", "origin", "--recurse-submodules", "--", url};
        QTest::newRow("both") << url << " -b dev --recurse-submodules"
                              << QStringList{"clone", "--origin", "origin", "-b", "dev", "--recurse-submodules", "--", url};
        QTest::newRow("-b without a branch") << url << " -b" << QStringList{"clone", "--origin", "origin", "--", url};
        QTest::newRow("url as an option") << "--upload-pack=touch pwned" << "" << QStringList{};
        QTest::newRow("dash url") << "-x" << " -b dev" << QStringList{};
        QTest::newRow("branch as an option") << url << " -b --upload-pack=x" << QStringList{};
    }

    void cloneArguments()
    {
        QFETCH(QString, url);
        QFETCH(QString, opt);
        QFETCH(QStringList, expected);
        QCOMPARE(GitProcess::cloneArguments(url, opt), expected);
    }

    void cloneLandsInTheFolder()
    {
        Repo origin(true);
        Clone seed(origin.path());
        Repo seedRepo(seed.path());
        seedRepo.commitFile("a.txt", "a\n", "first");
        seed.git({"push", "-q", "origin", "main"});
        seed.git({"push", "-q", "origin", "main:dev"});

        const QString target = freshFolder("clones");
        Window w(true);
        w->gitProcess->runCloneRepo(origin.path(), target, " -b dev");
        QCOMPARE(w->gitProcess->workDir, QString()); // until its tab is there
        QVERIFY(w.idle());
        QCOMPARE(w->repoTab->count(), 1);
        QCOMPARE(w->repoTab->repoAt(0)->path, target + "/origin");
        QCOMPARE(w->gitProcess->workDir, target + "/origin");
        QVERIFY(QFileInfo(target + "/origin/a.txt").isFile());
        QCOMPARE(run(target + "/origin", {"rev-parse", "--abbrev-ref", "HEAD"}).trimmed(), QString("dev"));
        QVERIFY(w.matching("Git error").isEmpty());
    }

    void cloneRefusesOptionsAndHidesCredentials()
    {
        const QString target = freshFolder("refused");
        const QString marker = work.path() + "/pwned";
        Window w(true);
        w->gitProcess->runCloneRepo("--upload-pack=touch " + marker, target, "");
        QVERIFY(w->gitProcess->isIdle());
        QCOMPARE(w.matching("warning: Clone refused").size(), 1);
        QVERIFY(QDir(target).isEmpty());

        // Nothing listens on port 1: git fails at once, quoting the URL.
        w->gitProcess->runCloneRepo("http://alice:s3cret@127.0.0.1:1/project.git", target, "");
        QVERIFY(w.idle());
        QVERIFY(!w.matching("Git error").isEmpty());
        QVERIFY(w.matching("s3cret").isEmpty());
        QVERIFY(w.matching("alice").isEmpty());
        QVERIFY(!readFile("logfile").contains("s3cret"));
        QVERIFY(!QFileInfo::exists(marker));
    }

    void hideCredentials_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("user and password") << "fatal: unable to access 'https://bob:pw@host/x.git/'"
                                           << "fatal: unable to access 'https://***@host/x.git/'";
        QTest::newRow("user only") << "ssh://git@host/x" << "ssh://***@host/x";
        QTest::newRow("no credentials") << "https://host/a@b" << "https://host/a@b";
        QTest::newRow("two urls") << "http://a:b@h1 and https://c:d@h2/" << "http://***@h1 and https://***@h2/";
    }

    void hideCredentials()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(GitProcess::hideCredentials(text), expected);
    }

    void fetchedLines_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("expected");
        // History lines written with ";" for the NUL that separates their fields.
        auto h = [](QString line) { return line.replace(';', QChar(0)); };
        const QString a = h("aaaa111;A;d;first;;;");
        const QString b = h("bbbb222;A;d;second;aaaa111;;");
        const QString c = h("cccc333;A;d;third;bbbb222;;");
        const QString d = h("dddd444;A;d;fourth;cccc333;;");
        QTest::newRow("nothing new") << QStringList{b, a} << QStringList{b, a} << QStringList{};
        QTest::newRow("two new, oldest first") << QStringList{b, a} << QStringList{d, c, b, a} << QStringList{c, d};
        QTest::newRow("hash quoted in an old subject is still new")
            << QStringList{h("eeee555;A;d;revert cccc333 and dddd444;bbbb222;;"), b, a} << QStringList{d, c, b, a}
            << QStringList{c, d};
        QTest::newRow("longer abbreviation after the fetch is the same commit")
            << QStringList{b, a} << QStringList{h("bbbb2222;A;d;second;aaaa1111;;"), h("aaaa1111;A;d;first;;;")}
            << QStringList{};
        QTest::newRow("git messages are skipped") << QStringList{"fatal: no remote", a}
                                                  << QStringList{"warning: x", b, a} << QStringList{b};
        QTest::newRow("failed fetch, equal histories") << QStringList{} << QStringList{} << QStringList{};
    }

    void fetchedLines()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QStringList, expected);
        QCOMPARE(GitProcess::fetchedLines(before, after), expected);
    }

    void fetchAddsArrivedCommitsToItsOwnTab()
    {
        Repo origin(true);
        Clone mine(origin.path());
        Repo mineRepo(mine.path());
        mineRepo.commitFile("a.txt", "a\n", "base");
        mine.git({"push", "-q", "origin", "main"});
        Clone theirs(origin.path());
        Repo theirsRepo(theirs.path());
        QStringList pushed;
        for (int i = 0; i < 5; ++i)
            pushed << theirsRepo.commitFile("b.txt", QByteArray::number(i), "remote " + QString::number(i));
        theirs.git({"push", "-q", "origin", "main"});

        const QString other = TabsFixture::makeRepo(work.path(), "looking", 1);
        Window w(true);
        w->gitProcess->runOpenRepo(mine.path());
        w->gitProcess->runOpenRepo(other);
        QVERIFY(w.idle());
        QCOMPARE(w->gitProcess->workDir, other);
        const int rowsBefore = w->graphLayout->histories.value(mine.path()).size();

        w->gitProcess->runFetch(mine.path());
        QVERIFY(w.idle());

        OneRepo *mineTab = w->repoTab->repoAt(0);
        QCOMPARE(mineTab->path, mine.path());
        QCOMPARE(mineTab->fetchedCount, 5);
        QCOMPARE(w->repoTab->repoAt(1)->fetchedCount, 0);
        // The user's repository stays the current one.
        QCOMPARE(w->gitProcess->workDir, other);
        QCOMPARE(w->graphLayout->currentRepo, other);
        const QList<CommitInfo *> rows = w->graphLayout->histories.value(mine.path());
        // The tab in the background keeps the arrived commits, newest on top.
        QCOMPARE(rows.size(), rowsBefore + 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(rows.at(i)->hash, pushed.at(4 - i));

        // A second fetch brings nothing.
        w->gitProcess->runFetch(mine.path());
        QVERIFY(w.idle());
        QCOMPARE(mineTab->fetchedCount, 5);

        emit w->repoTab->tabBarClicked(0);
        QCOMPARE(mineTab->fetchedCount, 0);
        // No badge left: a clear one keeps the tab's width.
        QCOMPARE(w->repoTab->tabIcon(0).pixmap(20, 20).toImage().pixelColor(0, 0).alpha(), 0);
    }
};

QTEST_MAIN(TstRepoOpen)
#include "tst_repoopen.moc"
