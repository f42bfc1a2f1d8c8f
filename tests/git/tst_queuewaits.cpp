// What the user's actions wait for: remotes that never answer, hooks and
// credential helpers that sleep; when each action lands, and what the status
// bar says meanwhile. Real git, a real HTTP listener on 127.0.0.1, a real main
// window. The order of actions and background work: tst_queueorder.
#include "commitInfo.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "mainwindow.h"
#include "repoTab.h"
#include "smallDisk.h"
#include "statusBar.h"
#include "tabsFixture.h"
#include "testSupport.h"
#include "updateTestServer.h"

#include <QDirIterator>
#include <QScopeGuard>
#include <QtTest>

using namespace TestSupport;

class TstQueueWaits : public QObject {
    Q_OBJECT
    WorkFolder work;

    static int count(const Window &w, const QString &part) { return int(w.matching(part).size()); }
    static QString note(const Window &w) { return w->appStatusBar->waitLabel->isVisible() ? w->appStatusBar->waitLabel->text() : QString(); }
    static bool stopShown(const Window &w) { return w->appStatusBar->stopButton->isVisible(); }
    // Lock files git left in a repository's own folder.
    static QStringList locks(const QString &repo)
    {
        QStringList found;
        QDirIterator it(repo + "/.git", {"*.lock"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }
    // Whether the process of that id still runs (a zombie has ended).
    static bool running(const QByteArray &pid)
    {
        const QByteArray stat = readFile("/proc/" + QString::fromLatin1(pid) + "/stat");
        const qsizetype close = stat.lastIndexOf(')');
        return close > 0 && stat.mid(close + 2, 1) != "Z";
    }
    static bool fetchQueued(GitProcess *git)
    {
        for (Request *r : git->requests)
            if (r->name == "RunFetch")
                return true;
        return false;
    }
    // An executable script.
    static void script(const QString &path, const QByteArray &body)
    {
        writeFile(path, "#!/bin/sh\n" + body);
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    }
    QString makeRepo(const QString &name)
    {
        const QString path = TabsFixture::makeRepo(work.path(), name, 1);
        return path;
    }

private slots:
    void init()
    {
        GitProcess::limits() = GitProcess::Limits();
        GitProcess::limits().backgroundFetchMs = 4000;
    }
    void cleanup() { GitProcess::limits() = GitProcess::Limits(); }

    // The five-minute fetch hangs on its origin (it never answers, or its
    // credential helper never ends): a stage lands while the fetch is still
    // unfinished; the fetch then ends at its limit with one message, leaving no lock.
    void stageLandsBesideBackgroundFetchThatHangs_data()
    {
        QTest::addColumn<bool>("helper");
        QTest::newRow("origin never answers") << false;
        QTest::newRow("credential helper sleeps") << true;
    }
    void stageLandsBesideBackgroundFetchThatHangs()
    {
        QFETCH(bool, helper);
        UpdateTestServer server;
        UpdateTestServer::Reply reply;
        if (helper)
            reply.status = 401;
        else
            reply.never = true;
        server.setFallback(reply);
        const QString mine = makeRepo(helper ? "asks" : "hangs");
        Repo repo(mine);
        repo.git({"remote", "add", "origin", server.url("/origin.git")});
        if (helper) {
            const QString helperFile = work.path() + "/helper-started";
            script(work.path() + "/slow-helper", "touch '" + helperFile.toUtf8() + "'\nsleep 300\n");
            repo.git({"config", "credential.helper", work.path() + "/slow-helper"});
        }
        Window w(true);
        w->gitProcess->runOpenRepo(mine);
        QVERIFY(w.idle());

        w->graphLayout->refresh();
        // The fetch talks to the origin (or waits for the helper).
        QVERIFY(waitFor([&] { return !server.requests.isEmpty(); }, 20000));
        if (helper)
            QVERIFY(waitFor([&] { return QFile::exists(work.path() + "/helper-started"); }, 20000));
        writeFile(mine + "/new.txt", "new\n");
        w->gitProcess->workDir = mine;
        w->gitProcess->runStageFiles({"new.txt"});
        QVERIFY(waitFor([&] { return isStaged(mine, "new.txt"); }, 20000));
        // Landed before the fetch was over.
        QCOMPARE(count(w, "gave no answer"), 0);
        QVERIFY(fetchQueued(w->gitProcess));

        QVERIFY(w.idle(30000));
        QCOMPARE(count(w, QString("warning: Fetch of %1 gave no answer in 4 s; stopped").arg(helper ? "asks" : "hangs")), 1);
        QCOMPARE(locks(mine), QStringList());
        QCOMPARE(note(w), QString());
        if (helper)
            return;
        // The next refresh tries again, and says no more.
        w->graphLayout->refresh();
        QVERIFY(w.idle(30000));
        QCOMPARE(count(w, "gave no answer"), 1);
        QVERIFY(isStaged(mine, "new.txt"));
    }

    // The five-minute fetch fails on git's side, round after round: said once
    // with git's reason, not again while the same failure repeats; once it
    // works again that is said, and the history follows origin again.
    void failingFetchIsSaidOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("origin moved away") << "moved" << "does not appear to be a git repository";
        QTest::newRow("repository disk full") << "full" << "unpack-objects failed";
        QTest::newRow("ref naming a missing object") << "missing" << "not our ref";
    }
    void failingFetchIsSaidOnce()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        SmallDisk disk(4);
        if (kind == "full" && !disk.mounted())
            QSKIP("no small disk can be mounted here");
        Repo origin(true);
        const QString pusher = makeRepo("pusher-" + kind);
        Repo(pusher).git({"remote", "add", "origin", origin.path()});
        Repo(pusher).git({"push", "-q", "origin", "main"});
        const QString name = "fetching-" + kind;
        const QString mine = (kind == "full" ? disk.path() : work.path()) + "/" + name;
        run(work.path(), {"clone", "-q", origin.path(), mine});
        const QString away = origin.path() + "-away";
        if (kind == "moved") {
            QVERIFY(QDir().rename(origin.path(), away));
        } else if (kind == "missing") {
            // A ref whose commit is then taken out of the store, however git keeps its refs.
            const QString tree = origin.git({"mktree"}).trimmed();
            const QString id = origin.git({"commit-tree", "-m", "gone", tree}).trimmed();
            origin.git({"update-ref", "refs/heads/broken", id});
            QVERIFY(QFile::remove(origin.path() + "/objects/" + id.left(2) + "/" + id.mid(2)));
        } else {
            QVERIFY(disk.fill(256 * 1024));
            // A megabyte that does not compress: more than the disk has left.
            Repo(pusher).commitFile("big.bin", SmallDisk::incompressible(1024 * 1024), "big");
            Repo(pusher).git({"push", "-q", "origin", "main"});
        }
        Window w(true);
        w->gitProcess->runOpenRepo(mine);
        QVERIFY(w.idle());

        const QString failed = "warning: Fetch of " + name + " failed: ";
        for (int round = 0; round < 2; ++round) {
            w->graphLayout->refresh();
            QVERIFY(w.idle(60000));
            QCOMPARE(count(w, failed), 1);
        }
        QVERIFY2(w.matching(failed).value(0).contains(reason), qPrintable(w.messages.join("\n")));

        if (kind == "moved")
            QVERIFY(QDir().rename(away, origin.path()));
        else if (kind == "missing")
            origin.git({"update-ref", "-d", "refs/heads/broken"});
        else
            disk.empty();
        const QString arrived = Repo(pusher).commitFile("after.txt", "after\n", "after");
        Repo(pusher).git({"push", "-q", "origin", "main"});
        for (int round = 0; round < 2; ++round) {
            w->graphLayout->refresh();
            QVERIFY(w.idle(60000));
            QCOMPARE(count(w, "info: Fetch of " + name + " works again"), 1);
        }
        QCOMPARE(count(w, failed), 1);
        QCOMPARE(count(w, "Fetch of " + name), 2);
        QVERIFY(waitFor([&] {
            for (CommitInfo *row : w->graphLayout->histories.value(mine))
                if (row->hash == arrived)
                    return true;
            return false;
        }));
    }

    // A pre-commit hook that does not end in tab A: a stage in tab B waits its
    // turn, and the status bar says what it waits for until it runs. The
    // commit ends with its hook, or when the user stops it past the long limit.
    void waitBehindHookIsSaid_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("hook ends") << false;
        QTest::newRow("user stops it") << true;
    }
    void waitBehindHookIsSaid()
    {
        QFETCH(bool, stop);
        GitProcess::limits().longCommandMs = 1500;
        const QString a = makeRepo(stop ? "stopped" : "hooked");
        const QString b = makeRepo(stop ? "other" : "beside");
        const QString release = work.path() + (stop ? "/never" : "/release-hook");
        QDir().mkpath(a + "/.git/hooks");
        // The hook waits on a child of its own, as hooks that run a build or a linter do.
        const QString childPid = work.path() + (stop ? "/stopped-child.pid" : "/hooked-child.pid");
        script(a + "/.git/hooks/pre-commit", "(while [ ! -e '" + release.toUtf8() + "' ]; do sleep 0.02; done) &\n"
                                             "echo $! > '" + childPid.toUtf8() + "'\nwait\n");
        // Whatever is left of the hook ends with the test.
        const auto releaseAtEnd = qScopeGuard([release, childPid] {
            writeFile(release, "");
            waitFor([&] { return !running(readFile(childPid).trimmed()); }, 10000);
        });
        writeFile(a + "/a.txt", "a\n");
        Repo(a).git({"add", "--", "a.txt"});
        const QString headBefore = Repo(a).head();
        Window w(true);
        w->gitProcess->runOpenRepo(a);
        w->gitProcess->runOpenRepo(b);
        QVERIFY(w.idle());

        w->gitProcess->workDir = a;
        w->gitProcess->runCommit("Add a");
        writeFile(b + "/b.txt", "b\n");
        w->gitProcess->workDir = b;
        w->gitProcess->runStageFiles({"b.txt"});
        const QString waiting = QString("Waiting for git: pre-commit hook of %1…").arg(QFileInfo(a).fileName());
        QVERIFY(waitFor([&] { return note(w) == waiting; }, 20000));
        QVERIFY(stopShown(w));
        QVERIFY(!isStaged(b, "b.txt"));

        if (stop) {
            QVERIFY(waitFor([&] { return w.said("warning", "Pre-commit hook of stopped has run for"); }, 20000));
            w->appStatusBar->stopButton->click();
        } else {
            writeFile(release, "");
        }
        QVERIFY(waitFor([&] { return isStaged(b, "b.txt"); }, 20000));
        QVERIFY(w.idle());
        QCOMPARE(note(w), QString());
        QVERIFY(!stopShown(w));
        QCOMPARE(Repo(a).head() != headBefore, !stop);
        QCOMPARE(w.said("warning", "Stopped: pre-commit hook of stopped"), stop);
        QCOMPARE(locks(a), QStringList());
        QCOMPARE(w.said("warning", "has run for"), stop);
        // Stop reached the hook's child too: nothing of the commit runs on.
        const QByteArray child = readFile(childPid).trimmed();
        QVERIFY(!child.isEmpty());
        QVERIFY2(waitFor([&] { return !running(child); }, 10000), child.constData());
    }

    // A commit held by a pre-commit hook, nothing queued behind it: the status
    // bar says what it waits for and offers Stop after a second, while the
    // hook still waits (the long-run report comes much later), and clears
    // once the hook lets the commit through.
    void ownActionHeldByHookIsSaid()
    {
        const QString a = makeRepo("alone");
        const QString release = work.path() + "/release-alone";
        const QString started = work.path() + "/hook-started";
        QDir().mkpath(a + "/.git/hooks");
        // Bounded, and released whatever the test's end, so that a failed run
        // leaves no hook behind.
        script(a + "/.git/hooks/pre-commit", "touch '" + started.toUtf8() + "'\nn=0\nwhile [ ! -e '"
                                                   + release.toUtf8() + "' ] && [ $n -lt 15000 ]; do sleep 0.02; n=$((n+1)); done\n");
        const auto letGo = qScopeGuard([&] { writeFile(release, ""); });
        writeFile(a + "/a.txt", "a\n");
        Repo(a).git({"add", "--", "a.txt"});
        const QString headBefore = Repo(a).head();
        Window w(true);
        w->gitProcess->runOpenRepo(a);
        QVERIFY(w.idle());
        QVERIFY(GitProcess::limits().longCommandMs >= 60000);

        w->gitProcess->workDir = a;
        w->gitProcess->runCommit("Add a");
        QVERIFY(waitFor([&] { return QFile::exists(started); }, 20000));
        // No action of the user's behind it (the client's own reads may be).
        for (int i = w->gitProcess->currentRequest + 1; i < w->gitProcess->requests.size(); ++i)
            QVERIFY(w->gitProcess->requests.at(i)->background);
        QVERIFY(waitFor([&] { return note(w) == "Waiting for git: pre-commit hook of alone…"; }, 20000));
        QVERIFY(stopShown(w));
        QVERIFY(!w.said("warning", "has run for"));
        QCOMPARE(Repo(a).head(), headBefore);

        writeFile(release, "");
        QVERIFY(w.idle());
        QCOMPARE(note(w), QString());
        QVERIFY(!stopShown(w));
        QVERIFY(Repo(a).head() != headBefore);
    }

    // A pull the user asked for, from an origin that never answers: the status
    // bar says it waits for the remote and offers Stop; git's own bound ends it
    // when the user does not.
    void userPullWaitsForRemote_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("git's bound ends it") << false;
        QTest::newRow("user stops it") << true;
    }
    void userPullWaitsForRemote()
    {
        QFETCH(bool, stop);
        GitProcess::limits().lowSpeedTimeS = stop ? 600 : 3;
        UpdateTestServer server;
        UpdateTestServer::Reply never;
        never.never = true;
        server.setFallback(never);
        const QString mine = makeRepo(stop ? "pullstop" : "pullbound");
        Repo(mine).git({"remote", "add", "origin", server.url("/origin.git")});
        Window w(true);
        w->gitProcess->runOpenRepo(mine);
        QVERIFY(w.idle());
        w->gitProcess->workDir = mine;
        w->gitProcess->runPull("");
        const QString waiting = QString("Waiting for the remote: pull of %1…").arg(QFileInfo(mine).fileName());
        QVERIFY(waitFor([&] { return note(w) == waiting; }, 20000));
        QVERIFY(stopShown(w));
        if (stop)
            w->appStatusBar->stopButton->click();
        QVERIFY(w.idle(30000));
        QCOMPARE(note(w), QString());
        QCOMPARE(w.said("warning", "Stopped: pull of pullstop"), stop);
        QVERIFY(w.said("warning", "Error: "));
        QCOMPARE(locks(mine), QStringList());
    }

    // Network commands get ssh and HTTP bounds unless the user chose their own:
    // what ssh was started with, and git's own words on the HTTP bound it kept.
    void networkBoundsUnlessUsersOwn_data()
    {
        QTest::addColumn<QString>("remote"); // "ssh", or "http": an origin on 127.0.0.1 that never answers
        QTest::addColumn<QStringList>("config"); // key and value set in the repository
        QTest::addColumn<QByteArray>("environment");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("absent");
        QTest::newRow("client's bounds") << "ssh" << QStringList() << QByteArray()
                                         << QStringList{"ConnectTimeout=30", "ServerAliveInterval=15", "ServerAliveCountMax=4"}
                                         << QString();
        QTest::newRow("core.sshCommand") << "ssh" << QStringList{"core.sshCommand", "ssh -o User=configured"}
                                         << QByteArray() << QStringList{"User=configured"} << "ConnectTimeout";
        QTest::newRow("GIT_SSH_COMMAND") << "ssh" << QStringList() << QByteArray("ssh -o User=environment")
                                         << QStringList{"User=environment"} << "ConnectTimeout";
        QTest::newRow("client's HTTP bound") << "http" << QStringList() << QByteArray()
                                             << QStringList{"transferred the last 3 seconds"} << QString();
        QTest::newRow("http.lowSpeedTime") << "http" << QStringList{"http.lowSpeedTime", "1"} << QByteArray()
                                           << QStringList{"transferred the last 1 seconds"} << "the last 3 seconds";
    }
    void networkBoundsUnlessUsersOwn()
    {
        QFETCH(QString, remote);
        QFETCH(QStringList, config);
        QFETCH(QByteArray, environment);
        QFETCH(QStringList, expected);
        QFETCH(QString, absent);
        GitProcess::limits().lowSpeedTimeS = 3;
        UpdateTestServer server;
        UpdateTestServer::Reply never;
        never.never = true;
        server.setFallback(never);
        QTemporaryDir bin;
        const QString log = bin.path() + "/ssh.log";
        script(bin.path() + "/ssh", "echo \"$@\" >> '" + log.toUtf8() + "'\nexit 1\n");
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8() + ":" + path);
        if (!environment.isEmpty())
            qputenv("GIT_SSH_COMMAND", environment);
        Repo repo;
        if (!config.isEmpty())
            repo.git({"config", config.at(0), config.at(1)});
        QString seen;
        {
            GitProcess git; // takes the environment as it is now
            auto *r = new Request;
            r->path = repo.path();
            r->commands = {{"ls-remote", remote == "ssh" ? "ssh://example.invalid/x.git" : server.url("/x.git")}};
            r->done = [&seen](Request *done) { seen = QString::fromUtf8(done->stderrs.value(0)); };
            git.addRequest(r);
            QVERIFY(waitFor([&] { return git.isIdle(); }, 20000));
        }
        qputenv("PATH", path);
        qunsetenv("GIT_SSH_COMMAND");
        seen += "\n" + QString::fromUtf8(readFile(log));
        for (const QString &part : expected)
            QVERIFY2(seen.contains(part), qPrintable(seen));
        if (!absent.isEmpty())
            QVERIFY2(!seen.contains(absent), qPrintable(seen));
    }
};

QTEST_MAIN(TstQueueWaits)
#include "tst_queuewaits.moc"
