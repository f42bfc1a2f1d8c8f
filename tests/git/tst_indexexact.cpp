// The git layer changes the index and the work files only as the user asked,
// byte for byte, and lists every change the next commit records. Each case
// compares the index, the work file and git's status with what git alone gives.
#include "byteText.h"
#include "gitProcess.h"
#include "hunkItem.h"
#include "hunkModel.h"
#include "hunkView.h"
#include "hunkWidget.h"
#include "indexSupport.h"
#include "linePatch.h"
#include "testSupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QtTest>
#include <memory>

using namespace TestSupport;
using namespace IndexExact;

// Drives GitProcess against throwaway repositories and checks, byte for byte, what reaches the
// index, the work tree and git status after changes are read and chosen hunk rows are acted on.
// Most slots build a Repo, point a GitProcess's workDir at it, read the changes with read, pick a
// FileChanges with find, act through act or a run* call, and wait with idle before comparing. The
// shared MessageCatcher collects the client's messages, and init empties it before each slot.
// Table-driven slots feed raw status bytes, conversion fixtures and paths through QTest data
// functions.
class TstIndexExact : public QObject {
    Q_OBJECT
    std::unique_ptr<MessageCatcher> caught;

private slots:
    void initTestCase()
    {
        isolateGit();
        // Made once for the whole run and kept until cleanupTestCase, so every slot reads the same
        // catcher.
        caught = std::make_unique<MessageCatcher>();
    }
    void cleanupTestCase() { caught.reset(); }
    // Emptied before each slot so that a message left from an earlier slot can neither satisfy nor
    // fail a later check.
    void init() { caught->clear(); }

    // Reading leaves the index as it was: no intent-to-add mark, so merge, stash
    // and "commit -a" behave as without the client.
    void readingLeavesTheIndexAlone()
    {
        Repo repo;
        repo.commitFile("f.txt", "a\n", "base");
        repo.write(".env", "SECRET=1\n");
        repo.write("dir/new.txt", "one\ntwo\n");
        // Snapshot of every index entry with its mode and blob id. The same query after reading
        // must match exactly, so reading may not add any entry, not even an intent-to-add one.
        const QString before = repo.git({"ls-files", "--stage"});
        GitProcess git;
        git.workDir = repo.path();
        CommitChanges *c = read(git, repo.path());
        QVERIFY(c);
        QCOMPARE(repo.git({"ls-files", "--stage"}), before);
        QCOMPARE(repo.git({"status", "--porcelain"}), QString("?? .env\n?? dir/\n"));
        QCOMPARE(summary(c->files), QStringList({".env|N|unstaged", "dir/new.txt|N|unstaged"}));
        QVERIFY(find(c, "dir/new.txt", false)->diff.contains("+one\n+two\n"));
        int code = 0;
        // commit -a records only tracked files, so with neither new path in the index the listing
        // afterwards stays f.txt alone.
        repo.git({"commit", "-q", "-a", "-m", "all"}, &code);
        QCOMPARE(repo.git({"ls-files"}), QString("f.txt\n"));

        // One line of an untracked file makes its index entry, with that line only.
        act(git, find(c, "dir/new.txt", false), LinePatch::Stage, {1});
        QVERIFY(idle(git));
        QCOMPARE(index(repo, "dir/new.txt"), QByteArray("two\n"));
        QCOMPARE(readFile(repo.path() + "/dir/new.txt"), QByteArray("one\ntwo\n"));
        QVERIFY2(!caught->contains("[warning]"), qPrintable(caught->texts.join("\n")));
    }

    // Untracked content is read against a scratch copy of the index: names
    // that look like pathspec magic or options are files like any other, a
    // repository that never had an index works, and the real index stays.
    void untrackedContentThroughAScratchIndex()
    {
        // Each name would mean something else to a glob, to pathspec magic or to an option parser
        // if it were passed on unguarded. The loop writes every one as an ordinary untracked file.
        const QStringList names{"*.txt", "[ab].txt", ":(top)odd", "-n.txt", "a b.txt", "sub/deep.txt"};
        // Run once on a repository with a commit and a modified tracked file, and once on a fresh
        // repository with nothing committed.
        for (bool committed : {true, false}) {
            Repo repo;
            if (committed)
                repo.commitFile("f.txt", "a\n", "base");
            repo.write(".gitignore", "*.log\n");
            repo.write("skip.log", "ignored\n");
            for (const QString &name : names)
                repo.write(name, ("content of " + name + "\nsecond\n").toUtf8());
            if (committed)
                repo.write("f.txt", "a\nb\n");
            const QString before = repo.git({"ls-files", "--stage"});
            GitProcess git;
            git.workDir = repo.path();
            CommitChanges *c = read(git, repo.path());
            QVERIFY(c);
            QCOMPARE(repo.git({"ls-files", "--stage"}), before);
            // skip.log matches the *.log rule in .gitignore, so it must not be listed at all.
            QVERIFY(!find(c, "skip.log", false));
            for (const QString &name : names) {
                FileChanges *f = find(c, name, false);
                QVERIFY2(f, qPrintable(name));
                QCOMPARE(f->status, QString("N"));
                // The diff must carry the file's own two lines, so the name was taken literally
                // when its content was read.
                QVERIFY2(f->diff.contains("+content of " + name + "\n+second\n"), qPrintable(name + ": " + f->diff));
            }
            if (committed)
                QVERIFY(find(c, "f.txt", false)->diff.contains("+b\n"));
            QVERIFY2(!caught->contains("[warning]"), qPrintable(caught->texts.join("\n")));
        }
    }

    // Bytes that are not UTF-8 reach the index and the work file unchanged.
    void latin1BytesKept()
    {
        Repo repo;
        // The edit adds one line after the first and one at the end. The hunk rows are context, +,
        // context, +, so row 1 is the inserted line and row 3 the last.
        repo.commitFile("l.txt", "caf\xe9\nna\xefve\n", "base");
        repo.write("l.txt", "caf\xe9\n\xfc" "ber\nna\xefve\nd\xe9j\xe0\n");
        GitProcess git;
        git.workDir = repo.path();
        // Stages only row 1. The index then holds the base with that one line added, with its
        // bytes unchanged.
        act(git, find(read(git, repo.path()), "l.txt", false), LinePatch::Stage, {1});
        QVERIFY(idle(git));
        QCOMPARE(index(repo, "l.txt"), QByteArray("caf\xe9\n\xfc" "ber\nna\xefve\n"));

        // Read again after staging. The unstaged diff now has only the trailing line as an
        // addition, still at row 3, and discarding it cuts that line from the work file.
        act(git, find(read(git, repo.path()), "l.txt", false), LinePatch::Discard, {3});
        QVERIFY(idle(git));
        QCOMPARE(readFile(repo.path() + "/l.txt"), QByteArray("caf\xe9\n\xfc" "ber\nna\xefve\n"));

        // With no row list the whole staged change is taken back, which returns the index to the
        // committed bytes.
        act(git, find(read(git, repo.path()), "l.txt", true), LinePatch::Unstage);
        QVERIFY(idle(git));
        QCOMPARE(index(repo, "l.txt"), QByteArray("caf\xe9\nna\xefve\n"));
        QVERIFY2(!caught->contains("[warning]"), qPrintable(caught->texts.join("\n")));

        // The text form gives every byte back, whatever it holds.
        for (const QByteArray &bytes : {QByteArray("\xe9\xff\x80"), QByteArray("\xef\x9e\x80 \xef\x9f\xbf"),
                                        QByteArray("\xc3\xa9 ok \xf0\x9f\x98\x80"), QByteArray("\xed\xa0\x80\xc0\xaf")})
            QCOMPARE(ByteText::encode(ByteText::decode(bytes)), bytes);
        // The pane shows such bytes as Latin-1.
        QCOMPARE(ByteText::readable(ByteText::decode("caf\xe9 \xc3\xa9")), QString::fromUtf8("café é"));
    }

    // Two presses on one selection, and a pane older than the file: one patch, then refusal.
    void stalePatchRefused()
    {
        Repo repo;
        QByteArray braces;
        // Twenty identical "}\n" lines make 40 bytes, and inserting at byte 20 puts "X\n" after
        // the tenth line. Because every line looks alike, the patch's context would also match at
        // other offsets.
        for (int i = 0; i < 20; ++i)
            braces += "}\n";
        repo.commitFile("b.txt", braces, "base");
        QByteArray edited = braces;
        edited.insert(20, "X\n");
        repo.write("b.txt", edited);
        GitProcess git;
        git.workDir = repo.path();
        FileChanges *f = find(read(git, repo.path()), "b.txt", false);
        // Both presses use the same FileChanges, read before either one ran. The first press
        // applies. The second finds the index already changed and must refuse rather than stage X
        // a second time.
        act(git, f, LinePatch::Stage);
        act(git, f, LinePatch::Stage);
        QVERIFY(idle(git));
        QCOMPARE(index(repo, "b.txt"), edited);
        QVERIFY(caught->contains("[warning] Nothing done for b.txt: its changes are no longer those shown"));

        // The work file changed after the diff was read: nothing applied.
        repo.git({"reset", "-q"});
        f = find(read(git, repo.path()), "b.txt", false);
        repo.write("b.txt", "top\n" + edited);
        caught->clear();
        act(git, f, LinePatch::Stage);
        QVERIFY(idle(git));
        // The index still equals the committed braces: the out-of-date patch changed nothing.
        QCOMPARE(index(repo, "b.txt"), braces);
        QVERIFY(caught->contains("no longer those shown"));
    }

    // A refused hard reset has not touched the index.
    void refusedResetKeepsTheIndex()
    {
        Repo repo;
        repo.commitFile("f.txt", "a\n", "base");
        repo.write("f.txt", "staged\n");
        repo.git({"add", "--", "f.txt"});
        GitProcess git;
        git.workDir = repo.path();
        // The reset is refused, as the expected warning below shows. The staged f.txt must come
        // through untouched.
        git.runReset("0123456789abcdef");
        QVERIFY(idle(git));
        QCOMPARE(index(repo, "f.txt"), QByteArray("staged\n"));
        // M in the first column only: the staged change is intact and the work file agrees with
        // it.
        QCOMPARE(repo.git({"status", "--porcelain"}), QString("M  f.txt\n"));
        QVERIFY(caught->contains("[warning] Error: cannot reset to \"0123456789abcdef\""));
    }

    // Status codes by table: every one lands in its tree, none is dropped.
    void everyStatusListed_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QStringList>("want");
        // Rows hold bytes in the form of git status --porcelain -z. Each entry ends in a NUL, and
        // a rename is followed by its old name as a separate NUL-ended field. The explicit length
        // keeps the embedded NULs: "D  gone.txt" is 11 characters plus the NUL, 12.
        QTest::newRow("staged deletion") << QByteArray("D  gone.txt\0", 12) << QStringList{"gone.txt|R|staged"};
        QTest::newRow("unstaged deletion") << QByteArray(" D gone.txt\0", 12) << QStringList{"gone.txt|R|unstaged"};
        // 19 bytes: "R  new.txt" (10) and its NUL, then "old.txt" (7) and its NUL. Only the new
        // name is listed.
        QTest::newRow("rename") << QByteArray("R  new.txt\0old.txt\0", 19) << QStringList{"new.txt|M|staged"};
        QTest::newRow("rename changed") << QByteArray("RM new.txt\0old.txt\0", 19)
                                        << QStringList{"new.txt|M|staged", "new.txt|M|unstaged"};
        QTest::newRow("changed then deleted") << QByteArray("MD f.txt\0", 9)
                                              << QStringList{"f.txt|M|staged", "f.txt|R|unstaged"};
        QTest::newRow("added then deleted") << QByteArray("AD f.txt\0", 9)
                                            << QStringList{"f.txt|N|staged", "f.txt|R|unstaged"};
        QTest::newRow("added, changed") << QByteArray("AM f.txt\0", 9)
                                        << QStringList{"f.txt|N|staged", "f.txt|N|unstaged"};
        QTest::newRow("intent to add") << QByteArray(" A f.txt\0", 9) << QStringList{"f.txt|N|unstaged"};
        QTest::newRow("type change") << QByteArray("T  f\0", 5) << QStringList{"f|M|staged"};
        // Each of the seven unmerged codes gives one conflicted row with status m. The NUL is
        // appended as a one-byte array because a string literal would end before it.
        for (const char *code : {"UU", "AA", "DD", "AU", "UA", "DU", "UD"})
            QTest::newRow(code) << QByteArray(code) + " c.txt" + QByteArray(1, '\0') << QStringList{"c.txt|m|unstaged"};
        QTest::newRow("untracked, blank and ';' in name")
            << QByteArray("?? a b;c.txt\0", 13) << QStringList{"a b;c.txt|N|unstaged"};
        // A work-tree rename with b.txt as the new name and "a b.txt" as the old one. Here the old
        // name is listed as removed and the new one as new, unlike the index rename above, where
        // only the new name appears.
        QTest::newRow("moved in the work tree onto an intent-to-add path")
            << QByteArray(" R b.txt\0a b.txt\0", 18) << QStringList{"a b.txt|R|unstaged", "b.txt|N|unstaged"};
        // The field after "R  b" is that rename's old name, even though it reads like an entry of
        // its own; counted as an entry it would add a file a. Lengths: 5 + 5 + 5 = 15.
        QTest::newRow("a rename's old name is no entry")
            << QByteArray("R  b\0M  a\0?? c\0", 15) << QStringList{"b|M|staged", "c|N|unstaged"};
    }

    void everyStatusListed()
    {
        QFETCH(QByteArray, status);
        QFETCH(QStringList, want);
        // The raw bytes are parsed directly, with two empty further arguments. The test deletes
        // the returned FileChanges itself after comparing.
        const QList<FileChanges *> files = GitProcess::parseUncommitted(status, {}, {});
        // Sorted before comparing, so the table may list its rows in any order, while summary's
        // list is matched in sorted order.
        want.sort();
        QCOMPARE(summary(files), want);
        qDeleteAll(files);
    }

    // The same against real git: a staged deletion, a rename, a change then a
    // deletion; staging a deleted file records its deletion.
    void deletionsAndRenamesShown()
    {
        Repo repo;
        repo.write("del.txt", "d\n");
        repo.write("old.txt", "o1\no2\no3\no4\n");
        repo.write("md.txt", "m\n");
        repo.write("gone.txt", "g\n");
        repo.git({"add", "--", "."});
        repo.git({"commit", "-q", "-m", "base"});
        // Four states at once. del.txt is removed from index and tree, and old.txt is renamed in
        // the index. md.txt is staged as m2 and then deleted from the work tree, and gone.txt is
        // deleted from the work tree only.
        repo.git({"rm", "-q", "--", "del.txt"});
        repo.git({"mv", "old.txt", "new.txt"});
        repo.write("md.txt", "m2\n");
        repo.git({"add", "--", "md.txt"});
        QFile::remove(repo.path() + "/md.txt");
        QFile::remove(repo.path() + "/gone.txt");
        GitProcess git;
        git.workDir = repo.path();
        CommitChanges *c = read(git, repo.path());
        QCOMPARE(summary(c->files), QStringList({"del.txt|R|staged", "gone.txt|R|unstaged", "md.txt|M|staged",
                                                 "md.txt|R|unstaged", "new.txt|M|staged"}));
        // The rename is found under its new name in the staged tree, and its diff keeps git's
        // rename header.
        QVERIFY(find(c, "new.txt", true)->diff.contains("rename from old.txt"));
        QVERIFY(find(c, "gone.txt", false)->diff.contains("-g\n"));
        // Staging a whole file that is gone from the work tree must record its removal, turning "
        // D" into "D ".
        git.runStageFiles({"gone.txt"});
        QVERIFY(idle(git));
        QCOMPARE(repo.git({"status", "--porcelain", "--", "gone.txt"}), QString("D  gone.txt\n"));
    }

    // A deleted file's hunk: its Stage button stages the deletion, or the chosen
    // removals only.
    void deletedFileHunkStaging()
    {
        Repo repo;
        repo.commitFile("d.txt", "a\nb\nc\n", "base");
        QFile::remove(repo.path() + "/d.txt");
        GitProcess git;
        git.workDir = repo.path();
        // A hunk pane built on the same GitProcess, so its buttons act through it.
        Pane w(git);
        CommitChanges *c = read(git, repo.path());
        // The pane is given the diff alone: the name comes from "--- a/", not "+++ /dev/null".
        w.addDiff("uncommitted-unstaged", find(c, "d.txt", false)->diff);
        QCOMPARE(w.fileLabel->text(), QString("d.txt"));
        // The deletion's rows are "-a", "-b" and "-c". Staging row 1 removes only b from the
        // index.
        act(git, find(c, "d.txt", false), LinePatch::Stage, {1});
        QVERIFY(idle(git));
        QCOMPARE(index(repo, "d.txt"), QByteArray("a\nc\n"));
        QVERIFY2(!caught->contains("[warning]"), qPrintable(caught->texts.join("\n")));

        // The diff is read again, now comparing index "a\nc\n" against a missing file, so the
        // remaining rows remove a and c.
        w.addDiff("uncommitted-unstaged", find(read(git, repo.path()), "d.txt", false)->diff);
        QAbstractButton *stage = nullptr;
        // Takes the button whose object name starts with plusBlock; if there are several, the last
        // one found wins. Clicking it must stage the rest of the deletion.
        for (QAbstractButton *b : w.findChildren<QAbstractButton *>())
            if (b->objectName().startsWith("plusBlock"))
                stage = b;
        QVERIFY(stage);
        stage->click();
        QVERIFY(idle(git));
        QCOMPARE(repo.git({"status", "--porcelain"}), QString("D  d.txt\n"));
    }

    // Line discard in a CRLF file under core.autocrlf, and staging there: the
    // file keeps its CRLF; git's warnings become no rows.
    void crlfUnderAutocrlf()
    {
        Repo repo;
        // With autocrlf on, the committed blob holds LF while the work file holds CRLF, so every
        // diff and patch here crosses a line-ending conversion.
        repo.git({"config", "core.autocrlf", "true"});
        repo.write("w.txt", "a\r\nb\r\nc\r\n");
        repo.git({"add", "--", "w.txt"});
        repo.git({"commit", "-q", "-m", "base"});
        repo.write("w.txt", "a\r\nX\r\nb\r\nY\r\nc\r\n");
        // An LF file under autocrlf makes git warn on standard error.
        repo.write("z.txt", "z\n");
        GitProcess git;
        git.workDir = repo.path();
        CommitChanges *c = read(git, repo.path());
        for (FileChanges *f : c->files)
            QVERIFY2(!f->diff.contains("warning"), qPrintable(f->diff));
        // The rows are " a", "+X", " b", "+Y" and " c". Discarding row 1 removes X and leaves
        // every other line with its CR LF ending.
        act(git, find(c, "w.txt", false), LinePatch::Discard, {1});
        QVERIFY(idle(git));
        QCOMPARE(readFile(repo.path() + "/w.txt"), QByteArray("a\r\nb\r\nY\r\nc\r\n"));
        act(git, find(read(git, repo.path()), "w.txt", false), LinePatch::Stage);
        QVERIFY(idle(git));
        // Staging the rest stores LF endings in the blob, as git add does under autocrlf.
        QCOMPARE(index(repo, "w.txt"), QByteArray("a\nb\nY\nc\n"));
        QVERIFY2(!caught->contains("[warning] Discard refused"), qPrintable(caught->texts.join("\n")));
    }

    // Staging one line carries no mode change along.
    void noModeLines()
    {
        Repo repo;
        repo.commitFile("run.sh", "a\nb\n", "base");
        repo.write("run.sh", "a\nX\nb\nY\n");
        // Sets the owner execute bit so the work file's mode differs from the index's. A patch
        // carrying mode lines would bring that bit along.
        QFile::setPermissions(repo.path() + "/run.sh", QFile::permissions(repo.path() + "/run.sh") | QFile::ExeOwner);
        GitProcess git;
        git.workDir = repo.path();
        // The rows are " a", "+X", " b" and "+Y", so row 1 stages X alone and leaves Y unstaged.
        act(git, find(read(git, repo.path()), "run.sh", false), LinePatch::Stage, {1});
        QVERIFY(idle(git));
        QCOMPARE(index(repo, "run.sh"), QByteArray("a\nX\nb\n"));
        // The mode column of ls-files --stage must still show a plain, non-executable file.
        QVERIFY(repo.git({"ls-files", "--stage", "--", "run.sh"}).startsWith("100644 "));
    }

    // A conflicted file shows git's combined diff; its lines cannot be staged.
    void conflictShowsCombinedDiff()
    {
        Repo repo;
        repo.commitFile("f.txt", "base\n", "base");
        repo.commitFile("a.txt", "o\n", "other file");
        repo.git({"checkout", "-q", "-b", "side"});
        repo.commitFile("f.txt", "side\n", "side");
        repo.git({"checkout", "-q", "main"});
        repo.commitFile("f.txt", "mine\n", "mine");
        int code = 0;
        // Both branches changed f.txt from base, so the merge stops on a conflict with a nonzero
        // exit code.
        repo.git({"merge", "side"}, &code);
        QVERIFY(code != 0);
        // A staged change to a.txt sits next to the conflict, so the output has to be split
        // between a normal file and an unmerged one.
        repo.write("a.txt", "o2\n");
        repo.git({"add", "--", "a.txt"});
        GitProcess git;
        git.workDir = repo.path();
        CommitChanges *c = read(git, repo.path());
        FileChanges *f = find(c, "f.txt", false);
        QVERIFY2(f, qPrintable(summary(c->files).join(", ")));
        // m marks an unmerged file, matching the status table above.
        QCOMPARE(f->status, QString("m"));
        QVERIFY2(f->diff.contains("@@@") && f->diff.contains("++<<<<<<< HEAD"), qPrintable(f->diff));
        // git's "* Unmerged path" line belongs to no other file's section.
        QVERIFY(!find(c, "a.txt", true)->diff.contains("Unmerged"));
        QCOMPARE(repo.git({"status", "--porcelain"}), QString("M  a.txt\nUU f.txt\n"));
        QCOMPARE(summary(c->files), QStringList({"a.txt|M|staged", "f.txt|m|unstaged"}));
    }

    // A file name that reads as an option reaches git as a name: the effect is
    // right and no file of the option's making appears.
    void hostileNameLineStaging()
    {
        Repo repo;
        // git diff would read this name as the --output option and write its diff to a file called
        // x if the name were taken as an option.
        const QString name = "--output=x";
        repo.commitFile(name, "a\nb\n", "base");
        repo.write(name, "a\nX\nb\n");
        GitProcess git;
        git.workDir = repo.path();
        act(git, find(read(git, repo.path()), name, false), LinePatch::Stage);
        QVERIFY(idle(git));
        QCOMPARE(index(repo, name), QByteArray("a\nX\nb\n"));
        act(git, find(read(git, repo.path()), name, true), LinePatch::Unstage);
        QVERIFY(idle(git));
        QCOMPARE(index(repo, name), QByteArray("a\nb\n"));
        act(git, find(read(git, repo.path()), name, false), LinePatch::Discard);
        QVERIFY(idle(git));
        QCOMPARE(readFile(repo.path() + "/" + name), QByteArray("a\nb\n"));
        QVERIFY(!QFile::exists(repo.path() + "/x"));
        // Lists plain files, hidden ones included. .git is a folder and is left out, so the tricky
        // name must be the only file.
        QCOMPARE(QDir(repo.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{name});
    }

    // Where git converts the file (line endings, ident, a filter) or makes or
    // removes it whole (an intent-to-add file), a discard does what git apply
    // -R of the same patch does in a copy.
    void discardUnderConversionsMatchesGit_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("wholeHunk");
        // Four fixtures, each tried on the whole hunk and on one line, make eight rows named like
        // "ident line".
        for (const char *fixture : {"autocrlf mixed", "ident", "filter", "intent-to-add"})
            for (bool whole : {true, false})
                QTest::addRow("%s %s", fixture, whole ? "hunk" : "line") << QString(fixture) << whole;
    }

    void discardUnderConversionsMatchesGit()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, wholeHunk);
        Repo repo;
        const QString dir = repo.path();
        repo.commitFile("base.txt", "base\n", "base");
        // autocrlf is set with a work file that mixes CRLF and LF endings and has an inserted X
        // line.
        if (fixture == "autocrlf mixed") {
            repo.git({"config", "core.autocrlf", "true"});
            repo.commitFile("f.txt", "a\nb\nc\nd\n", "the file");
            repo.write("f.txt", "a\r\nX\r\nb\nc\r\nd\n");
        } else if (fixture == "ident") {
            // ident makes checkout expand $Id$. Removing the file and checking it out again writes
            // the expanded form, which the next check requires.
            repo.write(".gitattributes", "f.txt ident\n");
            repo.commitFile("f.txt", "$Id$\na\nb\nc\n", "the file");
            QFile::remove(dir + "/f.txt");
            repo.git({"checkout", "--", "f.txt"});
            QByteArray work = readFile(dir + "/f.txt");
            QVERIFY2(work.startsWith("$Id: "), work.constData());
            repo.write("f.txt", work.replace("\na\n", "\na\nX\n"));
        } else if (fixture == "filter") {
            // The smudge command adds "W:" to each line on checkout and the clean command strips
            // it again, so the work file and the blob differ on every line.
            repo.git({"config", "filter.wrap.clean", "sed s/^W://"});
            repo.git({"config", "filter.wrap.smudge", "sed s/^/W:/"});
            repo.write(".gitattributes", "f.txt filter=wrap\n");
            repo.commitFile("f.txt", "a\nb\nc\n", "the file");
            QFile::remove(dir + "/f.txt");
            repo.git({"checkout", "--", "f.txt"});
            QCOMPARE(readFile(dir + "/f.txt"), QByteArray("W:a\nW:b\nW:c\n"));
            repo.write("f.txt", "W:a\nW:X\nW:b\nW:c\n");
        } else {
            // f.txt goes into the index as intent-to-add with no content, so the unstaged diff
            // shows all of its lines as added.
            repo.write("f.txt", "one\nX\ntwo\n");
            repo.git({"add", "--intent-to-add", "--", "f.txt"});
        }
        GitProcess git;
        git.workDir = dir;
        FileChanges *f = find(read(git, dir), "f.txt", false);
        QVERIFY(f);
        // Only the first hunk is used. value(0) gives an empty Hunk if there is none, and the
        // check on chosen then fails.
        const Hunk hunk = hunksOf(f->diff).value(0);
        QList<bool> chosen;
        // Whole-hunk mode picks every row; line mode picks only "+X", the line each fixture
        // inserts.
        for (const QString &row : hunk.rows)
            chosen << (wholeHunk || row == "+X");
        QVERIFY(chosen.contains(true));

        QTemporaryDir scratch;
        // The reference copy gets git's own reverse apply of the same change, and the client's
        // discard must leave the real repository in that same state.
        const QString ref = copyOf(scratch, dir);
        const QByteArray diff = gitIn(ref, {"diff"});
        if (wholeHunk) {
            gitIn(ref, {"apply", "-R"}, diff);
        } else {
            const QStringList patch = LinePatch::build(hunk.header, hunk.rows, chosen, LinePatch::Discard);
            QStringList header = LinePatch::diffHeader(GitProcess::splitLines(diff));
            // For the intent-to-add file a plain a/ and b/ header replaces git's, so git apply -R
            // treats the partial patch as an edit of f.txt.
            if (fixture == "intent-to-add")
                header = QStringList{"--- a/f.txt", "+++ b/f.txt"};
            gitIn(ref, {"apply", "-R"}, ((header + patch).join("\n") + "\n").toUtf8());
        }
        // The reference must have changed; otherwise a discard that did nothing would still match
        // it.
        QVERIFY(gitState(ref) != gitState(dir));

        // The rows to discard are the positions of the chosen rows within the hunk, the same
        // numbering act takes in the other slots.
        QList<int> rows;
        for (int i = 0; i < chosen.size(); ++i)
            if (chosen.at(i))
                rows << i;
        act(git, f, LinePatch::Discard, rows);
        QVERIFY(idle(git));
        QCOMPARE(gitState(dir), gitState(ref));
        QVERIFY2(!caught->contains("[warning]"), qPrintable(caught->texts.join("\n")));
    }

    // Unstaging a file while git cannot write the index says why, as staging does,
    // and leaves the index as it was.
    void unstageReportsAnUnwritableIndex()
    {
        Repo repo;
        repo.commitFile("f.txt", "a\n", "base");
        repo.write("f.txt", "b\n");
        repo.git({"add", "--", "f.txt"});
        // An existing index.lock stops any git command that writes the index from taking the lock.
        writeFile(repo.path() + "/.git/index.lock", "");
        GitProcess git;
        git.workDir = repo.path();
        // Unstage first, then stage, each against the same lock. Both must report git's own error
        // text and leave the staged "b\n" in place.
        for (bool unstage : {true, false}) {
            caught->clear();
            if (unstage)
                git.runUnstageFiles({"f.txt"});
            else
                git.runStageFiles({"f.txt"});
            QVERIFY(idle(git));
            QVERIFY2(caught->contains("[critical] Error: fatal: Unable to create") && caught->contains("index.lock"),
                     qPrintable(caught->texts.join("\n")));
            QCOMPARE(index(repo, "f.txt"), QByteArray("b\n"));
        }
        // With the lock gone, the same unstage works and the committed "a\n" comes back.
        QFile::remove(repo.path() + "/.git/index.lock");
        git.runUnstageFiles({"f.txt"});
        QVERIFY(idle(git));
        QCOMPARE(index(repo, "f.txt"), QByteArray("a\n"));
    }

    // The discard's containment check, called directly.
    void containment_data()
    {
        // Each path is made to point inside the repository, outside it, through a link or at
        // nothing. "@repo" and "@outside" are replaced with real absolute paths before the call.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inside");
        QTest::newRow("plain file") << "f.txt" << true;
        QTest::newRow("in a folder") << "sub/g.txt" << true;
        // Pathspec magic and a parent folder only to other readers of the name.
        QTest::newRow("leading colon") << ":memo.txt" << true;
        QTest::newRow("leading dots") << "..memo.txt" << true;
        QTest::newRow("through a folder link") << "out/victim.txt" << false;
        QTest::newRow("dot dot") << "../victim.txt" << false;
        QTest::newRow("dot dot inside") << "sub/../../victim.txt" << false;
        QTest::newRow("absolute inside") << "@repo/f.txt" << false;
        QTest::newRow("absolute outside") << "@outside/victim.txt" << false;
        QTest::newRow("file link") << "link.txt" << false;
        // A missing file, a folder and an empty path count as refused too.
        QTest::newRow("missing") << "none.txt" << false;
        QTest::newRow("folder") << "sub" << false;
        QTest::newRow("empty") << "" << false;
    }

    void containment()
    {
        QFETCH(QString, path);
        QFETCH(bool, inside);
        QTemporaryDir top;
        const QString repo = top.path() + "/repo", outside = top.path() + "/outside";
        writeFile(repo + "/f.txt", "f\n");
        writeFile(repo + "/sub/g.txt", "g\n");
        writeFile(repo + "/:memo.txt", "m\n");
        writeFile(repo + "/..memo.txt", "m\n");
        writeFile(top.path() + "/victim.txt", "v\n");
        writeFile(outside + "/victim.txt", "v\n");
        // out links to the outside folder and link.txt links to f.txt. Both targets exist, yet a
        // path through either link is refused.
        QVERIFY(QFile::link(outside, repo + "/out"));
        QVERIFY(QFile::link(repo + "/f.txt", repo + "/link.txt"));
        path.replace("@repo", repo).replace("@outside", outside);
        QString error;
        QCOMPARE(LinePatch::insideRepository(repo, path, &error), inside);
        // An error text is set exactly when the path is refused.
        QCOMPARE(error.isEmpty(), inside);
    }

    // The user's own settings never reach the parsers.
    void userConfigDoesNotReachTheParsers()
    {
        QTemporaryDir home;
        const QString config = home.path() + "/.gitconfig";
        // Each setting would alter output the parsers read: decorated one-line logs, forced color,
        // an external diff tool, zero context, no a/ and b/ prefixes, quoted paths, short status
        // with branch line, and whitespace fixing on apply.
        writeFile(config, "[log]\n\tdecorate = full\n[format]\n\tpretty = oneline\n"
                          "[color]\n\tui = always\n\tdiff = always\n\tstatus = always\n"
                          "[diff]\n\texternal = /bin/true\n\tsuppressBlankEmpty = true\n\tcontext = 0\n\tnoprefix = true\n"
                          "[apply]\n\twhitespace = fix\n[status]\n\tbranch = true\n\tshort = true\n"
                          "[core]\n\tquotePath = true\n");
        qputenv("GIT_CONFIG_GLOBAL", config.toUtf8());
        GitProcess git; // takes its environment now
        // Reset right away so the Repo's own git calls run with an empty global config.
        qputenv("GIT_CONFIG_GLOBAL", "/dev/null");

        Repo repo;
        repo.commitFile("f.txt", "a\n\nb\n", "base");
        repo.git({"checkout", "-q", "-b", "side"});
        repo.commitFile("s.txt", "s\n", "side");
        repo.git({"checkout", "-q", "main"});
        repo.commitFile("m.txt", "m\n", "main");
        repo.git({"merge", "-q", "--no-edit", "side"});
        const QString merge = repo.head();
        // A blank context row, a trailing blank in the chosen line, a non-ASCII name.
        repo.write("f.txt", "a\nX \n\nb\nY\n");
        repo.write(QString::fromUtf8("ü.txt"), "u\n");
        git.workDir = repo.path();
        CommitChanges *c = read(git, repo.path());
        QVERIFY(c);
        QCOMPARE(summary(c->files), QStringList({"f.txt|M|unstaged", QString::fromUtf8("ü.txt|N|unstaged")}));
        // This exact hunk text needs three context lines, the blank row kept as a lone space and
        // no color codes, each of which the user's settings would change.
        QVERIFY2(find(c, "f.txt", false)->diff.contains("@@ -1,3 +1,5 @@\n a\n+X \n \n b\n+Y\n"),
                 qPrintable(find(c, "f.txt", false)->diff));
        // Row 1 is "+X " with its trailing blank. Whitespace fixing would strip that blank, so the
        // index must keep "X \n".
        act(git, find(c, "f.txt", false), LinePatch::Stage, {1});
        QVERIFY(idle(git));
        QCOMPARE(index(repo, "f.txt"), QByteArray("a\nX \n\nb\n"));
        QVERIFY2(!caught->contains("[warning]"), qPrintable(caught->texts.join("\n")));

        // A merge's details: its own log and its parents' diff.
        git.runCommitLog(repo.path(), merge);
        QVERIFY(idle(git));
        CommitChanges *details = git.changes.value(repo.path()).value(merge);
        QVERIFY(details);
        QVERIFY2(details->description.contains("Merge: "), qPrintable(details->description));
        // The merge's details list two files, and no escape byte from color=always is left in the
        // diff.
        QCOMPARE(details->files.size(), 2);
        QVERIFY(!details->files.first()->diff.contains("\x1b"));
    }

    // A sparse checkout with a new file outside its cone: no advice of git's on
    // a refresh, the index as it was, and the file's rows there to stage.
    void sparseCheckoutNewFileOutsideTheCone()
    {
        Repo repo;
        repo.write("in/a.txt", "a\n");
        repo.write("out/b.txt", "b\n");
        repo.write("top.txt", "top\n");
        repo.git({"add", "-A"});
        repo.git({"commit", "-q", "-m", "base"});
        repo.git({"sparse-checkout", "set", "--cone", "in"});
        // After the cone is set, out/b.txt is no longer in the work tree.
        QVERIFY(!QFile::exists(repo.path() + "/out/b.txt"));
        repo.write("out/new.txt", "new\nfile\n");
        repo.write("in/n.txt", "n\n");
        // -t adds a tag letter to each entry, so the snapshot also catches a changed skip-worktree
        // mark.
        const QString before = repo.git({"ls-files", "--stage", "-t"});
        GitProcess git;
        git.workDir = repo.path();
        CommitChanges *c = read(git, repo.path());
        QVERIFY(c);
        QCOMPARE(repo.git({"ls-files", "--stage", "-t"}), before);
        // Any advice git gives about the sparse checkout would mention sparse; none may reach the
        // messages.
        QVERIFY2(!caught->contains("sparse"), qPrintable(caught->texts.join("\n")));
        QCOMPARE(summary(c->files), QStringList({"in/n.txt|N|unstaged", "out/new.txt|N|unstaged"}));
        // The client's rows for the new file must equal those of git's own diff of the same file.
        QCOMPARE(gitRows(find(c, "out/new.txt", false)->diff),
                 gitRows(newFileDiff(repo, "out/new.txt")));
        act(git, find(c, "out/new.txt", false), LinePatch::Stage, {1});
        QVERIFY(idle(git));
        QCOMPARE(index(repo, "out/new.txt"), QByteArray("file\n"));
        QVERIFY2(!caught->contains("[warning]"), qPrintable(caught->texts.join("\n")));
    }

    // Children run in a session of their own, with no terminal to prompt on,
    // and keep the user's ssh settings.
    void childrenDetachedFromTheTerminal()
    {
        // Set before GitProcess is built; the last command checks that the value is passed on to
        // children.
        qputenv("SSH_AUTH_SOCK", "/tmp/agent.sock");
        GitProcess git;
        auto *r = new Request;
        r->path = QDir::tempPath();
        // With useGit false the commands run as given, each through sh, and their standard outputs
        // come back in order.
        r->useGit = false;
        // First command: the shell's pid and field 6 of its /proc stat line, its session id; equal
        // values mean it leads its own session. Second: opening /dev/tty fails without a
        // controlling terminal. Third: prints the inherited agent socket.
        r->commands = {{"sh", "-c", "echo $$; cut -d' ' -f6 /proc/$$/stat"},
                       {"sh", "-c", "(: </dev/tty) 2>/dev/null && echo tty || echo none"},
                       {"sh", "-c", "echo $SSH_AUTH_SOCK"}};
        QStringList out;
        // Captures out by reference. By the time idle returns, done must have run, since the
        // checks that follow need all three outputs.
        r->done = [&](Request *done) {
            for (const QByteArray &bytes : done->stdouts)
                out << QString::fromUtf8(bytes).simplified();
        };
        git.addRequest(r);
        QVERIFY(idle(git));
        QCOMPARE(out.size(), 3);
        const QStringList ids = out.at(0).split(' ');
        QCOMPARE(ids.size(), 2);
        QCOMPARE(ids.at(1), ids.at(0));
        QCOMPARE(out.at(1), QString("none"));
        QCOMPARE(out.at(2), QString("/tmp/agent.sock"));
    }
};

QTEST_MAIN(TstIndexExact)
#include "tst_indexexact.moc"
