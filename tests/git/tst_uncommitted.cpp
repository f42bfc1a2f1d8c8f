// Reading the uncommitted changes and staging through the git layer, against real git.
#include "gitProcess.h"
#include "linePatch.h"
#include "testSupport.h"

#include <QtTest>

using namespace TestSupport;

// Each test builds a throwaway repository with Repo, drives a GitProcess with workDir set to it,
// and waits until the process is idle before checking what it cached in changes or what git itself
// reports.
class TstUncommitted : public QObject {
    Q_OBJECT

    static CommitChanges *read(GitProcess &git, const QString &repo)
    {
        // Queues the read of the uncommitted changes; the result is cached under the "------" key
        // of the repository's entry in changes.
        git.runUncommited(repo);
        // Gives up with null if the process never becomes idle, so a hung git fails the calling
        // QVERIFY instead of blocking the test.
        if (!waitFor([&] { return git.isIdle(); }))
            return nullptr;
        // Also null when the work tree and index are clean, because the read then leaves no
        // "------" entry (cleanTreeRemovesEntry relies on this).
        return git.changes.value(repo).value("------");
    }

    // Rows come out in the order of c->files, so callers with several files sort both lists before
    // comparing.
    static QStringList summary(CommitChanges *c)
    {
        QStringList out;
        for (FileChanges *f : c->files)
            out << f->filename + "|" + f->status + "|" + (f->staged ? "staged" : "unstaged");
        return out;
    }

    // A file can be listed twice, once per side, as both.txt with staged and unstaged edits is;
    // the staged flag picks the side. Returns null if nothing matches.
    static FileChanges *find(CommitChanges *c, const QString &name, bool staged)
    {
        for (FileChanges *f : c->files)
            if (f->filename == name && f->staged == staged)
                return f;
        return nullptr;
    }

private slots:
    void initTestCase() { isolateGit(); }

    void statusCodes()
    {
        Repo repo;
        repo.write("a.c", "a1\n");
        repo.write("data.c", "d1\n");
        repo.write("staged.txt", "s1\n");
        repo.write("both.txt", "b1\n");
        repo.write("my file.txt", "m1\n");
        repo.git({"add", "--", "."});
        repo.git({"commit", "-q", "-m", "base"});
        repo.write("a.c", "a2\n");
        repo.write("data.c", "d2\n");
        repo.write("staged.txt", "s2\n");
        repo.git({"add", "--", "staged.txt"});
        repo.write("both.txt", "b2\n");
        repo.git({"add", "--", "both.txt"});
        repo.write("both.txt", "b3\n");
        repo.write("my file.txt", "m2\n");
        // An untracked, non-ASCII name, expected back as "N" and unquoted rather than in git's
        // octal-escaped form.
        repo.write(QString::fromUtf8("ünï.txt"), "u\n");
        repo.write("partly.txt", "p1\n");
        repo.git({"add", "--", "partly.txt"});
        // Added to the index and then edited again: it is absent from HEAD, so both of its entries
        // carry "N", not "M".
        repo.write("partly.txt", "p1\np2\n");

        GitProcess git;
        git.workDir = repo.path();
        CommitChanges *c = read(git, repo.path());
        QVERIFY(c);
        QCOMPARE(c->description, QString("Uncommited changes"));
        QStringList got = summary(c);
        got.sort();
        QStringList want{"a.c|M|unstaged",          "data.c|M|unstaged",   "staged.txt|M|staged",
                         "both.txt|M|staged",       "both.txt|M|unstaged", "my file.txt|M|unstaged",
                         QString::fromUtf8("ünï.txt|N|unstaged"), "partly.txt|N|staged", "partly.txt|N|unstaged"};
        want.sort();
        QCOMPARE(got, want);
        // Each diff is the file's own section, found by its exact header.
        QVERIFY(find(c, "a.c", false)->diff.contains("+a2"));
        // "data.c" ends in "a.c", so a header matched by suffix would hand a.c the data.c section;
        // this check fails in that case.
        QVERIFY(!find(c, "a.c", false)->diff.contains("d2"));
        QVERIFY(find(c, "both.txt", true)->diff.contains("+b2"));
        QVERIFY(find(c, "both.txt", false)->diff.contains("+b3"));
        QVERIFY(find(c, "my file.txt", false)->diff.contains("+m2"));
        QVERIFY(find(c, "partly.txt", false)->diff.contains("+p2"));
    }

    void conflictedFile()
    {
        Repo repo;
        repo.commitFile("f.txt", "base\n", "base");
        repo.git({"checkout", "-q", "-b", "other"});
        repo.commitFile("f.txt", "other\n", "other");
        repo.git({"checkout", "-q", "main"});
        repo.commitFile("f.txt", "mine\n", "mine");
        int code = 0;
        // The merge is expected to conflict; its exit code is taken into code only so the failure
        // does not abort the test.
        repo.git({"merge", "other"}, &code);
        GitProcess git;
        git.workDir = repo.path();
        CommitChanges *c = read(git, repo.path());
        QVERIFY(c);
        // An unmerged path appears once, with status "m", on the unstaged side only.
        QCOMPARE(summary(c), QStringList{"f.txt|m|unstaged"});
        // Reading the changes leaves the merge state as it was.
        QCOMPARE(repo.git({"status", "--porcelain"}), QString("UU f.txt\n"));
    }

    void cleanTreeRemovesEntry()
    {
        Repo repo;
        repo.commitFile("f.txt", "x\n", "base");
        repo.write("f.txt", "y\n");
        GitProcess git;
        git.workDir = repo.path();
        QVERIFY(read(git, repo.path()));
        // Content back to what HEAD holds: git sees no change, so the old entry must be dropped,
        // not left showing "y".
        repo.write("f.txt", "x\n");
        QVERIFY(!read(git, repo.path()));
        QVERIFY(!git.changes.value(repo.path()).contains("------"));
    }

    // A file rewritten with the same size in the second its index was written
    // looks unchanged by its stat data alone; git then reads its content
    // (the index is "racy"). The untracked file makes the read go through a
    // copy of the index, which must keep that second, or the change is lost.
    void sameSizeEditInTheIndexSecond()
    {
        Repo repo;
        // Without this, the ctime change from the rewrite would mark the file dirty by itself;
        // only size and mtime are left to compare.
        repo.git({"config", "core.trustctime", "false"});
        const QDateTime second = QDateTime::fromSecsSinceEpoch(1700000000);
        auto stamp = [&](const QString &file) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Opening ReadWrite leaves the content alone; only the modification time is set to the
            // fixed second.
            QVERIFY(f.setFileTime(second, QFileDevice::FileModificationTime));
        };
        repo.write("f.txt", "aaaa\n");
        stamp(repo.path() + "/f.txt");
        repo.git({"add", "f.txt"});
        repo.git({"commit", "-q", "-m", "base"});
        // Index and file now share one mtime second, which makes the f.txt entry racy: git cannot
        // trust its stat data and must compare content.
        stamp(repo.path() + "/.git/index");
        {
            QFile f(repo.path() + "/f.txt");
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Same 5 bytes as "aaaa\n", so size and mtime both match the index entry once the
            // stamp is put back.
            QVERIFY(f.write("bbbb\n") == 5);
        }
        stamp(repo.path() + "/f.txt");
        // The untracked file sends the read through a copy of the index; if that copy's mtime
        // moves past the stamped second, the entry stops being racy and the edit disappears.
        repo.write("u.txt", "new\n");
        // Plain git diff on the real index serves as the reference result the client must match.
        const QString expected = repo.git({"diff", "--", "f.txt"});
        QVERIFY(expected.contains("+bbbb"));

        GitProcess git;
        git.workDir = repo.path();
        CommitChanges *c = read(git, repo.path());
        QVERIFY(c);
        FileChanges *f = find(c, "f.txt", false);
        QVERIFY(f);
        QVERIFY2(f->diff.contains("+bbbb"), qPrintable(f->diff));
    }

    void sectionByExactName()
    {
        const QStringList diff{"diff --git a/data.c b/data.c", "index 1..2 100644", "--- a/data.c", "+++ b/data.c",
                               "@@ -1 +1 @@", "-d", "+e", "diff --git a/a.c b/a.c", "index 3..4 100644", "--- a/a.c",
                               "+++ b/a.c", "@@ -1 +1 @@", "-a", "+diff --git a/x b/x inside a patch file"};
        // The section starts after the matched "diff --git" line, so it begins at "index 3..4";
        // the final row starts with "+" and is content, not a second header.
        const QString section = GitProcess::processGitDiff(diff, "a.c");
        QVERIFY(section.startsWith("index 3..4"));
        QVERIFY(!section.contains("-d\n"));
        // "c" is a suffix of both names but equals neither, so no section is returned.
        QVERIFY(GitProcess::processGitDiff(diff, "c").isEmpty());
        QCOMPARE(GitProcess::unquotePath("\"a \\\"b\\\".txt\""), QString("a \"b\".txt"));
        // Octal escapes are raw bytes, decoded together as UTF-8 into one character.
        QCOMPARE(GitProcess::unquotePath("\"caf\\303\\251\""), QString::fromUtf8("café"));
        QCOMPARE(GitProcess::unquotePath("plain name"), QString("plain name"));
    }

    void stageAndUnstageFilesWithHostileNames()
    {
        Repo repo;
        repo.commitFile("keep.txt", "k\n", "base");
        // A name that git would read as an option if it came before "--".
        repo.write("--hard", "h\n");
        repo.write("with blank.txt", "b\n");
        GitProcess git;
        git.workDir = repo.path();
        git.runStageFiles({"--hard", "with blank.txt"});
        QVERIFY(waitFor([&] { return git.isIdle(); }));
        // Both names must have reached the index as paths, listed in git's byte order.
        QCOMPARE(repo.git({"diff", "--cached", "--name-only"}), QString("--hard\nwith blank.txt\n"));
        git.runUnstageFiles({"--hard"});
        QVERIFY(waitFor([&] { return git.isIdle(); }));
        QCOMPARE(repo.git({"diff", "--cached", "--name-only"}), QString("with blank.txt\n"));
        // Unstaging must only touch the index; the work file named like an option is still on
        // disk.
        QVERIFY(QFile::exists(repo.path() + "/--hard"));
    }

    void stageUnstageAndDiscardLines()
    {
        Repo repo;
        repo.commitFile("f.txt", "a\nb\nc\n", "base");
        repo.write("f.txt", "a\nX\nb\nY\nc\n");
        GitProcess git;
        git.workDir = repo.path();
        CommitChanges *c = read(git, repo.path());
        QVERIFY(c);
        // Rows of the one hunk: " a", "+X", " b", "+Y", " c"; stage Y alone.
        const QStringList rows{" a", "+X", " b", "+Y", " c"};
        // The flags line up with rows: only "+Y" is chosen, so "+X" is left out of the staged
        // patch.
        const QStringList stage = LinePatch::build("@@ -1,3 +1,5 @@", rows, {false, false, false, true, false},
                                                   LinePatch::Stage);
        git.runStageLines("f.txt", stage);
        QVERIFY(waitFor([&] { return git.isIdle(); }));
        QCOMPARE(repo.git({"show", ":f.txt"}), QString("a\nb\nY\nc\n"));

        // Unstage it again from the staged hunk.
        const QStringList unstage = LinePatch::build("@@ -1,3 +1,4 @@", {" a", " b", "+Y", " c"},
                                                     {false, false, true, false}, LinePatch::Unstage);
        git.runUnstageLines("f.txt", unstage);
        QVERIFY(waitFor([&] { return git.isIdle(); }));
        QCOMPARE(repo.git({"show", ":f.txt"}), QString("a\nb\nc\n"));

        // Discard X from the work file.
        const QStringList discard = LinePatch::build("@@ -1,3 +1,5 @@", rows, {false, true, false, false, false},
                                                     LinePatch::Discard);
        git.runDiscardLines("f.txt", discard);
        QVERIFY(waitFor([&] { return git.isIdle(); }));
        QCOMPARE(readFile(repo.path() + "/f.txt"), QByteArray("a\nb\nY\nc\n"));
        // The cache was read again after each action.
        QVERIFY(git.changes.value(repo.path()).value("------"));
    }

    // Untracked content is read up to a number of bytes in all: a file too big
    // for what is left is listed without it, smaller ones after it keep theirs;
    // the index is never touched.
    void untrackedContentLimitedByBytes()
    {
        Repo repo;
        repo.commitFile("base.txt", "x\n", "base");
        const QByteArray line = QByteArray(63, 'y') + "\n";
        repo.write("a.txt", "small a\n");
        // 64-byte lines: 3 × 16384 × 64 = 3,145,728 bytes, 3 MiB; m1 and m2 are 24576 × 64 =
        // 1,572,864 bytes each.
        repo.write("big.log", line.repeated(3 * 16384));  // 3 MiB
        repo.write("m1.txt", line.repeated(24576));       // 1.5 MiB
        repo.write("m2.txt", line.repeated(24576));       // 1.5 MiB: no longer fits
        repo.write("z.txt", "small z\n");
        // Snapshot of the index entries, so a read that registered the untracked files (for
        // example as intent-to-add) would show up at the end.
        const QString index = repo.git({"ls-files", "-s"});
        GitProcess git;
        git.workDir = repo.path();
        CommitChanges *c = read(git, repo.path());
        QVERIFY(c);
        // Names in git's listing order: big.log is met before m1.txt and m2.txt, and m1.txt before
        // m2.txt.
        for (const QString name : {"a.txt", "big.log", "m1.txt", "m2.txt", "z.txt"}) {
            FileChanges *f = find(c, name, false);
            QVERIFY2(f, qPrintable(name));
            QCOMPARE(f->status, QString("N"));
        }
        QVERIFY(find(c, "a.txt", false)->diff.contains("+small a\n"));
        // Too big for the budget, it keeps its "N" row but carries no diff text, and later smaller
        // files still get theirs.
        QVERIFY(find(c, "big.log", false)->diff.isEmpty());
        // Every row, after the mode, index, ---, +++ and @@ lines.
        QCOMPARE(find(c, "m1.txt", false)->diff.count(QChar(10)), 24576 + 5);
        QVERIFY(find(c, "m2.txt", false)->diff.isEmpty());
        QVERIFY(find(c, "z.txt", false)->diff.contains("+small z\n"));
        QCOMPARE(repo.git({"ls-files", "-s"}), index);
    }

    // Staging lines of a tracked file reads its diff alone; a new file's also
    // needs its diff against the empty file.
    void linePatchReadsNewFileDiffOnlyForNewFiles()
    {
        Repo repo;
        repo.commitFile("f.txt", "a\nb\n", "base");
        repo.write("f.txt", "a\nX\nb\n");
        repo.write("n.txt", "l1\nl2\n");
        GitProcess git;
        git.workDir = repo.path();
        QVERIFY(read(git, repo.path()));
        QList<int> ran;
        auto stage = [&](const QString &file, const QString &header, const QStringList &rows,
                         const QList<bool> &chosen) {
            git.runStageLines(file, LinePatch::build(header, rows, chosen, LinePatch::Stage));
            // The request just queued; its done callback is replaced before the process gets a
            // chance to finish it.
            Request *r = git.requests.last();
            QCOMPARE(r->name, QString("RunStageLines"));
            // Records the second command's exit code; -2 would mean the request had no second exit
            // code at all.
            r->done = [&ran](Request *done) { ran << done->exitCodes.value(1, -2); };
            QVERIFY(waitFor([&] { return git.isIdle(); }));
        };
        stage("f.txt", "@@ -1,2 +1,3 @@", {" a", "+X", " b"}, {false, true, false});
        QCOMPARE(repo.git({"show", ":f.txt"}), QString("a\nX\nb\n"));
        stage("n.txt", "@@ -0,0 +1,2 @@", {"+l1", "+l2"}, {true, false});
        QCOMPARE(repo.git({"show", ":n.txt"}), QString("l1\n"));
        // Not run for the tracked file; run (and finding a difference) for the new one.
        QCOMPARE(ran, QList<int>({-1, 1}));
    }

    // core.worktree puts the work tree elsewhere than the tab's folder: the
    // client reads and rewrites the work files where git has them, with the
    // results git alone gives.
    void workTreeElsewhere()
    {
        Repo repo;
        QTemporaryDir elsewhere;
        const QString work = elsewhere.path();
        // The repository folder keeps only .git; git resolves every path against the other folder,
        // including for the add and commit below.
        repo.git({"config", "core.worktree", work});
        QByteArray base;
        for (int i = 1; i <= 20; ++i)
            base += QByteArray::number(i) + "\n";
        writeFile(work + "/a.txt", base);
        writeFile(work + "/b.txt", "b1\nb2\n");
        repo.git({"add", "--", "a.txt", "b.txt"});
        repo.git({"commit", "-q", "-m", "base"});
        QByteArray edited = base;
        edited.replace("15\n", "15\nY\n").replace("1\n2\n", "1\nX\n2\n");
        writeFile(work + "/a.txt", edited);
        writeFile(work + "/b.txt", "b1\nZ\nb2\n");
        writeFile(work + "/n.txt", "n1\nn2\n");
        MessageCatcher caught;
        GitProcess git;
        git.workDir = repo.path();
        CommitChanges *c = read(git, repo.path());
        QVERIFY(c);
        const auto act = [&](const QString &name, LinePatch::Mode mode, int hunk, const QList<bool> &chosen) {
            FileChanges *f = find(git.changes.value(repo.path()).value("------"), name, false);
            QVERIFY2(f, qPrintable(name));
            const QList<Hunk> hunks = hunksOf(f->diff);
            QVERIFY(hunk < hunks.size());
            const Hunk &h = hunks.at(hunk);
            // An empty choice means every row of the hunk, which is how a whole-hunk action is
            // built.
            const QList<bool> pick = chosen.isEmpty() ? QList<bool>(h.rows.size(), true) : chosen;
            const QStringList lines = LinePatch::build(h.header, h.rows, pick, mode);
            QVERIFY(!lines.isEmpty());
            if (mode == LinePatch::Stage)
                git.runStageLines(name, lines, QStringList{h.header} + h.rows);
            else
                git.runDiscardLines(name, lines, QStringList{h.header} + h.rows);
            QVERIFY(waitFor([&] { return git.isIdle(); }));
        };
        // Discard Hunk: the first hunk whole.
        act("a.txt", LinePatch::Discard, 0, {});
        // Only the first hunk is undone: X is gone and Y remains.
        QCOMPARE(readFile(work + "/a.txt"), QByteArray(base).replace("15\n", "15\nY\n"));
        // Discard Lines: the one added line.
        act("b.txt", LinePatch::Discard, 0, {false, true, false});
        QCOMPARE(readFile(work + "/b.txt"), QByteArray("b1\nb2\n"));
        // A new file's first line staged.
        act("n.txt", LinePatch::Stage, 0, {true, false});
        QCOMPARE(repo.git({"show", ":n.txt"}), QString("n1\n"));
        // Staging a new file's line changes the index only; the work file keeps both lines.
        QCOMPARE(readFile(work + "/n.txt"), QByteArray("n1\nn2\n"));
        // No message caught while the actions ran may contain "refused" or "no longer".
        QVERIFY2(!caught.contains("refused") && !caught.contains("no longer"), qPrintable(caught.texts.join('\n')));
    }
};

QTEST_MAIN(TstUncommitted)
#include "tst_uncommitted.moc"
