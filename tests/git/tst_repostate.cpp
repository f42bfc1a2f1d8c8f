// The repository as git leaves it: operations git stopped, the message the
// user commits, and a tab whose repository is gone.
#include "commitChanges.h"
#include "commitInfo.h"
#include "commitLayout.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "mainwindow.h"
#include "repoTab.h"
#include "smallDisk.h"
#include "tabsFixture.h"
#include "testSupport.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace TestSupport;

class TstRepoState : public QObject {
    Q_OBJECT
    WorkFolder work;
    Window fx;

    GitProcess *git() { return fx.git(); }
    CommitLayout *pane() { return fx.window->commitLayout; }
    bool settle() { return fx.idle(); }
    QString log() const { return fx.messages.join("\n"); }

    bool open(const QString &path)
    {
        git()->runOpenRepo(path);
        return settle() && git()->workDir == path;
    }
    QList<CommitInfo *> rows(const QString &path) { return fx.window->graphLayout->histories.value(path); }

    // base, then "side change" by another author with its own date on "side",
    // and on main "main change" and "later", each changing f.txt.
    static void conflictingBranches(const Repo &repo)
    {
        repo.commitFile("f.txt", "base\n", "base");
        repo.git({"checkout", "-q", "-b", "side"});
        repo.write("f.txt", "side\n");
        repo.git({"commit", "-q", "-a", "-m", "side change", "--author=Alice O'Picked <alice@example.com>",
                  "--date=2020-05-06T07:08:09+0200"});
        repo.git({"checkout", "-q", "main"});
        repo.commitFile("f.txt", "main\n", "main change");
        repo.commitFile("f.txt", "later\n", "later");
    }
    static QString copyOf(const QString &path, const QString &name)
    {
        const QString copy = QFileInfo(path).path() + "/" + name;
        run(path, {"cp", "-a", path, copy}, false);
        return copy;
    }

private slots:
    void init() { fx.messages.clear(); }

    // Each state as git leaves it after a conflict; the user resolves and
    // presses Commit on the message git prepared. The commit must be the one
    // git itself makes when its editor is left as it is.
    void stoppedOperationCommitsWhatGitWould_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<QStringList>("gitGoesOn");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("next");
        QTest::newRow("rebase") << "rebase" << QStringList{"rebase", "main", "side"}
                                << QStringList{"rebase", "--continue"} << "side change"
                                << "git rebase --continue";
        QTest::newRow("rebase, apply backend") << "rebase" << QStringList{"rebase", "--apply", "main", "side"}
                                               << QStringList{"rebase", "--continue"} << "side change"
                                               << "git rebase --skip";
        QTest::newRow("cherry-pick") << "cherry-pick" << QStringList{"cherry-pick", "side"}
                                     << QStringList{"commit"} << "side change" << "";
        QTest::newRow("revert") << "revert" << QStringList{"revert", "HEAD~1"} << QStringList{"commit"}
                                << "Revert \"main change\"\n\nThis reverts commit %1." << "";
        QTest::newRow("merge started outside") << "merge" << QStringList{"merge", "side"}
                                               << QStringList{"commit"} << "Merge branch 'side'" << "";
    }
    void stoppedOperationCommitsWhatGitWould()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, start);
        QFETCH(QStringList, gitGoesOn);
        QFETCH(QString, message);
        QFETCH(QString, next);
        Repo repo;
        conflictingBranches(repo);
        message = message.arg(repo.git({"rev-parse", "main~1"}).trimmed());
        int code = 0;
        repo.git(start, &code);
        QVERIFY2(code != 0, "the fixture must stop on a conflict");
        repo.write("f.txt", "resolved\n");
        repo.git({"add", "--", "f.txt"});
        const QString sideHead = repo.git({"rev-parse", "--short", "side"}).trimmed();

        QVERIFY(open(repo.path()));
        QVERIFY(waitFor([&] { return !pane()->commitButton->isHidden(); }));
        // The message git prepared, not the pane's header.
        QCOMPARE(pane()->messageEdit->toPlainText(), message);
        const QString note = pane()->operationLabel->text();
        QVERIFY2(!pane()->operationLabel->isHidden() && note.contains(operation, Qt::CaseInsensitive), qPrintable(note));
        if (!next.isEmpty())
            QVERIFY2(note.contains(next), qPrintable(note));
        // The uncommitted row of a merge runs a gray lane to the merged commit.
        const QStringList parents = rows(repo.path()).value(0)->parents;
        QCOMPARE(parents.contains(sideHead), operation == "merge");

        // What git makes of the same state, in a copy.
        const QString reference = copyOf(repo.path(), "reference");
        repo.git(QStringList{"-C", reference, "-c", "core.editor=true"} + gitGoesOn, &code);
        QCOMPARE(code, 0);

        pane()->commitButton->click();
        QVERIFY(settle());
        const QString made = repo.git({"cat-file", "-p", "HEAD"});
        QCOMPARE(made, repo.git({"-C", reference, "cat-file", "-p", "HEAD"}));
        QVERIFY2(!fx.said("warning", "Commit"), qPrintable(log()));
        if (operation == "rebase" || operation == "cherry-pick")
            QCOMPARE(repo.git({"log", "-1", "--format=%an <%ae> %aI"}).trimmed(),
                     QString("Alice O'Picked <alice@example.com> 2020-05-06T07:08:09+02:00"));
        if (next.isEmpty()) {
            QCOMPARE(repo.git({"status", "--porcelain"}), QString());
        } else {
            // The user is told how the operation goes on, and it does.
            QVERIFY2(fx.said("info", "run \"" + next + "\""), qPrintable(log()));
            repo.git(QStringList{"-c", "core.editor=true"} + next.mid(4).split(' '), &code);
            QCOMPARE(code, 0);
            QCOMPARE(repo.git({"rev-parse", "side"}), repo.git({"-C", reference, "rev-parse", "side"}));
        }
    }

    // The box holds the pane's own header until the user writes in it.
    void commitTakesOnlyTheUsersMessage_data()
    {
        QTest::addColumn<QString>("typed"); // empty: the box is left alone; "-": emptied
        QTest::addColumn<QString>("recorded"); // empty: nothing is committed
        QTest::newRow("untouched header") << "" << "";
        QTest::newRow("emptied box") << "-" << "";
        QTest::newRow("typed message") << "Fix the parser" << "Fix the parser";
        QTest::newRow("header words typed by the user") << "Uncommited changes" << "Uncommited changes";
    }
    void commitTakesOnlyTheUsersMessage()
    {
        QFETCH(QString, typed);
        QFETCH(QString, recorded);
        Repo repo;
        repo.commitFile("a.txt", "a\n", "first");
        repo.write("a.txt", "b\n");
        repo.git({"add", "--", "a.txt"});
        const QString head = repo.head();
        QVERIFY(open(repo.path()));
        QVERIFY(waitFor([&] { return !pane()->commitButton->isHidden(); }));
        QCOMPARE(pane()->messageEdit->toPlainText(), QString("Uncommited changes"));
        if (!typed.isEmpty()) {
            // A selection in the header empties it, as a click into the box does.
            pane()->messageEdit->selectAll();
            if (typed != "-")
                QTest::keyClicks(pane()->messageEdit, typed);
        }
        pane()->commitButton->click();
        QVERIFY(settle());
        if (recorded.isEmpty()) {
            QCOMPARE(repo.head(), head);
            QVERIFY2(fx.said("warning", "Commit refused: write a commit message first"), qPrintable(log()));
            QCOMPARE(repo.git({"diff", "--cached", "--name-only"}), QString("a.txt\n"));
        } else {
            QVERIFY(repo.head() != head);
            QCOMPARE(repo.git({"log", "-1", "--pretty=format:%B"}), recorded + "\n");
        }
    }

    // A merge whose message box was emptied still has its lane to the merged commit.
    void mergeLaneWithoutMessage_data()
    {
        QTest::addColumn<bool>("noCommit");
        QTest::newRow("conflict") << false;
        QTest::newRow("stopped before committing") << true;
    }
    void mergeLaneWithoutMessage()
    {
        QFETCH(bool, noCommit);
        Repo repo;
        repo.commitFile("f.txt", "base\n", "base");
        repo.git({"checkout", "-q", "-b", "side"});
        const QString side = repo.commitFile(noCommit ? "g.txt" : "f.txt", "side\n", "side");
        repo.git({"checkout", "-q", "main"});
        repo.commitFile("f.txt", "main\n", "main");
        QVERIFY(open(repo.path()));
        git()->runMerge("side", 0, noCommit, QString());
        QVERIFY(settle());
        QVERIFY(waitFor([&] { return rows(repo.path()).value(0)->hash == "------"; }));
        QCOMPARE(rows(repo.path()).value(0)->parents, (QStringList{repo.head(), side}));
        QCOMPARE(pane()->messageEdit->toPlainText(), QString("Merge branch 'side'"));
        repo.git({"merge", "--abort"});
        git()->mergeRepo.clear();
    }

    // A bare repository: its history and labels as git has them, no
    // uncommitted changes, and nothing said on open or refresh.
    void bareRepositoryHasNoUncommittedChanges()
    {
        Repo work;
        const QString first = work.commitFile("a.txt", "a\n", "first");
        work.git({"tag", "v1"});
        const QString second = work.commitFile("b.txt", "b\n", "second");
        work.git({"branch", "side", first});
        QTemporaryDir dir;
        const QString bare = dir.path() + "/project.git";
        run(dir.path(), {"clone", "-q", "--bare", "--", work.path(), bare});
        QVERIFY(open(bare));
        for (int i = 0; i < 2; ++i) {
            fx.window->refreshShownChanges();
            git()->runUncommited(bare);
            QVERIFY(settle());
        }
        const QList<CommitInfo *> history = rows(bare);
        QCOMPARE(history.size(), 2);
        QCOMPARE(history.at(0)->hash, second);
        QCOMPARE(history.at(0)->branches, QStringList{"main"});
        QCOMPARE(history.at(1)->hash, first);
        QCOMPARE(history.at(1)->branches, QStringList{"side"});
        QCOMPARE(history.at(1)->tags, QStringList{"v1"});
        QVERIFY(!git()->changes.value(bare).contains("------"));
        for (const QString &said : fx.matching(bare))
            QVERIFY2(!said.startsWith("warning") && !said.startsWith("critical"), qPrintable(said));
    }

    // A tab whose .git was removed inside another repository: nothing it asks
    // for reaches the outer one, and the user is told the repository is gone.
    void removedGitLeavesTheOuterRepositoryAlone()
    {
        Repo outer;
        outer.commitFile("o.txt", "o\n", "outer");
        outer.write("o.txt", "staged in outer\n");
        outer.git({"add", "--", "o.txt"});
        const QString inner = TabsFixture::makeRepo(outer.path(), "inner", 2);
        QVERIFY(open(inner));
        const QStringList innerRows = [&] {
            QStringList h;
            for (CommitInfo *r : rows(inner))
                h << r->hash;
            return h;
        }();
        auto outerState = [&] {
            return QStringList{outer.git({"rev-parse", "HEAD"}), outer.git({"ls-files", "-s"}),
                               outer.git({"diff", "--cached"}),
                               QString::fromLatin1(readFile(outer.path() + "/.git/index").toHex())};
        };
        const QStringList before = outerState();

        QVERIFY(QDir(inner + "/.git").removeRecursively());
        fx.window->refreshShownChanges();
        git()->runFetch(inner);
        QVERIFY(settle());
        fx.window->refreshShownChanges();
        QVERIFY(settle());
        git()->workDir = inner;
        git()->runCommit("must not land anywhere");
        git()->runStageFiles({"o.txt"});
        QVERIFY(settle());
        // Opened again (as a restart would): no tab shows the outer history.
        git()->runOpenRepo(inner);
        QVERIFY(settle());

        QCOMPARE(outerState(), before);
        QVERIFY(!git()->changes.value(inner).contains("------"));
        // The pane lists nothing of the outer repository.
        if (pane()->changes)
            for (FileChanges *f : pane()->changes->files)
                QVERIFY2(!f->filename.contains("o.txt"), qPrintable(f->filename));
        QStringList after;
        for (CommitInfo *r : rows(inner))
            after << r->hash;
        QCOMPARE(after, innerRows);
        QVERIFY2(fx.said("info", "Git error: fatal: not a git repository"), qPrintable(log()));
        // Said once for the reads, and once to each action the user asked for.
        QCOMPARE(fx.matching("warning: The repository is gone: " + inner + " (its .git was removed)").size(), 3);
    }

    // A repository folder removed with its tab open (or its disk unmounted)
    // and cloned again in its place: the new history shows (for a disk
    // mounted again, once the window is active again), and so does a commit
    // made there in a terminal afterwards, as git has them.
    void folderClonedAgainIsWatchedAgain_data()
    {
        QTest::addColumn<bool>("remount");
        QTest::newRow("folder removed") << false;
        QTest::newRow("disk unmounted and mounted again") << true;
    }
    void folderClonedAgainIsWatchedAgain()
    {
        QFETCH(bool, remount);
        SmallDisk disk(8);
        if (remount && !disk.mounted())
            QSKIP("no small disk can be mounted here");
        Repo origin(true);
        QTemporaryDir base;
        const QString maker = TabsFixture::makeRepo(base.path(), "maker", 2);
        Repo(maker).git({"push", "-q", origin.path(), "main"});
        const QString path = (remount ? disk.path() : base.path()) + "/again";
        run(base.path(), {"clone", "-q", origin.path(), path});
        QVERIFY(open(path));
        auto shows = [&](const QString &hash) {
            for (CommitInfo *r : rows(path))
                if (r->hash == hash)
                    return r->current;
            return false;
        };

        QVERIFY(remount ? disk.unmount() : QDir(path).removeRecursively());
        QVERIFY(waitFor([&] { return fx.said("warning", "The repository is gone: " + path); }));
        Repo(maker).commitFile("file.txt", "on origin\n", "pushed meanwhile");
        Repo(maker).git({"push", "-q", origin.path(), "main"});
        if (remount)
            QVERIFY(disk.mount());
        run(base.path(), {"clone", "-q", origin.path(), path});
        // A mount gives no signal: coming back to the window reads it.
        if (remount)
            fx.window->refreshShownChanges();
        QVERIFY(waitFor([&] { return shows(Repo(maker).head()); }));
        QVERIFY(fx.settled());
        Repo again(path);
        again.git({"config", "user.name", "Test Author"});
        again.git({"config", "user.email", "author@example.com"});
        const QString made = again.commitFile("t.txt", "terminal\n", "made in a terminal");
        QVERIFY2(waitFor([&] { return shows(made); }), qPrintable(log()));
        QVERIFY(fx.settled());
        QStringList shown;
        for (CommitInfo *r : rows(path))
            if (!r->hash.contains("------"))
                shown << r->hash;
        QStringList gitHas = again.git({"log", "--all", "--format=%h"}).split('\n', Qt::SkipEmptyParts);
        shown.sort();
        gitHas.sort();
        QCOMPARE(shown, gitHas);
        // Closed before its folder goes.
        for (OneRepo *r : fx->repoTab->getRepoOpened())
            if (r->path == path)
                fx->repoTab->removeRepo(r->index);
        QVERIFY(fx.settled());
    }

    // A repository folder deleted while its tab is open.
    void deletedFolderIsSaidOnce()
    {
        Repo repo;
        repo.commitFile("a.txt", "a\n", "first");
        QVERIFY(open(repo.path()));
        QVERIFY(QDir(repo.path()).removeRecursively());
        for (int i = 0; i < 3; ++i) {
            fx.window->refreshShownChanges();
            git()->runUncommited(repo.path());
            QVERIFY(settle());
        }
        QCOMPARE(fx.matching("The repository is gone: " + repo.path()).size(), 1);
        git()->workDir = repo.path();
        git()->runPush("", "main");
        QVERIFY(settle());
        const QStringList gone = fx.matching("warning: The repository is gone: " + repo.path() +
                                             " (its folder no longer exists)");
        QCOMPARE(gone.size(), 2);
        QVERIFY2(fx.matching("chdir").isEmpty() && fx.matching("cannot start").isEmpty(), qPrintable(log()));
        QVERIFY2(!fx.said("warning", "Error: "), qPrintable(log()));
        QVERIFY(git()->isIdle());
    }
};

QTEST_MAIN(TstRepoState)
#include "tst_repostate.moc"
