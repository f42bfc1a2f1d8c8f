// History lines into history rows.
#include "commitInfo.h"
#include "gitProcess.h"
#include "testSupport.h"

#include <QtTest>

using namespace TestSupport;

// Qt Test class whose slots each run as a test; every *_data slot fills a table that the slot of
// the same name without the suffix reads row by row through QFETCH.
class TstCommitParser : public QObject {
    Q_OBJECT
private slots:
    // Builds one row per history line: the raw line, then the hash, author, subject, parents,
    // branches, tags and current flag that commitFromLog is expected to produce from it.
    void parse_data()
    {
        // The column order here must match the order of values streamed into every newRow below; a
        // row with a wrong type or count fails when the test runs.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("hash");
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QStringList>("parents");
        QTest::addColumn<QStringList>("branches");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<bool>("current");

        // Every row shares this date, and parse compares it with the same literal, so changing one
        // means changing both.
        const QString date = "Sat Mar 2 14:03:09 2024 +0000";
        // Fields are joined with a NUL character, so semicolons and commas inside author, subject
        // or ref names stay inside their own field.
        const QChar sep(0);
        auto lineBy = [&](const QString &author, const QString &subject, const QString &parents, const QString &refs) {
            // Seven fields: hash, author, date, subject, space-separated parents, decoration text,
            // and a trailing empty field; lineBy("Ann", "msg", "1111111", "") gives "abc1234",
            // "Ann", the date, "msg", "1111111", "" and "" joined by NUL.
            return QStringList{"abc1234", author, date, subject, parents, refs, ""}.join(sep);
        };
        // Shorthand for rows whose author is "Ann"; only the last row calls lineBy for a different
        // author.
        auto line = [&](const QString &subject, const QString &parents, const QString &refs) {
            return lineBy("Ann", subject, parents, refs);
        };
        // "HEAD -> main" makes the commit current and counts main as a branch, origin/main stays a
        // branch, and "tag: " entries go to tags with the prefix dropped.
        QTest::newRow("head main origin tag")
            << line("msg", "1111111", " (HEAD -> main, origin/main, tag: release-1)") << "abc1234" << "Ann" << "msg"
            << QStringList{"1111111"} << QStringList{"main", "origin/main"} << QStringList{"release-1"} << true;
        // A bare HEAD with no arrow still sets current but adds no branch.
        QTest::newRow("detached head") << line("msg", "1111111", " (HEAD)") << "abc1234" << "Ann" << "msg"
                                       << QStringList{"1111111"} << QStringList{} << QStringList{} << true;
        QTest::newRow("remote branch") << line("msg", "1111111", " (origin/feature)") << "abc1234" << "Ann" << "msg"
                                       << QStringList{"1111111"} << QStringList{"origin/feature"} << QStringList{}
                                       << false;
        // refs/stash is expected in neither branches nor tags.
        QTest::newRow("stash") << line("msg", "1111111", " (refs/stash)") << "abc1234" << "Ann" << "msg"
                               << QStringList{"1111111"} << QStringList{} << QStringList{} << false;
        QTest::newRow("no refs") << line("msg", "1111111", "") << "abc1234" << "Ann" << "msg"
                                 << QStringList{"1111111"} << QStringList{} << QStringList{} << false;
        // An empty parents field must give an empty list, not a list holding one empty string.
        QTest::newRow("root commit") << line("root", "", " (tag: v0)") << "abc1234" << "Ann" << "root"
                                     << QStringList{} << QStringList{} << QStringList{"v0"} << false;
        // A four-character token is not kept as a parent, so the expected list is empty, unlike
        // the seven-character hashes in the other rows.
        QTest::newRow("four-character parent") << line("msg", "abcd", "") << "abc1234" << "Ann" << "msg"
                                               << QStringList{} << QStringList{} << QStringList{} << false;
        // Space-separated parents split into one entry each, in the order given.
        QTest::newRow("merge") << line("Merge branch 'x'", "1111111 2222222", "") << "abc1234" << "Ann"
                               << "Merge branch 'x'" << QStringList{"1111111", "2222222"} << QStringList{}
                               << QStringList{} << false;
        // No HEAD label stands alone here, yet current is expected true, so origin/HEAD among the
        // labels is what sets it.
        QTest::newRow("origin HEAD") << line("msg", "1111111", " (origin/HEAD, origin/main)") << "abc1234" << "Ann"
                                     << "msg" << QStringList{"1111111"} << QStringList{"origin/HEAD", "origin/main"}
                                     << QStringList{} << true;
        QTest::newRow("semicolons in subject")
            << line("fix; then; more", "1111111 2222222", " (HEAD -> main, tag: t1)") << "abc1234" << "Ann"
            << "fix; then; more" << QStringList{"1111111", "2222222"} << QStringList{"main"} << QStringList{"t1"}
            << true;
        // "v2" has no "tag: " prefix, so it is expected among the branches next to the two-letter
        // "qa".
        QTest::newRow("two-character branch") << line("msg", "1111111", " (HEAD -> qa, v2)") << "abc1234" << "Ann"
                                              << "msg" << QStringList{"1111111"} << QStringList{"qa", "v2"}
                                              << QStringList{} << true;
        // An empty subject must stay its own empty field and not shift parents or refs into the
        // subject.
        QTest::newRow("empty subject") << line("", "1111111", " (tag: t2)") << "abc1234" << "Ann" << ""
                                       << QStringList{"1111111"} << QStringList{} << QStringList{"t2"} << false;

        // Names git allows that once shifted fields or split labels; full ref names.
        QTest::newRow("semicolon in a branch")
            << line("msg", "1111111", " (HEAD -> refs/heads/fix;1, refs/remotes/origin/fix;1)") << "abc1234" << "Ann"
            << "msg" << QStringList{"1111111"} << QStringList{"fix;1", "origin/fix;1"} << QStringList{} << true;
        // Commas inside names do not split labels: "a,b", "c," and "v,1" come through whole, and
        // the refs/heads/ and refs/tags/ prefixes are stripped.
        QTest::newRow("comma in a branch and a tag")
            << line("msg", "1111111", " (refs/heads/a,b, tag: refs/tags/v,1, refs/heads/c,)") << "abc1234" << "Ann"
            << "msg" << QStringList{"1111111"} << QStringList{"a,b", "c,"} << QStringList{"v,1"} << false;
        QTest::newRow("short comma names")
            << line("msg", "1111111", " (HEAD -> a,b, tag: v,1)") << "abc1234" << "Ann" << "msg"
            << QStringList{"1111111"} << QStringList{"a,b"} << QStringList{"v,1"} << true;
        // The "grafted" marker of a shallow cut is dropped from branches, and the parents field is
        // empty.
        QTest::newRow("shallow cut") << line("msg", "", " (HEAD -> refs/heads/main, grafted)") << "abc1234" << "Ann"
                                     << "msg" << QStringList{} << QStringList{"main"} << QStringList{} << true;
        // A real branch called grafted, given by its full name, is kept while the bare grafted
        // marker beside it is not.
        QTest::newRow("branch named grafted beside the cut")
            << line("msg", "", " (refs/heads/grafted, grafted)") << "abc1234" << "Ann" << "msg" << QStringList{}
            << QStringList{"grafted"} << QStringList{} << false;
        // refs/remotes/ is shortened to the remote's name and refs/stash is dropped, giving the
        // same result as the short names in the "origin HEAD" row.
        QTest::newRow("detached head, full names")
            << line("msg", "1111111", " (HEAD, refs/remotes/origin/HEAD, refs/remotes/origin/main, refs/stash)")
            << "abc1234" << "Ann" << "msg" << QStringList{"1111111"} << QStringList{"origin/HEAD", "origin/main"}
            << QStringList{} << true;
        // HEAD as part of a longer name neither sets current nor is removed from the name.
        QTest::newRow("HEAD inside a branch name") << line("msg", "1111111", " (refs/heads/fix-HEAD-x)") << "abc1234"
                                                   << "Ann" << "msg" << QStringList{"1111111"}
                                                   << QStringList{"fix-HEAD-x"} << QStringList{} << false;
        // Each label stands for its own ref: a local "origin/main" is not origin's main,
        // a local name with "origin" in it stays local, another remote keeps its name.
        QTest::newRow("local and remote of one short name")
            << line("msg", "1111111",
                    " (HEAD -> refs/heads/origin/main, refs/remotes/origin/main, refs/heads/team-origin/x, "
                    "refs/remotes/upstream/y, refs/heads/refs/z)")
            << "abc1234" << "Ann" << "msg" << QStringList{"1111111"}
            << QStringList{"refs/heads/origin/main", "origin/main", "team-origin/x", "refs/remotes/upstream/y",
                           "refs/heads/refs/z"}
            << QStringList{} << true;
        // Uses lineBy to put semicolons in the author too; both fields must come back exactly as
        // written.
        QTest::newRow("semicolons in author and subject")
            << lineBy("Ann; Semi", "a; b; c", "1111111", " (tag: refs/tags/t1)") << "abc1234" << "Ann; Semi"
            << "a; b; c" << QStringList{"1111111"} << QStringList{} << QStringList{"t1"} << false;
    }

    // Parses the row's line and checks every field; the returned pointer is held in a unique_ptr,
    // so it is freed even when a failed QCOMPARE returns early.
    void parse()
    {
        QFETCH(QString, line);
        QFETCH(QString, hash);
        QFETCH(QString, author);
        QFETCH(QString, subject);
        QFETCH(QStringList, parents);
        QFETCH(QStringList, branches);
        QFETCH(QStringList, tags);
        QFETCH(bool, current);
        std::unique_ptr<CommitInfo> c(GitProcess::commitFromLog(line));
        QCOMPARE(c->hash, hash);
        QCOMPARE(c->author, author);
        QCOMPARE(c->date, QString("Sat Mar 2 14:03:09 2024 +0000"));
        QCOMPARE(c->description, subject);
        QCOMPARE(c->parents, parents);
        QCOMPARE(c->branches, branches);
        QCOMPARE(c->tags, tags);
        QCOMPARE(c->current, current);
        // A freshly parsed commit is expected to carry no elements and a frame of 0.
        QVERIFY(c->elements.isEmpty());
        QCOMPARE(c->frame, 0);
    }

    // Rows for isHistoryLine: the expectations accept six or more NUL-separated fields and reject
    // anything with fewer.
    void historyLineNeedsSixFields_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isHistory");
        const QChar sep(0);
        QTest::newRow("history line") << QStringList{"abc1234", "Ann", "date", "msg", "1111111", "", ""}.join(sep)
                                      << true;
        // Six fields is the smallest count accepted; the seven-field row above passes too.
        QTest::newRow("six fields") << QStringList{"a", "b", "c", "d", "e", "f"}.join(sep) << true;
        QTest::newRow("five fields") << QStringList{"a", "b", "c", "d", "e"}.join(sep) << false;
        // The same layout with ";" instead of NUL counts as a single field, so it is rejected.
        QTest::newRow("semicolons are no separators") << "abc1234;Ann;date;msg;1111111;;" << false;
        // Text git prints around the log, such as warnings, must not be taken for a commit.
        QTest::newRow("git message") << "warning: refname 'x' is ambiguous." << false;
        QTest::newRow("empty") << "" << false;
    }

    void historyLineNeedsSixFields()
    {
        QFETCH(QString, line);
        QFETCH(bool, isHistory);
        QCOMPARE(GitProcess::isHistoryLine(line), isHistory);
    }

    // The format against a real repository, including a merge and a ";" subject.
    void realHistory()
    {
        Repo repo;
        // The hashes commitFile returns are later compared with parsed parents and hashes, so they
        // must be in the same form the history log prints.
        const QString root = repo.commitFile("a.txt", "a\n", "root");
        repo.git({"checkout", "-q", "-b", "side"});
        const QString side = repo.commitFile("b.txt", "b\n", "side; with semicolon");
        repo.git({"checkout", "-q", "main"});
        const QString mainTip = repo.commitFile("c.txt", "c\n", "main work");
        // --no-ff keeps a two-parent merge commit, which becomes the first log line checked below.
        repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
        repo.git({"tag", "v1"});
        // The -400 limit is far above the four commits here: root, side, main work and the merge.
        const QString out = repo.git(GitProcess::historyLog({"--all", "-400"}));
        const QStringList lines = out.split('\n');
        // A count of 4 holds only if the text has no trailing newline, since split would add an
        // empty fifth entry.
        QCOMPARE(lines.size(), 4);
        std::unique_ptr<CommitInfo> merge(GitProcess::commitFromLog(lines[0]));
        QCOMPARE(merge->description, QString("merge side"));
        // Parent order follows git: first the tip of main, then the merged side commit.
        QCOMPARE(merge->parents, QStringList({mainTip, side}));
        QCOMPARE(merge->branches, QStringList{"main"});
        QCOMPARE(merge->tags, QStringList{"v1"});
        QVERIFY(merge->current);
        // The side commit's position in the log is not fixed by this test, so it is found by its
        // hash.
        bool sawSide = false;
        for (const QString &l : lines) {
            std::unique_ptr<CommitInfo> c(GitProcess::commitFromLog(l));
            if (c->hash == side) {
                sawSide = true;
                QCOMPARE(c->description, QString("side; with semicolon"));
                QCOMPARE(c->parents, QStringList{root});
                QCOMPARE(c->branches, QStringList{"side"});
            }
        }
        QVERIFY(sawSide);
    }

    // Odd names as they arrive by push and fetch, read in a clone whose config
    // asks for full decorations, and a shallow clone's cut.
    void oddNamesThroughOriginAndClones()
    {
        // origin receives the pushes from first and is then cloned by second.
        Repo origin(true);
        Clone first(origin.path());
        TestSupport::writeFile(first.path() + "/a.txt", "a\n");
        first.git({"add", "--", "a.txt"});
        // Author and subject carry semicolons and commas, which must come through whole when read
        // in the second clone.
        first.git({"commit", "-q", "--author=Ann; Semi <ann@example.com>", "-m", "root; with semicolon"});
        const QString root = first.git({"rev-parse", "--short", "HEAD"}).trimmed();
        TestSupport::writeFile(first.path() + "/b.txt", "b\n");
        first.git({"add", "--", "b.txt"});
        first.git({"commit", "-q", "--author=Ann; Semi <ann@example.com>", "-m", "second, and; more"});
        const QString tip = first.git({"rev-parse", "--short", "HEAD"}).trimmed();
        // Branches named with ";", "," and one called grafted, plus the tag "v,1", reach the
        // second clone only as remote refs.
        for (const QString &b : {"fix;1", "a,b", "grafted"})
            first.git({"branch", b});
        first.git({"tag", "v,1"});
        first.git({"push", "-q", "origin", "--all"});
        first.git({"push", "-q", "origin", "--tags"});

        Clone second(origin.path());
        // Asks this clone's config for full decorations; the expected branches below are still
        // short names.
        second.git({"config", "log.decorate", "full"});
        const QStringList lines = second.git(GitProcess::historyLog({"--all", "-400"})).split('\n');
        QCOMPARE(lines.size(), 2);
        std::unique_ptr<CommitInfo> top(GitProcess::commitFromLog(lines[0]));
        std::unique_ptr<CommitInfo> bottom(GitProcess::commitFromLog(lines[1]));
        QCOMPARE(top->hash, tip);
        QCOMPARE(top->author, QString("Ann; Semi"));
        QCOMPARE(top->description, QString("second, and; more"));
        QCOMPARE(top->parents, QStringList{root});
        // The order of labels is not fixed by this test, so a sorted copy is compared.
        QStringList branches = top->branches;
        branches.sort();
        // Only main is local in a fresh clone; each pushed branch appears as origin/ plus its
        // name, along with origin/HEAD.
        QCOMPARE(branches, QStringList({"main", "origin/HEAD", "origin/a,b", "origin/fix;1", "origin/grafted",
                                        "origin/main"}));
        QCOMPARE(top->tags, QStringList{"v,1"});
        QVERIFY(top->current);
        QCOMPARE(bottom->hash, root);
        QCOMPARE(bottom->description, QString("root; with semicolon"));
        QCOMPARE(bottom->date, top->date);
        QVERIFY(bottom->parents.isEmpty() && bottom->branches.isEmpty() && bottom->tags.isEmpty());

        // A shallow clone marks its cut "grafted"; it is no branch.
        QTemporaryDir shallowDir;
        TestSupport::run(shallowDir.path(), {"clone", "-q", "--depth", "1", "--", "file://" + origin.path(), "s"});
        const QString shallow = TestSupport::run(shallowDir.path() + "/s", GitProcess::historyLog({"--all"}));
        // Confirms git really marked the cut, so the checks on branches below test something.
        QVERIFY(shallow.contains("grafted"));
        std::unique_ptr<CommitInfo> cut(GitProcess::commitFromLog(shallow.split('\n').first()));
        QCOMPARE(cut->hash, tip);
        QVERIFY(!cut->branches.contains("grafted"));
        QVERIFY(cut->branches.contains("main"));
        // The cut hides the tip's parent, so the parents list is empty even though origin holds
        // root.
        QVERIFY(cut->parents.isEmpty());
    }
};

// QTEST_MAIN supplies main(), and the moc include is needed because this Q_OBJECT class is
// declared in a .cpp file.
QTEST_MAIN(TstCommitParser)
#include "tst_commitparser.moc"
