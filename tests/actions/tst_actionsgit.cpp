// Tags, branches, merge and submodules through the git layer, against real
// repositories with a bare "origin".
#include "contextMenu.h"
#include "contextSideMenu.h"
#include "commitInfo.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "mainwindow.h"
#include "mergeDialog.h"
#include "originPair.h"
#include "removeTagDialog2.h"
#include "repoTab.h"
#include "sideLeftLayout.h"
#include "testSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QDir>
#include <QPushButton>
#include <QStandardItem>
#include <QtTest>

using namespace TestSupport;

// Runs GitProcess operations on throwaway repositories, then checks both what git did and which
// messages the window recorded. A single fixture serves every test.
class TstActionsGit : public QObject {
    Q_OBJECT
    WorkFolder work;
    Window fx;

    GitProcess *git() { return fx.git(); }
    // Every run* call below is followed by QVERIFY(settle()) before its outcome is read. A false
    // return fails the test at that point.
    bool settle() { return fx.idle(); }
    // part is matched as a piece of a message of that level, which is why checks for just "failed"
    // match "Add tag failed" and the like.
    bool said(const QString &level, const QString &part) const { return fx.said(level, part); }

private slots:
    // QtTest calls init before each test function and each data row, so said only sees messages
    // from the current one.
    void init() { fx.messages.clear(); }

    void newTagLocallyAndOnOrigin()
    {
        // Pair gives a clone, mine, with a bare origin. p.first is the short hash of its first
        // commit, as the rev-parse --short comparisons show.
        Pair p;
        const QString second = p.commit("b.txt", "b\n", "second");
        git()->workDir = p.mine.path();
        // The name is given as " v 1 ", and the checks expect tag v1, so the blanks must be
        // dropped before tagging.
        git()->runNewTag(p.first, " v 1 ");
        QVERIFY(settle());
        // ^{commit} peels the tag down to its commit, so the check holds whether the tag is
        // annotated or lightweight.
        QCOMPARE(p.mine.git({"rev-parse", "--short", "v1^{commit}"}).trimmed(), p.first);
        QVERIFY(p.originHas("refs/tags/v1"));
        QVERIFY(!said("warning", "Add tag failed"));

        // A name that exists already: nothing made, and the old tag is not pushed anew.
        p.mine.git({"tag", "v2", second});
        // v2 already points at second, so this run must fail, leave v2 on second and push nothing.
        git()->runNewTag(p.first, "v2");
        QVERIFY(settle());
        QVERIFY(said("warning", "Add tag failed"));
        QVERIFY(!p.originHas("refs/tags/v2"));
        QCOMPARE(p.mine.git({"rev-parse", "--short", "v2^{commit}"}).trimmed(), second);
    }

    // Without an "origin" the local part is done and the failed push is reported; a new tag is
    // labelled in the history, and only its push is reported.
    void withoutOrigin_data()
    {
        // Columns: the operation, the ref it touches, whether that ref exists locally afterwards,
        // the warning expected, and a warning that must not appear (empty for none).
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("ref");
        QTest::addColumn<bool>("made");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("unsaid");
        QTest::newRow("new tag whose push fails") << "newTag" << "refs/tags/v1" << true
                                                  << "Tag v1 made here, but its push to origin failed"
                                                  << "Add tag failed";
        // The local removal succeeds, so made is false; only the origin step fails.
        QTest::newRow("remove tag") << "removeTag" << "refs/tags/v1" << false << "Remove tag failed on origin"
                                    << QString();
        QTest::newRow("new remote branch") << "newBranch" << "refs/heads/feature" << true
                                           << "New remote branch failed" << QString();
    }

    void withoutOrigin()
    {
        QFETCH(QString, op);
        QFETCH(QString, ref);
        QFETCH(bool, made);
        QFETCH(QString, message);
        QFETCH(QString, unsaid);
        // alone has no remote, so every step that pushes or deletes on origin fails.
        Repo alone;
        const QString hash = alone.commitFile("a.txt", "a\n", "first");
        // The tag is made before runOpenRepo, so it is already there when the repository is
        // opened.
        if (op == "removeTag")
            alone.git({"tag", "v1"});
        // Opening loads the history that the tag checks at the end read from graphLayout.
        git()->runOpenRepo(alone.path());
        QVERIFY(settle());
        git()->workDir = alone.path();
        if (op == "newTag")
            git()->runNewTag(hash, "v1");
        else if (op == "removeTag")
            git()->runRemoveTag("v1", true);
        else
            git()->runNewBranch("feature", true);
        QVERIFY(settle());
        int code = 0;
        // The exit status goes to code, and it is 0 only when ref exists.
        alone.git({"rev-parse", "-q", "--verify", ref}, &code);
        QCOMPARE(code == 0, made);
        QVERIFY(said("warning", message));
        // For a new tag, the local success must not also be reported as "Add tag failed".
        if (!unsaid.isEmpty())
            QVERIFY(!said("warning", unsaid));
        // Only tags carry a label to check. The row is the one whose hash is the tagged commit.
        if (ref.startsWith("refs/tags/")) {
            CommitInfo *row = nullptr;
            for (CommitInfo *r : fx.window->graphLayout->histories.value(alone.path()))
                if (r->hash == hash)
                    row = r;
            QVERIFY(row);
            // The label follows the local result whatever the push did: it appears after a new tag
            // and is gone after a removal.
            QCOMPARE(row->tags, made ? QStringList{"v1"} : QStringList{});
        }
    }

    void removeTag_data()
    {
        QTest::addColumn<bool>("remote");
        QTest::newRow("local and origin") << true;
        QTest::newRow("local only") << false;
    }

    void removeTag()
    {
        QFETCH(bool, remote);
        Pair p;
        p.mine.git({"tag", "v1"});
        p.mine.git({"push", "-q", "origin", "v1"});
        git()->workDir = p.mine.path();
        // The leading blank in " v1" must be dropped for tag v1 to be removed.
        git()->runRemoveTag(" v1", remote);
        QVERIFY(settle());
        QVERIFY(!p.mineHas("refs/tags/v1"));
        // origin keeps its tag exactly when remote is false.
        QCOMPARE(p.originHas("refs/tags/v1"), !remote);
        QVERIFY(!said("warning", "Remove tag failed"));

        // The tag is already gone locally, so a second removal fails in both rows.
        git()->runRemoveTag("v1", remote);
        QVERIFY(settle());
        QVERIFY(said("warning", "Remove tag failed"));
    }

    // The side tree's confirmation with "Remove on remote also" unticked keeps origin's tag.
    void sideMenuTagRemovalKeepsOriginWhenUnticked()
    {
        Pair p;
        p.mine.git({"tag", "v1"});
        p.mine.git({"push", "-q", "origin", "v1"});
        git()->workDir = p.mine.path();
        // The side menu is built for the tree path Tags / v1. Its Remove action opens the
        // confirmation dialog that shown<> then finds.
        auto *menu = new ContextSideMenu(git(), {"Tags", "v1"});
        actionNamed(menu, "Remove")->trigger();
        RemoveTagDialog2 *dialog = shown<RemoveTagDialog2>();
        QVERIFY(dialog);
        // Unticking remoteBox is the only thing that keeps origin's tag here.
        dialog->remoteBox->setChecked(false);
        dialog->removeButton->click();
        QVERIFY(settle());
        QVERIFY(!p.mineHas("refs/tags/v1"));
        QVERIFY(p.originHas("refs/tags/v1"));
        delete menu;
    }

    void newBranch_data()
    {
        QTest::addColumn<bool>("remote");
        QTest::newRow("local") << false;
        QTest::newRow("local and origin") << true;
    }

    void newBranch()
    {
        QFETCH(bool, remote);
        Pair p;
        // second is HEAD when the branch is made, so feature must point at it.
        const QString second = p.commit("b.txt", "b\n", "second");
        git()->workDir = p.mine.path();
        git()->runNewBranch("feature", remote);
        QVERIFY(settle());
        QCOMPARE(p.mine.git({"rev-parse", "--short", "feature"}).trimmed(), second);
        QCOMPARE(p.originHas("refs/heads/feature"), remote);
        // A branch pushed with remote also tracks origin/feature as its upstream.
        if (remote)
            QCOMPARE(p.mine.git({"rev-parse", "--abbrev-ref", "feature@{upstream}"}).trimmed(),
                     QString("origin/feature"));
        // "failed" matches any of the failure warnings.
        QVERIFY(!said("warning", "failed"));

        // An existing name fails and is not pushed.
        p.mine.git({"branch", "old", p.first});
        git()->runNewBranch("old", remote);
        QVERIFY(settle());
        QVERIFY(said("warning", "New branch failed"));
        QVERIFY(!p.originHas("refs/heads/old"));
    }

    void removeBranch()
    {
        Pair p;
        // merged is made at HEAD, so it counts as merged and "-d" accepts deleting it.
        p.mine.git({"branch", "merged"});
        p.mine.git({"push", "-q", "origin", "merged"});
        git()->workDir = p.mine.path();
        git()->runRemoveBranch("merged", true);
        QVERIFY(settle());
        QVERIFY(!p.mineHas("refs/heads/merged"));
        QVERIFY(!p.originHas("refs/heads/merged"));
        QVERIFY(!said("warning", "failed"));

        p.mine.git({"branch", "local"});
        git()->runRemoveBranch("local", false);
        QVERIFY(settle());
        QVERIFY(!p.mineHas("refs/heads/local"));
        QVERIFY(!said("warning", "failed"));

        // "-d" refuses a branch that is not merged: it stays, and the user is told.
        p.mine.git({"checkout", "-q", "-b", "unmerged"});
        p.commit("u.txt", "u\n", "unmerged work");
        // Back on main, unmerged is neither checked out nor merged into HEAD.
        p.mine.git({"checkout", "-q", "main"});
        git()->runRemoveBranch("unmerged", false);
        QVERIFY(settle());
        QVERIFY(p.mineHas("refs/heads/unmerged"));
        QVERIFY(said("warning", "Remove branch failed"));

        // No such branch here: nothing is deleted, on origin neither.
        fx.messages.clear();
        // The branch exists only on origin. The local delete fails, and origin's copy must
        // survive, which shows its deletion never ran.
        p.origin.git({"branch", "no-such-branch", "main"});
        git()->runRemoveBranch("no-such-branch", true);
        QVERIFY(settle());
        QVERIFY(said("warning", "Remove branch failed"));
        QVERIFY(p.originHas("refs/heads/no-such-branch"));
    }

    // A conflicting change on origin/side against main.
    void mergeStrategies_data()
    {
        QTest::addColumn<int>("strategy");
        QTest::addColumn<QByteArray>("content");
        // Strategy 1 must leave mine's line in a.txt, and strategy 2 origin's line, as the row
        // names say.
        QTest::newRow("ours") << 1 << QByteArray("mine\n");
        QTest::newRow("theirs") << 2 << QByteArray("theirs\n");
    }

    void mergeStrategies()
    {
        QFETCH(int, strategy);
        QFETCH(QByteArray, content);
        Pair p;
        // sideOnOrigin returns the short hash of the commit it makes for origin/side, as the later
        // compares with mergeHeadFor and rev-parse --short show.
        p.sideOnOrigin("a.txt", "theirs\n", "theirs");
        const QString mainHead = p.commit("a.txt", "mine\n", "mine");
        git()->workDir = p.mine.path();
        git()->runMerge("origin/side", strategy, false, "Merge side");
        QVERIFY(settle());
        QCOMPARE(TestSupport::readFile(p.mine.path() + "/a.txt"), content);
        QCOMPARE(p.mine.git({"log", "-1", "--pretty=format:%s"}), QString("Merge side"));
        // HEAD^1 is the first parent, so the merge commit sits on top of mine's own commit.
        QCOMPARE(p.mine.git({"rev-parse", "--short", "HEAD^1"}).trimmed(), mainHead);
        // A strategy that settles the conflict leaves no pending merge behind.
        QVERIFY(git()->mergeHeadFor(p.mine.path()).isEmpty());
        QVERIFY(!said("warning", "Merge failed"));
    }

    void conflictingMergeAndItsCommit()
    {
        Pair p;
        const QString theirs = p.sideOnOrigin("a.txt", "theirs\n", "theirs");
        p.commit("a.txt", "mine\n", "mine");
        git()->workDir = p.mine.path();
        // Strategy 0 with a conflicting change leaves git mid-merge. mergeHeadFor and mergeDescFor
        // then give the merged head and the message for this path.
        git()->runMerge("origin/side", 0, false, "Merge side into main");
        QVERIFY(settle());
        QCOMPARE(git()->mergeHeadFor(p.mine.path()), theirs);
        QCOMPARE(git()->mergeDescFor(p.mine.path()), QString("Merge side into main"));
        // The merge state belongs to this repository only.
        Repo other;
        other.commitFile("o.txt", "o\n", "other");
        QVERIFY(git()->mergeHeadFor(other.path()).isEmpty());
        QVERIFY(git()->mergeDescFor(other.path()).isEmpty());
        // The uncommitted changes of this repository show the merge message.
        QVERIFY(waitFor([&] { return git()->changes.value(p.mine.path()).contains("------"); }));
        QCOMPARE(git()->changes.value(p.mine.path()).value("------")->description, QString("Merge side into main"));

        // A commit in another repository leaves the merge state alone.
        other.write("o.txt", "p\n");
        other.git({"add", "--", "o.txt"});
        git()->workDir = other.path();
        git()->runCommit("other commit");
        QVERIFY(settle());
        // The commit in other must not clear this repository's pending merge.
        QCOMPARE(git()->mergeHeadFor(p.mine.path()), theirs);

        // Resolved and committed there: the state is gone.
        TestSupport::writeFile(p.mine.path() + "/a.txt", "both\n");
        p.mine.git({"add", "--", "a.txt"});
        git()->workDir = p.mine.path();
        git()->runCommit("Merge side into main");
        QVERIFY(settle());
        QVERIFY(!said("warning", "Commit refused"));
        QVERIFY(git()->mergeHeadFor(p.mine.path()).isEmpty());
        QVERIFY(git()->mergeDescFor(p.mine.path()).isEmpty());
        // mergeRepo is empty once no repository has a merge pending.
        QVERIFY(git()->mergeRepo.isEmpty());
    }

    void mergeOutcomes()
    {
        Pair p;
        const QString sideHead = p.sideOnOrigin("b.txt", "b\n", "side work");
        git()->workDir = p.mine.path();

        // Nothing merged yet, no commit asked: git stops before committing.
        p.commit("c.txt", "c\n", "main work");
        // The third argument asks for no commit. With main ahead, git stops before committing and
        // a merge head remains, which is not a failure.
        git()->runMerge("origin/side", 0, true, "Merge it");
        QVERIFY(settle());
        QCOMPARE(git()->mergeHeadFor(p.mine.path()), sideHead);
        QVERIFY(!said("warning", "Merge failed"));
        p.mine.git({"merge", "--abort"});
        // The layer's mergeRepo is cleared along with git's abort, so both agree before the next
        // merge.
        git()->mergeRepo.clear();

        // A fast-forward moves HEAD, no merge commit is made.
        p.mine.git({"reset", "-q", "--hard", p.first});
        git()->runMerge("origin/side", 0, false, "Merge it");
        QVERIFY(settle());
        QCOMPARE(p.mine.git({"rev-parse", "--short", "HEAD"}).trimmed(), sideHead);
        QVERIFY(!said("warning", "Merge failed"));

        // Nothing left to merge.
        git()->runMerge("origin/side", 0, false, "Merge it");
        QVERIFY(settle());
        QVERIFY(said("info", "Already up to date"));
        QCOMPARE(p.mine.git({"rev-parse", "--short", "HEAD"}).trimmed(), sideHead);

        // A branch that does not exist is a warning.
        git()->runMerge("origin/none", 0, false, "");
        QVERIFY(settle());
        QVERIFY(said("warning", "Merge failed"));
    }

    // With the repository shown, the history's labels and rows follow each operation.
    void historyFollowsTheOperations()
    {
        Pair p;
        const QString path = p.mine.path();
        git()->runOpenRepo(path);
        QVERIFY(settle());
        GraphLayout *graph = fx.window->graphLayout;
        QCOMPARE(graph->currentRepo, path);
        // Returns the history row with that hash, or null when the history lacks it.
        auto rowOf = [&](const QString &hash) -> CommitInfo * {
            for (CommitInfo *r : graph->histories.value(path))
                if (r->hash == hash)
                    return r;
            return nullptr;
        };
        // Counts the rows, except the "------" row of uncommitted changes.
        auto rowCount = [&] {
            int n = 0;
            for (CommitInfo *r : graph->histories.value(path))
                n += r->hash == "------" ? 0 : 1;
            return n;
        };
        QVERIFY(rowOf(p.first));

        git()->workDir = path;
        git()->runNewTag(p.first, "v1");
        QVERIFY(settle());
        QVERIFY(rowOf(p.first)->tags.contains("v1"));
        git()->runRemoveTag("v1", true);
        QVERIFY(settle());
        QVERIFY(!rowOf(p.first)->tags.contains("v1"));

        git()->runNewBranch("feature", true);
        QVERIFY(settle());
        QVERIFY(rowOf(p.first)->branches.contains("feature"));
        // Both the local branch and its pushed copy appear as labels on the first commit's row.
        QVERIFY(rowOf(p.first)->branches.contains("origin/feature"));
        git()->runRemoveBranch("feature", true);
        QVERIFY(settle());
        QVERIFY(!rowOf(p.first)->branches.contains("feature"));
        QVERIFY(!rowOf(p.first)->branches.contains("origin/feature"));

        // Another clone moves origin/main; a fast-forward adds no row.
        Clone other(p.origin.path());
        TestSupport::writeFile(other.path() + "/o.txt", "o\n");
        other.git({"add", "--", "o.txt"});
        other.git({"commit", "-q", "-m", "theirs"});
        other.git({"push", "-q", "origin", "main"});
        // After this fetch, origin/main is ahead of main with nothing local. The merge
        // fast-forwards and adds no row, and the second merge finds nothing to merge.
        git()->runFetch(path);
        QVERIFY(settle());
        // fetched already includes the fetched commit's row.
        const int fetched = rowCount();
        git()->runMerge("origin/main", 0, false, "");
        QVERIFY(settle());
        QCOMPARE(rowCount(), fetched);
        git()->runMerge("origin/main", 0, false, "");
        QVERIFY(settle());
        QCOMPARE(rowCount(), fetched);

        // A real merge commit is one new row, and HEAD.
        TestSupport::writeFile(other.path() + "/q.txt", "q\n");
        other.git({"add", "--", "q.txt"});
        other.git({"commit", "-q", "-m", "theirs again"});
        other.git({"push", "-q", "origin", "main"});
        git()->runFetch(path);
        QVERIFY(settle());
        // The second fetch brings one more commit, so there is one more row.
        QCOMPARE(rowCount(), fetched + 1);
        // A local commit through the git layer, so that the history shows it.
        TestSupport::writeFile(path + "/m.txt", "m\n");
        p.mine.git({"add", "--", "m.txt"});
        git()->runCommit("mine");
        QVERIFY(settle());
        // This local commit makes main and origin/main diverge, so the next merge must make a
        // merge commit, which is row fetched + 3.
        QCOMPARE(rowCount(), fetched + 2);
        git()->runMerge("origin/main", 0, false, "Merge origin");
        QVERIFY(settle());
        QCOMPARE(rowCount(), fetched + 3);
        const QString head = p.mine.git({"rev-parse", "--short", "HEAD"}).trimmed();
        QVERIFY(rowOf(head));
        // The new merge commit's row is marked as the current HEAD.
        QVERIFY(rowOf(head)->current);
    }

    void submodulePaths_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("paths");
        // Each status line has one status character, a 40-hex hash, the path and an optional part
        // in parentheses. The path is kept whatever the status character is.
        QTest::newRow("status characters")
            << QStringList{" 1234567890abcdef1234567890abcdef12345678 lib (heads/main)",
                           "-1234567890abcdef1234567890abcdef12345678 uninit",
                           "+1234567890abcdef1234567890abcdef12345678 moved (v1-2-gabc)",
                           "U1234567890abcdef1234567890abcdef12345678 conflict"}
            << QStringList{"lib", "uninit", "moved", "conflict"};
        // The expected path keeps its inner blank and loses the part in parentheses.
        QTest::newRow("blank in the path")
            << QStringList{" 1234567890abcdef1234567890abcdef12345678 sub dir/my lib (heads/main)"}
            << QStringList{"sub dir/my lib"};
        // Lines of any other shape give no paths.
        QTest::newRow("not status lines")
            << QStringList{"fatal: not a git repository", "", "warning: x"} << QStringList{};
    }

    void submodulePaths()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, paths);
        QCOMPARE(GitProcess::submodulePaths(lines), paths);
    }

    void submodulesListedAndOpenedAsTab()
    {
        Repo lib;
        lib.commitFile("lib.txt", "lib\n", "lib");
        Repo top;
        top.commitFile("top.txt", "top\n", "top");
        // protocol.file.allow=always lets submodule add clone from a local path, which git refuses
        // by default.
        top.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", "--", lib.path(), "sub dir"});
        top.git({"commit", "-q", "-m", "add submodule"});

        // No submodules: the side tree is not touched.
        Repo plain;
        plain.commitFile("p.txt", "p\n", "plain");
        // The check below runs straight after this call, before settle.
        git()->runSubmodulesStatus(plain.path());
        // Nor is git asked: without .gitmodules there is nothing to list.
        for (const Request *r : std::as_const(git()->requests))
            QVERIFY(r->name != "RunSubmodulesStatus");
        QVERIFY(settle());
        QVERIFY(!fx.window->sideLeftLayout->submoduleLists.contains(plain.path()));

        git()->runOpenRepo(top.path());
        // Opening the repository must list its submodule in the side tree without a separate call.
        QVERIFY(waitFor([&] { return fx.window->sideLeftLayout->submoduleLists.value(top.path()).size() == 1; }));
        QVERIFY(settle());
        QCOMPARE(fx.window->sideLeftLayout->submoduleLists.value(top.path()), QStringList({"sub dir"}));
        QCOMPARE(fx.window->sideLeftLayout->submodulesItem->rowCount(), 1);
        QCOMPARE(fx.window->sideLeftLayout->submodulesItem->child(0)->text(), QString("sub dir"));
        // Listing the submodules still leaves main first in top's branch list.
        QCOMPARE(fx.window->sideLeftLayout->branchLists.value(top.path()).value(0), QString("main"));

        RepoTab *tabs = fx.window->repoTab;
        const int before = tabs->count();
        {
            // The menu is scoped so that it is destroyed before the wait for the tab starts.
            ContextSideMenu menu(git(), {"Submodules", "sub dir"});
            menu.triggerOpenSubmodule();
        }
        const QString full = top.path() + "/sub dir";
        auto opened = [&] {
            for (OneRepo *r : tabs->getRepoOpened())
                if (r->path == full)
                    return true;
            return false;
        };
        // The wait for the submodule to open as a tab is allowed 20000.
        QVERIFY(waitFor(opened, 20000));
        QVERIFY(settle());
        QCOMPARE(tabs->count(), before + 1);

        // Open again from the top repository's tab: the tab is selected, no new one.
        for (OneRepo *r : tabs->getRepoOpened())
            if (r->path == top.path())
                tabs->selectRepo(r->index);
        QVERIFY(settle());
        {
            ContextSideMenu menu(git(), {"Submodules", "sub dir"});
            menu.triggerOpenSubmodule();
        }
        QVERIFY(settle());
        QCOMPARE(tabs->count(), before + 1);
        // If repoAt gives null, the comparison is against an empty string, so the test fails
        // instead of crashing.
        QCOMPARE(tabs->repoAt(tabs->currentIndex()) ? tabs->repoAt(tabs->currentIndex())->path : QString(), full);
    }

    // The merge goes into HEAD: the dialog opened on another branch's row names
    // HEAD's branch as its target and in its message, as git then does.
    void mergeDialogNamesHeadsBranch()
    {
        Pair p;
        p.mine.git({"checkout", "-q", "-b", "feature"});
        p.commit("f.txt", "f\n", "feature work");
        p.mine.git({"checkout", "-q", "main"});
        p.sideOnOrigin("s.txt", "s\n", "side work");
        p.commit("m.txt", "m\n", "main work");
        const QString featureBefore = p.mine.git({"rev-parse", "feature"}).trimmed();
        const QString mainBefore = p.mine.git({"rev-parse", "main"}).trimmed();

        // The test owns the rows historyOf returns and deletes them with qDeleteAll at the end.
        QList<CommitInfo *> rows = historyOf(p.mine.path());
        CommitInfo *featureRow = nullptr;
        QStringList remote;
        for (CommitInfo *row : rows) {
            // featureRow is the row labelled feature. remote gathers every label containing
            // "origin" for the merge submenu.
            if (row->branches.contains("feature"))
                featureRow = row;
            for (const QString &b : std::as_const(row->branches))
                if (b.contains("origin"))
                    remote << b;
        }
        QVERIFY(featureRow);
        // Opens the context menu on the feature row and triggers its origin/side merge entry. It
        // returns the dialog once its merge button is enabled, or null if the dialog never shows
        // or the button stays disabled.
        auto openFromFeatureRow = [&]() -> MergeDialog * {
            git()->workDir = p.mine.path();
            auto *menu = new ContextMenu();
            menu->setGitProcess(git());
            menu->setCommit(featureRow);
            menu->setMerge(remote);
            QMenu *merge = menu->mergeMenu;
            emit merge->triggered(actionNamed(merge, "origin/side"));
            MergeDialog *dialog = shown<MergeDialog>();
            if (!dialog || !waitFor([dialog] { return dialog->mergeButton->isEnabled(); }))
                return nullptr;
            return dialog;
        };

        MergeDialog *dialog = openFromFeatureRow();
        QVERIFY(dialog);
        // The target is main, HEAD's branch, even though the menu was opened on feature's row.
        QCOMPARE(dialog->targetList->currentText(), QString("main"));
        QCOMPARE(dialog->sourceList->currentText(), QString("origin/side"));
        const QString message = "Merge remote-tracking branch 'origin/side' into main";
        QCOMPARE(dialog->messageEdit->toPlainText(), message);
        dialog->mergeButton->click();
        QVERIFY(settle());
        // feature is untouched, and main's first parent is its old tip, so the merge went into
        // HEAD.
        QCOMPARE(p.mine.git({"rev-parse", "feature"}).trimmed(), featureBefore);
        QCOMPARE(p.mine.git({"rev-parse", "main^1"}).trimmed(), mainBefore);
        QCOMPARE(p.mine.git({"log", "-1", "--format=%s", "main"}).trimmed(), message);

        // Detached HEAD: the dialog says so.
        p.mine.git({"checkout", "-q", "--detach", "main~1"});
        dialog = openFromFeatureRow();
        QVERIFY(dialog);
        QCOMPARE(dialog->targetList->currentText(), QString("HEAD (detached)"));
        QCOMPARE(dialog->messageEdit->toPlainText(),
                 QString("Merge remote-tracking branch 'origin/side' into HEAD (detached)"));
        dialog->close();
        qDeleteAll(rows);
    }
};

QTEST_MAIN(TstActionsGit)
#include "tst_actionsgit.moc"
