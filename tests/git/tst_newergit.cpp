// The client with the system's git and with newer ones: refs kept in a
// reftable (git 2.55's --ref-format=reftable, git 3.0's default), made in a
// terminal, show within a moment; a stopped pick is said as git left it; a
// merge that fast-forwards says that its message was not used.
#include "commitInfo.h"
#include "commitLayout.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "mainwindow.h"
#include "testSupport.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace TestSupport;

class TstNewerGit : public QObject {
    Q_OBJECT
    WorkFolder work;

    // The git of a row first on PATH (an empty version: the system's); false
    // with the test skipped when it is not built.
    static bool pick(const QString &version)
    {
        QString why;
        const QString bin = version.isEmpty() ? QString() : newerGit(version, &why);
        useGit(bin);
        return version.isEmpty() || !bin.isEmpty();
    }
    static void skipUnbuilt(const QString &version)
    {
        QString why;
        if (!version.isEmpty() && newerGit(version, &why).isEmpty())
            QSKIP(qPrintable(why));
    }

    static bool open(Window &fx, const QString &path)
    {
        fx.git()->runOpenRepo(path);
        return fx.settled() && fx.git()->workDir == path;
    }
    static QList<CommitInfo *> rows(Window &fx, const QString &path)
    {
        return fx.window->graphLayout->histories.value(path);
    }
    // The labels of the row of rev, branches then tags; none when no row is rev's.
    static QStringList labels(Window &fx, const QString &path, const QString &rev)
    {
        const QString hash = run(path, {"rev-parse", "--short", rev}).trimmed();
        for (CommitInfo *row : rows(fx, path))
            if (row->hash == hash)
                return row->branches + row->tags;
        return {};
    }
    static bool anyRowHas(Window &fx, const QString &path, const QString &label)
    {
        for (CommitInfo *row : rows(fx, path))
            if (row->branches.contains(label) || row->tags.contains(label))
                return true;
        return false;
    }

    // Two commits in a repository of its own, a bare copy as origin and a
    // clone of it in base/repo (refFormat: its ref storage, empty: git's default).
    static QString cloneWithOrigin(const QString &base, const QString &refFormat)
    {
        const QString seed = base + "/seed";
        QDir().mkpath(seed);
        run(seed, {"init", "-q", "-b", "main"});
        writeFile(seed + "/a.txt", "1\n");
        run(seed, {"add", "--", "a.txt"});
        run(seed, {"commit", "-q", "-m", "one"});
        writeFile(seed + "/a.txt", "2\n");
        run(seed, {"commit", "-q", "-a", "-m", "two"});
        run(base, {"clone", "-q", "--bare", "--", seed, base + "/origin.git"});
        QStringList clone{"clone", "-q"};
        if (!refFormat.isEmpty())
            clone << "--ref-format=" + refFormat;
        run(base, clone + QStringList{"--", base + "/origin.git", base + "/repo"});
        const QString repo = base + "/repo";
        run(repo, {"config", "user.name", "Test Author"});
        run(repo, {"config", "user.email", "author@example.com"});
        return repo;
    }

private slots:
    void initTestCase() { isolateGit(); }
    void cleanup() { useGit(QString()); }

    // A ref made in a terminal shows without a return to the window, within
    // a moment, whatever storage git keeps the refs in.
    void refsMadeInATerminalShow_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("refFormat"); // of the clone; "migrate": migrated to reftable once open
        QTest::addColumn<QString>("storage");   // what git says it keeps the refs in
        QTest::newRow("system git, files") << "" << "" << "";
        QTest::newRow("git 2.55, reftable clone") << "2.55" << "reftable" << "reftable";
        QTest::newRow("git 2.55, migrated while open") << "2.55" << "migrate" << "reftable";
        QTest::newRow("git 3.0 defaults") << "3.0" << "" << "reftable";
    }
    void refsMadeInATerminalShow()
    {
        QFETCH(QString, version);
        QFETCH(QString, refFormat);
        QFETCH(QString, storage);
        skipUnbuilt(version);
        QVERIFY(pick(version));
        QTemporaryDir base;
        const QString repo = cloneWithOrigin(base.path(), refFormat == "migrate" ? QString() : refFormat);
        Window fx;
        QVERIFY(open(fx, repo));
        if (refFormat == "migrate") {
            int code = 0;
            run(repo, {"refs", "migrate", "--ref-format=reftable"}, true, &code);
            QCOMPARE(code, 0);
            QVERIFY(fx.settled());
        }
        if (!storage.isEmpty())
            QCOMPARE(run(repo, {"rev-parse", "--show-ref-format"}).trimmed(), storage);

        // Each step as a user types it, and what the history then shows.
        struct Step {
            QStringList command;
            std::function<bool()> shown;
        };
        const QList<Step> steps{
            {{"branch", "b1"}, [&] { return labels(fx, repo, "HEAD").contains("b1"); }},
            {{"tag", "t1"}, [&] { return labels(fx, repo, "HEAD").contains("t1"); }},
            {{"tag", "-a", "-m", "note", "t2", "HEAD~1"}, [&] { return labels(fx, repo, "HEAD~1").contains("t2"); }},
            {{"tag", "-d", "t1"}, [&] { return !anyRowHas(fx, repo, "t1"); }},
            {{"update-ref", "refs/heads/u1", "HEAD~1"}, [&] { return labels(fx, repo, "HEAD~1").contains("u1"); }},
            {{"switch", "-q", "-c", "s1"}, [&] { return labels(fx, repo, "HEAD").contains("s1"); }},
            {{"commit", "-q", "--allow-empty", "-m", "three"},
             [&] { return !rows(fx, repo).isEmpty() && rows(fx, repo).first()->hash == run(repo, {"rev-parse", "--short", "HEAD"}).trimmed(); }},
            {{"push", "-q", "origin", "s1"}, [&] { return labels(fx, repo, "HEAD").contains("origin/s1"); }},
        };
        for (const Step &step : steps) {
            int code = 0;
            run(repo, step.command, true, &code);
            QCOMPARE(code, 0);
            QTRY_VERIFY2_WITH_TIMEOUT(step.shown(), qPrintable("git " + step.command.join(' ') + " not shown"), 2000);
        }
        QVERIFY(fx.settled());
    }

    // A cherry-pick or revert stopped by a conflict, under every git: the
    // note says it, the box holds git's prepared message.
    void stoppedPickIsSaid_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("message");
        for (const QString &version : {QString(), QString("2.55"), QString("3.0")}) {
            const QString name = version.isEmpty() ? "system git" : "git " + version;
            QTest::newRow(qPrintable(name + ", cherry-pick"))
                << version << QStringList{"cherry-pick", "side~1"} << "Cherry-pick in progress: committing concludes it"
                << "side change";
            QTest::newRow(qPrintable(name + ", cherry-pick series"))
                << version << QStringList{"cherry-pick", "main..side"}
                << "Cherry-pick in progress: commit, then run \"git cherry-pick --continue\" to go on"
                << "side change";
            QTest::newRow(qPrintable(name + ", revert"))
                << version << QStringList{"revert", "HEAD~1"} << "Revert in progress: committing concludes it"
                << "Revert \"main change\"\n\nThis reverts commit %1.";
        }
    }
    void stoppedPickIsSaid()
    {
        QFETCH(QString, version);
        QFETCH(QStringList, start);
        QFETCH(QString, note);
        QFETCH(QString, message);
        skipUnbuilt(version);
        QVERIFY(pick(version));
        Repo repo;
        // git 3.0 makes a reftable of itself; 2.55 is asked to.
        if (version == "2.55")
            repo.git({"refs", "migrate", "--ref-format=reftable"});
        repo.commitFile("f.txt", "base\n", "base");
        repo.git({"checkout", "-q", "-b", "side"});
        repo.commitFile("f.txt", "side\n", "side change");
        repo.commitFile("g.txt", "more\n", "more on side");
        repo.git({"checkout", "-q", "main"});
        repo.commitFile("f.txt", "main\n", "main change");
        repo.commitFile("f.txt", "later\n", "later");
        message = message.arg(repo.git({"rev-parse", "main~1"}).trimmed());
        int code = 0;
        repo.git(start, &code);
        QVERIFY2(code != 0, "the fixture must stop on a conflict");
        if (!version.isEmpty())
            QCOMPARE(repo.git({"rev-parse", "--show-ref-format"}).trimmed(), QString("reftable"));

        Window fx;
        QVERIFY(open(fx, repo.path()));
        CommitLayout *pane = fx.window->commitLayout;
        QVERIFY(waitFor([&] { return !pane->commitButton->isHidden(); }));
        QCOMPARE(pane->messageEdit->toPlainText(), message);
        QVERIFY(!pane->operationLabel->isHidden());
        QCOMPARE(pane->operationLabel->text(), note);
    }

    // A merge with a message that fast-forwards makes no commit: said, with
    // the message it did not use; a merge that commits says nothing of it.
    void fastForwardMergeSaysItsMessageWasNotUsed_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("diverged");
        for (const QString &version : {QString(), QString("3.0")}) {
            const QString name = version.isEmpty() ? "system git" : "git " + version;
            QTest::newRow(qPrintable(name + ", fast-forward")) << version << false;
            QTest::newRow(qPrintable(name + ", merge commit")) << version << true;
        }
    }
    void fastForwardMergeSaysItsMessageWasNotUsed()
    {
        QFETCH(QString, version);
        QFETCH(bool, diverged);
        skipUnbuilt(version);
        QVERIFY(pick(version));
        Repo repo;
        repo.commitFile("a.txt", "1\n", "one");
        repo.git({"checkout", "-q", "-b", "side"});
        const QString side = repo.commitFile("s.txt", "1\n", "on side");
        repo.git({"checkout", "-q", "main"});
        if (diverged)
            repo.commitFile("a.txt", "2\n", "on main");
        Window fx;
        QVERIFY(open(fx, repo.path()));
        fx.messages.clear();
        fx.git()->runMerge("side", 0, false, "Bring in side");
        QVERIFY(fx.settled());
        const QString said = "The merge of side fast-forwarded: no merge commit was made, so its message was not used";
        if (diverged) {
            QCOMPARE(repo.git({"log", "-1", "--format=%s"}).trimmed(), QString("Bring in side"));
            QVERIFY2(fx.matching("fast-forward").isEmpty(), qPrintable(fx.messages.join('\n')));
        } else {
            QCOMPARE(repo.head(), side);
            QVERIFY2(fx.said("info", said), qPrintable(fx.messages.join('\n')));
            QCOMPARE(fx.matching(said).size(), 1);
        }
    }
};

QTEST_MAIN(TstNewerGit)
#include "tst_newergit.moc"
