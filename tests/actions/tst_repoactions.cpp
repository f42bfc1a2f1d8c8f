// Commit, push, pull, checkout, reset and clean through the git layer, against real repositories.
#include "commitInfo.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "mainwindow.h"
#include "originPair.h"
#include "repoTab.h"
#include "statusBar.h"
#include "testSupport.h"

#include <QDir>
#include <QtTest>

using namespace TestSupport;

// Cases share the members below for the whole run. Each case builds its own repository and points
// the git layer at it, through workDir or runOpenRepo, before it acts.
class TstRepoActions : public QObject {
    Q_OBJECT
    WorkFolder work;
    Window fx;

    // Every action in the cases goes through this one GitProcess, so a workDir set by one case
    // stays in force until the next case sets its own.
    GitProcess *git() { return fx.git(); }
    // Actions run asynchronously. Each case checks that settle returned true before it reads the
    // repository or the messages, or its assertions would race the running git command.
    bool settle() { return fx.idle(); }
    // Used as said(level, fragment) to assert that a message at that level containing the fragment
    // was reported. init clears the recorded messages first, so a match can only come from the
    // current case.
    bool said(const QString &level, const QString &part) const { return fx.said(level, part); }

private slots:
    // Runs before every case, so a warning left by an earlier case cannot satisfy a later said or
    // matching check.
    void init() { fx.messages.clear(); }
    // A case's tabs close with it: their folders go when the case ends, and a
    // late refresh of one would speak into the next case.
    void cleanup()
    {
        // Tabs are always removed at index 0 until none remain, because each removal shifts the
        // rest down. settled is then checked so nothing is still running when the next case
        // starts.
        while (fx->repoTab->count() > 0)
            fx->repoTab->removeRepo(0);
        QVERIFY(fx.settled());
    }

    // Commits a staged change with a multi-line message, then tries a commit with nothing staged
    // and expects the refusal to be reported.
    void commitAndRefusedCommit()
    {
        Repo repo;
        const QString first = repo.commitFile("a.txt", "a\n", "first");
        git()->workDir = repo.path();
        repo.write("a.txt", "b\n");
        repo.git({"add", "--", "a.txt"});
        // The message has a body after a blank line, and it has semicolons. The log check below
        // expects it back unchanged plus git's trailing newline, so the layer must pass the text
        // whole.
        git()->runCommit("second\n\nwith a body; and semicolons");
        QVERIFY(settle());
        QCOMPARE(repo.git({"log", "-1", "--pretty=format:%B"}), QString("second\n\nwith a body; and semicolons\n"));
        // The successful commit must not raise the refusal warning, or the positive check further
        // down would prove nothing.
        QVERIFY(!said("warning", "Commit refused"));

        // Nothing staged: git refuses, the old HEAD is not added again.
        const QString head = repo.head();
        git()->runCommit("nothing to commit");
        QVERIFY(settle());
        // An unchanged HEAD shows that the refused run created no commit.
        QCOMPARE(repo.head(), head);
        QVERIFY(said("warning", "Commit refused"));
        // head is the second commit, so the refused run is tested after a real commit succeeded.
        QVERIFY(head != first);
    }

    // Pushes a first commit, then lets a second clone push ahead so that our next push is
    // rejected, and finally pulls the other clone's work in.
    void pushAndRejectedPush()
    {
        Repo origin(true);
        Clone mine(origin.path());
        TestSupport::writeFile(mine.path() + "/a.txt", "a\n");
        mine.git({"add", "--", "a.txt"});
        mine.git({"commit", "-q", "-m", "first"});
        git()->workDir = mine.path();
        // The branch is main with an empty first argument. Success is judged by origin's main
        // matching the clone's HEAD by short hash.
        git()->runPush("", "main");
        QVERIFY(settle());
        QCOMPARE(origin.git({"rev-parse", "--short", "main"}).trimmed(), mine.git({"rev-parse", "--short", "HEAD"}).trimmed());

        // Another clone pushes first: ours is rejected.
        Clone other(origin.path());
        TestSupport::writeFile(other.path() + "/b.txt", "b\n");
        other.git({"add", "--", "b.txt"});
        other.git({"commit", "-q", "-m", "theirs"});
        // The other clone pushes through git directly, moving origin's main to a commit mine does
        // not have.
        other.git({"push", "-q", "origin", "main"});
        TestSupport::writeFile(mine.path() + "/c.txt", "c\n");
        mine.git({"add", "--", "c.txt"});
        mine.git({"commit", "-q", "-m", "mine"});
        // mine's new commit sits on a stale main, so this push cannot fast-forward origin.
        git()->runPush("", "main");
        QVERIFY(settle());
        QVERIFY(said("warning", "Error: Push rejected"));

        // Pull brings theirs in.
        mine.git({"config", "pull.rebase", "false"});
        // With pull.rebase set to false just above, the pull merges origin's main, which brings
        // b.txt into mine's working tree.
        git()->runPull("");
        QVERIFY(settle());
        QVERIFY(QFile::exists(mine.path() + "/b.txt"));
    }

    // git's exit status is the verdict: a hook's note that says "rejected" of
    // something else is no rejection, and a real one comes with git's reason,
    // in the bar's tooltip and in the log file.
    void pushVerdict_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("reason"); // parts of the warning; none: the push went through
        // A pre-receive hook that prints a policy line and exits 1. The expected parts include the
        // line as git relays it, with the remote prefix, and git's hook-declined line.
        QTest::newRow("declined by a hook")
            << "declined"
            << QStringList{"Error: Push rejected", "remote: Policy: main is frozen", "pre-receive hook declined"};
        // Another clone pushes first, so git reports the ref as rejected with "fetch first" and
        // adds hint lines. Each of these must reach the warning.
        QTest::newRow("not a fast-forward")
            << "behind" << QStringList{"Error: Push rejected", "! [rejected]", "main -> main (fetch first)", "hint: "};
        // The hook exits 0 even though its output says "rejected". The empty reason list means no
        // warning may appear and the commit must land on origin.
        QTest::newRow("accepted, its note says rejected") << "note" << QStringList();
    }

    void pushVerdict()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, reason);
        Pair p;
        const Repo &origin = p.origin;
        const Clone &mine = p.mine;
        // A hook file is written only for the "declined" and "note" rows. The "behind" row relies
        // on another clone instead.
        const QString hook = origin.path() + "/hooks/pre-receive";
        if (how == "declined")
            TestSupport::writeFile(hook, "#!/bin/sh\necho 'Policy: main is frozen'\nexit 1\n");
        if (how == "note")
            TestSupport::writeFile(hook, "#!/bin/sh\necho 'Policy check: 0 commits rejected'\nexit 0\n");
        // git runs a hook only if it is executable, so the owner's execute bit is added.
        QFile::setPermissions(hook, QFile::permissions(hook) | QFile::ExeOwner);
        // The other clone moves origin's main before mine commits, so mine's commit does not
        // descend from origin's new tip.
        if (how == "behind") {
            Clone other(origin.path());
            TestSupport::writeFile(other.path() + "/b.txt", "b\n");
            other.git({"add", "--", "b.txt"});
            other.git({"commit", "-q", "-m", "theirs"});
            other.git({"push", "-q", "origin", "main"});
        }
        // head is compared with origin's main after the push. They are equal when the push was
        // accepted and different when it was refused.
        const QString head = p.commit("c.txt", "c\n", "mine");
        // Opening the repository loads the history that the accepted row reads back. The messages
        // from opening are then cleared, so only the push's own warnings are counted.
        git()->runOpenRepo(mine.path());
        QVERIFY(settle());
        fx.messages.clear();
        git()->runPush("", "main");
        QVERIFY(settle());
        const QString onOrigin = origin.git({"rev-parse", "--short", "main"}).trimmed();
        // Each entry starts with "warning: ". That prefix is cut off below before the text is
        // checked part by part.
        const QStringList warnings = fx.matching("warning: ");
        if (reason.isEmpty()) {
            QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join("\n")));
            QCOMPARE(onOrigin, head);
            // The labels moved: origin/main is on the pushed commit.
            CommitInfo *top = fx->graphLayout->histories.value(mine.path()).value(0);
            QVERIFY(top);
            QCOMPARE(top->hash, head);
            QVERIFY2(top->branches.contains("origin/main"), qPrintable(top->branches.join(",")));
            return;
        }
        QVERIFY(onOrigin != head);
        // One warning holds every reason part, rather than several separate warnings.
        QCOMPARE(warnings.size(), 1);
        const QString text = warnings.first().mid(QString("warning: ").size());
        const QString tooltip = fx->appStatusBar->messageLabel->toolTip();
        const QString log = QString::fromUtf8(readFile("logfile"));
        // Each part of git's reason must appear both in the warning text and in the status bar's
        // tooltip.
        for (const QString &part : reason) {
            QVERIFY2(text.contains(part), qPrintable(text));
            QVERIFY2(tooltip.contains(part), qPrintable(tooltip));
        }
        QVERIFY(text.startsWith("Error: Push rejected"));
        // The log file holds the same text, passed through logged, after a "] [warning] " marker
        // and ending in a newline.
        QVERIFY(log.contains("] [warning] " + logged(text) + "\n"));
    }

    void checkoutBranchAndTag()
    {
        Repo repo;
        const QString first = repo.commitFile("a.txt", "a\n", "first");
        repo.git({"tag", "v1"});
        repo.git({"branch", "side"});
        repo.commitFile("a.txt", "b\n", "second");
        git()->workDir = repo.path();
        // A branch is checked out by passing its name as the second argument with the first empty.
        // The tag case below swaps them.
        git()->runCheckout("", "side", true);
        QVERIFY(settle());
        QCOMPARE(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}).trimmed(), QString("side"));
        // side was branched at first, so the info message is expected to contain first's id
        // followed by a semicolon.
        QVERIFY(said("info", first + ";"));
        git()->runCheckout("v1", "", true);
        QVERIFY(settle());
        // The tag v1 was made on first, so checking it out puts HEAD there.
        QCOMPARE(repo.head(), first);
        // A checkout that fails is reported.
        git()->runCheckout("", "no-such-branch", true);
        QVERIFY(settle());
        // A checkout of a branch that does not exist must be reported as a warning starting
        // "Error:".
        QVERIFY(said("warning", "Error:"));
    }

    // Commits made on a detached HEAD that a checkout leaves behind: git's
    // warning with their ids reaches the user as a warning and stays in the log.
    void checkoutLeavingCommitsBehindWarns_data()
    {
        QTest::addColumn<int>("detachedCommits");
        QTest::newRow("one commit") << 1;
        QTest::newRow("two commits") << 2;
        // With no detached commits git prints no leaving-behind warning, and the checkout must
        // raise none.
        QTest::newRow("none") << 0;
    }

    void checkoutLeavingCommitsBehindWarns()
    {
        QFETCH(int, detachedCommits);
        Repo repo;
        repo.commitFile("a.txt", "a\n", "first");
        // HEAD is detached at main's tip. Commits made next are reachable from no branch.
        repo.git({"checkout", "-q", "--detach"});
        QStringList left;
        for (int i = 0; i < detachedCommits; ++i)
            left << repo.commitFile("d.txt", QByteArray::number(i) + "\n", "detached work " + QString::number(i));
        git()->workDir = repo.path();
        // Going back to main leaves the detached commits behind.
        git()->runCheckout("", "main", true);
        QVERIFY(settle());
        QCOMPARE(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}).trimmed(), QString("main"));
        const QStringList warnings = fx.matching("warning: ");
        if (detachedCommits == 0) {
            QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join("\n")));
            return;
        }
        QCOMPARE(warnings.size(), 1);
        const QString warning = warnings.first();
        // Worked example: 1 gives "1 commit" and 2 gives "2 commits", matching git's singular and
        // plural wording.
        const QString count = detachedCommits == 1 ? "1 commit" : QString::number(detachedCommits) + " commits";
        QVERIFY2(warning.contains("Warning: you are leaving " + count + " behind"), qPrintable(warning));
        // The newline inside the expected text checks that git's line breaks are kept in the
        // warning.
        QVERIFY(warning.contains("not connected to\nany of your branches"));
        for (const QString &id : left)
            QVERIFY2(warning.contains(id), qPrintable(id + " missing in: " + warning));
        // git's suggested branch command names the newest detached commit, which is the last one
        // in left.
        QVERIFY(warning.contains("git branch <new-branch-name> " + left.last()));
        // The warning carries only git's warning, not its report of the switch.
        QVERIFY(!warning.contains("Switched to"));
        // Shown last, so no report of the checkout itself replaces it.
        QCOMPARE("warning: " + fx->appStatusBar->fullText(), warning);
        const QString text = warning.mid(QString("warning: ").size());
        QVERIFY(QString::fromUtf8(readFile("logfile")).contains("] [warning] " + logged(text) + "\n"));
    }

    void hardResetKeepsUntrackedFiles()
    {
        Repo repo;
        const QString first = repo.commitFile("a.txt", "a\n", "first");
        repo.commitFile("a.txt", "b\n", "second");
        repo.commitFile("a.txt", "c\n", "third");
        repo.write("untracked.txt", "precious\n");
        git()->workDir = repo.path();
        // Reading the changes marks the untracked file intent-to-add.
        git()->runUncommited(repo.path());
        QVERIFY(settle());
        // Resetting to first moves back two commits. a.txt returns to "a\n", while untracked.txt
        // must keep its content even though it was marked by the read above.
        git()->runReset(first);
        QVERIFY(settle());
        QCOMPARE(repo.head(), first);
        QCOMPARE(readFile(repo.path() + "/untracked.txt"), QByteArray("precious\n"));
        QCOMPARE(readFile(repo.path() + "/a.txt"), QByteArray("a\n"));

        // A reset to nowhere fails and is reported.
        git()->runReset("0000000");
        QVERIFY(settle());
        QVERIFY(said("warning", "Error:"));
        // After the failed reset, HEAD stays where the earlier reset put it.
        QCOMPARE(repo.head(), first);
    }

    // Commits made in the same second (or with skewed clocks): every row still
    // comes before its parents, or the lanes cannot be laid out.
    void openedHistoryListsChildrenBeforeParents()
    {
        Repo repo;
        for (int i = 1; i <= 3; ++i)
            repo.commitFile("f.txt", QByteArray::number(i) + "\n", QString("commit %1").arg(i));
        repo.git({"checkout", "-q", "-b", "feature"});
        repo.commitFile("g.txt", "x\n", "feature work");
        repo.git({"checkout", "-q", "main"});
        repo.commitFile("f.txt", "4\n", "main work");
        // The merge commit has two parents, "main work" and "feature work", so the order check
        // covers both parent links.
        repo.git({"merge", "-q", "--no-ff", "-m", "merge feature", "feature"});
        git()->runOpenRepo(repo.path(), false);
        QVERIFY(settle());
        // The rows laid out for this repository, top first.
        const QList<CommitInfo *> rows = fx.window->graphLayout->histories.value(repo.path());
        QStringList seen;
        int commits = 0;
        for (CommitInfo *row : rows) {
            // Rows whose hash is "------" are skipped. They are left out of both the order check
            // and the count.
            if (row->hash == "------")
                continue;
            ++commits;
            QVERIFY2(!seen.contains(row->hash), qPrintable(row->hash));
            // No parent may already have been seen, which means no parent row appears above its
            // child.
            for (const QString &parent : row->parents)
                QVERIFY2(!seen.contains(parent), qPrintable("parent " + parent + " above its child " + row->hash));
            seen << row->hash;
        }
        // Worked count: 3 commits on main, "feature work", "main work" and the merge make 6.
        QCOMPARE(commits, 6);
    }

    void cleanRemovesWhatGitDoesNotTrack()
    {
        Repo repo;
        repo.commitFile("a.txt", "a\n", "first");
        repo.write("a.txt", "changed\n");
        repo.write("junk/new.txt", "x\n");
        git()->workDir = repo.path();
        // One clean both reverts the edit to the tracked a.txt and deletes the untracked
        // junk/new.txt, as the checks below show.
        git()->runClean("");
        QVERIFY(settle());
        QCOMPARE(readFile(repo.path() + "/a.txt"), QByteArray("a\n"));
        QVERIFY(!QFile::exists(repo.path() + "/junk/new.txt"));
    }
};

QTEST_MAIN(TstRepoActions)
#include "tst_repoactions.moc"
