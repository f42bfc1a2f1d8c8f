// A tag, a local branch and a remote branch beside a ref of another kind with
// the same name: each action moves the ref the user chose, as git does with
// that ref's full name.
#include "contextSideMenu.h"
#include "gitProcess.h"
#include "mainwindow.h"
#include "originPair.h"
#include "testSupport.h"

#include <QAction>
#include <QtTest>

using namespace TestSupport;

class TstChosenRefs : public QObject {
    Q_OBJECT
    WorkFolder work;
    Window fx;

    // The commit a ref names on one side, or empty when it has no such ref.
    template <typename Side> static QString rev(const Side &side, const QString &ref)
    {
        int code = 0;
        const QString hash = side.git({"rev-parse", "-q", "--verify", ref + "^{commit}"}, &code).trimmed();
        return code == 0 ? hash : QString();
    }

private slots:
    void init() { fx.messages.clear(); }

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
        p.mine.git({"checkout", "-q", "-b", "v1"});
        p.commit("b.txt", "b\n", "on the branch");
        p.mine.git({"checkout", "-q", "-b", "tagged", "main"});
        p.commit("t.txt", "t\n", "under the tags");
        p.mine.git({"tag", "v1"});
        p.mine.git({"tag", "origin/v1"});
        p.mine.git({"checkout", "-q", "main"});
        p.mine.git({"branch", "-q", "-D", "tagged"});
        p.mine.git({"push", "-q", "origin", "refs/heads/v1", "refs/tags/v1"});
        p.mine.git({"fetch", "-q", "origin"});
        if (action == "push") {
            p.mine.git({"checkout", "-q", "v1"});
            p.commit("c.txt", "c\n", "to push");
            p.mine.git({"checkout", "-q", "main"});
        }
        // A branch may go only when its commits are on another.
        if (action == "remove")
            p.mine.git({"merge", "-q", "--ff-only", "refs/heads/v1"});
        const bool tag = chosen.startsWith("refs/tags/");
        const QString shortName = chosen.mid(chosen.indexOf('/', 5) + 1);
        const QString other = tag ? "refs/heads/v1" : chosen == "refs/heads/v1" ? "refs/tags/v1" : "refs/tags/origin/v1";
        const QString target = rev(p.mine, chosen);
        const QString otherTarget = rev(p.mine, other);
        QVERIFY(!target.isEmpty() && !otherTarget.isEmpty() && target != otherTarget);

        GitProcess *git = fx.git();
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
            p.mine.git({"merge-base", "--is-ancestor", target, "HEAD"}, &code);
            QCOMPARE(code, 0);
            p.mine.git({"merge-base", "--is-ancestor", otherTarget, "HEAD"}, &code);
            QCOMPARE(code, 1);
        } else if (action == "push") {
            QCOMPARE(rev(p.origin, chosen), target);
            QCOMPARE(rev(p.origin, other), otherTarget);
        } else {
            QCOMPARE(rev(p.mine, chosen), QString());
            QCOMPARE(rev(p.origin, chosen), QString());
            QCOMPARE(rev(p.mine, other), otherTarget);
            QCOMPARE(rev(p.origin, other), otherTarget);
        }
    }
};

QTEST_MAIN(TstChosenRefs)
#include "tst_chosenrefs.moc"
