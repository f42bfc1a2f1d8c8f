// History lines into history rows.
#include "commitInfo.h"
#include "gitProcess.h"
#include "testSupport.h"

#include <QtTest>

using namespace TestSupport;

// Checks GitProcess::commitFromLog and isHistoryLine on hand-made history lines, then on real
// historyFormat output from a small repository.
class TstCommitParser : public QObject {
    Q_OBJECT
private slots:
    // Each row is one line of ';'-separated fields (hash, author, date, subject, parents, refs,
    // then an empty trailing field) together with the parse the row expects.
    void parse_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("hash");
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QStringList>("parents");
        QTest::addColumn<QStringList>("branches");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<bool>("current");

        const QString date = "Sat Mar 2 14:03:09 2024 +0000";
        // Hash, author and date are fixed, so the rows differ only in subject, parent list and ref
        // decoration.
        auto line = [&](const QString &subject, const QString &parents, const QString &refs) {
            return "abc1234;Ann;" + date + ";" + subject + ";" + parents + ";" + refs + ";";
        };
        // HEAD -> main sets current and adds main as a branch; origin/main stays a branch; the
        // tag: prefix sends release-1 to tags.
        QTest::newRow("head main origin tag")
            << line("msg", "1111111", " (HEAD -> main, origin/main, tag: release-1)") << "abc1234" << "Ann" << "msg"
            << QStringList{"1111111"} << QStringList{"main", "origin/main"} << QStringList{"release-1"} << true;
        // A bare HEAD decoration sets current but adds no branch.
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
        QTest::newRow("root commit") << line("root", "", " (tag: v0)") << "abc1234" << "Ann" << "root"
                                     << QStringList{} << QStringList{} << QStringList{"v0"} << false;
        // A four-character parent field is expected to give no parents at all.
        QTest::newRow("four-character parent") << line("msg", "abcd", "") << "abc1234" << "Ann" << "msg"
                                               << QStringList{} << QStringList{} << QStringList{} << false;
        QTest::newRow("merge") << line("Merge branch 'x'", "1111111 2222222", "") << "abc1234" << "Ann"
                               << "Merge branch 'x'" << QStringList{"1111111", "2222222"} << QStringList{}
                               << QStringList{} << false;
        // origin/HEAD is expected to set current and is also kept in branches along with
        // origin/main.
        QTest::newRow("origin HEAD") << line("msg", "1111111", " (origin/HEAD, origin/main)") << "abc1234" << "Ann"
                                     << "msg" << QStringList{"1111111"} << QStringList{"origin/HEAD", "origin/main"}
                                     << QStringList{} << true;
        // Semicolons inside the subject must stay in the description, while the parents and refs
        // after it are still found.
        QTest::newRow("semicolons in subject")
            << line("fix; then; more", "1111111 2222222", " (HEAD -> main, tag: t1)") << "abc1234" << "Ann"
            << "fix; then; more" << QStringList{"1111111", "2222222"} << QStringList{"main"} << QStringList{"t1"}
            << true;
        // Short names without the tag: prefix, such as qa and v2, go to branches and not to tags.
        QTest::newRow("two-character branch") << line("msg", "1111111", " (HEAD -> qa, v2)") << "abc1234" << "Ann"
                                              << "msg" << QStringList{"1111111"} << QStringList{"qa", "v2"}
                                              << QStringList{} << true;
        // An empty subject gives an empty description, and the refs after it still parse.
        QTest::newRow("empty subject") << line("", "1111111", " (tag: t2)") << "abc1234" << "Ann" << ""
                                       << QStringList{"1111111"} << QStringList{} << QStringList{"t2"} << false;
    }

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
        // commitFromLog hands back a new object owned by the caller, hence the unique_ptr.
        std::unique_ptr<CommitInfo> c(GitProcess::commitFromLog(line));
        QCOMPARE(c->hash, hash);
        QCOMPARE(c->author, author);
        QCOMPARE(c->date, QString("Sat Mar 2 14:03:09 2024 +0000"));
        QCOMPARE(c->description, subject);
        QCOMPARE(c->parents, parents);
        QCOMPARE(c->branches, branches);
        QCOMPARE(c->tags, tags);
        QCOMPARE(c->current, current);
        // Parsing is expected to leave the graph fields alone: no elements and frame 0.
        QVERIFY(c->elements.isEmpty());
        QCOMPARE(c->frame, 0);
    }

    void historyLineNeedsSixFields_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isHistory");
        // Six or more ';'-separated fields make a history line; fewer do not, and that covers
        // git's own warnings and an empty line.
        QTest::newRow("history line") << "abc1234;Ann;date;msg;1111111;;" << true;
        QTest::newRow("six fields") << "a;b;c;d;e;f" << true;
        QTest::newRow("five fields") << "a;b;c;d;e" << false;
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
        // Builds four commits: root, a side commit with a ';' in its subject, a main commit, and a
        // --no-ff merge of side into main that gets tag v1.
        Repo repo;
        const QString root = repo.commitFile("a.txt", "a\n", "root");
        repo.git({"checkout", "-q", "-b", "side"});
        const QString side = repo.commitFile("b.txt", "b\n", "side; with semicolon");
        repo.git({"checkout", "-q", "main"});
        const QString mainTip = repo.commitFile("c.txt", "c\n", "main work");
        repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
        repo.git({"tag", "v1"});
        const QString out = repo.git({"log", "--all", "-400", GitProcess::historyFormat()});
        // The count of four holds only when the output has no trailing newline, because split
        // keeps a final empty entry.
        const QStringList lines = out.split('\n');
        QCOMPARE(lines.size(), 4);
        // The merge is expected on the first line, carrying HEAD, main and v1.
        std::unique_ptr<CommitInfo> merge(GitProcess::commitFromLog(lines[0]));
        QCOMPARE(merge->description, QString("merge side"));
        // Parent order follows the merge: the main tip first, then the merged side commit.
        QCOMPARE(merge->parents, QStringList({mainTip, side}));
        QCOMPARE(merge->branches, QStringList{"main"});
        QCOMPARE(merge->tags, QStringList{"v1"});
        QVERIFY(merge->current);
        bool sawSide = false;
        // The test does not rely on where side's line appears, so every line is parsed and the
        // side commit is found by its hash.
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
};

QTEST_MAIN(TstCommitParser)
#include "tst_commitparser.moc"
