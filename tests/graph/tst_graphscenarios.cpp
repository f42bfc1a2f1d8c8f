// The lane graph in every state a user reaches: a commit on every detached
// HEAD, the uncommitted-changes row on every HEAD with and without a merge
// pending, and a scripted history of a few hundred commits with many merges.
// After each edit every commit's lines reach its parents' circles, and the
// removal of the edit gives back exactly the rows there were.
#include "graphEditSupport.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

using namespace GraphEdit;
using TestSupport::Repo;

namespace {

// Writes a history into a repository in one git process. Each step is
// "commit B", "branch B FROM", "merge B A[,A...]" or "root B", with branch
// names of letters; every commit touches its own file, a second later than
// the one before.
void script(const Repo &repo, const QStringList &steps)
{
    QByteArray in;
    QHash<QString, int> tip;
    int mark = 0;
    auto commit = [&](const QString &branch, const QString &from, const QStringList &merges) {
        ++mark;
        const QByteArray when = QByteArray::number(1700000000 + mark * 60) + " +0000";
        in += "commit refs/heads/" + branch.toUtf8() + "\nmark :" + QByteArray::number(mark) + "\n";
        in += "author A <a@example.com> " + when + "\ncommitter A <a@example.com> " + when + "\n";
        const QByteArray message = QByteArray("c") + QByteArray::number(mark);
        in += "data " + QByteArray::number(message.size()) + "\n" + message + "\n";
        if (!from.isEmpty())
            in += "from :" + QByteArray::number(tip.value(from)) + "\n";
        for (const QString &m : merges)
            in += "merge :" + QByteArray::number(tip.value(m)) + "\n";
        in += "M 644 inline f" + QByteArray::number(mark) + "\ndata 1\nx\n\n";
        tip.insert(branch, mark);
    };
    for (const QString &step : steps) {
        const QStringList f = step.split(' ');
        if (f.value(0) == "commit")
            commit(f.value(1), tip.contains(f.value(1)) ? f.value(1) : QString(), {});
        else if (f.value(0) == "root")
            commit(f.value(1), QString(), {});
        else if (f.value(0) == "branch")
            tip.insert(f.value(1), tip.value(f.value(2)));
        else if (f.value(0) == "merge")
            commit(f.value(1), f.value(1), f.value(2).split(','));
    }
    for (auto it = tip.cbegin(); it != tip.cend(); ++it)
        in += "reset refs/heads/" + it.key().toUtf8() + "\nfrom :" + QByteArray::number(it.value()) + "\n\n";
    QProcess git;
    git.setWorkingDirectory(repo.path());
    git.start("git", {"fast-import", "--quiet"});
    git.waitForStarted();
    git.write(in);
    git.closeWriteChannel();
    git.waitForFinished(30000);
    QVERIFY2(git.exitCode() == 0, git.readAllStandardError().constData());
    TestSupport::run(repo.path(), {"checkout", "-q", "-f", "main"});
}

// Fourteen branches off main and off each other, some merged back, one
// octopus of three and a criss-cross between two of them.
QStringList fourteenBranches()
{
    QStringList steps{"commit main", "commit main"};
    const QString names = "bcdefghijklmno";
    for (int i = 0; i < names.size(); ++i) {
        const QString b(names.at(i));
        steps << "branch " + b + (i % 3 == 2 ? " " + QString(names.at(i - 1)) : " main") << "commit " + b;
        if (i % 2 == 0)
            steps << "commit main";
        if (i % 4 == 1)
            steps << "merge main " + b;
    }
    steps << "merge main c,d,e" << "merge f g" << "merge g f" << "commit main";
    return steps;
}

// A few hundred commits: branches start, grow, merge (some octopus), a root
// commit comes in mid-history and is merged, an unrelated history stands
// beside; fixed by a seed, so every run lays out the same history.
QStringList publicHistory()
{
    QRandomGenerator random(17);
    QStringList steps{"commit main", "commit main", "root lone", "commit lone"};
    QStringList open{"main"};
    int made = 4;
    int next = 0;
    while (made < 320) {
        const int roll = int(random.bounded(100));
        const QString on = open.at(int(random.bounded(int(open.size()))));
        if (roll < 50 || open.size() < 3) {
            if (roll < 15 && open.size() < 16) {
                const QString b = "t" + QString::number(next++);
                steps << "branch " + b + " " + on;
                open << b;
                steps << "commit " + b;
            } else {
                steps << "commit " + on;
            }
        } else if (roll < 90) {
            const QString from = open.at(int(random.bounded(int(open.size()))));
            if (from == on)
                continue;
            steps << "merge " + on + " " + from;
            if (from != "main" && random.bounded(2) == 0)
                open.removeAll(from);
        } else if (roll < 95) {
            QStringList parts;
            for (const QString &b : open)
                if (b != on && parts.size() < 3)
                    parts << b;
            if (parts.size() < 2)
                continue;
            steps << "merge " + on + " " + parts.join(',');
        } else if (made == 100 || made > 200) {
            const QString r = "r" + QString::number(next++);
            steps << "root " + r << "commit " + r << "merge main " + r;
            made += 2;
        } else {
            continue;
        }
        ++made;
    }
    return steps;
}

// Lanes and joins of a history after an edit, its rows played to their end
// at once (the animation has tests of its own); the pictures are compared
// with their strings once per scenario, by check().
QString lanes(GraphLayout *layout, const QString &repo)
{
    const Rows rows = layout->histories.value(repo);
    for (CommitInfo *c : rows) {
        c->frame = c->backward ? 0 : CommitInfo::frameCount - 1;
        c->animation = false;
    }
    const QString problem = GraphChecker::checkLanes(rows);
    return problem.isEmpty() ? problem : problem + "\n" + GraphChecker::dump(rows);
}

struct Shown {
    GraphLayout layout;
    QString path;
    explicit Shown(const QString &repo) : path(repo)
    {
        layout.setPath(repo);
        layout.displayHistory(historyOf(repo));
        layout.setCurrentCommit(TestSupport::run(repo, {"rev-parse", "--short", "HEAD"}).trimmed(), repo);
        lanes(&layout, repo);
    }
    Rows rows() const { return layout.histories.value(path); }
};

// Strings and lane lists of every row; pictures are checked by check().
QStringList strings(const Rows &rows)
{
    QStringList out;
    for (CommitInfo *c : rows)
        out << c->hash + " " + c->elements.join(" ") + " | " + c->lanesAbove.join(",") + " | " + c->lanesBelow.join(",");
    return out;
}

QString firstDifference(const QStringList &a, const QStringList &b)
{
    for (int i = 0; i < qMax(a.size(), b.size()); ++i)
        if (a.value(i) != b.value(i))
            return QString("row %1: %2 against %3").arg(i).arg(a.value(i), b.value(i));
    return QString();
}

}

class TstGraphScenarios : public QObject {
    Q_OBJECT
    // The per-frame trace of a few hundred rows would only slow the run down.
    TestSupport::MessageCatcher quietTrace{[](const QString &text) { return text.startsWith("[debug]"); }, false};

private slots:
    void initTestCase()
    {
        TestSupport::isolateGit();
    }

    // HEAD detached at each commit in turn, a commit made there, then taken
    // away again by a hard reset.
    void commitOnEveryDetachedHead()
    {
        Repo repo;
        script(repo, fourteenBranches());
        Shown shown(repo.path());
        GraphLayout &layout = shown.layout;
        QString problem = check(&layout, repo.path());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QStringList all = hashes(shown.rows());
        QVERIFY(all.size() > 30);
        int minute = 0;
        for (const QString &at : all) {
            layout.setCurrentCommit(at, repo.path());
            lanes(&layout, repo.path());
            const QStringList before = strings(shown.rows());
            repo.git({"checkout", "-q", "--detach", at});
            const QByteArray date = QString("2030-01-01T00:%1:00+0000").arg(++minute % 60, 2, 10, QChar('0')).toUtf8();
            qputenv("GIT_AUTHOR_DATE", date);
            qputenv("GIT_COMMITTER_DATE", date);
            const QString made = repo.commitFile("new.txt", at.toUtf8(), "on " + at);
            CommitInfo *row = commitRow(repo.path());
            layout.addNewCommit(repo.path(), row);
            layout.setCurrentCommit(made, repo.path());
            QCOMPARE(shown.rows().first()->hash, made);
            problem = lanes(&layout, repo.path());
            QVERIFY2(problem.isEmpty(), qPrintable("commit on " + at + ": " + problem));

            layout.removeCommit(made);
            layout.setCurrentCommit(at, repo.path());
            problem = lanes(&layout, repo.path());
            QVERIFY2(problem.isEmpty(), qPrintable("removal on " + at + ": " + problem));
            problem = firstDifference(strings(shown.rows()), before);
            QVERIFY2(problem.isEmpty(), qPrintable("removal on " + at + ": " + problem));
        }
        problem = check(&layout, repo.path());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // The uncommitted-changes row on each HEAD, alone and with a merge of
    // another branch tip pending; taken away, every row is as it was.
    void uncommittedRowOnEveryHead_data()
    {
        QTest::addColumn<bool>("merging");
        QTest::newRow("no merge") << false;
        QTest::newRow("merge pending") << true;
    }
    void uncommittedRowOnEveryHead()
    {
        QFETCH(bool, merging);
        Repo repo;
        script(repo, fourteenBranches());
        Shown shown(repo.path());
        GraphLayout &layout = shown.layout;
        const QString mergedTip = repo.git({"rev-parse", "--short", "o"}).trimmed();
        for (const QString &at : hashes(shown.rows())) {
            layout.setCurrentCommit(at, repo.path());
            lanes(&layout, repo.path());
            const QStringList before = strings(shown.rows());
            const QString merged = merging && at != mergedTip ? mergedTip : QString();
            layout.updateLocalChanges(repo.path(), true, merged);
            CommitInfo *local = shown.rows().first();
            QCOMPARE(local->hash, QString("------"));
            QCOMPARE(local->parents.value(0), at);
            if (!merged.isEmpty())
                QCOMPARE(local->parents.value(1), merged);
            QString problem = lanes(&layout, repo.path());
            QVERIFY2(problem.isEmpty(), qPrintable("changes on " + at + ": " + problem));
            layout.updateLocalChanges(repo.path(), false);
            problem = lanes(&layout, repo.path());
            QVERIFY2(problem.isEmpty(), qPrintable("clean on " + at + ": " + problem));
            problem = firstDifference(strings(shown.rows()), before);
            QVERIFY2(problem.isEmpty(), qPrintable("clean on " + at + ": " + problem));
        }
        // Pictures as the strings say, after a round with the row on top.
        layout.updateLocalChanges(repo.path(), true, merging ? mergedTip : QString());
        const QString problem = check(&layout, repo.path());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // A scripted history of a few hundred commits, checked row by row after
    // the first layout, with the uncommitted row on a deep HEAD, a new commit
    // there and its removal.
    void publicStyleHistory()
    {
        Repo repo;
        script(repo, publicHistory());
        const Rows rows = historyOf(repo.path());
        QVERIFY(rows.size() > 300);
        int merges = 0, octopus = 0, roots = 0;
        for (CommitInfo *c : rows) {
            merges += c->parents.size() > 1;
            octopus += c->parents.size() > 2;
            roots += c->parents.isEmpty();
        }
        QVERIFY(merges > 40);
        QVERIFY(octopus > 0);
        QVERIFY(roots > 2);
        GraphLayout layout;
        layout.setPath(repo.path());
        layout.displayHistory(rows);
        QString problem = check(&layout, repo.path());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        const QString deep = rows.at(rows.size() / 2)->hash;
        layout.setCurrentCommit(deep, repo.path());
        const QStringList before = strings(layout.histories.value(repo.path()));
        layout.updateLocalChanges(repo.path(), true, rows.at(10)->hash);
        problem = check(&layout, repo.path());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        layout.updateLocalChanges(repo.path(), false);
        repo.git({"checkout", "-q", "--detach", deep});
        const QString made = repo.commitFile("deep.txt", "x", "on a deep HEAD");
        layout.addNewCommit(repo.path(), commitRow(repo.path()));
        layout.setCurrentCommit(made, repo.path());
        problem = check(&layout, repo.path());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        layout.removeCommit(made);
        layout.setCurrentCommit(deep, repo.path());
        problem = check(&layout, repo.path());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        problem = firstDifference(strings(layout.histories.value(repo.path())), before);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

QTEST_MAIN(TstGraphScenarios)
#include "tst_graphscenarios.moc"
