// Line and hunk patches against the real git apply, and the line discard.
#include "linePatch.h"
#include "testSupport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

using namespace TestSupport;

namespace {
// Splits text into lines and drops the one empty piece a final newline leaves, so "a\nb\n" gives
// {"a", "b"} and "" gives an empty list rather than {""}.
QStringList lines(const QString &text)
{
    QStringList l = text.split('\n');
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

}

// Each test builds a real repository, takes git's own diff, builds a patch from chosen rows with
// LinePatch, applies it with git or with discardInFile, and compares the result with applyChosen's
// model of the same choice.
class TstLinePatch : public QObject {
    Q_OBJECT

    // Applies the chosen rows of hunk `which` in `mode` and returns the resulting target text.
    static QByteArray act(const Repo &repo, const QString &file, int which, const QList<int> &chosenRows,
                          LinePatch::Mode mode, QByteArray *expect, bool *refused = nullptr)
    {
        // Unstage works on the staged diff (HEAD against the index); Stage and Discard work on the
        // unstaged diff (index against the work tree).
        const bool cached = mode == LinePatch::Unstage;
        const QStringList diff = lines(cached ? repo.git({"diff", "--cached", "--", file}) : repo.git({"diff", "--", file}));
        const QList<Hunk> hunks = hunksOf(diff);
        const Hunk h = hunks.value(which);
        QList<bool> chosen;
        // An empty chosenRows picks every row, which is the whole hunk; with rows {" a", "+X", "
        // b"} and chosenRows {1}, chosen is {false, true, false}.
        for (int i = 0; i < h.rows.size(); ++i)
            chosen.append(chosenRows.isEmpty() ? true : chosenRows.contains(i));
        const bool forward = mode == LinePatch::Stage;
        // Stage and Unstage both change the index, so their starting text is the index blob;
        // Discard starts from the work file.
        const QByteArray target = forward ? repo.git({"show", ":" + file}).toUtf8()
                                          : (mode == LinePatch::Unstage ? repo.git({"show", ":" + file}).toUtf8()
                                                                        : readFile(repo.path() + "/" + file));
        QString error;
        const QStringList patch = LinePatch::build(h.header, h.rows, chosen, mode, &error);
        // An empty patch means build refused the choice; then the expected result is the target
        // unchanged rather than the model's output.
        if (refused)
            *refused = patch.isEmpty();
        QByteArray want;
        applyChosen(target, h.header, h.rows, chosen, forward, &want);
        *expect = patch.isEmpty() ? target : want;
        if (patch.isEmpty())
            return target;
        // Discard never goes through git apply: discardInFile rewrites the work file itself, so
        // the result is read back from disk.
        if (mode == LinePatch::Discard) {
            if (!LinePatch::discardInFile(repo.path(), file, patch, &error))
                qWarning() << "discard refused:" << error;
            return readFile(repo.path() + "/" + file);
        }
        // The file's header lines from the diff come before the built hunk, and the text ends with
        // a newline so its last row is ended like the others.
        const QString text = (LinePatch::diffHeader(diff) + patch).join("\n") + "\n";
        int code = 0;
        QStringList args{"apply", "--cached"};
        if (mode == LinePatch::Unstage)
            args << "--reverse";
        // A refusal from git apply is only logged; the index is then unchanged and the comparison
        // with expect in the caller reports it.
        run(repo.path(), QStringList{"git"} + args, false, &code, text.toUtf8());
        if (code != 0)
            qWarning().noquote() << "git apply refused:\n" << text;
        return repo.git({"show", ":" + file}).toUtf8();
    }

private slots:
    // Runs once before every test so git reads none of the user's or system's settings.
    void initTestCase() { isolateGit(); }

    void headerRoundTrip()
    {
        // "-5,6" gives start 5 and count 6; makeHeader writes the counts back but not the trailing
        // "int main()" text.
        const auto r = LinePatch::parseHeader("@@ -5,6 +5,7 @@ int main()");
        QVERIFY(r.valid);
        QCOMPARE(r.oldStart, 5);
        QCOMPARE(r.newCount, 7);
        QCOMPARE(LinePatch::makeHeader(r), QString("@@ -5,6 +5,7 @@"));
        // A range with no count, as in "-3", has a count of 1.
        const auto single = LinePatch::parseHeader("@@ -3 +3 @@");
        QCOMPARE(single.oldCount, 1);
        QCOMPARE(single.newCount, 1);
        QVERIFY(!LinePatch::parseHeader("diff --git a/x b/x").valid);
    }

    // An intent-to-add file has an empty index blob, so staging row 1 ("+two") of the rows
    // {"+one", "+two"} leaves "two\n" in the index.
    void diffHeaderOfNewFileHasFiveLines()
    {
        Repo repo;
        repo.commitFile("keep.txt", "k\n", "first");
        repo.write("new.txt", "one\ntwo\n");
        repo.git({"add", "--intent-to-add", "--", "new.txt"});
        const QStringList diff = lines(repo.git({"diff", "--", "new.txt"}));
        QCOMPARE(LinePatch::diffHeader(diff).size(), 5);
        QByteArray expect;
        const QByteArray got = act(repo, "new.txt", 0, {1}, LinePatch::Stage, &expect);
        QCOMPARE(got, QByteArray("two\n"));
        QCOMPARE(got, expect);
    }

    // The fixed cases that a naive anchor gets wrong; each against real git.
    void cases_data()
    {
        // The mode is kept as an int, and rows are indexes into the hunk's rows, where an empty
        // list means the whole hunk.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QByteArray>("result");

        // The braces repeat, so anchoring an addition by a context line "{" alone could match the
        // first pair instead of the second.
        const QByteArray braces = "a\n{\n}\nb\n{\n}\nc\n";
        QTest::newRow("lone plus") << QByteArray("a\nb\nc\n") << QByteArray("a\nb\nX\nc\n") << int(LinePatch::Stage)
                                   << QList<int>{2} << QByteArray("a\nb\nX\nc\n");
        // The hunk rows are " a", "-b", "-c", " d"; row 2 is "-c", so only c leaves the index.
        QTest::newRow("lone minus") << QByteArray("a\nb\nc\nd\n") << QByteArray("a\nd\n") << int(LinePatch::Stage)
                                    << QList<int>{2} << QByteArray("a\nb\nd\n");
        QTest::newRow("plus on repeated brace")
            << braces << QByteArray("a\n{\n}\nb\n{\nX\n}\nc\n") << int(LinePatch::Stage) << QList<int>{3}
            << QByteArray("a\n{\n}\nb\n{\nX\n}\nc\n");
        // The rows are " a", "+X", " b", "+Y", " c"; row 3 is "+Y", and the unchosen "+X" is left
        // out.
        QTest::newRow("one of two additions")
            << QByteArray("a\nb\nc\n") << QByteArray("a\nX\nb\nY\nc\n") << int(LinePatch::Stage) << QList<int>{3}
            << QByteArray("a\nb\nY\nc\n");
        QTest::newRow("end without newline, whole hunk")
            << QByteArray("a\nb") << QByteArray("a\nb\nc\n") << int(LinePatch::Stage) << QList<int>{}
            << QByteArray("a\nb\nc\n");
        QTest::newRow("remove newline-less last line")
            << QByteArray("a\nb\nc") << QByteArray("a\nb\n") << int(LinePatch::Stage) << QList<int>{}
            << QByteArray("a\nb\n");
        // With the same rows staged, unstaging row 1 takes X back out of the index and keeps Y.
        QTest::newRow("unstage one line") << QByteArray("a\nb\nc\n") << QByteArray("a\nX\nb\nY\nc\n")
                                          << int(LinePatch::Unstage) << QList<int>{1} << QByteArray("a\nb\nY\nc\n");
        QTest::newRow("discard one line") << QByteArray("a\nb\nc\n") << QByteArray("a\nX\nb\nY\nc\n")
                                          << int(LinePatch::Discard) << QList<int>{3} << QByteArray("a\nX\nb\nc\n");
        // Row 1 is "-b", so discarding it writes b back into the work file while c stays removed.
        QTest::newRow("discard a removal restores it")
            << QByteArray("a\nb\nc\nd\n") << QByteArray("a\nd\n") << int(LinePatch::Discard) << QList<int>{1}
            << QByteArray("a\nb\nd\n");
        QTest::newRow("discard to empty file") << QByteArray("") << QByteArray("x\n") << int(LinePatch::Discard)
                                               << QList<int>{} << QByteArray("");
        // Rows the random trials meet only by chance.
        QTest::newRow("blank context row, stage")
            << QByteArray("a\n\nb\n") << QByteArray("a\nX\n\nY\nb\n") << int(LinePatch::Stage) << QList<int>{1}
            << QByteArray("a\nX\n\nb\n");
        // The blank line shows as a context row of one space: the rows are " a", "+X", " ", "+Y",
        // " b", and row 3 is "+Y".
        QTest::newRow("blank context row, unstage")
            << QByteArray("a\n\nb\n") << QByteArray("a\nX\n\nY\nb\n") << int(LinePatch::Unstage) << QList<int>{3}
            << QByteArray("a\nX\n\nb\n");
        QTest::newRow("blank context row, discard")
            << QByteArray("a\n\nb\n") << QByteArray("a\nX\n\nY\nb\n") << int(LinePatch::Discard) << QList<int>{1}
            << QByteArray("a\n\nY\nb\n");
        // The rows are " a", "+X", " b", then the no-newline marker, which belongs to b.
        QTest::newRow("no newline row after context, stage")
            << QByteArray("a\nb") << QByteArray("a\nX\nb") << int(LinePatch::Stage) << QList<int>{1}
            << QByteArray("a\nX\nb");
        QTest::newRow("no newline row after context, discard")
            << QByteArray("a\nb") << QByteArray("a\nX\nb") << int(LinePatch::Discard) << QList<int>{1}
            << QByteArray("a\nb");
        // Rows 1 to 4 are "-b", its marker, "+c" and its marker: the whole change with both
        // markers.
        QTest::newRow("no newline row on both sides, stage the change")
            << QByteArray("a\nb") << QByteArray("a\nc") << int(LinePatch::Stage) << QList<int>{1, 2, 3, 4}
            << QByteArray("a\nc");
        QTest::newRow("discard at first line") << QByteArray("a\nb\n") << QByteArray("X\na\nb\n")
                                               << int(LinePatch::Discard) << QList<int>{0} << QByteArray("a\nb\n");
    }

    void cases()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(int, mode);
        QFETCH(QList<int>, rows);
        QFETCH(QByteArray, result);
        Repo repo;
        repo.commitFile("f.txt", before, "base");
        repo.write("f.txt", after);
        // The whole edit is staged first, so the Unstage case has a staged diff to work on.
        if (mode == LinePatch::Unstage)
            repo.git({"add", "--", "f.txt"});
        QByteArray expect;
        // Comparing with result checks the fixed answer; comparing with expect checks that
        // applyChosen's model agrees with it.
        const QByteArray got = act(repo, "f.txt", 0, rows, LinePatch::Mode(mode), &expect);
        QCOMPARE(got, result);
        QCOMPARE(got, expect);
    }

    void chosenContextOnlyGivesNothing()
    {
        QString error;
        // Only the two context rows are chosen, so there is no change to make: the patch is empty
        // and an error is given.
        QVERIFY(LinePatch::build("@@ -1,3 +1,4 @@", {" a", "+b", " c"}, {true, false, true}, LinePatch::Stage, &error)
                    .isEmpty());
        QVERIFY(!error.isEmpty());
    }

    void lastLineWithoutNewlineCannotBeSplit()
    {
        // Old "a\nb" (no newline), new "a\nb\nc\n": adding c alone would need b's newline.
        QString error;
        // Staging "+c" alone would need the newline that only the unchosen "-b"/"+b" pair adds to
        // b.
        const QStringList rows{" a", "-b", "\\ No newline at end of file", "+b", "+c"};
        QVERIFY(LinePatch::build("@@ -1,2 +1,3 @@", rows, {false, false, false, false, true}, LinePatch::Stage, &error)
                    .isEmpty());
        QVERIFY(!error.isEmpty());
    }

    void discardRefusesStaleHeaderAndLinks()
    {
        Repo repo;
        repo.commitFile("f.txt", "a\nb\nc\n", "base");
        repo.write("f.txt", "a\nX\nb\nc\n");
        const QStringList diff = lines(repo.git({"diff", "--", "f.txt"}));
        const Hunk h = hunksOf(diff).value(0);
        QList<bool> all;
        for (int i = 0; i < h.rows.size(); ++i)
            all << true;
        // The patch is built from the work file as it was when the diff was read.
        const QStringList patch = LinePatch::build(h.header, h.rows, all, LinePatch::Discard);
        QVERIFY(!patch.isEmpty());

        // The file changed since the diff was read: refused, untouched.
        repo.write("f.txt", "a\nY\nb\nc\n");
        QString error;
        // The work file now holds Y where the patch expects X, so the discard is refused and the
        // file is left as it is.
        QVERIFY(!LinePatch::discardInFile(repo.path(), "f.txt", patch, &error));
        QCOMPARE(readFile(repo.path() + "/f.txt"), QByteArray("a\nY\nb\nc\n"));

        // A symbolic link and paths outside the repository are refused.
        repo.write("f.txt", "a\nX\nb\nc\n");
        QFile::link(repo.path() + "/f.txt", repo.path() + "/link.txt");
        // The link, the path that climbs out with "..", and the absolute path are all refused, and
        // f.txt keeps its bytes.
        QVERIFY(!LinePatch::discardInFile(repo.path(), "link.txt", patch, &error));
        QVERIFY(!LinePatch::discardInFile(repo.path(), "../f.txt", patch, &error));
        QVERIFY(!LinePatch::discardInFile(repo.path(), repo.path() + "/f.txt", patch, &error));
        QCOMPARE(readFile(repo.path() + "/f.txt"), QByteArray("a\nX\nb\nc\n"));

        // Permissions survive the rewrite.
        QFile::setPermissions(repo.path() + "/f.txt", QFile::permissions(repo.path() + "/f.txt") | QFile::ExeOwner);
        // The owner-execute bit is added just before the discard, so the check after it shows the
        // rewrite keeps the file's permissions.
        QVERIFY(LinePatch::discardInFile(repo.path(), "f.txt", patch, &error));
        QCOMPARE(readFile(repo.path() + "/f.txt"), QByteArray("a\nb\nc\n"));
        QVERIFY(QFile::permissions(repo.path() + "/f.txt") & QFile::ExeOwner);
    }

    // Random files and edits, random choices; the result must match the model exactly.
    void randomized()
    {
        // A fixed seed gives the same 60 rounds on every run; the vocabulary repeats braces and
        // blank lines so context rows often match in more than one place.
        QRandomGenerator rng(20261216);
        const QList<QByteArray> vocabulary{"}", "{", "", "int x;", "return 0;", "a", "b", "// note"};
        Repo repo;
        int applied = 0;
        for (int round = 0; round < 60; ++round) {
            QList<QByteArray> base;
            const int n = rng.bounded(1, 25);
            for (int i = 0; i < n; ++i)
                base << vocabulary[rng.bounded(vocabulary.size())] + (rng.bounded(3) == 0 ? QByteArray::number(i) : "");
            QList<QByteArray> edited = base;
            const int edits = rng.bounded(1, 5);
            for (int e = 0; e < edits; ++e) {
                const int op = rng.bounded(3);
                const int at = rng.bounded(edited.size() + 1);
                // An insert can go at the end (at == size); a removal or a change at that position
                // does nothing, so a round may end up with fewer edits than it drew.
                if (op == 0 || edited.isEmpty())
                    edited.insert(at, "new " + QByteArray::number(rng.bounded(1000)));
                else if (op == 1 && at < edited.size())
                    edited.removeAt(at);
                else if (at < edited.size())
                    edited[at] = "changed " + QByteArray::number(rng.bounded(1000));
            }
            // An empty list gives "" whatever finalNewline is; otherwise the final newline is kept
            // three times in four.
            auto text = [&](const QList<QByteArray> &l, bool finalNewline) {
                QByteArray b = l.join('\n');
                if (!l.isEmpty() && finalNewline)
                    b += '\n';
                return b;
            };
            const QByteArray before = text(base, rng.bounded(4) != 0);
            const QByteArray after = text(edited, rng.bounded(4) != 0);
            if (before == after)
                continue;
            // A number from 0 to 2 is cast to a Mode.
            const LinePatch::Mode mode = LinePatch::Mode(rng.bounded(3));
            const QString file = QString("r%1.txt").arg(round);
            // Each round has its own file, so changes left over from earlier rounds never enter
            // this round's diff.
            repo.commitFile(file, before, "base " + file);
            repo.write(file, after);
            if (mode == LinePatch::Unstage)
                repo.git({"add", "--", file});
            const bool cached = mode == LinePatch::Unstage;
            const QList<Hunk> hunks =
                hunksOf(lines(cached ? repo.git({"diff", "--cached", "--", file}) : repo.git({"diff", "--", file})));
            if (hunks.isEmpty())
                continue;
            const int which = rng.bounded(hunks.size());
            QList<int> chosenRows;
            for (int i = 0; i < hunks[which].rows.size(); ++i)
                if (rng.bounded(2))
                    chosenRows << i;
            // Row 0 is used when nothing was drawn; if it is a context row the choice may be
            // refused, which still counts as a passing round.
            if (chosenRows.isEmpty())
                chosenRows << 0;
            QByteArray expect;
            bool refused = false;
            const QByteArray got = act(repo, file, which, chosenRows, mode, &expect, &refused);
            // The inputs are logged first, so a failing round can be reproduced as a fixed case.
            if (got != expect) {
                qWarning() << "round" << round << "mode" << mode << "rows" << chosenRows << "before" << before
                           << "after" << after;
            }
            QCOMPARE(got, expect);
            if (!refused)
                ++applied;
        }
        // More than 20 rounds must really apply a patch, so refusals alone cannot make the test
        // pass.
        QVERIFY(applied > 20);
    }
};

// The moc include below is needed because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstLinePatch)
#include "tst_linepatch.moc"
