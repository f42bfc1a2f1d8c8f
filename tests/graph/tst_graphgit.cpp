// The history graph kept up to date by the real git layer: uncommitted
// changes, commits, fetches and a hard reset, each checked lane by lane.
#include "graphEditSupport.h"
#include "mainwindow.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QStandardPaths>
#include <QtTest>

using namespace GraphEdit;
using namespace TestSupport;

class TstGraphGit : public QObject {
    Q_OBJECT
    QTemporaryDir work;
    QString startDir;
    MainWindow *window = nullptr;
    Clock clock;

    GitProcess *git() { return window->gitProcess; }
    GraphLayout *graph() { return window->graphLayout; }
    // The client's last word: queue idle, no folder or ref change waiting and
    // no history being read again (the re-read a merge's ref change brings).
    bool settle() { return settled(window); }
    Rows rows(const QString &path) { return graph()->histories.value(path); }

    QString commit(const Repo &repo, const QString &file, const QByteArray &content, const QString &message)
    {
        clock.tick();
        return repo.commitFile(file, content, message);
    }
    bool open(const QString &path)
    {
        git()->runOpenRepo(path);
        return settle() && graph()->currentRepo == path;
    }
    QString problem(const QString &path) { return check(graph(), path); }

private slots:
    void initTestCase()
    {
        isolateGit();
        startDir = QDir::currentPath();
        QDir::setCurrent(work.path());
        qputenv("QUILBERN_SETTINGS", (work.path() + "/settings.ini").toUtf8());
        Clock::forTheClient();
        window = new MainWindow();
    }
    void cleanupTestCase()
    {
        delete window;
        QDir::setCurrent(startDir);
    }

    void editThenClean()
    {
        Repo repo;
        commit(repo, "a.txt", "1\n", "one");
        repo.git({"checkout", "-q", "-b", "side"});
        commit(repo, "s.txt", "1\n", "side");
        repo.git({"checkout", "-q", "main"});
        commit(repo, "a.txt", "2\n", "two");
        QVERIFY(open(repo.path()));
        finish(graph(), rows(repo.path()));
        const QList<RowShot> before = shoot(rows(repo.path()));
        QVERIFY(rows(repo.path()).first()->current);

        repo.write("a.txt", "3\n");
        git()->runUncommited(repo.path());
        QVERIFY(settle());
        QCOMPARE(rows(repo.path()).first()->hash, QString("------"));
        QCOMPARE(graph()->view->model()->rowCount(), before.size() + 1);
        QString p = problem(repo.path());
        QVERIFY2(p.isEmpty(), qPrintable(p));

        repo.git({"checkout", "--", "a.txt"});
        git()->runUncommited(repo.path());
        QVERIFY(settle());
        finish(graph(), rows(repo.path()));
        p = describe(shoot(rows(repo.path())), before);
        QVERIFY2(p.isEmpty(), qPrintable(p));
        QCOMPARE(graph()->view->model()->rowCount(), before.size());
    }

    void editThenCommitTwice()
    {
        Repo repo;
        commit(repo, "a.txt", "1\n", "one");
        QVERIFY(open(repo.path()));
        for (int i = 2; i <= 4; ++i) {
            repo.write("a.txt", QByteArray::number(i) + "\n");
            git()->runUncommited(repo.path());
            QVERIFY(settle());
            QCOMPARE(rows(repo.path()).first()->hash, QString("------"));
            repo.git({"add", "--", "a.txt"});
            clock.tick();
            git()->runCommit(QString("commit %1").arg(i));
            if (i == 3) {
                // Two in a row, without a status read between them.
                QVERIFY(settle());
                repo.write("b.txt", "x\n");
                repo.git({"add", "--", "b.txt"});
                clock.tick();
                git()->runCommit("commit 3b");
            }
            QVERIFY(settle());
            const Rows now = rows(repo.path());
            QCOMPARE(now.first()->hash, repo.head());
            QVERIFY(now.first()->current);
            QVERIFY(now.first()->elements.join(" ").contains("circle-current"));
            QCOMPARE(now.first()->branches, QStringList{"main"});
            for (int r = 1; r < now.size(); ++r) {
                QVERIFY(!now.at(r)->current);
                QVERIFY(!now.at(r)->branches.contains("main"));
            }
            const QString p = problem(repo.path());
            QVERIFY2(p.isEmpty(), qPrintable(p));
        }
        QCOMPARE(rows(repo.path()).size(), 5);
    }

    void fetchOfTwoBranches()
    {
        Repo origin(true);
        Repo seed;
        commit(seed, "a.txt", "1\n", "one");
        commit(seed, "a.txt", "2\n", "two");
        seed.git({"remote", "add", "origin", origin.path()});
        seed.git({"push", "-q", "origin", "main"});
        Clone mine(origin.path());
        QVERIFY(open(mine.path()));
        const int shownBefore = int(rows(mine.path()).size());

        Clone other(origin.path());
        const auto otherCommit = [&](const QString &file, const QString &message) {
            clock.tick();
            writeFile(other.path() + "/" + file, message.toUtf8());
            other.git({"add", "--", file});
            other.git({"commit", "-q", "-m", message});
        };
        otherCommit("a.txt", "three on main");
        otherCommit("a.txt", "four on main");
        other.git({"checkout", "-q", "-b", "feature", "HEAD~3"});
        otherCommit("f.txt", "feature one");
        other.git({"push", "-q", "origin", "main", "feature"});

        git()->runFetch(mine.path());
        QVERIFY(settle());
        const Rows now = rows(mine.path());
        QCOMPARE(now.size(), shownBefore + 3);
        QVERIFY(hashes(now).contains(other.git({"rev-parse", "--short", "feature"}).trimmed()));
        QVERIFY(hashes(now).contains(other.git({"rev-parse", "--short", "main"}).trimmed()));
        // HEAD stays where it was.
        QCOMPARE(graph()->getCurrentCommit()->hash, mine.git({"rev-parse", "--short", "HEAD"}).trimmed());
        const QString p = problem(mine.path());
        QVERIFY2(p.isEmpty(), qPrintable(p));
    }

    // The reset drops a merge (with its lane to the topic branch) and the
    // commit above it; the untracked file stays.
    void hardResetDropsCommitsWithTheirLanes()
    {
        Repo repo;
        const QString base = commit(repo, "a.txt", "1\n", "base");
        repo.git({"checkout", "-q", "-b", "topic"});
        const QString t1 = commit(repo, "t.txt", "1\n", "topic one");
        repo.git({"checkout", "-q", "main"});
        const QString m1 = commit(repo, "a.txt", "2\n", "main one");
        clock.tick();
        repo.git({"merge", "-q", "--no-ff", "-m", "merge topic", "topic"});
        const QString merge = repo.head();
        const QString m3 = commit(repo, "a.txt", "3\n", "main three");
        repo.write("untracked.txt", "keep me\n");
        QVERIFY(open(repo.path()));
        QCOMPARE(rows(repo.path()).first()->hash, QString("------"));
        QString p = problem(repo.path());
        QVERIFY2(p.isEmpty(), qPrintable(p));

        git()->workDir = repo.path();
        git()->runReset(m1);
        QVERIFY(settle());
        QVERIFY(QFile::exists(repo.path() + "/untracked.txt"));
        const QStringList now = hashes(rows(repo.path()));
        QVERIFY(!now.contains(m3));
        QVERIFY(!now.contains(merge));
        QCOMPARE(now, QStringList({"------", m1, t1, base}));
        QCOMPARE(graph()->getCurrentCommit()->hash, m1);
        QCOMPARE(rows(repo.path()).first()->parents, QStringList{m1});
        QCOMPARE(graph()->view->model()->rowCount(), 4);
        p = problem(repo.path());
        QVERIFY2(p.isEmpty(), qPrintable(p));
        // The branch label went down with HEAD and the selection stays on it.
        finish(graph(), rows(repo.path()));
        CommitInfo *target = rows(repo.path()).at(1);
        QCOMPARE(target->hash, m1);
        QVERIFY(target->branches.contains("main"));
        QVERIFY(target->current);
    }

    // A merge from the history menu: the lane to the merged tip passes the
    // circles of the newer tips beside it, through none of them.
    void mergeFromTheMenu_data()
    {
        QTest::addColumn<bool>("noCommit");
        QTest::newRow("committed") << false;
        QTest::newRow("left pending") << true;
    }
    void mergeFromTheMenu()
    {
        QFETCH(bool, noCommit);
        Repo repo;
        const QString base = commit(repo, "a.txt", "1\n", "base");
        repo.git({"checkout", "-q", "-b", "topic"});
        const QString t1 = commit(repo, "t.txt", "1\n", "topic one");
        repo.git({"checkout", "-q", "-b", "other", base});
        commit(repo, "o.txt", "1\n", "other one");
        repo.git({"checkout", "-q", "-b", "third", base});
        commit(repo, "h.txt", "1\n", "third one");
        repo.git({"checkout", "-q", "main"});
        commit(repo, "a.txt", "2\n", "main two");
        QVERIFY(open(repo.path()));
        git()->workDir = repo.path();
        clock.tick();
        git()->runMerge("topic", 0, noCommit, "merge topic");
        QVERIFY(settle());
        git()->runUncommited(repo.path());
        QVERIFY(settle());
        const Rows now = rows(repo.path());
        if (noCommit) {
            QCOMPARE(now.first()->hash, QString("------"));
            QCOMPARE(now.first()->parents.value(1), t1);
        } else {
            QCOMPARE(now.first()->hash, repo.head());
            QCOMPARE(now.first()->parents.size(), 2);
            QVERIFY(now.first()->current);
        }
        const QString p = problem(repo.path());
        QVERIFY2(p.isEmpty(), qPrintable(p));
        // Read again from git (as the watcher does once the merge moved the
        // refs, sooner or later): git's answer holds the merge, on top as HEAD.
        graph()->reloadFromGit(repo.path());
        QVERIFY(settle());
        const Rows again = rows(repo.path());
        QCOMPARE(hashes(again), QStringList(noCommit ? QStringList{"------"} : QStringList()) + hashes(GraphEdit::historyOf(repo.path())));
        if (!noCommit) {
            QCOMPARE(again.first()->hash, repo.head());
            QVERIFY(again.first()->current);
        }
        const QString q = problem(repo.path());
        QVERIFY2(q.isEmpty(), qPrintable(q));
    }

    // A pull brings commits the history does not show: they appear, HEAD is
    // marked on the pulled commit and the branch label moves up to it.
    void pullShowsThePulledCommits()
    {
        Repo origin(true);
        Repo seed;
        commit(seed, "a.txt", "1\n", "one");
        seed.git({"remote", "add", "origin", origin.path()});
        seed.git({"push", "-q", "origin", "main"});
        Clone mine(origin.path());
        QVERIFY(open(mine.path()));
        Clone other(origin.path());
        for (const char *message : {"two", "three"}) {
            clock.tick();
            writeFile(other.path() + "/a.txt", message);
            other.git({"commit", "-q", "-am", message});
        }
        other.git({"push", "-q", "origin", "main"});
        git()->workDir = mine.path();
        git()->runPull("");
        QVERIFY(settle());
        QVERIFY(settle());
        const QString head = mine.git({"rev-parse", "--short", "HEAD"}).trimmed();
        const Rows now = rows(mine.path());
        QCOMPARE(now.size(), 3);
        QCOMPARE(now.first()->hash, head);
        QVERIFY(now.first()->current);
        QVERIFY(now.first()->branches.contains("main"));
        QCOMPARE(graph()->getCurrentCommit()->hash, head);
        const QString p = problem(mine.path());
        QVERIFY2(p.isEmpty(), qPrintable(p));
    }

    // A commit made in a terminal, then one in the client: both are shown,
    // the newest is HEAD and carries the branch label.
    void outsideCommitThenClientCommit()
    {
        Repo repo;
        commit(repo, "a.txt", "1\n", "one");
        QVERIFY(open(repo.path()));
        graph()->setSelectedCommit(repo.head());
        const QString selected = repo.head();
        const QString outside = commit(repo, "a.txt", "2\n", "made outside");
        // What the folder watcher asks for after the change.
        git()->runGetHead(repo.path());
        QVERIFY(settle());
        QVERIFY(settle());
        QCOMPARE(rows(repo.path()).first()->hash, outside);
        QVERIFY(rows(repo.path()).first()->current);
        // The selection stayed on its commit.
        const QModelIndexList sel = graph()->view->selectionModel()->selectedRows();
        QVERIFY(!sel.isEmpty());
        QCOMPARE(graph()->shownRow(sel.first().row())->hash, selected);

        repo.write("a.txt", "3\n");
        repo.git({"add", "--", "a.txt"});
        clock.tick();
        git()->workDir = repo.path();
        git()->runCommit("made in the client");
        QVERIFY(settle());
        QVERIFY(settle());
        const Rows now = rows(repo.path());
        QCOMPARE(now.first()->hash, repo.head());
        QVERIFY(now.first()->current);
        QCOMPARE(now.first()->branches, QStringList{"main"});
        QCOMPARE(now.size(), 3);
        const QString p = problem(repo.path());
        QVERIFY2(p.isEmpty(), qPrintable(p));
    }

    // A commit made in a terminal while the client reads the history again,
    // after git gave the history and before it gave the refs: it shows all
    // the same, the refs the rows are compared with being never newer than
    // the rows.
    void commitMadeDuringARereadShows()
    {
        Repo repo;
        commit(repo, "a.txt", "1\n", "one");
        QVERIFY(open(repo.path()));
        QVERIFY(settle());
        // git as the client finds it on the search path: after the history
        // log it makes a commit in the repository, once.
        QTemporaryDir bin;
        const QString once = bin.path() + "/once";
        writeFile(once, "");
        const QString real = QStandardPaths::findExecutable("git");
        writeFile(bin.path() + "/git",
                  QString("#!/bin/sh\n'%1' \"$@\"\nrc=$?\n"
                          "if [ \"$1\" = log ] && rm '%2' 2>/dev/null; then\n"
                          "  '%1' -C '%3' commit -q --allow-empty -m 'made meanwhile'\nfi\nexit $rc\n")
                      .arg(real, once, repo.path())
                      .toUtf8());
        QVERIFY(QFile::setPermissions(bin.path() + "/git", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8() + ":" + path);
        graph()->reloadFromGit(repo.path());
        const bool made = waitFor([&] { return !QFile::exists(once); });
        const bool settledAfter = settle();
        qputenv("PATH", path);
        QVERIFY(made);
        QVERIFY(settledAfter);
        QCOMPARE(repo.git({"log", "-1", "--format=%s"}).trimmed(), QString("made meanwhile"));
        const Rows now = rows(repo.path());
        QCOMPARE(now.size(), 2);
        QCOMPARE(now.first()->hash, repo.head());
        QVERIFY(now.first()->current);
        QCOMPARE(now.first()->branches, QStringList{"main"});
        const QString p = problem(repo.path());
        QVERIFY2(p.isEmpty(), qPrintable(p));
    }

    // An old tag checked out beyond the newest 400 commits, with an edit: the
    // uncommitted row's lane runs off the bottom towards HEAD, through a
    // refresh from git as well, and joins no shown row.
    void uncommittedRowOnHeadBeyondTheRows()
    {
        Repo repo;
        QByteArray in;
        for (int i = 1; i <= 405; ++i) {
            const QByteArray when = QByteArray::number(1700000000 + i * 60) + " +0000";
            in += "commit refs/heads/main\nmark :" + QByteArray::number(i) + "\ncommitter A <a@example.com> " + when
                  + "\ndata 2\nc\n";
            if (i > 1)
                in += "from :" + QByteArray::number(i - 1) + "\n";
            in += "M 644 inline f.txt\ndata " + QByteArray::number(QByteArray::number(i).size()) + "\n"
                  + QByteArray::number(i) + "\n\n";
        }
        in += "reset refs/tags/old\nfrom :3\n\n";
        run(repo.path(), {"fast-import", "--quiet"}, true, nullptr, in);
        repo.git({"checkout", "-q", "--detach", "old"});
        const QString head = repo.git({"rev-parse", "--short", "HEAD"}).trimmed();
        repo.write("f.txt", "edited\n");
        QVERIFY(open(repo.path()));
        for (int round = 0; round < 2; ++round) {
            const Rows shown = rows(repo.path());
            QCOMPARE(shown.size(), 401);
            QCOMPARE(shown.first()->hash, QString("------"));
            QCOMPARE(shown.first()->parents, QStringList{head});
            QVERIFY(shown.last()->lanesBelow.contains(head));
            for (CommitInfo *c : shown)
                QVERIFY(!c->current);
            const QString p = problem(repo.path());
            QVERIFY2(p.isEmpty(), qPrintable(p));
            graph()->reloadFromGit(repo.path());
            QVERIFY(settle());
        }
    }
};

QTEST_MAIN(TstGraphGit)
#include "tst_graphgit.moc"
