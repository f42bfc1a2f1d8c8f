// The history view: table, clicks, selection, folder changes, refresh, memory and the animation.
#include "commitInfo.h"
#include "gitProcess.h"
#include "graphChecker.h"
#include "graphLayout.h"
#include "graphModel.h"
#include "graphView.h"
#include "repoActivity.h"
#include "testSupport.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using Rows = QList<CommitInfo *>;

namespace {

// Makes one heap row whose subject is derived from its hash; once handed to a layout, the layout
// frees it, and construction and memoryDoesNotGrowWithReloads count such rows through
// CommitInfo::liveRows.
CommitInfo *row(const QString &hash, const QStringList &parents)
{
    auto *c = new CommitInfo();
    c->hash = hash;
    c->parents = parents;
    c->description = "subject of " + hash;
    return c;
}

// Links the hashes into one line of history, newest first: each row's only parent is the next hash
// and the last row is a root. For example, {"A", "B"} gives A with parent B, and B with no
// parents.
Rows chain(const QStringList &hashes)
{
    Rows rows;
    for (int i = 0; i < hashes.size(); ++i)
        rows << row(hashes.at(i), i + 1 < hashes.size() ? QStringList{hashes.at(i + 1)} : QStringList{});
    return rows;
}

// A layout whose table sits in a shown window, as in the client.
struct Shown {
    // A real parent widget: its layout is the GraphLayout below, so the table is shown and has
    // geometry for clicks, grabs, visualRect and rowAt.
    QWidget host;
    // Created with new because setLayout hands it to the host, and the host's destruction deletes
    // it; a Shown must not outlive the rows it displays.
    GraphLayout *layout = new GraphLayout();
    Shown()
    {
        host.setLayout(layout);
        layout->showGraphMessage("");
        // Tall enough to show some rows, but short enough that forty or eighty rows overflow it,
        // which the PageDown, scrolling and bottom-edge checks need.
        host.resize(900, 500);
        host.show();
    }
};

// Folders in first-change order, as the requests left the view.
struct Recorder {
    // One entry per signal: its kind and the folder, such as "head /tmp/one", in the order the
    // signals came. Tests compare whole lists, so the order counts as much as the content.
    QStringList calls;
    explicit Recorder(GraphLayout *layout)
    {
        // No context object is given, so these lambdas stay connected until the layout is
        // destroyed; a Recorder must therefore stay alive as long as its layout can emit.
        QObject::connect(layout, &GraphLayout::runGetHead, [this](QString p) { calls << "head " + p; });
        QObject::connect(layout, &GraphLayout::runUncommited, [this](QString p) { calls << "changes " + p; });
        QObject::connect(layout, &GraphLayout::runFetch, [this](QString p) { calls << "fetch " + p; });
    }
};

// Each commit a minute after the last, so that the log lists children first.
struct Clock {
    // Incremented before use, so the first tick gives minute 01. The minute field is only valid
    // below sixty ticks; makeMergedHistory makes eleven.
    int minute = 0;
    void tick()
    {
        // The field width of 2 with fill '0' pads the minute; the third tick gives
        // "2024-03-02T14:03:00+0000".
        const QByteArray date = QString("2024-03-02T14:%1:00+0000").arg(++minute, 2, 10, QChar('0')).toUtf8();
        // Both dates are set, so each commit's author and committer times agree and every commit
        // is a minute later than the one made before it.
        qputenv("GIT_AUTHOR_DATE", date);
        qputenv("GIT_COMMITTER_DATE", date);
    }
};

// History after the run, newest first: main four (not pushed), merge topic, main three and topic
// two/one, merge feature, main two (tagged v0.1), feature two/one, base. The branch open starts at
// merge feature and is never merged. origin has main only up to merge topic, so the remote label
// sits one row below main.
void makeMergedHistory(const TestSupport::Repo &repo, const QString &origin)
{
    Clock clock;
    // Every commit and merge ticks the clock first, so no two commits share a minute.
    const auto commit = [&](const char *file, const char *content, const char *message) {
        clock.tick();
        repo.commitFile(file, content, message);
    };
    const auto merge = [&](const char *message, const char *branch) {
        clock.tick();
        // --no-ff makes a two-parent merge commit even where git could fast-forward, so both
        // merges appear as joins in the graph.
        repo.git({"merge", "-q", "--no-ff", "-m", message, branch});
    };
    commit("a.txt", "1", "base");
    repo.git({"checkout", "-q", "-b", "feature"});
    commit("f.txt", "1", "feature one");
    commit("f.txt", "2", "feature two");
    repo.git({"checkout", "-q", "main"});
    commit("a.txt", "2", "main two");
    repo.git({"tag", "v0.1"});
    merge("merge feature", "feature");
    // HEAD~1 is the first parent of the feature merge, that is main two, so topic forks from below
    // the merge just made.
    repo.git({"checkout", "-q", "-b", "topic", "HEAD~1"});
    commit("t.txt", "1", "topic one");
    commit("t.txt", "2", "topic two");
    repo.git({"checkout", "-q", "main"});
    commit("a.txt", "3", "main three");
    merge("merge topic", "topic");
    // HEAD~2 from the topic merge goes through main three to merge feature, so open branches off
    // there and stays unmerged beside main.
    repo.git({"checkout", "-q", "-b", "open", "HEAD~2"});
    commit("o.txt", "1", "open work");
    repo.git({"checkout", "-q", "main"});
    repo.git({"remote", "add", "origin", origin});
    repo.git({"push", "-q", "origin", "main"});
    commit("a.txt", "4", "main four");
    TestSupport::isolateGit(); // fixed dates again
}

}

// Each private slot is one case, and QTest runs them in declaration order. The cases build their
// own layouts, and the one that changes the application's layout direction restores it for the
// cases after it.
class TstGraphView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::isolateGit(); }

    void construction()
    {
        // Taken before the block, so the check after it sees only rows made and freed inside the
        // block.
        const int before = CommitInfo::liveRows;
        {
            GraphLayout layout;
            Recorder rec(&layout);
            QCOMPARE(layout.model->rowCount(), 0);
            QCOMPARE(layout.view->model(), layout.model);
            QVERIFY(layout.view->verticalHeader()->isHidden());
            // Column 0 holds the graph, as the mirrored-window case grabs it; columns 2 and 4 are
            // the other widths the layout sets.
            QCOMPARE(layout.view->columnWidth(0), 200);
            QCOMPARE(layout.view->columnWidth(2), 600);
            QCOMPARE(layout.view->columnWidth(4), 250);
            QCOMPARE(layout.view->contextMenuPolicy(), Qt::CustomContextMenu);
            // From construction, the animation tick runs every 50 ms and the full refresh every
            // 300000 ms (five minutes). The 200 ms debounce starts only when a folder change is
            // reported.
            QVERIFY(layout.animationTimer->isActive());
            QCOMPARE(layout.animationTimer->interval(), 50);
            QVERIFY(layout.refreshTimer->isActive());
            QCOMPARE(layout.refreshTimer->interval(), 300000);
            QVERIFY(!layout.debounceTimer->isActive());
            QCOMPARE(layout.debounceTimer->interval(), 200);
            QCOMPARE(layout.colors.size(), 13);
            // selectedRow is one above the view's row index (selecting view row 1 gives 2 in
            // selectionFollowsTheCommit) and is -1 while nothing is selected.
            QCOMPARE(layout.selectedRow(), -1);
            // With no repository laid out, refresh asks for no fetch and no changes.
            layout.refresh();
            QVERIFY(rec.calls.isEmpty());
            layout.setPath("/tmp/x");
            // These rows are never deleted by hand; the layout must free them when it goes out of
            // scope.
            layout.displayHistory(chain({"A", "B"}));
        }
        // The view frees its rows with itself.
        QCOMPARE(CommitInfo::liveRows, before);
    }

    void followUpsAfterALayout()
    {
        TestSupport::Repo repo;
        repo.commitFile("a.txt", "1", "one");
        GraphLayout layout;
        Recorder rec(&layout);
        layout.setPath(repo.path());
        layout.displayHistory(TestSupport::historyOf(repo.path()));
        // The first layout of a folder asks for its HEAD and then for its uncommitted changes, in
        // that order. It also starts watching the folder and tracking its activity.
        QCOMPARE(rec.calls, QStringList({"head " + repo.path(), "changes " + repo.path()}));
        QVERIFY(layout.watcher->directories().contains(repo.path()));
        QVERIFY(layout.activity->activity.contains(repo.path()));
        QCOMPARE(layout.view->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(layout.view->model()->rowCount(), 1);
        QCOMPARE(layout.view->columnWidth(0), 200);
        // A second layout of the folder watches it once.
        layout.displayHistory(TestSupport::historyOf(repo.path()));
        // Laying out the folder again must not add it to the watcher a second time.
        QCOMPARE(layout.watcher->directories().count(repo.path()), 1);
    }

    void clicks()
    {
        GraphLayout layout;
        QSignalSpy commit(&layout, &GraphLayout::displayCommit);
        QSignalSpy uncommit(&layout, &GraphLayout::displayUncommit);
        layout.setPath("/tmp/repo-a");
        // The "------" hash marks the uncommitted-changes row. Its parent is set to A1 so that it
        // sits on top of the history like the real one.
        Rows rows = chain({"------", "A1", "A2"});
        rows[0]->parents = {"A1"};
        layout.displayHistory(rows);
        // The clicked column does not matter, only the row: row 0 sends displayUncommit with the
        // folder alone, and row 2 sends displayCommit with the folder and hash A2.
        layout.clickOnCommit(layout.model->index(0, 2));
        QCOMPARE(uncommit.size(), 1);
        QCOMPARE(uncommit.at(0).at(0).toString(), QString("/tmp/repo-a"));
        layout.clickOnCommit(layout.model->index(2, 1));
        QCOMPARE(commit.size(), 1);
        QCOMPARE(commit.at(0), QVariantList({"/tmp/repo-a", "A2"}));
    }

    // The details pane is asked for the highlighted row however it became
    // highlighted: a click (once), the keys, a right-click; a reload that keeps
    // the commit asks nothing.
    void detailsFollowTheHighlight()
    {
        Shown shown;
        GraphLayout *layout = shown.layout;
        // Forty-one rows: the uncommitted row, then c00 to c39, zero-padded so that string order
        // matches row order. View row r shows hashes[r], so row 3 is c02.
        QStringList hashes{"------"};
        for (int i = 0; i < 40; ++i)
            hashes << QString("c%1").arg(i, 2, 10, QChar('0'));
        Rows rows = chain(hashes);
        layout->setPath("/tmp/keys");
        layout->displayHistory(rows);
        QStringList asked;
        connect(layout, &GraphLayout::displayCommit, this, [&](QString repo, QString id) { asked << repo + " " + id; });
        connect(layout, &GraphLayout::displayUncommit, this, [&](QString repo) { asked << repo + " uncommitted"; });
        GraphView *view = layout->view;
        // An empty string when no row is highlighted, so a missing highlight fails the comparisons
        // instead of crashing.
        auto highlighted = [&] {
            CommitInfo *row = layout->highlightedRow();
            return row ? row->hash : QString();
        };
        // The centre of a row's column-2 cell in viewport coordinates, where the mouse events are
        // sent.
        auto center = [&](int row) { return view->visualRect(layout->model->index(row, 2)).center(); };

        // A single click must give exactly one request, not one for the press and another for the
        // selection change.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, center(3));
        QCOMPARE(asked, QStringList({"/tmp/keys c02"}));
        QCOMPARE(highlighted(), QString("c02"));

        // Each key press moves the highlight by one row, and each move asks for the new row.
        const QList<QPair<int, QString>> keys{{Qt::Key_Down, "c03"}, {Qt::Key_Down, "c04"}, {Qt::Key_Up, "c03"}};
        for (const auto &key : keys) {
            QTest::keyClick(view, Qt::Key(key.first));
            QCOMPARE(highlighted(), key.second);
            QCOMPARE(asked.last(), "/tmp/keys " + key.second);
        }
        QTest::keyClick(view, Qt::Key_PageDown);
        const QString paged = highlighted();
        // The number of rows PageDown skips depends on the viewport height, so only a lower bound
        // is checked. The zero padding makes the string comparison follow row order.
        QVERIFY2(paged > "c05", qPrintable(paged));
        QCOMPARE(asked.last(), "/tmp/keys " + paged);
        QTest::keyClick(view, Qt::Key_End);
        QCOMPARE(highlighted(), QString("c39"));
        QCOMPARE(asked.last(), QString("/tmp/keys c39"));
        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(highlighted(), QString("------"));
        QCOMPARE(asked.last(), QString("/tmp/keys uncommitted"));
        // Seven requests: one click, three arrow keys, then PageDown, End and Home, each asking
        // exactly once.
        QCOMPARE(asked.size(), 7);

        // The right button highlights the row its menu acts on: the pane follows.
        view->scrollToTop();
        // Press and release are sent separately; the right button must highlight its row before
        // the menu acts on it.
        QTest::mousePress(view->viewport(), Qt::RightButton, Qt::NoModifier, center(2));
        QTest::mouseRelease(view->viewport(), Qt::RightButton, Qt::NoModifier, center(2));
        QCOMPARE(highlighted(), QString("c01"));
        QCOMPARE(asked.last(), QString("/tmp/keys c01"));
        // Menus opened by the right click are top-level widgets; they are deleted so none is left
        // over into later steps.
        for (QMenu *menu : TestSupport::topLevels<QMenu>())
            delete menu;

        // A row on top and a reload: the highlight stays on its commit, nothing is asked again.
        const int before = int(asked.size());
        // The new row goes in at index 1, under the uncommitted row, straight into the layout's
        // own history; updateView then shows it, and c01 moves down to view row 3.
        layout->histories["/tmp/keys"].insert(1, row("n1", {"c00"}));
        layout->updateView();
        QCOMPARE(highlighted(), QString("c01"));
        QCOMPARE(asked.size(), before);
        // A second click of the highlighted row asks again (the pane may have been cleared).
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, center(3));
        QCOMPARE(asked.size(), before + 1);
        QCOMPARE(asked.last(), QString("/tmp/keys c01"));
        // mayShowDetails holds only for the highlighted commit: not for another hash, and not for
        // the uncommitted row while it is not highlighted.
        QVERIFY(layout->mayShowDetails("c01"));
        QVERIFY(!layout->mayShowDetails("c02"));
        QVERIFY(!layout->mayShowDetails("------"));
    }

    void staleClicksAreHarmless()
    {
        GraphLayout layout;
        QSignalSpy commit(&layout, &GraphLayout::displayCommit);
        layout.setPath("/tmp/repo-a");
        layout.displayHistory(chain({"A1", "A2", "A3"}));
        // Index into the first model, row 2 (A3); after the next displayHistory, that model is no
        // longer the view's.
        const QModelIndex old = layout.model->index(2, 1);

        // The current folder moved on while the table still shows the old rows:
        // the click names the row shown, in the repository shown.
        layout.setPath("/tmp/repo-b");
        // setPath alone does not reload the table, so the click still reports /tmp/repo-a and the
        // row shown there.
        layout.clickOnCommit(layout.model->index(1, 1));
        QCOMPARE(commit.size(), 1);
        QCOMPARE(commit.at(0), QVariantList({"/tmp/repo-a", "A2"}));

        // A shorter history replaced the model: an index of the old one is ignored,
        layout.displayHistory(chain({"B1"}));
        layout.clickOnCommit(old);
        // as is a row the model no longer has.
        layout.clickOnCommit(layout.model->index(0, 1).siblingAtRow(0));
        // Of the clicks after the reload, only the one on row 0 of the current model sent a
        // signal. It names B1 in /tmp/repo-b, the folder set before that display.
        QCOMPARE(commit.size(), 2);
        QCOMPARE(commit.at(1), QVariantList({"/tmp/repo-b", "B1"}));
        layout.clickOnCommit(QModelIndex());
        QCOMPARE(commit.size(), 2);
        // shownRow guards its range: past the end and negative both give null.
        QVERIFY(layout.shownRow(5) == nullptr);
        QVERIFY(layout.shownRow(-1) == nullptr);
    }

    void selectionFollowsTheCommit()
    {
        GraphLayout layout;
        layout.setPath("/tmp/sel");
        layout.displayHistory(chain({"A", "B", "C"}));
        // View row 1 is B; selectedRow then reports 2.
        layout.view->selectRow(1);
        QCOMPARE(layout.selectedRow(), 2);

        // A row more on top: the selection stays on B, one row lower.
        CommitInfo *top = row("N", {"A"});
        // Prepended to the layout's own list; updateView must move the selection with B's hash,
        // not keep the row number.
        layout.histories["/tmp/sel"].prepend(top);
        layout.updateView();
        QCOMPARE(layout.selectedRow(), 3);
        QCOMPARE(layout.shownRow(layout.selectedRow() - 1)->hash, QString("B"));

        // The folder laid out afresh (new model, new rows): still B.
        layout.displayHistory(chain({"X", "Y", "Z", "A", "B", "C"}));
        QCOMPARE(layout.shownRow(layout.selectedRow() - 1)->hash, QString("B"));
        QCOMPARE(layout.selectedRow(), 5);

        // B gone: nothing is selected rather than a neighbour.
        layout.displayHistory(chain({"A", "C"}));
        QVERIFY(layout.view->selectionModel()->selectedRows().isEmpty());
    }

    void memoryDoesNotGrowWithReloads()
    {
        // Each chain row counts one here, so live rows are checked against this base.
        const int base = CommitInfo::liveRows;
        GraphLayout layout;
        layout.setPath("/tmp/mem-a");
        layout.displayHistory(chain({"A1", "A2", "A3"}));
        // QPointer becomes null when the object is deleted, which shows that reloads free the old
        // model and its selection model.
        QPointer<GraphModel> firstModel = layout.model;
        QPointer<QItemSelectionModel> firstSelection = layout.view->selectionModel();
        QCOMPARE(CommitInfo::liveRows, base + 3);

        // Twenty reloads of the same folder: each one must free the previous rows, so only the two
        // current ones are left alive.
        for (int i = 0; i < 20; ++i) {
            layout.displayHistory(chain({"A1", "A2"}));
            layout.updateView();
        }
        QVERIFY(firstModel.isNull());
        QVERIFY(firstSelection.isNull());
        QCOMPARE(CommitInfo::liveRows, base + 2);

        // A second repository shown; the first one closed while not shown: freed at once.
        layout.setPath("/tmp/mem-b");
        layout.displayHistory(chain({"B1", "B2", "B3", "B4"}));
        QCOMPARE(CommitInfo::liveRows, base + 6);
        layout.removeHistory("/tmp/mem-a");
        QCOMPARE(CommitInfo::liveRows, base + 4);

        // Closing the shown one keeps its rows while the table shows them ...
        layout.removeHistory("/tmp/mem-b");
        // The table still reads the four rows of the closed folder, so they must stay alive.
        QCOMPARE(layout.model->rowCount(), 4);
        QCOMPARE(CommitInfo::liveRows, base + 4);
        // A click on a row of the closed folder reaches rows that must still exist; nothing is
        // compared, and the call must not crash.
        layout.clickOnCommit(layout.model->index(3, 1));
        // ... and frees them with the next reload.
        layout.setPath("/tmp/mem-c");
        layout.displayHistory(chain({"C1"}));
        QCOMPARE(CommitInfo::liveRows, base + 1);

        // A row taken out of a history by an edit goes after the reload that drops it.
        CommitInfo *extra = row("C0", {"C1"});
        layout.histories["/tmp/mem-c"].prepend(extra);
        layout.updateView();
        QCOMPARE(CommitInfo::liveRows, base + 2);
        // Removing the row from the list does not free it, because the model may still point at
        // it.
        layout.histories["/tmp/mem-c"].removeFirst();
        QCOMPARE(CommitInfo::liveRows, base + 2);
        // Only after the model is filled from the shortened list and the view is updated is the
        // dropped row freed.
        layout.model->populateData(layout.histories.value("/tmp/mem-c"));
        layout.updateView();
        QCOMPARE(CommitInfo::liveRows, base + 1);

        // A folder with no history shows an empty table and frees nothing that is kept.
        layout.showHistory("/tmp/none");
        QCOMPARE(layout.view->model()->rowCount(), 0);
        QCOMPARE(CommitInfo::liveRows, base + 1);
    }

    void showAndRemoveHistory()
    {
        GraphLayout layout;
        TestSupport::Repo a, b;
        a.commitFile("x", "1", "one");
        b.commitFile("y", "1", "one");
        layout.setPath(a.path());
        layout.displayHistory(chain({"A1", "A2"}));
        layout.setPath(b.path());
        layout.displayHistory(chain({"B1"}));
        // showHistory switches the table to the stored rows of a folder without laying it out
        // again.
        layout.showHistory(a.path());
        QCOMPARE(layout.currentRepo, a.path());
        QCOMPARE(layout.view->model()->rowCount(), 2);
        QCOMPARE(layout.shownRow(0)->hash, QString("A1"));

        // Removing the shown folder drops its history, watch and activity, but leaves currentRepo
        // and the table's two rows as they were.
        layout.removeHistory(a.path());
        QVERIFY(!layout.histories.contains(a.path()));
        QVERIFY(!layout.watcher->directories().contains(a.path()));
        QVERIFY(!layout.activity->activity.contains(a.path()));
        QCOMPARE(layout.currentRepo, a.path());
        QCOMPARE(layout.view->model()->rowCount(), 2);
        QVERIFY(layout.watcher->directories().contains(b.path()));
    }

    void debounceOfTwoFolders()
    {
        GraphLayout layout;
        layout.setPath("/tmp/first");
        layout.displayHistory(chain({"A"}));
        Recorder rec(&layout);
        // Folders are queued once each in first-change order, so a repeat of /tmp/one does not
        // move it; each call starts the debounce.
        layout.localChangesTimer("/tmp/one");
        layout.localChangesTimer("/tmp/two");
        layout.localChangesTimer("/tmp/one");
        QVERIFY(layout.debounceTimer->isActive());
        QCOMPARE(layout.changedRepos, QStringList({"/tmp/one", "/tmp/two"}));
        // When the debounce runs out, the HEAD requests of all queued folders go first, then the
        // change requests, each in queue order.
        QTRY_COMPARE_WITH_TIMEOUT(rec.calls.size(), 4, 30000);
        QCOMPARE(rec.calls,
                 QStringList({"head /tmp/one", "head /tmp/two", "changes /tmp/one", "changes /tmp/two"}));
        QVERIFY(layout.changedRepos.isEmpty());
        QVERIFY(!layout.debounceTimer->isActive());
        // After the flush, the animation tick runs at 500 ms instead of the 50 ms set at
        // construction; the debounce interval stays 200.
        QCOMPARE(layout.animationTimer->interval(), 500);
        QCOMPARE(layout.debounceTimer->interval(), 200);
    }

    void realFolderChange()
    {
        TestSupport::Repo repo;
        repo.commitFile("a.txt", "1", "one");
        GraphLayout layout;
        layout.setPath(repo.path());
        layout.displayHistory(TestSupport::historyOf(repo.path()));
        Recorder rec(&layout);
        // A real file written into the watched folder goes through the watcher and the debounce
        // into the same two requests, and marks the folder as active.
        TestSupport::writeFile(repo.path() + "/new.txt", "x");
        QTRY_COMPARE_WITH_TIMEOUT(rec.calls, QStringList({"head " + repo.path(), "changes " + repo.path()}), 30000);
        QVERIFY(layout.activity->activity.value(repo.path()));
    }

    void refreshInKeyOrder()
    {
        GraphLayout layout;
        // Histories are added in b, c, a order, but refresh fetches them in sorted key order. It
        // then asks for the changes of /tmp/r/a, the folder set last and so the one shown.
        for (const QString &p : {"/tmp/r/b", "/tmp/r/c", "/tmp/r/a"}) {
            layout.setPath(p);
            layout.displayHistory(chain({"A"}));
        }
        Recorder rec(&layout);
        layout.refresh();
        // then the shown repository's uncommitted changes, which the watcher may have missed
        QCOMPARE(rec.calls, QStringList({"fetch /tmp/r/a", "fetch /tmp/r/b", "fetch /tmp/r/c", "changes /tmp/r/a"}));
        QVERIFY(layout.refreshTimer->isActive());
    }

    void contextMenuPointsTheGitLayerAtTheShownRepository()
    {
        Shown shown;
        GitProcess git;
        // The menu points this process at the repository of the row under it; workDir shows
        // whether it did.
        shown.layout->setGitProcess(&git);
        shown.layout->setPath("/tmp/menu-repo");
        Rows rows = chain({"A", "B"});
        rows[0]->branches = {"main", "origin/main"};
        rows[1]->branches = {"topic"};
        shown.layout->displayHistory(rows);
        // Branch labels are split into local and remote lists: origin/main goes apart from main
        // and topic.
        QCOMPARE(shown.layout->localBranchLabels(), QStringList({"main", "topic"}));
        QCOMPARE(shown.layout->remoteBranchLabels(), QStringList({"origin/main"}));
        git.workDir = "/elsewhere";
        // A point near the bottom of the viewport, below both rows, where no row lies.
        shown.layout->showContextMenu(QPoint(5, shown.layout->view->viewport()->height() - 2));
        QCOMPARE(git.workDir, QString("/elsewhere")); // no row there
        shown.layout->showContextMenu(shown.layout->view->visualRect(shown.layout->model->index(1, 1)).center());
        QCOMPARE(git.workDir, QString("/tmp/menu-repo"));
    }

    void tickStopsWhenOnlyWaitingRowsArePending()
    {
        Shown shown;
        GraphLayout *layout = shown.layout;
        QStringList hashes;
        for (int i = 0; i < 80; ++i)
            hashes << QString("c%1").arg(i, 3, 10, QChar('0'));
        const Rows rows = chain(hashes);
        layout->setPath("/tmp/long-history");
        layout->displayHistory(rows);
        // Ticks until the timer stops. The 2000 cap turns a tick that never stops into a failed
        // check instead of a hung test.
        auto play = [&] {
            int ticks = 0;
            while (layout->animationTimer->isActive() && ticks < 2000) {
                layout->animate();
                ++ticks;
            }
            return ticks;
        };
        // The row at the bottom edge waits for good; the tick must not run for it.
        const int last = layout->view->rowAt(layout->view->height());
        QVERIFY(last > 4 && last < rows.size());
        QVERIFY(play() < 2000);
        // The bottom row keeps its pending animation while the timer has stopped, and the row
        // above it has played to its last frame.
        QVERIFY(rows.at(last)->haveAnimation());
        QCOMPARE(rows.at(last - 1)->frame, CommitInfo::frameCount - 1);

        // Scrolled to the end, the waiting row comes into the walk and plays.
        layout->view->scrollToBottom();
        // Scrolling brings the waiting row into view, which restarts the tick.
        QVERIFY(layout->animationTimer->isActive());
        QVERIFY(play() < 2000);
        QVERIFY(!rows.at(last)->haveAnimation());
        QCOMPARE(rows.at(last)->frame, CommitInfo::frameCount - 1);
    }

    // A mirrored window (right-to-left layout) draws the graph as a
    // left-to-right one does: every row's graph cell, lanes, forks and
    // circles, holds the same pixels, once the animation has played.
    void mirroredWindowKeepsTheGraphLeftToRight()
    {
        TestSupport::Repo origin(true);
        TestSupport::Repo repo;
        makeMergedHistory(repo, origin.path());
        QList<QList<QImage>> cells;
        // Left to right again for the cases after this one, whatever happens here.
        struct Restore { ~Restore() { qApp->setLayoutDirection(Qt::LeftToRight); } } restore;
        QList<int> graphAt;
        // The same history is laid out twice in a fresh window, once in each direction, and the
        // graph cells are kept for comparison.
        for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            qApp->setLayoutDirection(direction);
            Shown shown;
            GraphLayout *layout = shown.layout;
            layout->setPath(repo.path());
            const Rows rows = TestSupport::historyOf(repo.path());
            layout->displayHistory(rows);
            QVERIFY(QTest::qWaitForWindowExposed(&shown.host));
            // Six ticks per row plus ten: the same count after which the next case finds every
            // picture finished.
            for (int tick = 0; tick < 6 * rows.size() + 10; ++tick)
                layout->animate();
            const QImage shot = layout->view->viewport()->grab().toImage();
            QList<QImage> graph;
            // The history has eleven commits, so the first eight rows always exist.
            for (int r = 0; r < 8; ++r) {
                const QRect cell = layout->view->visualRect(layout->view->model()->index(r, 0));
                // The graph cell must be wide enough and lie wholly inside the grab, so that copy
                // takes the full cell and not a clipped part.
                QVERIFY(cell.width() >= 190 && shot.rect().contains(cell));
                graph << shot.copy(cell);
            }
            cells << graph;
            // The graph column's x position in the viewport, expected to be 0 in both directions.
            graphAt << layout->view->columnViewportPosition(0);
        }
        for (int r = 0; r < cells.at(0).size(); ++r)
            QVERIFY2(cells.at(0).at(r) == cells.at(1).at(r), qPrintable(QString("row %1").arg(r)));
        // The graph column stands where the animation repaints the lanes: at the left.
        QCOMPARE(graphAt, QList<int>({0, 0}));
    }

    void animationPlaysToTheLaidOutPicture()
    {
        TestSupport::Repo origin(true);
        TestSupport::Repo repo;
        makeMergedHistory(repo, origin.path());
        Shown shown;
        GraphLayout *layout = shown.layout;
        layout->setPath(repo.path());
        const Rows rows = TestSupport::historyOf(repo.path());
        layout->displayHistory(rows);
        QVERIFY(layout->view->isVisible());
        // The lanes are already consistent before any animation has played.
        const QString lanes = GraphChecker::checkLanes(rows);
        QVERIFY2(lanes.isEmpty(), qPrintable(lanes));

        // Each tick moves one row one frame; the rows grow in from the bottom.
        const int visibleLast = layout->view->rowAt(layout->view->height());
        layout->animate();
        int moved = 0;
        for (CommitInfo *c : rows)
            moved += c->frame == 1;
        QCOMPARE(moved, 1);
        const int effectiveLast = visibleLast <= 4 ? 10 : visibleLast;
        QCOMPARE(rows.at(qMin(effectiveLast - 1, int(rows.size()) - 1))->frame, 1);
        for (int tick = 0; tick < 6 * rows.size() + 10; ++tick)
            layout->animate();
        const QString pictures = GraphChecker::checkFinishedPictures(rows);
        QVERIFY2(pictures.isEmpty(), qPrintable(pictures));
        // Nothing left to play: the tick stops until an edit gives it work.
        layout->animate();
        QVERIFY(!layout->animationTimer->isActive());
        layout->updateLocalChanges(repo.path(), true);
        QVERIFY(layout->animationTimer->isActive());
        layout->updateLocalChanges(repo.path(), false);

        // Hidden, the tick changes nothing.
        rows.first()->restart();
        shown.host.hide();
        layout->animate();
        QCOMPARE(rows.first()->frame, 0);

        // Optional picture of the table for a look by eye.
        const QString shot = qEnvironmentVariable("QUILBERN_GRAPH_SHOT");
        if (!shot.isEmpty()) {
            shown.host.show();
            for (int tick = 0; tick < 20; ++tick)
                layout->animate();
            shown.host.resize(1200, 520);
            QTest::qWait(300);
            shown.host.grab().save(shot);
            // With an X display, an external program also saves the whole screen, next to the
            // picture with a .root.png suffix.
            if (!qEnvironmentVariable("DISPLAY").isEmpty())
                QProcess::execute("/usr/bin/import", {"-window", "root", shot + ".root.png"});
        }
    }
};

// Creates the application object that the widgets need, then runs every private slot of the class.
QTEST_MAIN(TstGraphView)
#include "tst_graphview.moc"
