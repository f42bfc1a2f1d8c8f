// Edits of a laid-out history: the uncommitted-changes row, the HEAD mark,
// labels, new commits with their cross lanes and commit removal.
#include "graphEditSupport.h"

#include "contextMenu.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QtTest>

using namespace GraphEdit;
using TestSupport::Repo;

namespace {

// base <- m1 <- m2 on main; "side" branches off base with s1, older than m1.
struct Forked {
    Repo repo;
    Clock clock;
    QString base, s1, m1, m2;
    Forked()
    {
        clock.tick();
        base = repo.commitFile("a.txt", "1", "base");
        repo.git({"checkout", "-q", "-b", "side"});
        clock.tick();
        s1 = repo.commitFile("s.txt", "1", "side one");
        repo.git({"checkout", "-q", "main"});
        clock.tick();
        m1 = repo.commitFile("a.txt", "2", "main one");
        clock.tick();
        m2 = repo.commitFile("a.txt", "3", "main two");
    }
    QString commit(const QString &file, const QString &content, const QString &message)
    {
        clock.tick();
        return repo.commitFile(file, content.toUtf8(), message);
    }
};

// A layout showing a repository's history with HEAD marked as the git layer marks it.
struct Shown {
    GraphLayout layout;
    QString path;
    explicit Shown(const QString &repo) : path(repo)
    {
        layout.setPath(repo);
        layout.displayHistory(historyOf(repo));
        layout.setCurrentCommit(TestSupport::run(repo, {"rev-parse", "--short", "HEAD"}).trimmed(), repo);
        finish(&layout, rows());
    }
    Rows rows() const { return layout.histories.value(path); }
    CommitInfo *row(const QString &hash) const
    {
        for (CommitInfo *c : rows())
            if (c->hash == hash)
                return c;
        return nullptr;
    }
};

QString selectedHash(GraphLayout &layout)
{
    const QModelIndexList selected = layout.view->selectionModel()->selectedRows();
    return selected.isEmpty() ? QString() : layout.shownRow(selected.first().row())->hash;
}

}

class TstGraphEdits : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::isolateGit(); }

    // Dirty, then clean: the row comes and goes, and every row is exactly as before.
    void uncommittedRowRoundTrip_data()
    {
        QTest::addColumn<QString>("head");
        QTest::addColumn<bool>("merging");
        QTest::newRow("HEAD on top") << "main" << false;
        QTest::newRow("HEAD lower down") << "side" << false;
        QTest::newRow("merge in progress") << "main" << true;
        QTest::newRow("HEAD with a child above") << "main~1" << false;
    }

    void uncommittedRowRoundTrip()
    {
        QFETCH(QString, head);
        QFETCH(bool, merging);
        Forked f;
        f.repo.git({"checkout", "-q", "--detach", head});
        Shown shown(f.repo.path());
        GraphLayout &layout = shown.layout;
        const QList<RowShot> before = shoot(shown.rows());
        QVERIFY2(check(&layout, f.repo.path()).isEmpty(), qPrintable(check(&layout, f.repo.path())));

        // The selection stays on its commit, one row lower while the row is there.
        layout.view->selectRow(2);
        const QString selected = selectedHash(layout);
        QVERIFY(!selected.isEmpty());

        const QString headHash = head == "main" ? f.m2 : head == "side" ? f.s1 : f.m1;
        layout.updateLocalChanges(f.repo.path(), true, merging ? f.s1 : QString());
        layout.updateLocalChanges(f.repo.path(), true, merging ? f.s1 : QString());
        Rows rows = shown.rows();
        QCOMPARE(rows.size(), before.size() + 1);
        CommitInfo *u = rows.first();
        QCOMPARE(u->hash, QString("------"));
        QCOMPARE(u->description, QString("uncommited changes"));
        QCOMPARE(u->date, QString("--"));
        QCOMPARE(u->parents.value(0), headHash);
        QCOMPARE(u->elements.last(), QString("circle.gray.0"));
        QCOMPARE(u->elements.first(), QString("line.gray.-.0.0"));
        if (merging) {
            QCOMPARE(u->parents, QStringList({headHash, f.s1}));
            QCOMPARE(u->lanesBelow, QStringList({headHash, f.s1}));
        }
        CommitInfo *h = shown.row(headHash);
        if (head != "main~1") {
            QCOMPARE(h->elements.first(), "line.gray.0." + QString::number(h->circleShift) + ".-");
            QCOMPARE(h->lanesAbove.value(0), headHash);
        }
        QCOMPARE(layout.view->model()->rowCount(), rows.size());
        QCOMPARE(selectedHash(layout), selected);
        QString problem = check(&layout, f.repo.path());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        layout.updateLocalChanges(f.repo.path(), false);
        QCOMPARE(selectedHash(layout), selected);
        QVERIFY(!layout.model->forward);
        finish(&layout, shown.rows());
        problem = describe(shoot(shown.rows()), before);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(layout.view->model()->rowCount(), before.size());
    }

    // A stray mark (a second current row, as "origin/HEAD" gives one) is cleared,
    // so that the uncommitted-changes row hangs on the real HEAD.
    void headMarkMovesAndStrayMarksGo()
    {
        Forked f;
        GraphLayout layout;
        QSignalSpy asked(&layout, &GraphLayout::runUncommited);
        layout.setPath(f.repo.path());
        Rows rows = historyOf(f.repo.path());
        rows.at(2)->current = true; // stray
        layout.displayHistory(rows);
        asked.clear();
        QVERIFY(rows.at(2)->elements.last().startsWith("circle-current."));

        // m2 carries the mark already: only the stray one goes.
        layout.setCurrentCommit(f.m2, f.repo.path());
        QCOMPARE(asked.size(), 0);
        int marked = 0;
        for (CommitInfo *c : rows)
            marked += c->current + c->elements.join(" ").count("current");
        QCOMPARE(marked, 2); // the flag and the circle of m2 only
        QVERIFY(rows.at(0)->current);
        QVERIFY(rows.at(0)->elements.contains("circle-current." + rows.at(0)->getColor() + ".0"));
        QString problem = check(&layout, f.repo.path());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        // Same id again: nothing changes, nothing is asked.
        layout.setCurrentCommit(f.m2, f.repo.path());
        QCOMPARE(asked.size(), 0);

        layout.updateLocalChanges(f.repo.path(), true);
        QCOMPARE(layout.histories.value(f.repo.path()).first()->parents, QStringList{f.m2});

        // HEAD moves: the row leaves the old HEAD and is asked for again.
        layout.setCurrentCommit(f.s1, f.repo.path());
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0).at(0).toString(), f.repo.path());
        QCOMPARE(layout.histories.value(f.repo.path()).first()->hash, f.m2);
        layout.updateLocalChanges(f.repo.path(), true);
        QCOMPARE(layout.histories.value(f.repo.path()).first()->parents, QStringList{f.s1});
        problem = check(&layout, f.repo.path());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(!layout.commitFrom(f.m2)->current);
        QCOMPARE(layout.getCurrentCommit()->hash, f.s1);

        // Unknown id: every mark goes, none is set.
        layout.setCurrentCommit("0000000", f.repo.path());
        for (CommitInfo *c : layout.histories.value(f.repo.path()))
            QVERIFY(!c->current && !c->elements.join(" ").contains("current"));
    }

    // Background completions edit their own repository and leave the table alone.
    void anotherRepositoryIsNotRedrawn()
    {
        Forked a, b;
        GraphLayout layout;
        layout.setPath(a.repo.path());
        layout.displayHistory(historyOf(a.repo.path()));
        layout.setPath(b.repo.path());
        layout.displayHistory(historyOf(b.repo.path()));
        layout.setCurrentCommit(b.m2, b.repo.path());
        QCOMPARE(layout.model->rows, layout.histories.value(b.repo.path()));
        const Rows shownRows = layout.model->rows;

        layout.setCurrentCommit(a.m2, a.repo.path());
        layout.updateLocalChanges(a.repo.path(), true);
        QCOMPARE(layout.histories.value(a.repo.path()).first()->hash, QString("------"));
        a.commit("n.txt", "1", "new in a");
        layout.addNewCommit(a.repo.path(), commitRow(a.repo.path()));
        QCOMPARE(layout.model->rows, shownRows);
        QCOMPARE(layout.view->model()->rowCount(), shownRows.size());
        QCOMPARE(hashes(layout.histories.value(a.repo.path())).mid(0, 2),
                 QStringList({"------", a.repo.head()}));
        const QString problem = check(&layout, a.repo.path());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void labels()
    {
        Forked f;
        Shown shown(f.repo.path());
        GraphLayout &layout = shown.layout;
        shown.row(f.m1)->branches << "origin/feat";
        layout.addBranch("feat", true);
        QCOMPARE(shown.row(f.m2)->branches, QStringList({"main", "feat", "origin/feat"}));
        QVERIFY(!shown.row(f.m1)->branches.contains("origin/feat"));
        layout.addBranch("side", false, f.base);
        QVERIFY(shown.row(f.base)->branches.contains("side"));
        QVERIFY(!shown.row(f.s1)->branches.contains("side"));
        shown.row(f.s1)->branches << "origin/feat";
        layout.removeBranch("feat", true);
        QCOMPARE(shown.row(f.m2)->branches, QStringList({"main"}));
        QCOMPARE(shown.row(f.s1)->branches, QStringList({"origin/feat"}));
        layout.addTag(f.m1, "v1");
        layout.addTag("unknown", "v2");
        QCOMPARE(shown.row(f.m1)->tags, QStringList{"v1"});
        QCOMPARE(shown.row(f.m2)->tags, QStringList{"v2"});
        layout.removeTag("v1");
        QVERIFY(shown.row(f.m1)->tags.isEmpty());

        layout.setSelectedCommit(f.s1);
        QCOMPARE(selectedHash(layout), f.s1);
        layout.setSelectedCommit("nothing");
        QCOMPARE(selectedHash(layout), f.s1);
    }

    void addlineBottomNeedsACircle()
    {
        GraphLayout layout;
        CommitInfo row;
        QCOMPARE(layout.addlineBottom(&row, "red", 1), 0);
        QVERIFY(row.elements.isEmpty());
        row.add(Circle, "blue", 2);
        QCOMPARE(layout.addlineBottom(&row, "red", 3), 2);
        QCOMPARE(row.elements.last(), QString("line.red.-.2.3"));
        // The line is drawn, not only written down.
        QCOMPARE(GraphChecker::shownFrame(&row).isNull(), false);
        row.frame = 5;
        QCOMPARE(GraphChecker::shownFrame(&row), GraphChecker::freshRender(&row));
    }

    // Commits on top, with and without the uncommitted-changes row, a merge
    // with a deeper second parent, a fetched commit on a lower branch, and
    // the removal of all of them again.
    void newCommitsAndTheirRemoval()
    {
        Forked f;
        Shown shown(f.repo.path());
        GraphLayout &layout = shown.layout;
        const QString path = f.repo.path();
        const QList<RowShot> original = shoot(shown.rows());

        const QString c1 = f.commit("a.txt", "4", "main three");
        CommitInfo *n1 = commitRow(path);
        n1->current = false;
        layout.addNewCommit(path, n1);
        layout.setCurrentCommit(c1, path);
        QCOMPARE(shown.rows().first(), n1);
        // It continues its parent's colour, its circle drawn over its line.
        QCOMPARE(n1->getColor(), shown.row(f.m2)->getColor());
        QCOMPARE(n1->elements, QStringList({"line." + n1->getColor() + ".-.0.0",
                                            "circle-current." + n1->getColor() + ".0"}));
        QCOMPARE(n1->branches, QStringList{"main"});
        QVERIFY(!shown.row(f.m2)->branches.contains("main"));
        QVERIFY(!shown.row(f.m2)->current);
        QString problem = check(&layout, path);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        // With the uncommitted-changes row on top, the commit goes below it.
        layout.updateLocalChanges(path, true);
        const QString c2 = f.commit("a.txt", "5", "main four");
        layout.addNewCommit(path, commitRow(path));
        QCOMPARE(hashes(shown.rows()).mid(0, 3), QStringList({"------", c2, c1}));
        problem = check(&layout, path);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        layout.setCurrentCommit(c2, path);
        QCOMPARE(shown.rows().first()->hash, c2);
        layout.updateLocalChanges(path, true);
        QCOMPARE(shown.rows().first()->parents, QStringList{c2});
        layout.updateLocalChanges(path, false);

        // A merge whose second parent lies deeper: a cross lane through every row between.
        f.clock.tick();
        f.repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
        const QString merge = f.repo.head();
        CommitInfo *nm = commitRow(path);
        layout.addNewCommit(path, nm);
        layout.setCurrentCommit(merge, path);
        QCOMPARE(nm->lanesBelow, QStringList({c2, f.s1}));
        problem = check(&layout, path);
        if (!problem.isEmpty())
            for (CommitInfo *c : shown.rows())
                qWarning() << c->hash << c->elements << c->lanesAbove << c->lanesBelow;
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        // A fetched commit on "side": its parent s1 is deep down.
        f.repo.git({"checkout", "-q", "side"});
        const QString s2 = f.commit("s.txt", "2", "side two");
        f.repo.git({"checkout", "-q", "main"});
        layout.addNewCommit(path, commitRow(path, "side"));
        QCOMPARE(shown.rows().first()->hash, s2);
        problem = check(&layout, path);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        // A commit whose parent is not shown is dropped; its labels still move.
        CommitInfo *stranger = commitRow(path);
        stranger->hash = "1234567";
        stranger->parents = {"7654321"};
        stranger->branches = {"side"};
        const int count = int(shown.rows().size());
        layout.addNewCommit(path, stranger);
        QCOMPARE(shown.rows().size(), count);
        QVERIFY(!shown.row(s2)->branches.contains("side"));

        // Removal, newest first as the reset completion goes, with the
        // uncommitted-changes row on top.
        layout.setCurrentCommit(merge, path);
        layout.updateLocalChanges(path, true);
        for (const QString &gone : {s2, merge, c2, c1}) {
            layout.removeCommit(gone);
            QVERIFY(!hashes(shown.rows()).contains(gone));
            problem = check(&layout, path);
            QVERIFY2(problem.isEmpty(), qPrintable(QString(gone + ": " + problem)));
        }
        QVERIFY(!hashes(shown.rows()).contains("------"));
        layout.setCurrentCommit(f.m2, path);
        layout.updateView();
        QCOMPARE(hashes(shown.rows()), QStringList({f.m2, f.m1, f.s1, f.base}));
        problem = check(&layout, path);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // Lane lists as the layout left them.
        for (int i = 0; i < original.size(); ++i) {
            QCOMPARE(shown.rows().at(i)->lanesAbove, original.at(i).above);
            QCOMPARE(shown.rows().at(i)->lanesBelow, original.at(i).below);
        }
    }

    // Removing a commit in the middle, with lanes passing it, and a child whose lane ends there.
    void removalInTheMiddle()
    {
        Forked f;
        Shown shown(f.repo.path());
        GraphLayout &layout = shown.layout;
        // m1 has a child (m2) shown and lane of side passing it.
        layout.removeCommit(f.m1);
        QCOMPARE(hashes(shown.rows()), QStringList({f.m2, f.s1, f.base}));
        QString problem = check(&layout, f.repo.path());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        layout.removeCommit("unknown");
        QCOMPARE(shown.rows().size(), 3);
    }

    void contextMenuForTheClickedRow()
    {
        QWidget host;
        auto *layout = new GraphLayout();
        host.setLayout(layout);
        layout->showGraphMessage("");
        host.resize(900, 400);
        host.show();
        GitProcess git;
        layout->setGitProcess(&git);
        layout->setPath("/tmp/menu-rows");
        Rows rows;
        for (const QString &h : {"A", "B"}) {
            auto *c = new CommitInfo();
            c->hash = h;
            rows << c;
        }
        rows[0]->parents = {"B"};
        rows[0]->branches = {"main", "origin/main"};
        rows[1]->branches = {"topic"};
        rows[1]->tags = {"v1"};
        layout->displayHistory(rows);
        layout->showContextMenu(layout->view->visualRect(layout->model->index(1, 1)).center());
        ContextMenu *menu = TestSupport::shown<ContextMenu>();
        QVERIFY(menu);
        QCOMPARE(menu->hash, QString("B"));
        QCOMPARE(menu->branchList, QStringList({"main", "topic"}));
        QCOMPARE(menu->mergeList, QStringList({"origin/main"}));
        QCOMPARE(menu->repoPath, QString("/tmp/menu-rows"));
        QCOMPARE(menu->gitProcess, &git);
        QStringList tags;
        for (QAction *a : menu->tagMenu->actions())
            tags << a->text();
        QCOMPARE(tags, QStringList({"New Tag", "Remove v1"}));
        menu->hide();
    }

    // The new lane passes a row where another lane ends (more lanes above it
    // than below): it leaves that row at the right of the lanes below.
    void crossLaneThroughARowWhereALaneEnds()
    {
        Repo repo;
        Clock clock;
        auto commit = [&](const char *file, const char *message) {
            clock.tick();
            return repo.commitFile(file, message, message);
        };
        const QString base = commit("a.txt", "base");
        repo.git({"checkout", "-q", "-b", "old"});
        const QString t = commit("t.txt", "old one");
        repo.git({"checkout", "-q", "main"});
        const QString m1 = commit("a.txt", "main one");
        repo.git({"checkout", "-q", "-b", "side", base});
        commit("s.txt", "side one");
        repo.git({"checkout", "-q", "main"});
        commit("a.txt", "main two");
        Shown shown(repo.path());
        CommitInfo *row = shown.row(m1);
        QVERIFY(row->lanesAbove.size() > row->lanesBelow.size());

        repo.git({"checkout", "-q", "old"});
        const QString t2 = commit("t.txt", "old two");
        repo.git({"checkout", "-q", "main"});
        shown.layout.addNewCommit(repo.path(), commitRow(repo.path(), "old"));
        QCOMPARE(shown.rows().first()->hash, t2);
        QCOMPARE(shown.rows().first()->lanesBelow, QStringList{t});
        QString problem = check(&shown.layout, repo.path());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        // And away again, as a hard reset of "old" would take it.
        shown.layout.removeCommit(t2);
        problem = check(&shown.layout, repo.path());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(!shown.row(m1)->lanesAbove.contains(t));
    }

    // A cross lane is a parent link: joined and taken away again, every row
    // is as it was, and meanwhile the lane reaches the lower commit's circle.
    void crossLineRoundTrip()
    {
        Forked f;
        Shown shown(f.repo.path());
        GraphLayout &layout = shown.layout;
        const QString path = f.repo.path();
        const QList<RowShot> before = shoot(shown.rows());
        CommitInfo *top = shown.row(f.m2);
        const int lane = layout.addCrossLine(path, top, shown.row(f.s1), "green", 1);
        QCOMPARE(top->parents, QStringList({f.m1, f.s1}));
        QCOMPARE(top->lanesBelow.value(lane), f.s1);
        QString problem = check(&layout, path);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        layout.removeCrossLine(path, top, shown.row(f.s1));
        QCOMPARE(top->parents, QStringList{f.m1});
        finish(&layout, shown.rows());
        problem = check(&layout, path);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        problem = describe(shoot(shown.rows()), before);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

QTEST_MAIN(TstGraphEdits)
#include "tst_graphedits.moc"
