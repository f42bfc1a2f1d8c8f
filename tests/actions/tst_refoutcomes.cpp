// Outcomes of branch, tag, commit, pull and merge as git leaves them on both
// sides, and the side tree acting on the repository it shows.
#include "commitChanges.h"
#include "commitInfo.h"
#include "contextSideMenu.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "graphView.h"
#include "mainwindow.h"
#include "newSubmoduleDialog.h"
#include "originPair.h"
#include "removeBranchDialog2.h"
#include "removeTagDialog2.h"
#include "repoTab.h"
#include "sideLeftLayout.h"
#include "smallDisk.h"
#include "statusBar.h"
#include "testSupport.h"

#include <QApplication>
#include <QFileSystemWatcher>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardItem>
#include <QTreeView>
#include <QtTest>
#include <memory>

using namespace TestSupport;

// A Qt Test case whose private slots each build throwaway repositories, drive the shared
// GitProcess through the window fixture, and then compare git's own refs, HEAD and status with
// what the window shows. Every slot shares one WorkFolder and one Window, so messages and open
// tabs carry from slot to slot unless a slot clears or closes them.
class TstRefOutcomes : public QObject {
    Q_OBJECT
    WorkFolder work;
    // One window fixture for every slot; its messages list grows across calls until init or a slot
    // clears it, and said and matching search that list.
    Window fx;

    GitProcess *git() { return fx.git(); }
    // Each run call below is followed by settle before anything is checked, so the assertions see
    // the state after the client's git commands have ended.
    bool settle() { return fx.idle(); }
    bool said(const QString &level, const QString &part) const { return fx.said(level, part); }

private slots:
    // Qt Test calls this before every test function, data rows included.
    void init()
    {
        if (otherPart())
            QSKIP("run by another part");
        // Cleared here so said() only finds what the current slot caused.
        fx.messages.clear();
    }

private:
    // Every commit either side had before a removal is still on some ref of one of them.
    static QStringList lostCommits(const Pair &p, const QStringList &commits)
    {
        // Every commit reachable from any ref in either repository; the two outputs are joined
        // before splitting, so this relies on the first one ending in a newline. Duplicates are
        // harmless because only contains() is used.
        const QStringList kept = (p.mine.git({"rev-list", "--all"}) + p.origin.git({"rev-list", "--all"}))
                                     .split('\n', Qt::SkipEmptyParts);
        // Keeps the order of commits; an empty result means nothing was lost, which is what the
        // removal slot compares against.
        QStringList lost;
        for (const QString &c : commits)
            if (!kept.contains(c))
                lost << c;
        return lost;
    }

    // value() gives an empty list when the path has no history loaded, so callers get no rows
    // rather than a failure.
    QList<CommitInfo *> rowsOf(const QString &path) const { return fx.window->graphLayout->histories.value(path); }

    // The first shown row whose labels differ from the refs git has on its
    // commit, or empty when every row agrees.
    static QString labelsAgainstGit(const QString &path, const QList<CommitInfo *> &rows)
    {
        // Stops at the first row that disagrees, so the message names one commit only.
        for (CommitInfo *row : rows) {
            // The uncommitted-changes row has no commit for git to put refs on, so it is never
            // compared.
            if (row->hash.contains("------"))
                continue;
            QStringList branches, tags;
            // Lists the full names of all refs pointing at the row's commit; refs outside heads,
            // remotes and tags, such as a stash, are ignored by the loop below.
            const QString refs = TestSupport::run(path, {"for-each-ref", "--points-at", row->hash, "--format=%(refname)"});
            for (const QString &ref : refs.split('\n', Qt::SkipEmptyParts)) {
                // Local and remote-tracking refs both count as branches and keep their full names;
                // tags drop the ten characters of "refs/tags/", because row->tags holds short
                // names.
                if (ref.startsWith("refs/heads/") || ref.startsWith("refs/remotes/"))
                    branches << ref;
                else if (ref.startsWith("refs/tags/"))
                    tags << ref.mid(10);
            }
            // Each label by the ref it stands for.
            QStringList shownBranches, shownTags = row->tags;
            for (const QString &label : std::as_const(row->branches))
                shownBranches << CommitInfo::labelRef(label);
            // git's ref order and the row's label order need not match, so all four lists are
            // sorted before comparing.
            for (QStringList *l : {&branches, &tags, &shownBranches, &shownTags})
                l->sort();
            // Example result: "abc1234 shows [refs/heads/main | ], git has
            // [refs/heads/main,refs/heads/x | v1]", naming both sides so a failure shows the whole
            // difference.
            if (branches != shownBranches || tags != shownTags)
                return QString("%1 shows [%2 | %3], git has [%4 | %5]")
                    .arg(row->hash, shownBranches.join(","), shownTags.join(","), branches.join(","), tags.join(","));
        }
        // A null string, which the callers test with isEmpty().
        return QString();
    }

private slots:
    void removeBranchKeepsEveryCommit_data()
    {
        // setup picks the starting state; localGone and originGone are what must hold after
        // removal; warning is a part of the expected warning, and an empty one means no warning
        // mentioning "Remove" may appear.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("localGone");
        QTest::addColumn<bool>("originGone");
        QTest::addColumn<QString>("warning");
        // The branch is at main's tip on both sides, so both copies can go.
        QTest::newRow("merged into main") << "merged" << true << true << "";
        // The topic holds a commit that main lacks and only origin's copy holds, so the client
        // keeps both.
        QTest::newRow("merged only into its copy on origin") << "upstreamOnly" << false << false
                                                             << "Remove branch refused";
        QTest::newRow("work not pushed yet") << "unpushed" << false << false << "Remove branch refused";
        // git will not delete the checked-out branch, and origin's copy stays too.
        QTest::newRow("checked out") << "checkedOut" << false << false << "Remove branch failed";
        // Another clone moved origin's copy past what this clone knows, so only the local branch
        // goes.
        QTest::newRow("moved on origin by another clone") << "movedOnOrigin" << true << false
                                                          << "Remove remote branch failed";
        // Nothing to remove on origin: the local branch goes and the warning says origin had none.
        QTest::newRow("never pushed") << "neverPushed" << true << true << "origin has no branch";
    }

    void removeBranchKeepsEveryCommit()
    {
        QFETCH(QString, setup);
        QFETCH(bool, localGone);
        QFETCH(bool, originGone);
        QFETCH(QString, warning);
        Pair p;
        // The ';' is allowed in git ref names but splits commands in a shell, so the name must
        // reach git as one argument.
        const QString b = "topic;1";
        // Only the movedOnOrigin setup fills this; holding it here keeps the other clone's folder
        // alive until the checks end.
        std::unique_ptr<Clone> other;
        // These four setups start from a branch at main's tip, pushed with an upstream set.
        if (setup == "merged" || setup == "checkedOut" || setup == "movedOnOrigin" || setup == "unpushed") {
            p.mine.git({"branch", b});
            p.mine.git({"push", "-q", "-u", "origin", b});
        }
        // The topic gets a commit of its own and is pushed, then main is checked out again, so the
        // topic is unmerged into main but equal to its upstream.
        if (setup == "upstreamOnly") {
            p.mine.git({"checkout", "-q", "-b", b});
            p.commit("s.txt", "s\n", "only on the topic");
            p.mine.git({"push", "-q", "-u", "origin", b});
            p.mine.git({"checkout", "-q", "main"});
        }
        // One commit on top of the pushed topic that exists only in this clone.
        if (setup == "unpushed") {
            p.mine.git({"checkout", "-q", b});
            p.commit("u.txt", "u\n", "not pushed");
            p.mine.git({"checkout", "-q", "main"});
        }
        // Left checked out so git refuses to delete it.
        if (setup == "checkedOut")
            p.mine.git({"checkout", "-q", b});
        // A second clone advances origin's topic; this clone's origin/topic still points at the
        // older commit.
        if (setup == "movedOnOrigin") {
            other = std::make_unique<Clone>(p.origin.path());
            other->git({"checkout", "-q", b});
            TestSupport::writeFile(other->path() + "/o.txt", "o\n");
            other->git({"add", "--", "o.txt"});
            other->git({"commit", "-q", "-m", "theirs on the topic"});
            other->git({"push", "-q", "origin", b});
        }
        // Local only: no push and no upstream.
        if (setup == "neverPushed")
            p.mine.git({"branch", b});
        // Every commit on either side before the removal, so lostCommits can prove none became
        // unreachable.
        const QStringList before = (p.mine.git({"rev-list", "--all"}) + p.origin.git({"rev-list", "--all"}))
                                       .split('\n', Qt::SkipEmptyParts);

        // The run calls in these slots act on the repository set here in workDir.
        git()->workDir = p.mine.path();
        // true also asks for origin's copy to be removed, as the originGone column of the merged
        // row expects.
        git()->runRemoveBranch(b, true);
        QVERIFY(settle());
        QCOMPARE(!p.mineHas("refs/heads/" + b), localGone);
        QCOMPARE(!p.originHas("refs/heads/" + b), originGone);
        QCOMPARE(lostCommits(p, before), QStringList());
        // With no warning expected, any warning mentioning "Remove" fails, and the failure lists
        // all warnings.
        if (warning.isEmpty())
            QVERIFY2(!said("warning", "Remove"), qPrintable(fx.matching("warning: ").join("\n")));
        else
            QVERIFY2(said("warning", warning), qPrintable(fx.messages.join("\n")));
    }

    // A checkout git refuses, or one a full disk stops part-way (some files
    // written, the index and HEAD not): the uncommitted files and the HEAD
    // mark shown are git's, though the watcher sees nothing in a subfolder.
    void failedCheckoutShowsGitsState_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("disk full part-way") << true;
        QTest::newRow("untracked file in the way") << false;
    }
    void failedCheckoutShowsGitsState()
    {
        QFETCH(bool, full);
        // Constructed in both rows but only used when full is true.
        SmallDisk disk(8);
        if (full && !disk.mounted())
            QSKIP("no small disk can be mounted here");
        // The full-disk row lives on the small disk, the blocked row in the ordinary work folder.
        const QString path = (full ? disk.path() : work.path()) + (full ? "/full" : "/blocked");
        // Every tracked file sits in sub, so changes there are not in the repository's top folder.
        QDir().mkpath(path + "/sub");
        Repo repo(path);
        repo.git({"init", "-q", "-b", "main"});
        repo.git({"config", "user.name", "Test Author"});
        repo.git({"config", "user.email", "author@example.com"});
        repo.write("sub/text.txt", "text\n");
        repo.write("sub/grown.txt", "grown\n");
        repo.git({"add", "-A"});
        repo.git({"commit", "-q", "-m", "small"});
        // HEAD must still be this commit after the failed checkout.
        const QString head = repo.head();
        repo.git({"checkout", "-q", "-b", "big"});
        // Three megabytes, written first of the three.
        repo.write("sub/big.bin", full ? SmallDisk::incompressible(3 * 1024 * 1024) : QByteArray("big\n"));
        repo.write("sub/text.txt", "text changed\n");
        repo.write("sub/grown.txt", "grown\nand grown\n");
        repo.git({"add", "-A"});
        repo.git({"commit", "-q", "-m", "big"});
        // Back on main, a checkout of big has to write big.bin and rewrite the two other files.
        repo.git({"checkout", "-q", "main"});
        if (full)
            QVERIFY(disk.fill(1024 * 1024));
        else
            repo.write("sub/big.bin", "mine\n");
        git()->runOpenRepo(path);
        QVERIFY(fx.settled());

        git()->workDir = path;
        // The checkout of big is expected to fail in both rows.
        git()->runCheckout("", "big", false);
        QVERIFY(fx.settled());
        QVERIFY2(said("warning", "Error: "), qPrintable(fx.messages.join("\n")));
        QCOMPARE(repo.head(), head);
        // What git says of the tree, each path and side as the trees list them.
        QStringList gitHas;
        // Porcelain lines are "XY path": X is the index column, Y the work-tree column, and mid(3)
        // skips both and the space. --no-optional-locks keeps this status from taking the index
        // lock and refreshing the index.
        for (const QString &line : repo.git({"--no-optional-locks", "status", "--porcelain", "--untracked-files=all"}).split('\n', Qt::SkipEmptyParts)) {
            if (line.at(0) != ' ' && line.at(0) != '?')
                gitHas << line.mid(3) + " staged";
            if (line.at(1) != ' ')
                gitHas << line.mid(3) + " unstaged";
        }
        QStringList shown;
        // With no uncommitted entry the pointer is null, shown stays empty and the comparison
        // below fails, since gitHas must not be empty.
        if (CommitChanges *c = git()->changes.value(path).value("------"))
            for (FileChanges *f : c->files)
                shown << f->filename + (f->staged ? " staged" : " unstaged");
        gitHas.sort();
        shown.sort();
        QVERIFY(!gitHas.isEmpty());
        QCOMPARE(shown, gitHas);
        const QList<CommitInfo *> rows = rowsOf(path);
        QVERIFY(!rows.isEmpty());
        // The uncommitted row must be first, ahead of any commit row.
        QVERIFY(rows.first()->hash.contains("------"));
        QString marked;
        // If several rows were marked, the last one would win; the expected mark is the unchanged
        // HEAD commit.
        for (CommitInfo *row : rows)
            if (row->current)
                marked = row->hash;
        QCOMPARE(marked, head);
        // Closed before its disk goes.
        for (OneRepo *r : fx->repoTab->getRepoOpened())
            if (r->path == path)
                fx->repoTab->removeRepo(r->index);
        QVERIFY(fx.settled());
    }

    // git exits 1 without "fatal:" when the branch has no upstream.
    void pullWithoutUpstreamIsReported()
    {
        Pair p;
        // A fresh branch with no upstream, so a pull has nothing to merge from.
        p.mine.git({"checkout", "-q", "-b", "lonely"});
        // Taken untrimmed and compared untrimmed below, so the trailing newline does not matter.
        const QString head = p.mine.git({"rev-parse", "HEAD"});
        git()->workDir = p.mine.path();
        git()->runPull("");
        QVERIFY(settle());
        QVERIFY2(said("warning", "did not specify a branch"), qPrintable(fx.messages.join("\n")));
        QCOMPARE(p.mine.git({"rev-parse", "HEAD"}), head);
        // The failed pull must not have created the branch on origin.
        QVERIFY(!p.originHas("refs/heads/lonely"));
    }

    // Diverged branches: with no choice in the user's config the pull merges, as
    // git did before it asked; a rebase or fast-forward only that the user chose
    // holds; a pull git refuses shows git's reason whole, in the bar and the log.
    void divergedPull_data()
    {
        QTest::addColumn<QStringList>("config"); // key, value, ...
        QTest::addColumn<bool>("conflict");
        QTest::addColumn<QString>("outcome");    // "merge", "rebase" or git's refusal
        // Rows with no config, or one that asks for merging, expect a merge commit; rebase rows
        // expect mine replayed onto theirs; the last two expect git's refusal text.
        QTest::newRow("no choice: merge") << QStringList() << false << "merge";
        QTest::newRow("pull.rebase false") << QStringList{"pull.rebase", "false"} << false << "merge";
        QTest::newRow("pull.ff false") << QStringList{"pull.ff", "false"} << false << "merge";
        QTest::newRow("pull.rebase true") << QStringList{"pull.rebase", "true"} << false << "rebase";
        QTest::newRow("branch.main.rebase true") << QStringList{"branch.main.rebase", "true"} << false << "rebase";
        QTest::newRow("pull.ff only") << QStringList{"pull.ff", "only"} << false
                                      << "fatal: Not possible to fast-forward, aborting.";
        QTest::newRow("no choice, conflict") << QStringList() << true
                                             << "Automatic merge failed; fix conflicts and then commit the result.";
    }

    void divergedPull()
    {
        QFETCH(QStringList, config);
        QFETCH(bool, conflict);
        QFETCH(QString, outcome);
        Pair p;
        // Another clone pushes a commit to origin's main that this clone lacks, so the two
        // histories diverge.
        TestSupport::Clone other(p.origin.path());
        TestSupport::writeFile(other.path() + "/theirs.txt", "theirs\n");
        // In the conflict row both sides change a.txt, so the merge stops with a conflict.
        if (conflict)
            TestSupport::writeFile(other.path() + "/a.txt", "their a\n");
        other.git({"add", "-A"});
        other.git({"commit", "-q", "-m", "theirs"});
        other.git({"push", "-q", "origin", "main"});
        const QString theirs = other.git({"rev-parse", "HEAD"}).trimmed();
        // The local commit that diverges from theirs; in the conflict row it rewrites a.txt
        // instead of adding mine.txt.
        p.commit(conflict ? "a.txt" : "mine.txt", "mine\n", "mine");
        const QString mine = p.mine.git({"rev-parse", "HEAD"}).trimmed();
        // Reads key, value pairs; an odd last entry is ignored, and an empty list leaves git's
        // defaults.
        for (int i = 0; i + 1 < config.size(); i += 2)
            p.mine.git({"config", config.at(i), config.at(i + 1)});

        git()->workDir = p.mine.path();
        git()->runPull("");
        QVERIFY(settle());
        const QString head = p.mine.git({"rev-parse", "HEAD"}).trimmed();
        // A merge commit lists the current branch first, so its parents are {mine, theirs}; a
        // rebase replays mine onto theirs and leaves one parent, theirs.
        const QStringList parents = p.mine.git({"log", "-1", "--format=%P"}).trimmed().split(' ');
        int code = 0;
        // Exit code 0 means theirs is an ancestor of HEAD; it is checked only when the pull
        // succeeded.
        p.mine.git({"merge-base", "--is-ancestor", theirs, "HEAD"}, &code);
        if (outcome == "merge" || outcome == "rebase") {
            QVERIFY2(!said("warning", "Error"), qPrintable(fx.messages.join("\n")));
            QCOMPARE(code, 0);
            QVERIFY(QFile::exists(p.mine.path() + "/theirs.txt"));
            QVERIFY(QFile::exists(p.mine.path() + "/mine.txt"));
            QCOMPARE(parents, outcome == "merge" ? QStringList({mine, theirs}) : QStringList{theirs});
            // Success must leave a clean work tree, with nothing half-merged.
            QCOMPARE(p.mine.git({"status", "--porcelain"}), QString());
            return;
        }
        // For the refusal rows, no warning may carry git's generic hint about reconciling
        // divergent branches.
        QVERIFY(!said("warning", "reconcile divergent branches"));
        // Exactly one error warning, and the text checked below is that warning without its
        // "warning: " prefix.
        const QStringList warnings = fx.matching("warning: Error: ");
        QCOMPARE(warnings.size(), 1);
        const QString text = warnings.first().mid(QString("warning: ").size());
        QVERIFY2(text.contains(outcome), qPrintable(text));
        // A conflict stops with MERGE_HEAD written; a refusal must leave HEAD on mine.
        if (conflict) {
            QVERIFY(text.contains("CONFLICT (content): Merge conflict in a.txt"));
            QVERIFY(p.mineHas("MERGE_HEAD"));
        } else {
            QCOMPARE(head, mine);
        }
        // The whole reason, as the bar's tooltip and in the log.
        QCOMPARE(fx->appStatusBar->fullText(), text);
        QCOMPARE(fx->appStatusBar->messageLabel->toolTip(), text);
        // The log line carries the same text, passed through logged() and preceded by the level
        // tag.
        QVERIFY(QString::fromUtf8(readFile("logfile")).contains("] [warning] " + logged(text) + "\n"));
    }

    void commitOutcome_data()
    {
        // exitCode and gitText are what git commit returned; before and after are HEAD as
        // rev-parse printed it around the commit; logLine is the log record of the new HEAD; the
        // last four are the expected outcome.
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("gitText");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<bool>("made");
        QTest::addColumn<QString>("hash");
        QTest::addColumn<QStringList>("branches");
        QTest::addColumn<QString>("warning");
        // Forty-character hashes with rev-parse's trailing newline; old stands for HEAD before and
        // fresh for a moved HEAD.
        const QString old = "1111111aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n";
        const QString fresh = "abc1234bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n";
        // One log record: hash, author, date, message, parents, refs and an empty last field,
        // joined by NUL characters.
        auto line = [](const QString &hash, const QString &parents, const QString &refs) {
            return QStringList{hash, "Ann", "Sat Mar 2 14:03:09 2024 +0000", "msg", parents, refs, ""}.join(QChar(0));
        };
        // git's summary holds ']' inside the branch name, so the text up to the first ']' is not
        // the branch; the branch must come from the refs field.
        QTest::newRow("made on a branch holding ]")
            << 0 << "[fix]1 [x] abc1234] msg" << old << fresh << line("abc1234", "1111111", " (HEAD -> refs/heads/fix]1)")
            << true << "abc1234" << QStringList{"fix]1"} << "";
        // No HEAD before a root commit, yet HEAD moved, so a commit was made.
        QTest::newRow("first commit") << 0 << "[main (root-commit) abc1234] msg" << "" << fresh
                                      << line("abc1234", "", " (HEAD -> refs/heads/main)") << true << "abc1234"
                                      << QStringList{"main"} << "";
        // A detached HEAD has no branch, so the row has no branches.
        QTest::newRow("detached HEAD") << 0 << "[detached HEAD abc1234] msg" << old << fresh
                                       << line("abc1234", "1111111", " (HEAD)") << true << "abc1234" << QStringList{}
                                       << "";
        // Another branch on the new commit; the expected row lists only main.
        QTest::newRow("another ref on the new commit")
            << 0 << "" << old << fresh << line("abc1234", "1111111", " (HEAD -> refs/heads/main, refs/heads/x)") << true
            << "abc1234" << QStringList{"main"} << "";
        // Exit 1 with HEAD where it was is a refusal, and the warning quotes git's reason.
        QTest::newRow("nothing staged") << 1 << "nothing added to commit" << old << old
                                        << line("1111111", "0000000", " (HEAD -> refs/heads/main)") << false << ""
                                        << QStringList{} << "Commit refused: nothing added to commit";
        QTest::newRow("empty message") << 1 << "Aborting commit due to empty commit message." << old << old
                                       << line("1111111", "0000000", " (HEAD -> refs/heads/main)") << false << ""
                                       << QStringList{} << "Commit refused: Aborting";
        // No HEAD before or after and no log record: refused, with no row.
        QTest::newRow("no commit yet, none made") << 1 << "nothing to commit" << "" << "" << "" << false << ""
                                                  << QStringList{} << "Commit refused";
        // Exit 0 but HEAD unmoved counts as no commit, and says so.
        QTest::newRow("exit 0, HEAD where it was") << 0 << "" << old << old << line("1111111", "", "") << false << ""
                                                   << QStringList{} << "nothing was committed";
        // HEAD moved though git exited 1: the commit counts as made, and git's complaint is passed
        // on.
        QTest::newRow("HEAD moved though git complained")
            << 1 << "error: something after the commit" << old << fresh << line("abc1234", "1111111", "") << true
            << "abc1234" << QStringList{} << "Commit made, but git reported: error: something";
        // The log record names a different commit from the new HEAD, so the commit counts as made
        // but no row is returned.
        QTest::newRow("log names another commit") << 0 << "" << old << fresh << line("fff9999", "1111111", "") << true
                                                  << "" << QStringList{} << "";
    }

    void commitOutcome()
    {
        QFETCH(int, exitCode);
        QFETCH(QString, gitText);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, logLine);
        QFETCH(bool, made);
        QFETCH(QString, hash);
        QFETCH(QStringList, branches);
        QFETCH(QString, warning);
        // The outcome is computed from the values alone, with no repository or process involved.
        const GitProcess::CommitOutcome outcome = GitProcess::commitOutcome(exitCode, gitText, before, after, logLine);
        // Takes ownership of the row so it is deleted when the slot ends, whichever check fails.
        std::unique_ptr<CommitInfo> row(outcome.row);
        QCOMPARE(outcome.made, made);
        // A null row compares as an empty hash, matching rows whose hash column is empty.
        QCOMPARE(row ? row->hash : QString(), hash);
        if (row) {
            QCOMPARE(row->branches, branches);
            // A row built from a commit has no tags and is not marked current.
            QVERIFY(row->tags.isEmpty());
            QVERIFY(!row->current);
        }
        if (warning.isEmpty())
            QCOMPARE(outcome.warning, QString());
        else
            QVERIFY2(outcome.warning.contains(warning), qPrintable(outcome.warning));
    }

    // A "]" in the branch name once made a real commit read as refused.
    void commitOnBranchWithBracket()
    {
        Pair p;
        // A branch whose name holds ']', made before the repository is opened.
        p.mine.git({"checkout", "-q", "-b", "fix]1"});
        git()->runOpenRepo(p.mine.path());
        QVERIFY(settle());
        TestSupport::writeFile(p.mine.path() + "/n.txt", "n\n");
        p.mine.git({"add", "--", "n.txt"});
        git()->workDir = p.mine.path();
        git()->runCommit("on an odd branch");
        QVERIFY(settle());
        QVERIFY2(!said("warning", "Commit refused"), qPrintable(fx.messages.join("\n")));
        const QString head = p.mine.git({"rev-parse", "--short", "HEAD"}).trimmed();
        // The new HEAD must differ from the first commit, or nothing was committed.
        QVERIFY(head != p.first);
        CommitInfo *row = nullptr;
        for (CommitInfo *r : fx.window->graphLayout->histories.value(p.mine.path()))
            if (r->hash == head)
                row = r;
        QVERIFY(row);
        QCOMPARE(row->branches, QStringList{"fix]1"});
        // The row is found by its short hash among the loaded rows and must hang from the first
        // commit on the odd branch.
        QCOMPARE(row->parents, QStringList{p.first});
        QVERIFY(row->current);
    }

    // --no-commit alone would fast-forward HEAD onto origin/side.
    void noCommitMergeStopsBeforeCommitting()
    {
        Pair p;
        // Origin gains a side branch ahead of main, so merging it could fast-forward.
        const QString sideHead = p.sideOnOrigin("b.txt", "b\n", "side work");
        const QString mainBefore = p.mine.git({"rev-parse", "main"});
        git()->workDir = p.mine.path();
        // The third argument asks for the merge to stop before committing.
        git()->runMerge("origin/side", 0, true, "Merge side");
        QVERIFY(settle());
        // main stays where it was although a fast-forward was possible.
        QCOMPARE(p.mine.git({"rev-parse", "main"}), mainBefore);
        QCOMPARE(p.mine.git({"rev-parse", "--short", "MERGE_HEAD"}).trimmed(), sideHead);
        // The client's own record of the pending merge matches git's MERGE_HEAD.
        QCOMPARE(git()->mergeHeadFor(p.mine.path()), sideHead);
        QCOMPARE(p.origin.git({"rev-parse", "main"}), mainBefore);
        QVERIFY(!said("warning", "Merge failed"));
        // Aborts the merge and clears the client's merge record so later slots find no pending
        // merge.
        p.mine.git({"merge", "--abort"});
        git()->mergeRepo.clear();
    }

    // Aborted in a terminal: the uncommitted row loses the merge's message and lane.
    void mergeAbortedOutsideLeavesNothingPending()
    {
        Pair p;
        // Both sides change a.txt, so the merge stops with a conflict and a MERGE_HEAD.
        const QString theirs = p.sideOnOrigin("a.txt", "theirs\n", "theirs");
        p.commit("a.txt", "mine\n", "mine");
        git()->runOpenRepo(p.mine.path());
        QVERIFY(settle());
        git()->workDir = p.mine.path();
        git()->runMerge("origin/side", 0, false, "Merge side into main");
        QVERIFY(settle());
        QCOMPARE(git()->mergeHeadFor(p.mine.path()), theirs);

        // Aborted behind the client's back, then a new file gives the uncommitted row something to
        // show.
        p.mine.git({"merge", "--abort"});
        TestSupport::writeFile(p.mine.path() + "/edit.txt", "e\n");
        git()->runUncommited(p.mine.path());
        QVERIFY(settle());
        // After the refresh the client holds no merge head or merge message for this repository.
        QVERIFY(git()->mergeHeadFor(p.mine.path()).isEmpty());
        QVERIFY(git()->mergeDescFor(p.mine.path()).isEmpty());
        QCOMPARE(git()->changes.value(p.mine.path()).value("------")->description, QString("Uncommited changes"));
        const QList<CommitInfo *> rows = fx.window->graphLayout->histories.value(p.mine.path());
        QVERIFY(!rows.isEmpty() && rows.first()->hash == "------");
        // The uncommitted row has HEAD as its only parent, so no lane to the aborted merge
        // remains.
        QCOMPARE(rows.first()->parents, QStringList{p.mine.git({"rev-parse", "--short", "HEAD"}).trimmed()});
    }

    void gitMissingOpensNoTab()
    {
        Repo repo;
        repo.commitFile("a.txt", "a\n", "first");
        RepoTab *tabs = fx.window->repoTab;
        const int before = tabs->count();
        // An empty folder as PATH, so no git executable can be found.
        QTemporaryDir emptyBin;
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", emptyBin.path().toUtf8());
        git()->runOpenRepo(repo.path());
        const bool settled = settle();
        // PATH is restored before any check, because a failing QVERIFY returns at once and would
        // leave later slots without git.
        qputenv("PATH", path);
        QVERIFY(settled);
        // The failed open must add no tab and load no history.
        QCOMPARE(tabs->count(), before);
        QVERIFY(!fx.window->graphLayout->histories.contains(repo.path()));
        QVERIFY2(said("warning", "git cannot be started"), qPrintable(fx.messages.join("\n")));
    }

    void openOfUninitialisedSubmoduleSaysHow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "lib";
        // Names holding shell substitutions; running them would create a file named pasted.
        QTest::newRow("command substitution") << "lib$(touch${IFS}pasted)";
        QTest::newRow("quote and backticks") << "it's `touch pasted`";
    }

    // A submodule that was never checked out: Open says so and how, and opens
    // nothing. The command offered, pasted into a shell, checks out that
    // submodule and runs nothing of its name.
    void openOfUninitialisedSubmoduleSaysHow()
    {
        QFETCH(QString, name);
        Repo lib;
        lib.commitFile("lib.txt", "lib\n", "lib's first");
        Repo super;
        super.commitFile("top.txt", "top\n", "top's first");
        // File-URL submodules need protocol.file.allow, since git refuses that transport for
        // submodules by default.
        super.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", "--", lib.path(), name});
        super.git({"commit", "-q", "-m", "with lib"});
        // A plain clone leaves the submodule folder present but not checked out.
        Clone clone(super.path());
        QVERIFY(QFileInfo(clone.path() + "/" + name).isDir());
        git()->runOpenRepo(clone.path());
        QVERIFY(settle());
        RepoTab *tabs = fx.window->repoTab;
        const int before = tabs->count();
        // Cleared after the open so only Open's messages are searched below.
        fx.messages.clear();
        git()->workDir = clone.path();
        // The side menu for the Submodules node of this name, made directly rather than by a
        // right-click.
        auto *menu = new ContextSideMenu(git(), {"Submodules", name});
        choose(menu, "Open");
        delete menu;
        QVERIFY(settle());
        QCOMPARE(tabs->count(), before);
        const QString log = fx.messages.join("\n");
        QVERIFY2(said("warning", "The submodule " + name + " is not initialised"), qPrintable(log));
        QVERIFY(!said("info", "Git error"));
        const QStringList offered = fx.matching("warning: The submodule ");
        QCOMPARE(offered.size(), 1);
        // The command lies between `run "` and `" in `; the 5 is the length of `run "`.
        const int from = offered.first().indexOf("run \"") + 5;
        const QString command = offered.first().mid(from, offered.first().indexOf("\" in ", from) - from);
        QVERIFY2(command.startsWith("git submodule update --init -- "), qPrintable(command));
        QProcess shell;
        shell.setWorkingDirectory(clone.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Gives the pasted command the same file-protocol allowance through environment config.
        env.insert("GIT_CONFIG_COUNT", "1");
        env.insert("GIT_CONFIG_KEY_0", "protocol.file.allow");
        env.insert("GIT_CONFIG_VALUE_0", "always");
        shell.setProcessEnvironment(env);
        shell.start("/bin/sh", {"-c", command});
        QVERIFY(shell.waitForFinished(60000));
        QVERIFY2(shell.exitCode() == 0, shell.readAllStandardError().constData());
        QVERIFY(QFileInfo::exists(clone.path() + "/" + name + "/lib.txt"));
        // No file named pasted means the shell ran nothing from the name.
        QVERIFY(!QFileInfo::exists(clone.path() + "/pasted"));
    }

private:
    // The pop-up menu of the side tree's node root/leaf, as a right-click makes it.
    ContextSideMenu *sideMenu(const QString &root, const QString &leaf)
    {
        SideLeftLayout *side = fx.window->sideLeftLayout;
        // Any root other than Branches or Tags selects the Submodules node.
        QStandardItem *rootItem = root == "Branches" ? side->branchesItem
                                  : root == "Tags"   ? side->tagsItem
                                                     : side->submodulesItem;
        for (int i = 0; i < rootItem->rowCount(); ++i) {
            if (rootItem->child(i)->text() != leaf)
                continue;
            // Opens the menu at the centre of the child's row, as a right-click there would, and
            // hands back the menu the side layout made; nullptr when no child has that text.
            side->showContextMenu(side->treeView->visualRect(rootItem->child(i)->index()).center());
            return side->menu;
        }
        return nullptr;
    }
    // Triggers every action with that text.
    void choose(ContextSideMenu *menu, const QString &entry)
    {
        for (QAction *a : menu->actions())
            if (a->text() == entry)
                a->trigger();
    }
    // The first visible top-level widget of type D, or nullptr when none is open.
    template <typename D> D *openDialog()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<D *>(w); d && d->isVisible())
                return d;
        return nullptr;
    }
    // "Remove" in the open confirmation dialog, "Remove on remote also" as it starts (ticked).
    template <typename D> bool confirm()
    {
        D *dialog = openDialog<D>();
        if (!dialog)
            return false;
        dialog->removeButton->click();
        return true;
    }
    static QStringList children(QStandardItem *root)
    {
        // Child texts in row order, so comparisons below also check the order.
        QStringList names;
        for (int i = 0; i < root->rowCount(); ++i)
            names << root->child(i)->text();
        return names;
    }

private slots:
    // Two saved tabs restored at start-up, r3 selected; r2's submodule status
    // completes last. Every side-tree action then works on the tab shown.
    void sideTreeActsOnTheShownRepositoryOnly()
    {
        Repo lib;
        lib.commitFile("lib.txt", "lib\n", "lib");
        Pair r2;
        // r2 gets a submodule, branch b2 and tag t1, all pushed; r3 also gets a tag named t1, so
        // removing one must not touch the other.
        r2.mine.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", "--", lib.path(), "sub"});
        r2.mine.git({"commit", "-q", "-m", "add submodule"});
        r2.mine.git({"branch", "b2"});
        r2.mine.git({"tag", "t1"});
        r2.mine.git({"push", "-q", "origin", "main", "b2", "t1"});
        Pair r3;
        const QString r3Tip = r3.commit("c.txt", "c\n", "r3 work");
        // b3 and t3 point at r3's first commit, behind main's tip.
        r3.mine.git({"branch", "b3", r3.first});
        r3.mine.git({"tag", "t1"});
        r3.mine.git({"tag", "t3", r3.first});
        r3.mine.git({"push", "-q", "origin", "main", "b3", "t1", "t3"});
        const QString r2Head = r2.mine.git({"rev-parse", "HEAD"});

        fx.window->show();
        RepoTab *tabs = fx.window->repoTab;
        SideLeftLayout *side = fx.window->sideLeftLayout;
        // The index the first restored tab takes, so r3 ends up selected, as the next checks
        // expect.
        tabs->selectedRepo = tabs->count();
        git()->runOpenRepo(r3.mine.path(), true);
        git()->runOpenRepo(r2.mine.path(), true);
        QVERIFY(settle());
        QCOMPARE(tabs->repoAt(tabs->currentIndex())->path, r3.mine.path());
        // r2's submodule list is kept though r2 is not shown, while the tree shows only r3's refs.
        QCOMPARE(side->submoduleLists.value(r2.mine.path()), QStringList{"sub"});
        QCOMPARE(side->shownRepo, r3.mine.path());
        QVERIFY(children(side->branchesItem).contains("b3"));
        QVERIFY(!children(side->branchesItem).contains("b2"));
        QCOMPARE(children(side->tagsItem), QStringList({"t1", "t3"}));
        QCOMPARE(children(side->submodulesItem), QStringList());
        // A later completion for the other repository leaves the tree alone.
        git()->runSubmodulesStatus(r2.mine.path());
        QVERIFY(settle());
        QVERIFY(!children(side->branchesItem).contains("b2"));

        // A removal takes r3's ref, here and on its origin; r2's stays on both sides.
        auto onlyR3Lost = [&](const QString &r3Ref, const QString &r2Ref) {
            return !r3.mineHas(r3Ref) && !r3.originHas(r3Ref) && r2.mineHas(r2Ref) && r2.originHas(r2Ref);
        };
        // Removes t1 through r3's tree; the confirmation removes it on origin too.
        choose(sideMenu("Tags", "t1"), "Remove");
        QVERIFY(confirm<RemoveTagDialog2>());
        QVERIFY(settle());
        QVERIFY(onlyR3Lost("refs/tags/t1", "refs/tags/t1"));
        QCOMPARE(children(side->tagsItem), QStringList({"t3"}));

        // A tag checkout leaves r3 detached at its first commit; the branch checkouts then move
        // HEAD to b3 and back to main.
        choose(sideMenu("Tags", "t3"), "Checkout");
        QVERIFY(settle());
        QCOMPARE(r3.mine.git({"rev-parse", "--short", "HEAD"}).trimmed(), r3.first);
        choose(sideMenu("Branches", "b3"), "Checkout");
        QVERIFY(settle());
        QCOMPARE(r3.mine.git({"rev-parse", "--abbrev-ref", "HEAD"}).trimmed(), QString("b3"));
        choose(sideMenu("Branches", "main"), "Checkout");
        QVERIFY(settle());
        QCOMPARE(r3.mine.git({"rev-parse", "--abbrev-ref", "HEAD"}).trimmed(), QString("main"));
        // None of these actions touched r2's HEAD or branch.
        QCOMPARE(r2.mine.git({"rev-parse", "HEAD"}), r2Head);
        QCOMPARE(r2.mine.git({"rev-parse", "--abbrev-ref", "HEAD"}).trimmed(), QString("main"));

        choose(sideMenu("Branches", "b3"), "Remove");
        QVERIFY(confirm<RemoveBranchDialog2>());
        QVERIFY(settle());
        QVERIFY(onlyR3Lost("refs/heads/b3", "refs/heads/b2"));
        // Removing b3 leaves main at r3's tip.
        QCOMPARE(r3.mine.git({"rev-parse", "--short", "main"}).trimmed(), r3Tip);

        // r2 shown: its submodule is offered; "New" and "Remove" change nothing.
        for (OneRepo *r : tabs->getRepoOpened())
            if (r->path == r2.mine.path())
                tabs->selectRepo(r->index);
        QVERIFY(settle());
        QCOMPARE(children(side->submodulesItem), QStringList{"sub"});
        QVERIFY(children(side->branchesItem).contains("b2"));
        const QString status = r2.mine.git({"status", "--porcelain"});
        // The New dialog is filled in and accepted, then Remove is chosen, and the client must
        // have nothing running afterwards.
        choose(sideMenu("Submodules", "sub"), "New");
        auto *add = openDialog<NewSubmoduleDialog>();
        QVERIFY(add);
        add->pathEdit->setText("other");
        add->urlEdit->setText(lib.path());
        add->addButton->click();
        choose(sideMenu("Submodules", "sub"), "Remove");
        QVERIFY(git()->isIdle());
        QVERIFY(settle());
        // r2's status is unchanged and no "other" folder exists, so neither action changed the
        // repository.
        QCOMPARE(r2.mine.git({"status", "--porcelain"}), status);
        QVERIFY(!QFile::exists(r2.mine.path() + "/other"));

        // Opening the submodule makes a tab for its folder the current one; waitFor polls until it
        // shows.
        choose(sideMenu("Submodules", "sub"), "Open");
        const QString full = r2.mine.path() + "/sub";
        QVERIFY(waitFor([&] {
            OneRepo *shown = tabs->repoAt(tabs->currentIndex());
            return shown && shown->path == full;
        }));
        QVERIFY(settle());
        fx.window->hide();
    }

    // The tree follows a new branch, a removed tag and a first commit of the shown repository.
    void sideTreeFollowsRefChanges()
    {
        // A repository with no commit yet, so the tree shows no branch.
        Repo empty;
        git()->runOpenRepo(empty.path());
        QVERIFY(settle());
        SideLeftLayout *side = fx.window->sideLeftLayout;
        QCOMPARE(side->shownRepo, empty.path());
        QCOMPARE(children(side->branchesItem), QStringList());
        empty.write("a.txt", "a\n");
        empty.git({"add", "--", "a.txt"});
        git()->workDir = empty.path();
        // The first commit creates main, and the tree picks it up.
        git()->runCommit("first");
        QVERIFY(settle());
        QCOMPARE(children(side->branchesItem), QStringList{"main"});

        // The tree lists main, then feature, in that order.
        git()->runNewBranch("feature", false);
        QVERIFY(settle());
        QCOMPARE(children(side->branchesItem), QStringList({"main", "feature"}));
        git()->runNewTag(empty.head(), "v1");
        QVERIFY(settle());
        // v1 is put into the tree directly and the tree redrawn, so the removal below has
        // something to take away.
        side->addTags(empty.path(), {"v1"});
        side->showInfo(empty.path());
        // false asks for no removal on a remote.
        git()->runRemoveTag("v1", false);
        QVERIFY(settle());
        QCOMPARE(children(side->tagsItem), QStringList());
        // A removed branch leaves the tree: its Checkout would fail.
        git()->runRemoveBranch("feature", false);
        QVERIFY(settle());
        QCOMPARE(children(side->branchesItem), QStringList{"main"});
    }

    // The client's own checkout, fetch and merge: each row's labels are the
    // refs git has on its commit.
    void labelsFollowGit_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("checkout makes a branch from origin/side") << "checkout";
        QTest::newRow("fetch brings a tag onto a shown commit") << "tag";
        QTest::newRow("fetch moves origin/side onto a shown commit") << "moved";
        QTest::newRow("fast-forward merge") << "merge";
    }

    void labelsFollowGit()
    {
        QFETCH(QString, action);
        Pair p;
        // side exists only on origin once the local branch is deleted, and main gains a second
        // commit pushed to origin.
        p.sideOnOrigin("s.txt", "s\n", "side work");
        p.mine.git({"branch", "-q", "-D", "side"});
        p.commit("b.txt", "b\n", "second");
        p.mine.git({"push", "-q", "origin", "main"});
        git()->runOpenRepo(p.mine.path());
        QVERIFY(settle());
        const QString path = p.mine.path();
        // Labels must agree with git before anything changes, so a failure later is caused by the
        // action.
        QCOMPARE(labelsAgainstGit(path, rowsOf(path)), QString());
        Clone other(p.origin.path());
        git()->workDir = path;
        if (action == "checkout") {
            // Makes a local side from origin/side.
            git()->runCheckout("", "side", true);
        } else if (action == "tag") {
            // A tag on the first commit, fetched into this clone.
            other.git({"tag", "t-new", p.first});
            other.git({"push", "-q", "origin", "t-new"});
            git()->runFetch(path);
        } else if (action == "moved") {
            // Force-pushes origin's side back onto the first commit, a row already shown.
            other.git({"push", "-q", "-f", "origin", p.first + ":refs/heads/side"});
            git()->runFetch(path);
        } else {
            // Origin's main gains a commit from another clone; it is fetched, then merged, which
            // can fast-forward.
            TestSupport::writeFile(other.path() + "/o.txt", "o\n");
            other.git({"add", "--", "o.txt"});
            other.git({"commit", "-q", "-m", "theirs"});
            other.git({"push", "-q", "origin", "main"});
            git()->runFetch(path);
            QVERIFY(settle());
            git()->runMerge("origin/main", 0, false, "");
        }
        QVERIFY(settle());
        // The ref each action should have made; the moved and merge rows only check that HEAD
        // exists.
        QVERIFY(p.mineHas(action == "checkout" ? "refs/heads/side" : action == "tag" ? "refs/tags/t-new" : "HEAD"));
        const QString problem = labelsAgainstGit(path, rowsOf(path));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        SideLeftLayout *side = fx.window->sideLeftLayout;
        if (action == "checkout")
            QVERIFY(children(side->branchesItem).contains("side"));
        if (action == "tag")
            QCOMPARE(children(side->tagsItem), QStringList{"t-new"});
    }

    // A commit, a branch and a tag made in a terminal, and a branch removed
    // there, show with the window active again (the watcher held back), or
    // through the watcher alone; the selection stays on its commit.
    void outsideChangesShow_data()
    {
        QTest::addColumn<bool>("activation");
        QTest::newRow("window active again") << true;
        QTest::newRow("watcher") << false;
    }

    void outsideChangesShow()
    {
        QFETCH(bool, activation);
        Pair p;
        // A branch to delete later from the terminal.
        p.mine.git({"branch", "gone"});
        git()->runOpenRepo(p.mine.path());
        QVERIFY(settle());
        // What the open itself wrote in git's folder has had its refs compared.
        QVERIFY(fx.settled());
        const QString path = p.mine.path();
        GraphLayout *graph = fx.window->graphLayout;
        // The first commit is selected so the check at the end can show the selection survived.
        graph->setSelectedCommit(p.first);
        // With activation the watcher's signals are blocked, so only the refresh below can bring
        // the changes in.
        graph->watcher->blockSignals(activation);
        // An edit in place and "commit -a": the work tree's folder sees nothing.
        TestSupport::writeFile(path + "/a.txt", "edited\n");
        p.mine.git({"commit", "-q", "-a", "-m", "made in a terminal"});
        const QString made = p.mine.git({"rev-parse", "--short", "HEAD"}).trimmed();
        p.mine.git({"branch", "outside", p.first});
        p.mine.git({"tag", "t-out"});
        p.mine.git({"branch", "-D", "gone"});
        // What the window does when it becomes active again.
        if (activation)
            fx.window->refreshShownChanges();
        // Waits until the new commit is the top row, marked current, and every row's labels agree
        // with git.
        const bool shown = waitFor([&] {
            const QList<CommitInfo *> rows = rowsOf(path);
            return !rows.isEmpty() && rows.first()->hash == made && rows.first()->current
                   && labelsAgainstGit(path, rows).isEmpty();
        }, 30000);
        // Unblocked before the verdict so a failure does not leave the watcher silent for later
        // slots.
        graph->watcher->blockSignals(false);
        QVERIFY2(shown, qPrintable(labelsAgainstGit(path, rowsOf(path))));
        QVERIFY(settle());
        SideLeftLayout *side = fx.window->sideLeftLayout;
        QStringList branches = children(side->branchesItem);
        branches.sort();
        // gone has left the list; the new branch and origin's main show.
        QCOMPARE(branches, QStringList({"main", "origin/main", "outside"}));
        QCOMPARE(children(side->tagsItem), QStringList{"t-out"});
        const QModelIndexList selected = graph->view->selectionModel()->selectedRows();
        QVERIFY(!selected.isEmpty());
        // The selection stays on the first commit even though a new row came in above it.
        QCOMPARE(graph->shownRow(selected.first().row())->hash, p.first);
    }

};

// Builds main, which creates the application and runs every private slot as a test.
QTEST_MAIN(TstRefOutcomes)
#include "tst_refoutcomes.moc"
