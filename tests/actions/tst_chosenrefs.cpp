// A tag, a local branch and a remote branch beside a ref of another kind with
// the same name, and a stranger's branch names: each action moves the ref the
// user chose, as git does with that ref's full name.
#include "byteText.h"
#include "commitInfo.h"
#include "contextMenu.h"
#include "contextSideMenu.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "graphModel.h"
#include "graphView.h"
#include "mainwindow.h"
#include "mergeDialog.h"
#include "originPair.h"
#include "removeBranchDialog.h"
#include "removeBranchDialog2.h"
#include "repoTab.h"
#include "sideLeftLayout.h"
#include "testSupport.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QStandardItem>
#include <QTreeView>
#include <QtTest>

using namespace TestSupport;

// Qt test that builds repositories where refs with clashing names sit side by side, drives
// checkout, merge, push and remove on the one a user picked, then compares the refs git holds on
// both sides with the expected ones. The first case opens the repository in the window and picks
// the ref through the side tree, a history row's menu or a dialog. The second calls GitProcess
// directly with the short name. Helpers read and write refs as raw bytes and map each shown label
// back to a full ref name, so labels are checked against git byte for byte. cleanup closes dialogs
// and removes every open repository, and the window must settle before the next case starts.
class TstChosenRefs : public QObject {
    Q_OBJECT
    WorkFolder work;
    // fx is used through -> as the main window, and through . for its git process, its logged
    // messages and its waits for quiet.
    Window fx;

    GitProcess *git() const { return fx.git(); }

    // The commit a ref names on one side, or empty when it has no such ref.
    template <typename Side> static QString rev(const Side &side, const QString &ref)
    {
        // code receives git's exit status: with -q --verify a missing ref gives a nonzero status,
        // and that is what turns into the empty result.
        int code = 0;
        // ^{commit} peels an annotated or light tag to its commit, so a tag and a branch compare
        // by the commit they reach.
        const QString hash = side.git({"rev-parse", "-q", "--verify", ref + "^{commit}"}, &code).trimmed();
        return code == 0 ? hash : QString();
    }

    // A repository's branches, local and remote, by their names' bytes, with their commits.
    static QMap<QByteArray, QByteArray> refsOf(const QString &path)
    {
        // Keys are full ref names and values hex object names; QMap keeps keys in bytewise order,
        // which labelsAgainstGit relies on when it compares a sorted list with refs.keys().
        QMap<QByteArray, QByteArray> refs;
        const QByteArray out =
            gitBytes(path, {"for-each-ref", "--format=%(objectname) %(refname)", "refs/heads", "refs/remotes"});
        // Git refuses spaces in ref names, so the first blank splits hash from name; the empty
        // piece after the last newline has no blank and is skipped.
        for (const QByteArray &line : out.split('\n'))
            if (const int blank = line.indexOf(' '); blank > 0)
                refs.insert(line.mid(blank + 1), line.left(blank));
        return refs;
    }
    // Made (or, with no commit, deleted) as update-ref does it, the name's bytes as they are.
    static bool setRef(const QString &path, const QByteArray &ref, const QString &commit = QString())
    {
        int code = 0;
        // The ref name travels in update-ref's input as bytes, so a name like refs/heads/x\xff
        // reaches git unchanged; "delete" with no old value removes the ref wherever it points.
        run(path, {"update-ref", "--stdin"}, true, &code,
            (commit.isEmpty() ? "delete " + ref : "update " + ref + " " + commit.toUtf8()) + "\n");
        return code == 0;
    }
    // Names for a failure message, each byte that is not ASCII as %XX.
    static QString readable(const QList<QByteArray> &refs)
    {
        QStringList names;
        for (const QByteArray &ref : refs)
            names << QString::fromLatin1(ref.toPercentEncoding("/-_."));
        return names.join(' ');
    }
    // Every helper compares labels through this, so a label matches a ref only when its encoded
    // bytes equal the full name exactly.
    static QByteArray refOfLabel(const QString &label) { return ByteText::encode(CommitInfo::labelRef(label)); }

    // The first row of the history whose labels name this ref, or -1.
    int rowLabelled(const QByteArray &ref) const
    {
        // Rows come from the repository shown now, and the first row carrying the ref wins.
        const QList<CommitInfo *> rows = fx->graphLayout->histories.value(fx->graphLayout->currentRepo);
        for (int i = 0; i < rows.size(); ++i)
            for (const QString &label : std::as_const(rows.at(i)->branches))
                if (refOfLabel(label) == ref)
                    return i;
        return -1;
    }
    // The history row's menu, as a right-click on the row labelled ref opens it.
    ContextMenu *rowMenu(const QByteArray &ref)
    {
        const int row = rowLabelled(ref);
        if (row < 0)
            return nullptr;
        GraphLayout *graph = fx->graphLayout;
        const QModelIndex index = graph->view->model()->index(row, 1);
        // Scrolling first puts the row on screen, so the centre of its rect is a point a
        // right-click could reach.
        graph->view->scrollTo(index);
        graph->showContextMenu(graph->view->visualRect(index).center());
        return shown<ContextMenu>();
    }
    // The side tree's menu of the branch entry that names ref.
    ContextSideMenu *sideMenu(const QByteArray &ref)
    {
        SideLeftLayout *side = fx->sideLeftLayout;
        for (int i = 0; i < side->branchesItem->rowCount(); ++i) {
            QStandardItem *leaf = side->branchesItem->child(i);
            // The match uses the entry's nameRole data, not its display text, since two entries
            // can show alike while naming different bytes.
            if (refOfLabel(leaf->data(SideLeftLayout::nameRole).toString()) != ref)
                continue;
            side->treeView->scrollTo(leaf->index());
            side->showContextMenu(side->treeView->visualRect(leaf->index()).center());
            // showContextMenu leaves the menu it built in side->menu, which is what a caller then
            // searches.
            return side->menu;
        }
        return nullptr;
    }
    // Every history row carries one label for each branch git has on its
    // commit, and the side tree one entry for each branch: none stands for another.
    QString labelsAgainstGit(const QString &path) const
    {
        const QMap<QByteArray, QByteArray> refs = refsOf(path);
        QList<QByteArray> listed;
        // Reads the history of path rather than the current repository, so it can be called with
        // the path just opened.
        for (CommitInfo *row : fx->graphLayout->histories.value(path)) {
            if (row->hash.contains("------"))
                continue;
            QList<QByteArray> shown, there;
            for (const QString &label : std::as_const(row->branches))
                shown << refOfLabel(label);
            for (auto it = refs.cbegin(); it != refs.cend(); ++it)
                if (it.value().startsWith(row->hash.toUtf8()))
                    there << it.key();
            std::sort(shown.begin(), shown.end());
            // A missing, extra or doubled label, or one naming a twin instead of the ref itself,
            // makes the lists differ.
            if (shown != there)
                return QString("%1 shows %2, git has %3").arg(row->hash, readable(shown), readable(there));
        }
        SideLeftLayout *side = fx->sideLeftLayout;
        for (int i = 0; i < side->branchesItem->rowCount(); ++i)
            listed << refOfLabel(side->branchesItem->child(i)->data(SideLeftLayout::nameRole).toString());
        std::sort(listed.begin(), listed.end());
        // Each branch must appear once in the side tree; a duplicate or a merged pair of twins
        // fails here.
        if (listed != refs.keys())
            return QString("the side tree lists %1, git has %2").arg(readable(listed), readable(refs.keys()));
        return QString();
    }

private slots:
    void initTestCase()
    {
        fx->resize(1400, 1000);
        fx->show();
        // Menu positions are computed from on-screen rects, so the window must be exposed before
        // any case runs.
        QVERIFY(QTest::qWaitForWindowExposed(fx.window));
    }
    void init()
    {
        if (otherPart())
            QSKIP("run by another part");
        fx.messages.clear();
    }
    void cleanup()
    {
        closeDialogs();
        // Removing index 0 until none are left closes every repository a case opened.
        while (fx->repoTab->count() > 0)
            fx->repoTab->removeRepo(0);
        QVERIFY(fx.settled());
    }

    void strangersNamesAfterReload_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("chosen");
        QTest::addColumn<bool>("reload");
        // Each case holds its row name, the action and the full name of the ref the user picks;
        // the loop below adds it once without and once with a reload.
        const QList<std::tuple<const char *, const char *, QByteArray>> cases = {
            {"checkout x\\xff beside its U+FFFD twin", "checkout", "refs/heads/x\xff"},
            {"remove x\\xff beside its U+FFFD twin", "remove", "refs/heads/x\xff"},
            {"push x\\xff beside its U+FFFD twin", "push", "refs/heads/x\xff"},
            {"merge origin's x\\xff beside the local one", "merge", "refs/remotes/origin/x\xff"},
            {"checkout local origin/main beside origin's main", "checkout", "refs/heads/origin/main"},
            {"checkout origin's main beside local origin/main", "checkout", "refs/remotes/origin/main"},
            {"remove local team-origin/x", "remove branch", "refs/heads/team-origin/x"},
            {"remove of origin's main beside local origin/main refused", "remove", "refs/remotes/origin/main"},
        };
        for (bool reload : {false, true})
            for (const auto &[name, action, chosen] : cases)
                QTest::addRow("%s%s", name, reload ? ", after a reload" : "") << QString(action) << chosen << reload;
    }

    // main: base, x1, x2, l, t. Local branches x\xff (not UTF-8) and its twin
    // x\xef\xbf\xbd (U+FFFD), origin/main, team-origin/x; origin's main at base.
    // Opened in the window, the history read again or not, the branch is
    // picked where a user picks it: each action moves what git moves for it.
    void strangersNamesAfterReload()
    {
        QFETCH(QString, action);
        QFETCH(QByteArray, chosen);
        QFETCH(bool, reload);
        // twin holds U+FFFD as UTF-8, the name x\xff would turn into if decoded lossily, so an
        // action that loses the raw byte lands on the twin.
        const QByteArray ff = "refs/heads/x\xff", twin = "refs/heads/x\xef\xbf\xbd";
        Pair p;
        const QString base = p.mine.git({"rev-parse", "HEAD"}).trimmed();
        // Each commit also records the new HEAD, so later steps can set refs to these exact
        // commits.
        auto commit = [&](const char *file) {
            p.commit(file, QByteArray(file) + "\n", file);
            return p.mine.git({"rev-parse", "HEAD"}).trimmed();
        };
        const QString x1 = commit("x1.txt"), x2 = commit("x2.txt"), l = commit("l.txt"), t = commit("t.txt");
        // Origin's refs, made there by update-ref from commits a carrier branch brought.
        auto onOrigin = [&](const QString &carried, const QList<QPair<QByteArray, QString>> &refs) {
            // update-ref on origin needs the commits present there; the carrier branch brings them
            // and is deleted afterwards so it never shows among origin's refs.
            p.mine.git({"push", "-q", "origin", carried + ":refs/heads/carrier"});
            for (const auto &[ref, id] : refs)
                QVERIFY(setRef(p.origin.path(), ref, id));
            QVERIFY(setRef(p.origin.path(), "refs/heads/carrier"));
        };
        // For push, x\xff is ahead at x2 while origin has both names at x1, so only pushing the
        // right name moves origin's x\xff; pushing the twin would change nothing.
        QVERIFY(setRef(p.mine.path(), ff, action == "push" ? x2 : x1));
        QVERIFY(setRef(p.mine.path(), twin, action == "push" ? x1 : x2));
        QVERIFY(setRef(p.mine.path(), "refs/heads/origin/main", l));
        p.mine.git({"branch", "-q", "team-origin/x", t});
        QString away;
        if (action == "remove") {
            onOrigin(t, {{ff, x1}, {twin, x2}});
        } else if (action == "push") {
            onOrigin(t, {{ff, x1}, {twin, x1}});
        } else if (action == "merge") {
            // The away commit is reachable only from origin's x\xff after away is deleted, while
            // the local x\xff at x1 is already in main, so only a merge of origin's ref makes a
            // merge commit.
            p.mine.git({"checkout", "-q", "-b", "away", base});
            away = commit("o.txt");
            p.mine.git({"checkout", "-q", "main"});
            p.mine.git({"branch", "-q", "-D", "away"});
            onOrigin(away, {{ff, away}});
        } else if (action == "remove branch") {
            p.mine.git({"push", "-q", "origin", "refs/heads/team-origin/x"});
        }
        // --prune makes refs/remotes/origin mirror origin exactly, so refsOf sees a tracking ref
        // for each branch set there.
        p.mine.git({"fetch", "-q", "--prune", "origin"});
        const QMap<QByteArray, QByteArray> mineBefore = refsOf(p.mine.path()), originBefore = refsOf(p.origin.path());
        QVERIFY(mineBefore.contains(chosen));

        const QString path = p.mine.path();
        git()->runOpenRepo(path);
        QVERIFY(fx.settled());
        // Before any action the labels must already match git, both after opening and after a
        // reload.
        QCOMPARE(labelsAgainstGit(path), QString());
        if (reload) {
            fx->graphLayout->reloadFromGit(path);
            QVERIFY(fx.settled());
            QCOMPARE(labelsAgainstGit(path), QString());
        }
        fx.messages.clear();

        // indexOf('/', 5) finds the slash after refs/heads or refs/remotes; remote names drop
        // seven more bytes for "origin/". refs/remotes/origin/main gives main,
        // refs/heads/origin/main gives origin/main.
        const QByteArray name = chosen.mid(chosen.indexOf('/', 5) + 1).mid(chosen.startsWith("refs/remotes/") ? 7 : 0);
        if (action == "checkout" || action == "remove") {
            ContextSideMenu *menu = sideMenu(chosen);
            QVERIFY2(menu, chosen.constData());
            QAction *entry = actionNamed(menu, action == "checkout" ? "Checkout" : "Remove");
            QVERIFY(entry);
            entry->trigger();
            if (action == "remove") {
                auto *dialog = shown<RemoveBranchDialog2>();
                QVERIFY(dialog);
                dialog->removeButton->click();
            }
        } else {
            // Merge is offered from main's row, whose menu lists origin's branches; the other
            // actions open the menu of the chosen ref's own row.
            ContextMenu *menu = rowMenu(action == "merge" ? ByteText::encode(CommitInfo::labelRef("main")) : chosen);
            QVERIFY2(menu, chosen.constData());
            QList<QByteArray> local, merged;
            for (const QString &label : std::as_const(menu->branchList))
                local << refOfLabel(label);
            for (const QString &label : std::as_const(menu->mergeList))
                merged << refOfLabel(label);
            // Branch > Remove branch offers the local branches, Merge origin's.
            QVERIFY(local.contains("refs/heads/team-origin/x") && local.contains("refs/heads/origin/main"));
            QVERIFY(!merged.contains("refs/heads/team-origin/x") && merged.contains("refs/remotes/origin/main"));
            if (action == "push") {
                menu->pushAction->trigger();
            } else if (action == "remove branch") {
                menu->removeBranchAction->trigger();
                auto *dialog = shown<RemoveBranchDialog>();
                QVERIFY(dialog);
                int picked = -1;
                // If several entries match, the last one is picked.
                for (int i = 0; i < dialog->branchList->count(); ++i)
                    if (refOfLabel(dialog->branchList->itemData(i).toString()) == chosen)
                        picked = i;
                QVERIFY(picked >= 0);
                dialog->branchList->setCurrentIndex(picked);
                dialog->removeButton->click();
            } else {
                QAction *entry = nullptr;
                for (QAction *a : menu->mergeMenu->actions())
                    if (a->data().isValid() && refOfLabel(a->data().toString()) == chosen)
                        entry = a;
                QVERIFY(entry);
                entry->trigger();
                auto *dialog = shown<MergeDialog>();
                QVERIFY(dialog);
                // The merge button is enabled only once the dialog is ready, so the click waits
                // for it.
                QVERIFY(waitFor([dialog] { return dialog->mergeButton->isEnabled(); }));
                QCOMPARE(refOfLabel(dialog->sourceList->currentData().toString()), chosen);
                dialog->mergeButton->click();
            }
            menu->hide();
        }
        QVERIFY(fx.settled());
        // A branch of origin is no local branch: its removal is refused, by its name.
        const bool refused = action == "remove" && chosen.startsWith("refs/remotes/");
        // Exactly one warning is allowed in the refused case and none otherwise; the failure
        // message prints the whole log.
        QVERIFY2(fx.matching("warning: ").size() == (refused ? 1 : 0), qPrintable(fx.messages.join("\n")));
        QVERIFY(!refused || fx.said("warning", "Remove branch refused: origin/main "));

        // Expected maps start as copies of the before state, so each action states only what it
        // changes and anything else that moves fails the comparison.
        QMap<QByteArray, QByteArray> mineAfter = mineBefore, originAfter = originBefore;
        if (action == "checkout") {
            int code = 0;
            // symbolic-ref fails and prints nothing on a detached HEAD, so checking out a remote
            // branch expects an empty result.
            const QByteArray head = gitBytes(path, {"symbolic-ref", "-q", "HEAD"}, &code).trimmed();
            QCOMPARE(head, chosen.startsWith("refs/heads/") ? chosen : QByteArray());
            QCOMPARE(gitBytes(path, {"rev-parse", "HEAD"}).trimmed(), mineBefore.value(chosen));
        } else if ((action == "remove" && !refused) || action == "remove branch") {
            mineAfter.remove(chosen);
            // Removing a branch also removes its tracking ref and the same name on origin; for
            // remove branch that is refs/remotes/origin/team-origin/x.
            mineAfter.remove("refs/remotes/origin/" + name);
            originAfter.remove(chosen);
        } else if (action == "push") {
            // A push moves origin's copy and the local tracking ref to the pushed commit.
            mineAfter.insert("refs/remotes/origin/" + name, mineBefore.value(chosen));
            originAfter.insert(chosen, mineBefore.value(chosen));
        } else if (action == "merge") {
            mineAfter.insert("refs/heads/main", gitBytes(path, {"rev-parse", "HEAD"}).trimmed());
            // The merge commit's first parent is main's old tip t and its second the away commit
            // only origin's x\xff held.
            QCOMPARE(gitBytes(path, {"rev-parse", "HEAD^1", "HEAD^2"}), (t + "\n" + away + "\n").toUtf8());
        }
        QCOMPARE(refsOf(path), mineAfter);
        QCOMPARE(refsOf(p.origin.path()), originAfter);
        // The history shows what git now has.
        QVERIFY2(waitFor([&] { return labelsAgainstGit(path).isEmpty(); }), qPrintable(labelsAgainstGit(path)));
    }

    void chosenRefIsTheOneMoved_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("chosen"); // the full name of what the user picked
        QTest::newRow("checkout tag v1 beside branch v1") << "checkout" << "refs/tags/v1";
        QTest::newRow("checkout branch v1 beside tag v1") << "checkout" << "refs/heads/v1";
        QTest::newRow("checkout origin/v1 beside tag origin/v1") << "checkout" << "refs/remotes/origin/v1";
        QTest::newRow("merge branch v1 beside tag v1") << "merge" << "refs/heads/v1";
        QTest::newRow("merge origin/v1 beside tag origin/v1") << "merge" << "refs/remotes/origin/v1";
        QTest::newRow("push branch v1 beside tag v1") << "push" << "refs/heads/v1";
        QTest::newRow("remove branch v1 beside tag v1") << "remove" << "refs/heads/v1";
        QTest::newRow("remove tag v1 beside branch v1") << "remove" << "refs/tags/v1";
    }

    // Branch v1 and origin's v1 on one commit, tags v1 and origin/v1 on another
    // (v1 on origin too); main on the commit both started from.
    void chosenRefIsTheOneMoved()
    {
        QFETCH(QString, action);
        QFETCH(QString, chosen);
        Pair p;
        // Branch v1 gets a commit of its own; tags v1 and origin/v1 sit on a second commit whose
        // branch is then deleted, so only the tags reach it.
        p.mine.git({"checkout", "-q", "-b", "v1"});
        p.commit("b.txt", "b\n", "on the branch");
        p.mine.git({"checkout", "-q", "-b", "tagged", "main"});
        p.commit("t.txt", "t\n", "under the tags");
        p.mine.git({"tag", "v1"});
        p.mine.git({"tag", "origin/v1"});
        p.mine.git({"checkout", "-q", "main"});
        p.mine.git({"branch", "-q", "-D", "tagged"});
        // After the push and fetch, refs/remotes/origin/v1 shares branch v1's commit while tag
        // origin/v1 stays local.
        p.mine.git({"push", "-q", "origin", "refs/heads/v1", "refs/tags/v1"});
        p.mine.git({"fetch", "-q", "origin"});
        if (action == "push") {
            p.mine.git({"checkout", "-q", "v1"});
            // Push needs a commit origin lacks, so v1 moves one ahead before the push.
            p.commit("c.txt", "c\n", "to push");
            p.mine.git({"checkout", "-q", "main"});
        }
        // A branch may go only when its commits are on another.
        if (action == "remove")
            p.mine.git({"merge", "-q", "--ff-only", "refs/heads/v1"});
        const bool tag = chosen.startsWith("refs/tags/");
        // Dropping refs/<kind>/ gives the ambiguous short name: refs/tags/v1 gives v1, and
        // refs/remotes/origin/v1 gives origin/v1.
        const QString shortName = chosen.mid(chosen.indexOf('/', 5) + 1);
        // other is the ref sharing that short name: a chosen tag clashes with branch v1, branch v1
        // with tag v1, and origin's v1 with tag origin/v1.
        const QString other = tag ? "refs/heads/v1" : chosen == "refs/heads/v1" ? "refs/tags/v1" : "refs/tags/origin/v1";
        const QString target = rev(p.mine, chosen);
        const QString otherTarget = rev(p.mine, other);
        // Both refs must exist on different commits, or moving the wrong one would go unseen.
        QVERIFY(!target.isEmpty() && !otherTarget.isEmpty() && target != otherTarget);

        GitProcess *git = fx.git();
        // No repository is opened in the window; the git process works on the folder directly.
        git->workDir = p.mine.path();
        if (action == "checkout" && tag) {
            // As the side tree's Tags > v1 > Checkout asks.
            auto *menu = new ContextSideMenu(git, {"Tags", shortName});
            QAction *checkout = actionNamed(menu, "Checkout");
            QVERIFY(checkout);
            checkout->trigger();
            delete menu;
        } else if (action == "checkout") {
            git->runCheckout("", shortName, true);
        } else if (action == "merge") {
            git->runMerge(shortName, 0, false, "");
        } else if (action == "push") {
            git->runPush("", shortName);
        } else if (tag) {
            git->runRemoveTag(shortName, true);
        } else {
            git->runRemoveBranch(shortName, true);
        }
        // Wait until the git process has finished before reading the log and the refs.
        QVERIFY(fx.idle());
        const QString log = fx.messages.join("\n");
        QVERIFY2(fx.matching("warning: ").isEmpty(), qPrintable(log));

        if (action == "checkout") {
            QCOMPARE(rev(p.mine, "HEAD"), target);
            int code = 0;
            const QString onBranch = p.mine.git({"symbolic-ref", "-q", "HEAD"}, &code).trimmed();
            QCOMPARE(onBranch, chosen.startsWith("refs/heads/") ? chosen : QString());
        } else if (action == "merge") {
            int code = 0;
            // merge-base --is-ancestor exits 0 for an ancestor and 1 otherwise: the chosen ref's
            // commit must be in HEAD and the other's must not.
            p.mine.git({"merge-base", "--is-ancestor", target, "HEAD"}, &code);
            QCOMPARE(code, 0);
            p.mine.git({"merge-base", "--is-ancestor", otherTarget, "HEAD"}, &code);
            QCOMPARE(code, 1);
        } else if (action == "push") {
            // On origin the chosen ref moves to the new commit and the clashing ref keeps its
            // commit.
            QCOMPARE(rev(p.origin, chosen), target);
            QCOMPARE(rev(p.origin, other), otherTarget);
        } else {
            // Removal takes the chosen ref from both repositories and leaves the clashing ref on
            // its commit on both sides.
            QCOMPARE(rev(p.mine, chosen), QString());
            QCOMPARE(rev(p.origin, chosen), QString());
            QCOMPARE(rev(p.mine, other), otherTarget);
            QCOMPARE(rev(p.origin, other), otherTarget);
        }
    }
};

QTEST_MAIN(TstChosenRefs)
#include "tst_chosenrefs.moc"
