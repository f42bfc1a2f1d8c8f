// The side tree, its menu, the history menu and the branch, tag and merge dialogs.
#include "bigShapes.h"
#include "commitInfo.h"
#include "contextMenu.h"
#include "commitLayout.h"
#include "contextSideMenu.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "graphView.h"
#include "mainwindow.h"
#include "mergeDialog.h"
#include "newBranchDialog.h"
#include "newSubmoduleDialog.h"
#include "newTagDialog.h"
#include "removeBranchDialog.h"
#include "removeBranchDialog2.h"
#include "removeTagDialog2.h"
#include "sideLeftLayout.h"
#include "testSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

using namespace TestSupport;

// Flattens a menu into the texts of its actions, with "|" for each separator, so a whole menu's
// layout can be checked with one QStringList comparison. For example, Push, Pull, a separator and
// Reset give {"Push", "Pull", "|", "Reset"}.
static QStringList texts(const QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QString("|") : a->text());
    return out;
}

// Returns the submenu of the first action whose text matches the title exactly and which carries a
// menu. Otherwise it returns nullptr, which historyMenuCheckout uses to tell a single Checkout
// entry from a Checkout submenu.
static QMenu *submenu(const QMenu *menu, const QString &title)
{
    for (QAction *a : menu->actions())
        if (a->menu() && a->text() == title)
            return a->menu();
    return nullptr;
}

// The history menu filled as the history view fills it.
static ContextMenu *historyMenu(CommitInfo *row, GitProcess *git, const QStringList &local,
                                const QStringList &remote)
{
    // The order of these calls and separators fixes the top-level layout that historyMenuStructure
    // compares: Push, Pull, Checkout, |, Reset, Clean, |, Tag, |, Branch, Merge, Stash. The menu
    // has no parent, so the caller owns it and must delete it.
    auto *menu = new ContextMenu();
    menu->setGitProcess(git);
    menu->setBranchList(local);
    menu->setCommit(row);
    menu->setPush(true);
    menu->setPull(true);
    menu->setCheckout(true);
    menu->addSeparator();
    menu->setReset(true);
    menu->setClean(true);
    menu->addSeparator();
    menu->setTagMenu(row->tags);
    menu->addSeparator();
    menu->setBranchMenu();
    menu->setMerge(remote);
    menu->setStash(true);
    return menu;
}

// Builds a bare heap row with only hash, branches and tags set. The caller owns it: tests either
// wrap it in unique_ptr or delete it themselves.
static CommitInfo *row(const QString &hash, const QStringList &branches, const QStringList &tags = {})
{
    auto *c = new CommitInfo();
    c->hash = hash;
    c->branches = branches;
    c->tags = tags;
    return c;
}

// Each private slot is one Qt Test function, and a slot ending in _data supplies the rows that its
// same-named test runs once per row.
class TstActionsMenus : public QObject {
    Q_OBJECT

private slots:
    // initTestCase runs once before any test. cleanup runs after every test function and after
    // every data row, so closeDialogs runs between rows as well as between tests.
    void initTestCase() { isolateGit(); }
    void cleanup() { closeDialogs(); }

    // ---- side tree ----

    void sideTreeKeepsNamesPerRepository()
    {
        // A fresh layout already has its three roots (Branches, Tags, Submodules). Showing a path
        // that was never added leaves each root empty rather than failing.
        SideLeftLayout side;
        QCOMPARE(side.model->rowCount(), 3);
        side.showInfo("/never/given");
        for (QStandardItem *root : {side.branchesItem, side.tagsItem, side.submodulesItem})
            QCOMPARE(root->rowCount(), 0);
        QCOMPARE(side.branchesItem->text(), QString("Branches"));
        QVERIFY(!side.branchesItem->isEditable());

        // Adding to the same path merges lists in first-seen order and drops exact duplicates,
        // both within one call and across calls. So {"main","origin/main","main"} then
        // {"dev","Main","main"} gives main, origin/main, dev, Main; "Main" stays because the
        // comparison is case-sensitive.
        side.addBranches("/a", {"main", "origin/main", "main"});
        side.addBranches("/a", {"dev", "Main", "main"});
        side.addTags("/a", {"v1"});
        side.addSubmodules("/b", {"lib"});
        QCOMPARE(side.branchLists["/a"], QStringList({"main", "origin/main", "dev", "Main"}));
        // Adding does not change the tree until it is shown.
        QCOMPARE(side.branchesItem->rowCount(), 0);
        // showInfo builds the roots from the lists stored for that path: four branches with "dev"
        // at index 2, one tag, and no submodules, since those were added under "/b".
        side.showInfo("/a");
        QCOMPARE(side.branchesItem->rowCount(), 4);
        QCOMPARE(side.branchesItem->child(2)->text(), QString("dev"));
        QVERIFY(!side.branchesItem->child(2)->isEditable());
        QCOMPARE(side.tagsItem->rowCount(), 1);
        QCOMPARE(side.submodulesItem->rowCount(), 0);
        // Switching paths replaces every root's rows: "/b" has no branches, so that root empties
        // and its one submodule appears.
        side.showInfo("/b");
        QCOMPARE(side.branchesItem->rowCount(), 0);
        QCOMPARE(side.submodulesItem->child(0)->text(), QString("lib"));
    }

    // Thousands of tags and branches on a few rows: the side tree lists each
    // name git has once, in the order of the rows, and shows them all.
    void manyRefsInTheSideTree()
    {
        // Eight commits give the refs rows to sit on. BigShapes::manyRefs then hangs the large ref
        // set on them.
        Repo repo;
        for (int i = 0; i < 8; ++i)
            repo.commitFile("f.txt", QByteArray::number(i) + "\n", QString("c%1").arg(i));
        BigShapes::manyRefs(repo.path(), 4000, 8);
        WorkFolder work;
        Window fx;
        fx.git()->runOpenRepo(repo.path());
        // A repository this size gets a long timeout, 60000 ms, to finish loading.
        QVERIFY(fx.idle(60000));
        SideLeftLayout *side = fx.window->sideLeftLayout;
        const QStringList branches = side->branchLists.value(repo.path());
        const QStringList tags = side->tagLists.value(repo.path());
        QStringList gitBranches, gitTags;
        // Takes git's own list of ref names and strips the prefixes: "refs/heads/" is 11
        // characters and "refs/tags/" is 10, so "refs/heads/main".mid(11) is "main".
        for (const QString &ref : repo.git({"for-each-ref", "--format=%(refname)"}).split('\n', Qt::SkipEmptyParts)) {
            if (ref.startsWith("refs/heads/"))
                gitBranches << ref.mid(11);
            else if (ref.startsWith("refs/tags/"))
                gitTags << ref.mid(10);
        }
        // Sorted copies compare content alone, so every name git has must appear, with none extra
        // and none doubled. Order is checked against the rows below.
        QStringList sorted = branches, sortedTags = tags;
        sorted.sort();
        sortedTags.sort();
        gitBranches.sort();
        gitTags.sort();
        QCOMPARE(sorted, gitBranches);
        QCOMPARE(sortedTags, gitTags);
        // In the order of the rows, and within a row as git names them.
        QStringList rowOrder, rowTags;
        // The expected order is each row's branches, then tags, concatenated in row order. The
        // rows are deleted right away; rowOrder and rowTags keep their own strings.
        const QList<CommitInfo *> rows = historyOf(repo.path());
        for (CommitInfo *row : rows) {
            rowOrder += row->branches;
            rowTags += row->tags;
        }
        qDeleteAll(rows);
        QCOMPARE(branches, rowOrder);
        QCOMPARE(tags, rowTags);
        // One tree row per name. The first branch and the last tag check both ends of the lists.
        QCOMPARE(side->branchesItem->rowCount(), branches.size());
        QCOMPARE(side->tagsItem->rowCount(), tags.size());
        QCOMPARE(side->tagsItem->child(tags.size() - 1)->text(), tags.last());
        QCOMPARE(side->branchesItem->child(0)->text(), branches.first());
        // A second read of the same refs lists nothing twice.
        side->addBranches(repo.path(), branches.mid(0, 10));
        QCOMPARE(side->branchLists.value(repo.path()), branches);
    }

    // Tens of thousands of names: their rows are made off the GUI thread, the
    // roots stay empty meanwhile, and every row keeps its name exactly.
    void bigSideTreeMadeOffTheGuiThread()
    {
        // 30000 branches and 20000 tags, plus names with markup characters, an accent, a blank and
        // a leading dash. The per-row check below proves none of them is altered on the way into
        // the tree.
        SideLeftLayout side;
        QStringList branches, tags;
        for (int i = 0; i < 30000; ++i)
            branches << QString("feature/%1").arg(i);
        branches << "a&b" << "<b>x</b>" << QString("caf") + QChar(0xe9) << "with blank" << "-dash";
        for (int i = 0; i < 20000; ++i)
            tags << QString("v%1").arg(i);
        // The big set is stored first. "/before" is shown so the test can check that its single
        // row does not survive the switch to "/big".
        side.setRefs("/big", branches, tags);
        side.addBranches("/small", {"main"});
        side.addBranches("/before", {"old"});
        side.showInfo("/before");
        QCOMPARE(side.branchesItem->rowCount(), 1);

        // building() is true straight after showInfo, so the rows for "/big" are made
        // asynchronously rather than inside this call.
        side.showInfo("/big");
        QVERIFY(side.building());
        // Never the names of the repository shown before.
        QCOMPARE(side.branchesItem->rowCount(), 0);
        // waitFor polls until building ends, and only then are the full row counts checked.
        QVERIFY(waitFor([&] { return !side.building(); }));
        QCOMPARE(side.branchesItem->rowCount(), branches.size());
        QCOMPARE(side.tagsItem->rowCount(), tags.size());
        // Every leaf carries the exact input name both as its text and under nameRole. For
        // example, "<b>x</b>" must come back literally, not rendered.
        for (int i = 0; i < branches.size(); ++i) {
            QStandardItem *leaf = side.branchesItem->child(i);
            QCOMPARE(leaf->data(SideLeftLayout::nameRole).toString(), branches.at(i));
            QCOMPARE(leaf->text(), branches.at(i));
            QVERIFY(!leaf->isEditable());
        }
        QCOMPARE(side.tagsItem->child(tags.size() - 1)->data(SideLeftLayout::nameRole).toString(), tags.last());
        // After building, the branches root is expanded in the view.
        QVERIFY(side.treeView->isExpanded(side.branchesItem->index()));

        // A newer repository wins over rows still being made.
        side.showInfo("/big");
        side.showInfo("/small");
        QVERIFY(waitFor([&] { return !side.building(); }));
        QTest::qWait(50);
        QCOMPARE(side.branchesItem->rowCount(), 1);
        QCOMPARE(side.branchesItem->child(0)->text(), QString("main"));
        QCOMPARE(side.tagsItem->rowCount(), 0);
    }

    void sideTreeNodePath()
    {
        // The layout is heap-allocated because the host takes ownership through setLayout. The
        // host is shown and events are processed so visualRect returns real geometry.
        QWidget host;
        auto *layout = new SideLeftLayout();
        SideLeftLayout &side = *layout;
        host.setLayout(layout);
        host.resize(300, 400);
        host.show();
        side.addBranches("/a", {"main"});
        side.showInfo("/a");
        QCoreApplication::processEvents();
        const QModelIndex leaf = side.branchesItem->child(0)->index();
        const QPoint leafPoint = side.treeView->visualRect(leaf).center();
        // nodePath turns a viewport point into the texts from root to node: a leaf gives
        // {"Branches","main"}, a root gives {"Tags"}, and blank space near the bottom of the
        // 400-pixel host gives an empty list.
        QCOMPARE(side.nodePath(leafPoint), QStringList({"Branches", "main"}));
        const QPoint rootPoint = side.treeView->visualRect(side.tagsItem->index()).center();
        QCOMPARE(side.nodePath(rootPoint), QStringList({"Tags"}));
        QCOMPARE(side.nodePath(QPoint(5, 390)), QStringList());

        // A right-click pops up the menu for that node.
        side.showContextMenu(leafPoint);
        QVERIFY(side.menu);
        QCOMPARE(side.menu->path, QStringList({"Branches", "main"}));
        QCOMPARE(texts(side.menu), QStringList({"Checkout", "Remove"}));
        side.menu->close();
        // side.menu is checked with isNull, so it clears itself once the closed menu has been
        // deleted.
        QVERIFY(waitFor([&] { return side.menu.isNull(); }));
    }

    void sideMenuEntries_data()
    {
        // Expected entries by path: branch and tag nodes get Checkout and Remove, submodule nodes
        // get Open, New and Remove, and a bare root, an empty path or an unknown root get nothing.
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("branch") << QStringList{"Branches", "main"} << QStringList{"Checkout", "Remove"};
        QTest::newRow("tag") << QStringList{"Tags", "v1"} << QStringList{"Checkout", "Remove"};
        QTest::newRow("submodule") << QStringList{"Submodules", "lib"} << QStringList{"Open", "New", "Remove"};
        QTest::newRow("root") << QStringList{"Branches"} << QStringList{};
        QTest::newRow("empty space") << QStringList{} << QStringList{};
        QTest::newRow("other root") << QStringList{"Other", "x"} << QStringList{};
    }

    void sideMenuEntries()
    {
        QFETCH(QStringList, path);
        QFETCH(QStringList, entries);
        // A null GitProcess is enough to build the entries.
        ContextSideMenu menu(nullptr, path);
        QCOMPARE(texts(&menu), entries);
    }

    void sideMenuRemovalDialogs()
    {
        GitProcess git;
        // The menu is built while workDir is "/repo/a", and that is the repository it must answer
        // for later.
        git.workDir = "/repo/a";
        auto *menu = new ContextSideMenu(&git, {"Tags", "v1"});
        QSignalSpy tags(menu, &ContextSideMenu::removeTag);
        actionNamed(menu, "Remove")->trigger();
        // Remove on a tag opens RemoveTagDialog2, with its remote box checked by default.
        auto *dialog = shown<RemoveTagDialog2>();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QString("Remove Tag"));
        QVERIFY(dialog->remoteBox->isChecked());
        // Return removes nothing and keeps the dialog.
        QTest::keyClick(dialog, Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        QCOMPARE(tags.count(), 0);
        dialog->remoteBox->setChecked(false);
        // The answer goes to the menu's repository even after a tab switch.
        QString seenDir;
        connect(menu, &ContextSideMenu::removeTag, &git, [&] { seenDir = git.workDir; });
        git.workDir = "/repo/b";
        // The guard turns null when the dialog deletes itself after the answer.
        QPointer<RemoveTagDialog2> guard(dialog);
        dialog->removeButton->click();
        QCOMPARE(tags.count(), 1);
        // removeTag carries the tag name and then the remote box state, here unchecked, so false.
        QCOMPARE(tags.at(0).at(0).toString(), QString("v1"));
        QCOMPARE(tags.at(0).at(1).toBool(), false);
        QCOMPARE(seenDir, QString("/repo/a"));
        QCOMPARE(git.workDir, QString("/repo/b"));
        QVERIFY(waitFor([&] { return guard.isNull(); }));
        delete menu;

        // For branches, Cancel in the confirmation emits nothing. A second Remove opens a new
        // confirmation, and its Remove emits the name with true as the second argument.
        auto *branchMenu = new ContextSideMenu(nullptr, {"Branches", "origin/main"});
        QSignalSpy branches(branchMenu, &ContextSideMenu::removeBranch);
        actionNamed(branchMenu, "Remove")->trigger();
        auto *confirm = shown<RemoveBranchDialog2>();
        QVERIFY(confirm);
        confirm->cancelButton->click();
        QCOMPARE(branches.count(), 0);
        actionNamed(branchMenu, "Remove")->trigger();
        confirm = shown<RemoveBranchDialog2>();
        confirm->removeButton->click();
        QCOMPARE(branches.count(), 1);
        QCOMPARE(branches.at(0).at(0).toString(), QString("origin/main"));
        QCOMPARE(branches.at(0).at(1).toBool(), true);
        delete branchMenu;
    }

    // Return in the URL field must not submit. Only the Add button emits newSubmodule, with the
    // URL first and the path second, and then hides the dialog.
    void newSubmoduleDialog()
    {
        NewSubmoduleDialog dialog;
        QSignalSpy spy(&dialog, &NewSubmoduleDialog::newSubmodule);
        dialog.show();
        dialog.pathEdit->setText("lib");
        dialog.urlEdit->setText("https://example.com/lib.git");
        QTest::keyClick(dialog.urlEdit, Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QCOMPARE(spy.count(), 0);
        dialog.addButton->click();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QString("https://example.com/lib.git"));
        QCOMPARE(spy.at(0).at(1).toString(), QString("lib"));
        QVERIFY(!dialog.isVisible());
    }

    // ---- history menu ----

    void historyMenuStructure_data()
    {
        QTest::addColumn<QStringList>("branches");
        QTest::addColumn<QStringList>("top");
        QTest::addColumn<QStringList>("checkoutEntries");
        // The Checkout text depends on the row's branches. With none it is "Checkout " plus an
        // empty name, so a trailing space remains; with one it names that branch; with two or more
        // it becomes a plain "Checkout" submenu with one entry per branch.
        QTest::newRow("no branch") << QStringList{}
                                   << QStringList{"Push", "Pull", "Checkout ", "|", "Reset", "Clean", "|", "Tag",
                                                  "|", "Branch", "Merge", "Stash"}
                                   << QStringList{};
        QTest::newRow("one branch") << QStringList{"main"}
                                    << QStringList{"Push", "Pull", "Checkout main", "|", "Reset", "Clean", "|",
                                                   "Tag", "|", "Branch", "Merge", "Stash"}
                                    << QStringList{};
        QTest::newRow("two branches") << QStringList{"main", "origin/main"}
                                      << QStringList{"Push", "Pull", "Checkout", "|", "Reset", "Clean", "|",
                                                     "Tag", "|", "Branch", "Merge", "Stash"}
                                      << QStringList{"Checkout main", "Checkout origin/main"};
    }

    void historyMenuStructure()
    {
        QFETCH(QStringList, branches);
        QFETCH(QStringList, top);
        QFETCH(QStringList, checkoutEntries);
        std::unique_ptr<CommitInfo> c(row("abc1234", branches));
        std::unique_ptr<ContextMenu> menu(historyMenu(c.get(), nullptr, {"main"}, {"origin/main"}));
        QCOMPARE(texts(menu.get()), top);
        if (!checkoutEntries.isEmpty())
            QCOMPARE(texts(submenu(menu.get(), "Checkout")), checkoutEntries);
        // With no tags on the row, the Tag submenu holds only New Tag, and the Branch submenu
        // always has its two fixed entries.
        QCOMPARE(texts(submenu(menu.get(), "Tag")), QStringList({"New Tag"}));
        QCOMPARE(texts(submenu(menu.get(), "Branch")), QStringList({"New branch", "Remove branch"}));
    }

    void historyMenuCheckout_data()
    {
        QTest::addColumn<QStringList>("branches");
        QTest::addColumn<QString>("entryText");
        QTest::addColumn<QString>("branch");
        QTest::addColumn<bool>("track");
        // checkout emits the hash, the branch and a flag. The flag is true only in the
        // single-branch case; picking either entry of a two-branch submenu gives false, and no
        // branch gives an empty name and false.
        QTest::newRow("none") << QStringList{} << "Checkout " << "" << false;
        QTest::newRow("one") << QStringList{"main"} << "Checkout main" << "main" << true;
        QTest::newRow("two, local") << QStringList{"main", "origin/main"} << "Checkout main" << "main" << false;
        QTest::newRow("two, remote") << QStringList{"main", "origin/main"} << "Checkout origin/main"
                                     << "origin/main" << false;
    }

    void historyMenuCheckout()
    {
        QFETCH(QStringList, branches);
        QFETCH(QString, entryText);
        QFETCH(QString, branch);
        QFETCH(bool, track);
        std::unique_ptr<CommitInfo> c(row("abc1234", branches));
        std::unique_ptr<ContextMenu> menu(historyMenu(c.get(), nullptr, {}, {}));
        QSignalSpy spy(menu.get(), &ContextMenu::checkout);
        QMenu *sub = submenu(menu.get(), "Checkout");
        QAction *a = actionNamed(sub ? sub : menu.get(), entryText);
        QVERIFY(a);
        // An entry inside the submenu is delivered by emitting that submenu's triggered signal
        // with the action; the single top-level entry is triggered directly.
        if (sub)
            emit sub->triggered(a);
        else
            a->trigger();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QString("abc1234"));
        QCOMPARE(spy.at(0).at(1).toString(), branch);
        QCOMPARE(spy.at(0).at(2).toBool(), track);
    }

    // Reset and Clean lose work that lives only in the work tree: nothing runs
    // before the user confirms, and Return alone confirms nothing.
    void resetAndCleanAskFirst_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("loses");
        QTest::addColumn<int>("answer"); // 0 cancel, 1 confirm, 2 Return, 3 Escape
        QTest::addColumn<bool>("runs");
        // Each of Reset and Clean gets four rows, one per answer, and only confirming runs it. The
        // loses text is what the question box must name; Clean also names untracked and ignored
        // files.
        for (const QString &name : {QString("Reset"), QString("Clean")}) {
            const QString loses =
                name == "Clean" ? "uncommitted changes, untracked and ignored files" : "uncommitted changes";
            QTest::newRow(qPrintable(name + " cancelled")) << name << loses << 0 << false;
            QTest::newRow(qPrintable(name + " confirmed")) << name << loses << 1 << true;
            QTest::newRow(qPrintable(name + " Return")) << name << loses << 2 << false;
            QTest::newRow(qPrintable(name + " Escape")) << name << loses << 3 << false;
        }
    }

    void resetAndCleanAskFirst()
    {
        QFETCH(QString, name);
        QFETCH(QString, loses);
        QFETCH(int, answer);
        QFETCH(bool, runs);
        std::unique_ptr<CommitInfo> c(row("abc1234", {"main"}));
        std::unique_ptr<ContextMenu> menu(historyMenu(c.get(), nullptr, {}, {}));
        QSignalSpy reset(menu.get(), &ContextMenu::reset);
        QSignalSpy clean(menu.get(), &ContextMenu::clean);
        // spy follows the action being tested. The summed counts check that neither signal fires
        // early and that the other one never fires.
        QSignalSpy &spy = name == "Reset" ? reset : clean;
        actionNamed(menu.get(), name)->trigger();
        // Triggering only raises the question; no signal may have fired yet.
        QCOMPARE(reset.count() + clean.count(), 0);
        QMessageBox *box = lossQuestion(name);
        QVERIFY(box);
        QVERIFY2(box->text().contains(loses), qPrintable(box->text()));
        if (answer <= 1) {
            QVERIFY(answerLossQuestion(name, answer == 1));
        } else {
            // Return and Escape go to the box itself. processEvents lets the key take effect
            // before the box is looked for again.
            QTest::keyClick(box, answer == 2 ? Qt::Key_Return : Qt::Key_Escape);
            QCoreApplication::processEvents();
        }
        // Waits up to 30 s for the question to disappear before counting signals.
        QTRY_VERIFY_WITH_TIMEOUT(!lossQuestion(name), 30000);
        QCOMPARE(spy.count(), runs ? 1 : 0);
        QCOMPARE(reset.count() + clean.count(), runs ? 1 : 0);
        if (runs)
            QCOMPARE(spy.at(0).at(0).toString(), QString("abc1234"));
    }

    void historyMenuPushesLocalBranchAndCopiesTheRow()
    {
        // origin/main comes first on this row, yet Push must send "main". The row is deleted
        // straight after the menu is built, so every later signal must come from the menu's own
        // copy of it.
        CommitInfo *c = row("abc1234", {"origin/main", "main", "dev"});
        std::unique_ptr<ContextMenu> menu(historyMenu(c, nullptr, {}, {}));
        // The row may be freed while the menu is open: the menu keeps its own copy.
        delete c;
        QSignalSpy push(menu.get(), &ContextMenu::push);
        QSignalSpy reset(menu.get(), &ContextMenu::reset);
        // This spy listens to clean, though named stashed: triggering Stash must not emit clean.
        QSignalSpy stashed(menu.get(), &ContextMenu::clean);
        actionNamed(menu.get(), "Push")->trigger();
        actionNamed(menu.get(), "Reset")->trigger();
        QVERIFY(answerLossQuestion("Reset", true));
        actionNamed(menu.get(), "Stash")->trigger();
        QCOMPARE(push.count(), 1);
        QCOMPARE(push.at(0).at(0).toString(), QString("abc1234"));
        QCOMPARE(push.at(0).at(1).toString(), QString("main"));
        QCOMPARE(reset.at(0).at(0).toString(), QString("abc1234"));
        QCOMPARE(stashed.count(), 0);

        // A row with only a remote-tracking branch makes Push send an empty branch name.
        std::unique_ptr<CommitInfo> remoteOnly(row("def5678", {"origin/feature"}));
        std::unique_ptr<ContextMenu> other(historyMenu(remoteOnly.get(), nullptr, {}, {}));
        QSignalSpy push2(other.get(), &ContextMenu::push);
        actionNamed(other.get(), "Push")->trigger();
        QCOMPARE(push2.at(0).at(1).toString(), QString());
    }

    void historyMenuTags()
    {
        // Each tag on the row adds a "Remove <tag>" entry after New Tag, in the row's order. The
        // tag "Remove-old" checks that entries are told apart by their full text.
        std::unique_ptr<CommitInfo> c(row("abc1234", {"main"}, {"v1", "Remove-old"}));
        std::unique_ptr<ContextMenu> menu(historyMenu(c.get(), nullptr, {}, {}));
        QMenu *tags = submenu(menu.get(), "Tag");
        QCOMPARE(texts(tags), QStringList({"New Tag", "Remove v1", "Remove Remove-old"}));
        QSignalSpy removed(menu.get(), &ContextMenu::removeTag);
        QSignalSpy created(menu.get(), &ContextMenu::newTag);
        // Removing a tag emits removeTag with the name alone and opens no dialog.
        emit tags->triggered(actionNamed(tags, "Remove Remove-old"));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(0).toString(), QString("Remove-old"));
        QVERIFY(!shown<NewTagDialog>());

        emit tags->triggered(actionNamed(tags, "New Tag"));
        auto *dialog = shown<NewTagDialog>();
        QVERIFY(dialog);
        // The name goes out exactly as typed, spaces included. Unlike the new-branch dialog,
        // Return in this field creates the tag, emitting the hash and then the name, and closes
        // the dialog.
        dialog->nameEdit->setText(" v 2 ");
        QTest::keyClick(dialog->nameEdit, Qt::Key_Return);
        QCOMPARE(created.count(), 1);
        QCOMPARE(created.at(0).at(0).toString(), QString("abc1234"));
        QCOMPARE(created.at(0).at(1).toString(), QString(" v 2 "));
        QVERIFY(!dialog->isVisible());
    }

    void historyMenuMerge_data()
    {
        QTest::addColumn<QStringList>("remote");
        QTest::addColumn<QStringList>("entries");
        // origin/main is on the commit and is left out. Of the six remaining sources, only the
        // first five appear, in the given order, followed by More...; with no other sources only
        // More... is left.
        const QStringList seven{"origin/a", "origin/b", "origin/main", "origin/c", "origin/d", "origin/e", "origin/f"};
        QTest::newRow("seven, one on the commit")
            << seven << QStringList{"origin/a", "origin/b", "origin/c", "origin/d", "origin/e", "More..."};
        QTest::newRow("all on the commit") << QStringList{"origin/main"} << QStringList{"More..."};
        QTest::newRow("none") << QStringList{} << QStringList{"More..."};
    }

    void historyMenuMerge()
    {
        QFETCH(QStringList, remote);
        QFETCH(QStringList, entries);
        std::unique_ptr<CommitInfo> c(row("abc1234", {"main", "origin/main"}));
        std::unique_ptr<ContextMenu> menu(historyMenu(c.get(), nullptr, {"main"}, remote));
        QCOMPARE(texts(submenu(menu.get(), "Merge")), entries);
    }

    // Picking a source opens MergeDialog with that source selected. merge then emits the source,
    // the strategy number (1 for Our), a third value and the message, which ends "into " because
    // no GitProcess is set.
    void historyMenuMergeOpensDialog()
    {
        std::unique_ptr<CommitInfo> c(row("abc1234", {"origin/x", "main"}));
        const QStringList remote{"origin/main", "origin/dev", "origin/x"};
        std::unique_ptr<ContextMenu> menu(historyMenu(c.get(), nullptr, {"main"}, remote));
        QMenu *merge = submenu(menu.get(), "Merge");
        QSignalSpy spy(menu.get(), &ContextMenu::merge);
        emit merge->triggered(actionNamed(merge, "origin/dev"));
        auto *dialog = shown<MergeDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->sourceList->currentText(), QString("origin/dev"));
        // The target is HEAD's branch, which only git can tell (tst_actionsgit).
        dialog->ourButton->setChecked(true);
        dialog->mergeButton->click();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QString("origin/dev"));
        QCOMPARE(spy.at(0).at(1).toInt(), 1);
        QCOMPARE(spy.at(0).at(3).toString(), QString("Merge remote-tracking branch 'origin/dev' into "));

        // "More..." keeps the first source.
        std::unique_ptr<CommitInfo> remoteOnly(row("def5678", {"origin/feature"}));
        std::unique_ptr<ContextMenu> other(historyMenu(remoteOnly.get(), nullptr, {}, remote));
        QMenu *merge2 = submenu(other.get(), "Merge");
        emit merge2->triggered(actionNamed(merge2, "More..."));
        dialog = shown<MergeDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->sourceList->currentText(), QString("origin/main"));
    }

    void historyMenuBranchDialogs()
    {
        std::unique_ptr<CommitInfo> c(row("abc1234", {"main"}));
        // The New branch dialog receives the menu's local branch list. With the remote box
        // unchecked, newBranch carries the name and false.
        std::unique_ptr<ContextMenu> menu(historyMenu(c.get(), nullptr, {"main", "dev"}, {}));
        QSignalSpy created(menu.get(), &ContextMenu::newBranch);
        QSignalSpy removed(menu.get(), &ContextMenu::removeBranch);
        menu->newBranchAction->trigger();
        auto *nb = shown<NewBranchDialog>();
        QVERIFY(nb);
        QCOMPARE(nb->branches, QStringList({"main", "dev"}));
        nb->nameEdit->setText("feature");
        nb->remoteBox->setChecked(false);
        nb->createButton->click();
        QCOMPARE(created.count(), 1);
        QCOMPARE(created.at(0).at(0).toString(), QString("feature"));
        QCOMPARE(created.at(0).at(1).toBool(), false);

        menu->removeBranchAction->trigger();
        auto *rb = shown<RemoveBranchDialog>();
        QVERIFY(rb);
        // The remove dialog lists both local branches. Index 1 is "dev", and removeBranch sends it
        // with true as the second argument.
        QCOMPARE(rb->branchList->count(), 2);
        rb->branchList->setCurrentIndex(1);
        rb->removeButton->click();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(0).toString(), QString("dev"));
        QCOMPARE(removed.at(0).at(1).toBool(), true);
    }

    // A dialog answered after another tab was selected acts on the menu's repository.
    void historyMenuActsOnItsOwnRepository()
    {
        // Two real repositories let the test prove where the tag lands. workDir is switched to b
        // while the dialog is open, the tag must appear only in a, and workDir must still be b
        // afterwards.
        Repo a;
        const QString hash = a.commitFile("a.txt", "a\n", "first");
        Repo b;
        b.commitFile("b.txt", "b\n", "first");
        GitProcess git;
        git.workDir = a.path();
        std::unique_ptr<CommitInfo> c(row(hash, {"main"}));
        std::unique_ptr<ContextMenu> menu(historyMenu(c.get(), &git, {"main"}, {}));
        emit submenu(menu.get(), "Tag")->triggered(actionNamed(submenu(menu.get(), "Tag"), "New Tag"));
        auto *dialog = shown<NewTagDialog>();
        QVERIFY(dialog);
        git.workDir = b.path();
        dialog->nameEdit->setText("v1");
        dialog->createButton->click();
        QVERIFY(waitFor([&] { return git.isIdle(); }));
        QCOMPARE(a.git({"tag", "-l"}).trimmed(), QString("v1"));
        QCOMPARE(b.git({"tag", "-l"}).trimmed(), QString());
        QCOMPARE(git.workDir, b.path());
    }

    // The uncommitted row is no commit: the entries that need one (Checkout,
    // Reset, New Tag) stay in their places greyed and say why; fired all the
    // same they open nothing and say why once. The others stay as they are.
    void uncommittedRowMenu_data()
    {
        QTest::addColumn<QString>("hash");
        // "------" is the hash this test gives the uncommitted row.
        QTest::newRow("uncommitted row") << "------";
        QTest::newRow("a commit") << "abc1234";
    }
    void uncommittedRowMenu()
    {
        QFETCH(QString, hash);
        const bool uncommitted = hash == "------";
        std::unique_ptr<CommitInfo> c(row(hash, {}));
        // caught gathers the warnings counted at the end of the uncommitted case.
        MessageCatcher caught({}, false);
        std::unique_ptr<ContextMenu> menu(historyMenu(c.get(), nullptr, {"main"}, {"origin/main"}));
        QMenu *tags = submenu(menu.get(), "Tag");
        // "Checkout " keeps its trailing space because the row has no branches. These three
        // actions stay in place, only greyed.
        const QList<QAction *> needing{actionNamed(menu.get(), "Checkout "), actionNamed(menu.get(), "Reset"),
                                       actionNamed(tags, "New Tag")};
        for (QAction *a : needing) {
            QVERIFY(a);
            QCOMPARE(a->isEnabled(), !uncommitted);
            // The exact tooltip is present only on the uncommitted row.
            QCOMPARE(a->toolTip() == "Needs a commit: the uncommitted changes are not one yet", uncommitted);
        }
        // Tooltips must be turned on in the Tag submenu, or the greyed New Tag could not show its
        // reason.
        QVERIFY(!uncommitted || tags->toolTipsVisible());
        for (const QString &text : {"Push", "Pull", "Clean", "Stash"})
            QVERIFY(actionNamed(menu.get(), text)->isEnabled());
        QVERIFY(menu->newBranchAction->isEnabled() && menu->removeBranchAction->isEnabled());
        QVERIFY(actionNamed(submenu(menu.get(), "Merge"), "More...")->isEnabled());

        // The greyed actions are fired anyway, through the submenu signal and the trigger helpers.
        // On the uncommitted row nothing opens, no checkout is emitted, and each refusal logs
        // exactly one warning.
        QSignalSpy checkout(menu.get(), &ContextMenu::checkout);
        emit tags->triggered(needing.at(2));
        QCOMPARE(shown<NewTagDialog>() != nullptr, !uncommitted);
        menu->triggerCheckoutAction();
        QCOMPARE(checkout.count(), uncommitted ? 0 : 1);
        menu->triggerResetAction();
        QCOMPARE(lossQuestion("Reset") != nullptr, !uncommitted);
        if (uncommitted) {
            for (const QString what : {"New Tag", "Checkout", "Reset"})
                QCOMPARE(caught.texts.filter("[warning] " + what + " needs a commit: the uncommitted changes are not one yet").size(), 1);
            QVERIFY(!caught.contains("Refused"));
        }
        // Closes the Reset question left open in the commit case.
        answerLossQuestion("Reset", false);
    }

    // The Menu key opens the menu of the row the details show, however it was
    // chosen: by a screen reader's selection, which leaves the current cell
    // where it was (or none), after a click, by the arrow keys, or kept over a
    // reload. Its New Tag lands on that commit.
    void keyMenuActsOnTheRowShown_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("reader's selection, no current cell") << "select";
        QTest::newRow("reader's selection after a click") << "click, select";
        QTest::newRow("keys after a click") << "click, keys";
        QTest::newRow("reader's selection, then a reload") << "select, reload";
    }
    void keyMenuActsOnTheRowShown()
    {
        QFETCH(QString, how);
        // Six commits give six view rows. The row numbers below index that model, and the chosen
        // row's hash is compared rather than its index.
        Repo repo;
        for (int i = 1; i <= 6; ++i)
            repo.commitFile("f.txt", QByteArray::number(i) + "\n", QString("c%1").arg(i));
        WorkFolder work;
        Window fx;
        fx->show();
        QVERIFY(QTest::qWaitForWindowExposed(fx.window));
        fx.git()->runOpenRepo(repo.path());
        QVERIFY(fx.settled());
        GraphLayout *graph = fx->graphLayout;
        GraphView *view = graph->view;
        QCOMPARE(view->model()->rowCount(), 6);
        // Click row 1, then either select row 4 through the selection model, as a screen reader
        // does, or press Down twice from row 1 to reach row 3.
        if (how.startsWith("click"))
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                              view->visualRect(view->model()->index(1, 2)).center());
        if (how.contains("select"))
            view->selectionModel()->select(view->model()->index(4, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        if (how.contains("keys")) {
            QTest::keyClick(view, Qt::Key_Down);
            QTest::keyClick(view, Qt::Key_Down);
        }
        // want is captured before any reload, so after the extra commit adds a seventh row, the
        // highlighted row must still be the same commit even though its index has moved.
        const QString want = graph->shownRow(how.contains("keys") ? 3 : 4)->hash;
        if (how.contains("reload")) {
            repo.commitFile("g.txt", "g\n", "outside");
            graph->reloadFromGit(repo.path());
            QVERIFY(waitFor([&] { return view->model()->rowCount() == 7; }));
        }
        QVERIFY(fx.settled());
        QVERIFY(graph->highlightedRow());
        QCOMPARE(graph->highlightedRow()->hash, want);
        // The details pane must hold that commit's changes, not those of the current cell.
        QCOMPARE(fx->commitLayout->changes, fx.git()->changes.value(repo.path()).value(want));

        // As the window sends the key's menu event: at the current cell, if any.
        const QPoint at = view->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent key(QContextMenuEvent::Keyboard, at, view->mapToGlobal(at));
        QApplication::sendEvent(view, &key);
        auto *menu = shown<ContextMenu>();
        QVERIFY(menu);
        QCOMPARE(menu->hash, want);
        actionNamed(submenu(menu, "Tag"), "New Tag")->trigger();
        auto *dialog = shown<NewTagDialog>();
        QVERIFY(dialog);
        dialog->nameEdit->setText("chosen");
        dialog->createButton->click();
        menu->close();
        QVERIFY(fx.settled());
        // rev-parse prints the full hash, so startsWith also accepts want if it is the shorter
        // form.
        QVERIFY2(repo.git({"rev-parse", "chosen^{commit}"}).startsWith(want), qPrintable(want));
    }

    // ---- dialogs ----

    void newBranchDialogRefusal_data()
    {
        // An empty name is accepted and emitted as empty. A name with a blank or an existing name
        // is refused, and matching is case-sensitive, so "Main" is allowed.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("new name") << "feature" << true;
        QTest::newRow("blank") << "my feature" << false;
        QTest::newRow("existing") << "main" << false;
        QTest::newRow("other case") << "Main" << true;
    }

    void newBranchDialogRefusal()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        auto *dialog = new NewBranchDialog({"main", "dev"});
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<NewBranchDialog> guard(dialog);
        QSignalSpy spy(dialog, &NewBranchDialog::newBranch);
        dialog->show();
        QCOMPARE(dialog->windowTitle(), QString("New Branch"));
        QVERIFY(dialog->remoteBox->isChecked());
        // Setting "x" first makes setText(name) a real change even when name is "", so the edit's
        // change handling runs for every row.
        dialog->nameEdit->setText("x");
        dialog->nameEdit->setText(name);
        QCOMPARE(dialog->createButton->isEnabled(), accepted);
        // The create button is neither default nor auto-default, so Return acts only through the
        // name field: it emits when the name is accepted and does nothing when it is refused.
        QVERIFY(!dialog->createButton->isDefault() && !dialog->createButton->autoDefault());
        QTest::keyClick(dialog->nameEdit, Qt::Key_Return);
        QCOMPARE(spy.count(), accepted ? 1 : 0);
        if (accepted) {
            QCOMPARE(spy.at(0).at(0).toString(), name);
            QCOMPARE(spy.at(0).at(1).toBool(), true);
            // WA_DeleteOnClose makes the guard go null once the dialog has closed.
            QVERIFY(waitFor([&] { return guard.isNull(); }));
        } else {
            QVERIFY(dialog->isVisible());
            // Return on the dialog itself does not reach a button either.
            QTest::keyClick(dialog, Qt::Key_Return);
            QVERIFY(dialog->isVisible());
            QCOMPARE(spy.count(), 0);
            dialog->cancelButton->click();
            QCOMPARE(spy.count(), 0);
            QVERIFY(waitFor([&] { return guard.isNull(); }));
        }
    }

    void dialogLayouts()
    {
        NewTagDialog tag;
        auto *grid = qobject_cast<QGridLayout *>(tag.layout());
        QVERIFY(grid);
        // The create and cancel buttons sit in grid row 3, columns 2 and 1, with the widths fixed
        // in the dialog.
        QCOMPARE(grid->itemAtPosition(3, 2)->widget(), tag.createButton);
        QCOMPARE(grid->itemAtPosition(3, 1)->widget(), tag.cancelButton);
        QCOMPARE(tag.createButton->maximumWidth(), 100);
        QCOMPARE(tag.nameEdit->minimumWidth(), 200);
        QCOMPARE(tag.windowTitle(), QString("New Tag"));

        // With no branches, Return emits nothing, but the Remove button still emits, carrying an
        // empty name.
        RemoveBranchDialog none({});
        QSignalSpy spy(&none, &RemoveBranchDialog::removeBranch);
        none.show();
        QCOMPARE(none.branchList->count(), 0);
        QTest::keyClick(&none, Qt::Key_Return);
        QCOMPARE(spy.count(), 0);
        none.removeButton->click();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QString());

        // Built with no sources, merge emits an empty source name.
        MergeDialog merge({}, "main", "More...");
        auto *mgrid = qobject_cast<QGridLayout *>(merge.layout());
        QCOMPARE(mgrid->itemAtPosition(4, 2)->widget(), merge.mergeButton);
        QCOMPARE(merge.windowTitle(), QString("Merge"));
        QSignalSpy mspy(&merge, &MergeDialog::merge);
        merge.mergeButton->click();
        QCOMPARE(mspy.at(0).at(0).toString(), QString());
    }

    void mergeDialogMessageAndValues_data()
    {
        QTest::addColumn<QString>("strategyButton");
        QTest::addColumn<int>("strategy");
        QTest::newRow("none") << "None" << 0;
        QTest::newRow("our") << "Our" << 1;
        QTest::newRow("theirs") << "Theirs" << 2;
    }

    void mergeDialogMessageAndValues()
    {
        QFETCH(QString, strategyButton);
        QFETCH(int, strategy);
        // The arguments are the sources, the current branch and the preselected source.
        // origin/main is dropped as main's own remote copy, leaving two sources and one target.
        MergeDialog dialog({"origin/main", "origin/dev", "origin/x"}, "main", "origin/x");
        // The current branch's own origin copy is no source.
        QCOMPARE(dialog.sourceList->count(), 2);
        QCOMPARE(dialog.sourceList->itemText(0), QString("origin/dev"));
        QCOMPARE(dialog.sourceList->currentText(), QString("origin/x"));
        QCOMPARE(dialog.targetList->count(), 1);
        QVERIFY(dialog.noneButton->isChecked());
        // The message is "Merge remote-tracking branch '<source>' into <current branch>".
        QCOMPARE(dialog.messageEdit->toPlainText(), QString("Merge remote-tracking branch 'origin/x' into main"));
        // Each list change rewrites the message, the user's edits included.
        dialog.messageEdit->setPlainText("my own words");
        dialog.sourceList->setCurrentIndex(0);
        QCOMPARE(dialog.messageEdit->toPlainText(), QString("Merge remote-tracking branch 'origin/dev' into main"));
        dialog.messageEdit->setPlainText("kept while disabled");
        // No-commit disables the message edit but keeps its text. merge then sends the source, the
        // strategy number, true for no-commit, and that kept text.
        dialog.noCommitBox->setChecked(true);
        QVERIFY(!dialog.messageEdit->isEnabled());
        // The strategy is picked by radio-button text: None, Our and Theirs map to 0, 1 and 2.
        for (QRadioButton *b : dialog.findChildren<QRadioButton *>())
            if (b->text() == strategyButton)
                b->setChecked(true);
        QSignalSpy spy(&dialog, &MergeDialog::merge);
        dialog.show();
        dialog.mergeButton->click();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QString("origin/dev"));
        QCOMPARE(spy.at(0).at(1).toInt(), strategy);
        QCOMPARE(spy.at(0).at(2).toBool(), true);
        QCOMPARE(spy.at(0).at(3).toString(), QString("kept while disabled"));
        QVERIFY(!dialog.isVisible());
        dialog.noCommitBox->setChecked(false);
        QVERIFY(dialog.messageEdit->isEnabled());

        // An empty current branch leaves the message ending in "into " with a trailing space.
        MergeDialog empty({"origin/dev"}, "", "origin/dev");
        QCOMPARE(empty.messageEdit->toPlainText(), QString("Merge remote-tracking branch 'origin/dev' into "));
    }
};

QTEST_MAIN(TstActionsMenus)
#include "tst_actionsmenus.moc"
