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

class TstIndexExact : public QObject {
    Q_OBJECT
    std::unique_ptr<MessageCatcher> caught;

    static QByteArray index(const Repo &repo, const QString &file) { return gitBytes(repo.path(), {"show", ":" + file}); }

    // The diff pane as the commit pane holds it, acting through git.
    struct Pane : HunkWidget {
        explicit Pane(GitProcess &git)
        {
            setGitProcess(&git);
            resize(800, 600);
            show();
        }
    };

    // The pane over one record, as the commit pane shows it.
    static void showIn(HunkWidget &w, FileChanges *file)
    {
        QVERIFY(file);
        w.addDiff(file->staged ? "uncommitted-staged" : "uncommitted-unstaged", file->diff, file->filename);
    }

    // The pane's hunk buttons of one kind ("plusBlock", ...), in row order.
    static QList<QAbstractButton *> blockButtons(const HunkWidget &w, const QString &kind)
    {
        QList<QAbstractButton *> found;
        for (int r = 0; r < w.items.size(); ++r)
            for (int c = 2; c <= 3; ++c)
                if (auto *b = qobject_cast<QAbstractButton *>(w.view->indexWidget(w.model->index(r, c))))
                    if (b->objectName().startsWith(kind + ";"))
                        found << b;
        return found;
    }

    // The pane's line rows, and the rows of git's own hunks (no marker lines).
    static QStringList shownRows(const HunkWidget &w)
    {
        QStringList rows;
        for (const HunkItem *item : w.items)
            if (item->type != HunkType::Title)
                rows << item->text;
        return rows;
    }
    static QStringList gitRows(const QString &diff)
    {
        QStringList rows;
        for (const Hunk &h : hunksOf(diff))
            for (const QString &row : h.rows)
                if (!row.startsWith('\\'))
                    rows << row;
        return rows;
    }

    // git's diff of an untracked file against nothing (it exits 1: they differ).
    static QString newFileDiff(const Repo &repo, const QString &name)
    {
        int code = 0;
        return run(repo.path(), {"diff", "--no-index", "--", "/dev/null", name}, true, &code);
    }

    // A copy of a repository, where git alone takes the same step.
    struct Copy {
        QTemporaryDir dir;
        std::unique_ptr<Repo> repo;
        explicit Copy(const Repo &from)
        {
            run(dir.path(), {"cp", "-a", from.path() + "/.", dir.path()}, false);
            repo = std::make_unique<Repo>(dir.path());
        }
        QString git(const QStringList &args, const QByteArray &input = QByteArray()) const
        {
            return run(dir.path(), args, true, nullptr, input);
        }
    };

    // What stands at a path of the work tree: nothing, a link and its target, or a file and its bytes.
    static QString workEntry(const QString &repo, const QString &path)
    {
        const QFileInfo info(repo + "/" + path);
        if (info.isSymLink())
            return "link " + run(repo, {"readlink", path}, false);
        if (!info.exists())
            return "missing";
        return "file " + QString::fromUtf8(readFile(info.filePath()));
    }

    // Everything the next commit and the work tree hold, for comparing with git alone.
    static QString state(const QString &repo)
    {
        return run(repo, {"ls-files", "--stage"}) + run(repo, {"status", "--porcelain"}) + run(repo, {"diff", "--cached"});
    }

    // The sections of git's diff of one file, each with its "diff --git" line.
    static QStringList sectionsOf(const QString &diff)
    {
        QStringList sections;
        for (const QString &line : diff.split('\n', Qt::SkipEmptyParts)) {
            if (line.startsWith("diff --git "))
                sections << QString();
            if (!sections.isEmpty())
                sections.last() += line + "\n";
        }
        return sections;
    }

private slots:
    void initTestCase()
    {
        isolateGit();
        caught = std::make_unique<MessageCatcher>();
    }
    void cleanupTestCase() { caught.reset(); }
    void init() { caught->clear(); }

    // Reading leaves the index as it was: no intent-to-add mark, so merge, stash
    // and "commit -a" behave as without the client.
    void readingLeavesTheIndexAlone()
    {
        Repo repo;
        repo.commitFile("f.txt", "a\n", "base");
        repo.write(".env", "SECRET=1\n");
        repo.write("dir/new.txt", "one\ntwo\n");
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
        const QStringList names{"*.txt", "[ab].txt", ":(top)odd", "-n.txt", "a b.txt", "sub/deep.txt"};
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
            QVERIFY(!find(c, "skip.log", false));
            for (const QString &name : names) {
                FileChanges *f = find(c, name, false);
                QVERIFY2(f, qPrintable(name));
                QCOMPARE(f->status, QString("N"));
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
        repo.commitFile("l.txt", "caf\xe9\nna\xefve\n", "base");
        repo.write("l.txt", "caf\xe9\n\xfc" "ber\nna\xefve\nd\xe9j\xe0\n");
        GitProcess git;
        git.workDir = repo.path();
        act(git, find(read(git, repo.path()), "l.txt", false), LinePatch::Stage, {1});
        QVERIFY(idle(git));
        QCOMPARE(index(repo, "l.txt"), QByteArray("caf\xe9\n\xfc" "ber\nna\xefve\n"));

        act(git, find(read(git, repo.path()), "l.txt", false), LinePatch::Discard, {3});
        QVERIFY(idle(git));
        QCOMPARE(readFile(repo.path() + "/l.txt"), QByteArray("caf\xe9\n\xfc" "ber\nna\xefve\n"));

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
        for (int i = 0; i < 20; ++i)
            braces += "}\n";
        repo.commitFile("b.txt", braces, "base");
        QByteArray edited = braces;
        edited.insert(20, "X\n");
        repo.write("b.txt", edited);
        GitProcess git;
        git.workDir = repo.path();
        FileChanges *f = find(read(git, repo.path()), "b.txt", false);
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
        git.runReset("0123456789abcdef");
        QVERIFY(idle(git));
        QCOMPARE(index(repo, "f.txt"), QByteArray("staged\n"));
        QCOMPARE(repo.git({"status", "--porcelain"}), QString("M  f.txt\n"));
        QVERIFY(caught->contains("[warning] Error: cannot reset to \"0123456789abcdef\""));
    }

    // Status codes by table: every one lands in its tree, none is dropped.
    void everyStatusListed_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QStringList>("want");
        QTest::newRow("staged deletion") << QByteArray("D  gone.txt\0", 12) << QStringList{"gone.txt|R|staged"};
        QTest::newRow("unstaged deletion") << QByteArray(" D gone.txt\0", 12) << QStringList{"gone.txt|R|unstaged"};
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
        for (const char *code : {"UU", "AA", "DD", "AU", "UA", "DU", "UD"})
            QTest::newRow(code) << QByteArray(code) + " c.txt" + QByteArray(1, '\0') << QStringList{"c.txt|m|unstaged"};
        QTest::newRow("untracked, blank and ';' in name")
            << QByteArray("?? a b;c.txt\0", 13) << QStringList{"a b;c.txt|N|unstaged"};
        QTest::newRow("moved in the work tree onto an intent-to-add path")
            << QByteArray(" R b.txt\0a b.txt\0", 18) << QStringList{"a b.txt|R|unstaged", "b.txt|N|unstaged"};
        QTest::newRow("a rename's old name is no entry")
            << QByteArray("R  b\0M  a\0?? c\0", 15) << QStringList{"b|M|staged", "c|N|unstaged"};
    }

    void everyStatusListed()
    {
        QFETCH(QByteArray, status);
        QFETCH(QStringList, want);
        const QList<FileChanges *> files = GitProcess::parseUncommitted(status, {}, {});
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
        QVERIFY(find(c, "new.txt", true)->diff.contains("rename from old.txt"));
        QVERIFY(find(c, "gone.txt", false)->diff.contains("-g\n"));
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
        Pane w(git);
        CommitChanges *c = read(git, repo.path());
        // The pane is given the diff alone: the name comes from "--- a/", not "+++ /dev/null".
        w.addDiff("uncommitted-unstaged", find(c, "d.txt", false)->diff);
        QCOMPARE(w.fileLabel->text(), QString("d.txt"));
        act(git, find(c, "d.txt", false), LinePatch::Stage, {1});
        QVERIFY(idle(git));
        QCOMPARE(index(repo, "d.txt"), QByteArray("a\nc\n"));
        QVERIFY2(!caught->contains("[warning]"), qPrintable(caught->texts.join("\n")));

        w.addDiff("uncommitted-unstaged", find(read(git, repo.path()), "d.txt", false)->diff);
        QAbstractButton *stage = nullptr;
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
        act(git, find(c, "w.txt", false), LinePatch::Discard, {1});
        QVERIFY(idle(git));
        QCOMPARE(readFile(repo.path() + "/w.txt"), QByteArray("a\r\nb\r\nY\r\nc\r\n"));
        act(git, find(read(git, repo.path()), "w.txt", false), LinePatch::Stage);
        QVERIFY(idle(git));
        QCOMPARE(index(repo, "w.txt"), QByteArray("a\nb\nY\nc\n"));
        QVERIFY2(!caught->contains("[warning] Discard refused"), qPrintable(caught->texts.join("\n")));
    }

    // Staging one line carries no mode change along.
    void noModeLines()
    {
        Repo repo;
        repo.commitFile("run.sh", "a\nb\n", "base");
        repo.write("run.sh", "a\nX\nb\nY\n");
        QFile::setPermissions(repo.path() + "/run.sh", QFile::permissions(repo.path() + "/run.sh") | QFile::ExeOwner);
        GitProcess git;
        git.workDir = repo.path();
        act(git, find(read(git, repo.path()), "run.sh", false), LinePatch::Stage, {1});
        QVERIFY(idle(git));
        QCOMPARE(index(repo, "run.sh"), QByteArray("a\nX\nb\n"));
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
        repo.git({"merge", "side"}, &code);
        QVERIFY(code != 0);
        repo.write("a.txt", "o2\n");
        repo.git({"add", "--", "a.txt"});
        GitProcess git;
        git.workDir = repo.path();
        CommitChanges *c = read(git, repo.path());
        FileChanges *f = find(c, "f.txt", false);
        QVERIFY2(f, qPrintable(summary(c->files).join(", ")));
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
        QCOMPARE(QDir(repo.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{name});
    }

    // Where git converts the file (line endings, ident, a filter) or makes or
    // removes it whole (an intent-to-add file), a discard does what git apply
    // -R of the same patch does in a copy.
    void discardUnderConversionsMatchesGit_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("wholeHunk");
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
        if (fixture == "autocrlf mixed") {
            repo.git({"config", "core.autocrlf", "true"});
            repo.commitFile("f.txt", "a\nb\nc\nd\n", "the file");
            repo.write("f.txt", "a\r\nX\r\nb\nc\r\nd\n");
        } else if (fixture == "ident") {
            repo.write(".gitattributes", "f.txt ident\n");
            repo.commitFile("f.txt", "$Id$\na\nb\nc\n", "the file");
            QFile::remove(dir + "/f.txt");
            repo.git({"checkout", "--", "f.txt"});
            QByteArray work = readFile(dir + "/f.txt");
            QVERIFY2(work.startsWith("$Id: "), work.constData());
            repo.write("f.txt", work.replace("\na\n", "\na\nX\n"));
        } else if (fixture == "filter") {
            repo.git({"config", "filter.wrap.clean", "sed s/^W://"});
            repo.git({"config", "filter.wrap.smudge", "sed s/^/W:/"});
            repo.write(".gitattributes", "f.txt filter=wrap\n");
            repo.commitFile("f.txt", "a\nb\nc\n", "the file");
            QFile::remove(dir + "/f.txt");
            repo.git({"checkout", "--", "f.txt"});
            QCOMPARE(readFile(dir + "/f.txt"), QByteArray("W:a\nW:b\nW:c\n"));
            repo.write("f.txt", "W:a\nW:X\nW:b\nW:c\n");
        } else {
            repo.write("f.txt", "one\nX\ntwo\n");
            repo.git({"add", "--intent-to-add", "--", "f.txt"});
        }
        GitProcess git;
        git.workDir = dir;
        FileChanges *f = find(read(git, dir), "f.txt", false);
        QVERIFY(f);
        const Hunk hunk = hunksOf(f->diff).value(0);
        QList<bool> chosen;
        for (const QString &row : hunk.rows)
            chosen << (wholeHunk || row == "+X");
        QVERIFY(chosen.contains(true));

        QTemporaryDir scratch;
        const QString ref = copyOf(scratch, dir);
        const QByteArray diff = gitIn(ref, {"diff"});
        if (wholeHunk) {
            gitIn(ref, {"apply", "-R"}, diff);
        } else {
            const QStringList patch = LinePatch::build(hunk.header, hunk.rows, chosen, LinePatch::Discard);
            QStringList header = LinePatch::diffHeader(GitProcess::splitLines(diff));
            if (fixture == "intent-to-add")
                header = QStringList{"--- a/f.txt", "+++ b/f.txt"};
            gitIn(ref, {"apply", "-R"}, ((header + patch).join("\n") + "\n").toUtf8());
        }
        QVERIFY(gitState(ref) != gitState(dir));

        QList<int> rows;
        for (int i = 0; i < chosen.size(); ++i)
            if (chosen.at(i))
                rows << i;
        act(git, f, LinePatch::Discard, rows);
        QVERIFY(idle(git));
        QCOMPARE(gitState(dir), gitState(ref));
        QVERIFY2(!caught->contains("[warning]"), qPrintable(caught->texts.join("\n")));
    }

    // A submodule's change is staged and unstaged whole from its hunk or its
    // "+Subproject commit" line, as "git add" and "git reset" do; its discard
    // is refused with the reason.
    void submoduleStagedWhole()
    {
        Repo sub;
        sub.commitFile("s.txt", "1\n", "sub one");
        Repo repo;
        repo.commitFile("base.txt", "base\n", "base");
        repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", "--", sub.path(), "sub"});
        repo.git({"commit", "-q", "-m", "with sub"});
        const QString inner = repo.path() + "/sub";
        run(inner, {"config", "user.name", "Test Author"});
        run(inner, {"config", "user.email", "author@example.com"});
        writeFile(inner + "/s.txt", "2\n");
        run(inner, {"commit", "-q", "-a", "-m", "sub two"});
        GitProcess git;
        git.workDir = repo.path();
        for (const QString &step : {"stage line", "unstage line", "stage hunk", "unstage hunk", "discard hunk"}) {
            const bool staged = step.startsWith("unstage");
            FileChanges *f = find(read(git, repo.path()), "sub", staged);
            QVERIFY2(f, qPrintable(step));
            QVERIFY2(f->diff.contains("+Subproject commit "), qPrintable(f->diff));
            QTemporaryDir scratch;
            const QString ref = copyOf(scratch, repo.path());
            if (step.startsWith("stage"))
                gitIn(ref, {"add", "--", "sub"});
            else if (staged)
                gitIn(ref, {"reset", "-q", "HEAD", "--", "sub"});
            caught->clear();
            const Hunk hunk = hunksOf(f->diff).value(0);
            const int plus = hunk.rows.indexOf(QRegularExpression("^\\+Subproject commit .*"));
            act(git, f, step.startsWith("stage") ? LinePatch::Stage : staged ? LinePatch::Unstage : LinePatch::Discard,
                step.endsWith("line") ? QList<int>{plus} : QList<int>{});
            QVERIFY(idle(git));
            QCOMPARE(gitState(repo.path()), gitState(ref));
            if (step.startsWith("discard"))
                QVERIFY2(caught->contains("[warning] Nothing done for sub: a submodule's change is discarded in the "
                                          "submodule itself"),
                         qPrintable(caught->texts.join("\n")));
            else
                QVERIFY2(!caught->contains("[warning]"), qPrintable(caught->texts.join("\n")));
        }
    }

    // Unstaging a file while git cannot write the index says why, as staging does,
    // and leaves the index as it was.
    void unstageReportsAnUnwritableIndex()
    {
        Repo repo;
        repo.commitFile("f.txt", "a\n", "base");
        repo.write("f.txt", "b\n");
        repo.git({"add", "--", "f.txt"});
        writeFile(repo.path() + "/.git/index.lock", "");
        GitProcess git;
        git.workDir = repo.path();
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
        QFile::remove(repo.path() + "/.git/index.lock");
        git.runUnstageFiles({"f.txt"});
        QVERIFY(idle(git));
        QCOMPARE(index(repo, "f.txt"), QByteArray("a\n"));
    }

    // The discard's containment check, called directly.
    void containment_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inside");
        QTest::newRow("plain file") << "f.txt" << true;
        QTest::newRow("in a folder") << "sub/g.txt" << true;
        QTest::newRow("through a folder link") << "out/victim.txt" << false;
        QTest::newRow("dot dot") << "../victim.txt" << false;
        QTest::newRow("dot dot inside") << "sub/../../victim.txt" << false;
        QTest::newRow("absolute inside") << "@repo/f.txt" << false;
        QTest::newRow("absolute outside") << "@outside/victim.txt" << false;
        QTest::newRow("file link") << "link.txt" << false;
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
        writeFile(top.path() + "/victim.txt", "v\n");
        writeFile(outside + "/victim.txt", "v\n");
        QVERIFY(QFile::link(outside, repo + "/out"));
        QVERIFY(QFile::link(repo + "/f.txt", repo + "/link.txt"));
        path.replace("@repo", repo).replace("@outside", outside);
        QString error;
        QCOMPARE(LinePatch::insideRepository(repo, path, &error), inside);
        QCOMPARE(error.isEmpty(), inside);
    }

    // The user's own settings never reach the parsers.
    void userConfigDoesNotReachTheParsers()
    {
        QTemporaryDir home;
        const QString config = home.path() + "/.gitconfig";
        writeFile(config, "[log]\n\tdecorate = full\n[format]\n\tpretty = oneline\n"
                          "[color]\n\tui = always\n\tdiff = always\n\tstatus = always\n"
                          "[diff]\n\texternal = /bin/true\n\tsuppressBlankEmpty = true\n\tcontext = 0\n\tnoprefix = true\n"
                          "[apply]\n\twhitespace = fix\n[status]\n\tbranch = true\n\tshort = true\n"
                          "[core]\n\tquotePath = true\n");
        qputenv("GIT_CONFIG_GLOBAL", config.toUtf8());
        GitProcess git; // takes its environment now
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
        QVERIFY2(find(c, "f.txt", false)->diff.contains("@@ -1,3 +1,5 @@\n a\n+X \n \n b\n+Y\n"),
                 qPrintable(find(c, "f.txt", false)->diff));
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
        QCOMPARE(details->files.size(), 2);
        QVERIFY(!details->files.first()->diff.contains("\x1b"));
    }

    // A file moved in the work tree (mv, not "git mv") and edited is a deletion
    // and a new file, as status lists them; their hunks stage as "git add -A" does.
    void movedInTheWorkTree_data()
    {
        QTest::addColumn<bool>("intentToAdd");
        QTest::newRow("new path untracked") << false;
        QTest::newRow("new path intent-to-add") << true;
    }

    void movedInTheWorkTree()
    {
        QFETCH(bool, intentToAdd);
        Repo repo;
        repo.commitFile("a.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", "base");
        QVERIFY(QFile::rename(repo.path() + "/a.txt", repo.path() + "/b.txt"));
        // Alike enough for git to pair them as a rename.
        repo.write("b.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\nx\n");
        if (intentToAdd)
            repo.git({"add", "--intent-to-add", "--", "b.txt"});
        Copy copy(repo);
        copy.git({"add", "-A"});
        GitProcess git;
        git.workDir = repo.path();
        CommitChanges *c = read(git, repo.path());
        QVERIFY(c);
        QCOMPARE(summary(c->files), QStringList({"a.txt|R|unstaged", "b.txt|N|unstaged"}));
        QCOMPARE(gitRows(find(c, "a.txt", false)->diff), gitRows(repo.git({"diff", "--", "a.txt"})));
        QCOMPARE(gitRows(find(c, "b.txt", false)->diff),
                 gitRows(newFileDiff(repo, "b.txt")));
        QCOMPARE(gitRows(find(c, "b.txt", false)->diff).size(), 11);

        Pane w(git);
        for (const QString name : {"b.txt", "a.txt"}) {
            showIn(w, find(read(git, repo.path()), name, false));
            QCOMPARE(blockButtons(w, "plusBlock").size(), 1);
            blockButtons(w, "plusBlock").first()->click();
            QVERIFY(idle(git));
        }
        QCOMPARE(state(repo.path()), state(copy.dir.path()));
        QVERIFY2(!caught->contains("[warning]"), qPrintable(caught->texts.join("\n")));
    }

    // A type change (symbolic link <-> file) is one record of git's two sections:
    // no header line is a row, and each hunk's buttons act on its own section
    // as git does with that section alone.
    void typeChange_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("link becomes a file") << "link";
        QTest::newRow("file becomes a link") << "f";
    }

    void typeChange()
    {
        QFETCH(QString, path);
        Repo repo;
        repo.write("t.txt", "target\n");
        repo.write("f", "a\nb\n");
        run(repo.path(), {"ln", "-s", "t.txt", "link"}, false);
        repo.git({"add", "-A"});
        repo.git({"commit", "-q", "-m", "base"});
        QFile::remove(repo.path() + "/" + path);
        if (path == "link")
            repo.write("link", "now a file\nof two lines\n");
        else
            run(repo.path(), {"ln", "-s", "t.txt", "f"}, false);
        QCOMPARE(repo.git({"status", "--porcelain"}), " T " + path + "\n");
        const QString gitDiff = repo.git({"diff", "--", path});
        const QStringList sections = sectionsOf(gitDiff);
        QCOMPARE(sections.size(), 2);

        GitProcess git;
        git.workDir = repo.path();
        CommitChanges *c = read(git, repo.path());
        QCOMPARE(summary(c->files), QStringList({path + "|M|unstaged"}));
        Pane w(git);
        showIn(w, find(c, path, false));
        QCOMPARE(shownRows(w), gitRows(gitDiff));
        QCOMPARE(blockButtons(w, "plusBlock").size(), 2);

        // Stage Hunk of the old type's deletion, then of the new type, now a new file.
        Copy copy(repo);
        copy.git({"apply", "--cached"}, sections.at(0).toUtf8());
        blockButtons(w, "plusBlock").first()->click();
        QVERIFY(idle(git));
        QCOMPARE(state(repo.path()), state(copy.dir.path()));
        showIn(w, find(read(git, repo.path()), path, false));
        blockButtons(w, "plusBlock").first()->click();
        QVERIFY(idle(git));
        copy.git({"add", "--", path});
        QCOMPARE(state(repo.path()), state(copy.dir.path()));
        QVERIFY2(!caught->contains("[warning]"), qPrintable(caught->texts.join("\n")));

        // The staged type change likewise: Unstage Hunk of the new type.
        const QString stagedDiff = repo.git({"diff", "--cached", "--", path});
        QCOMPARE(sectionsOf(stagedDiff).size(), 2);
        showIn(w, find(read(git, repo.path()), path, true));
        QCOMPARE(shownRows(w), gitRows(stagedDiff));
        QCOMPARE(blockButtons(w, "minusBlock").size(), 2);
        blockButtons(w, "minusBlock").last()->click();
        QVERIFY(idle(git));
        copy.git({"apply", "-R", "--cached"}, sectionsOf(stagedDiff).at(1).toUtf8());
        QCOMPARE(state(repo.path()), state(copy.dir.path()));
        QVERIFY2(!caught->contains("[warning]"), qPrintable(caught->texts.join("\n")));

        // Discard Hunk: the old type is not put back over the new one; the new
        // type's hunk takes it away, as "git apply -R" does.
        repo.git({"reset", "-q"});
        const QString changed = workEntry(repo.path(), path);
        showIn(w, find(read(git, repo.path()), path, false));
        QCOMPARE(blockButtons(w, "discardBlock").size(), 2);
        blockButtons(w, "discardBlock").first()->click();
        QVERIFY(answerLossQuestion("Discard", true));
        QVERIFY(idle(git));
        QCOMPARE(workEntry(repo.path(), path), changed);
        QVERIFY(caught->contains("[warning]"));
        showIn(w, find(read(git, repo.path()), path, false));
        blockButtons(w, "discardBlock").last()->click();
        QVERIFY(answerLossQuestion("Discard", true));
        QVERIFY(idle(git));
        copy.git({"reset", "-q"});
        copy.git({"apply", "-R"}, sections.at(1).toUtf8());
        QCOMPARE(workEntry(repo.path(), path), QString("missing"));
        QCOMPARE(workEntry(copy.dir.path(), path), QString("missing"));
        QCOMPARE(state(repo.path()), state(copy.dir.path()));
    }

    // The user's diff.submodule=log would join a submodule's summary to the
    // file before it: the client reads the short form, one section each.
    void submoduleUnderDiffSubmoduleLog()
    {
        Repo sub;
        sub.commitFile("s.txt", "s\n", "sub one");
        Repo repo;
        repo.commitFile("a.txt", "a\n", "base");
        repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", sub.path(), "sub"});
        repo.git({"commit", "-q", "-m", "with sub"});
        Repo inner(repo.path() + "/sub");
        inner.commitFile("t.txt", "t\n", "sub two");
        repo.write("a.txt", "a\nb\n");
        const std::unique_ptr<GitProcess> git = gitWithUserConfig("[diff]\n\tsubmodule = log\n");
        git->workDir = repo.path();
        CommitChanges *c = read(*git, repo.path());
        QVERIFY(c);
        QCOMPARE(summary(c->files), QStringList({"a.txt|M|unstaged", "sub|M|unstaged"}));
        const QString own = repo.git({"diff", "--", "a.txt"});
        QCOMPARE(find(c, "a.txt", false)->diff, own.mid(own.indexOf('\n') + 1));
        QVERIFY2(find(c, "sub", false)->diff.contains("+Subproject commit " + inner.git({"rev-parse", "HEAD"})),
                 qPrintable(find(c, "sub", false)->diff));

        Pane w(*git);
        showIn(w, find(c, "a.txt", false));
        blockButtons(w, "plusBlock").first()->click();
        QVERIFY(idle(*git));
        QCOMPARE(index(repo, "a.txt"), QByteArray("a\nb\n"));
        QVERIFY2(!caught->contains("[warning]"), qPrintable(caught->texts.join("\n")));

        // A commit's details likewise.
        repo.git({"commit", "-q", "-a", "-m", "both"});
        git->runCommitLog(repo.path(), repo.head());
        QVERIFY(idle(*git));
        CommitChanges *details = git->changes.value(repo.path()).value(repo.head());
        QVERIFY(details);
        QCOMPARE(details->files.size(), 2);
        QCOMPARE(details->files.first()->diff, QString("+++ b/a.txt\n@@ -1 +1,2 @@\n a\n+b\n"));
    }

    // Unstage Hunk of a staged rename with edits: the re-read sees the rename as
    // the pane did; the hunk's edit leaves the index, the rename stays staged.
    void stagedRenameUnstageHunk_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("plain names") << "old.txt" << "new.txt";
        QTest::newRow("blanks") << "old name.txt" << "new name.txt";
        QTest::newRow("names git quotes") << "old\"q.txt" << "tab\tname.txt";
    }

    void stagedRenameUnstageHunk()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        Repo repo;
        repo.commitFile(from, "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", "base");
        repo.git({"mv", "--", from, to});
        repo.write(to, "1\n2\nX\n3\n4\n5\n6\n7\n8\n9\n10\nY\n");
        repo.git({"add", "--", to});
        QString renamed = QString("R  %1%2%3%2").arg(to, QChar(0), from);
        QCOMPARE(repo.git({"status", "--porcelain", "-z"}), renamed);
        GitProcess git;
        git.workDir = repo.path();
        FileChanges *f = find(read(git, repo.path()), to, true);
        QVERIFY(f);
        QVERIFY2(f->diff.contains("rename from "), qPrintable(f->diff));
        const QList<Hunk> hunks = hunksOf(f->diff);
        QCOMPARE(hunks.size(), 2);
        QByteArray expected;
        QVERIFY(applyChosen(index(repo, to), hunks.first().header, hunks.first().rows,
                            QList<bool>(hunks.first().rows.size(), true), false, &expected));

        Pane w(git);
        showIn(w, f);
        QCOMPARE(blockButtons(w, "minusBlock").size(), 2);
        blockButtons(w, "minusBlock").first()->click();
        QVERIFY(idle(git));
        QVERIFY2(!caught->contains("[warning]"), qPrintable(caught->texts.join("\n")));
        QCOMPARE(index(repo, to), expected);
        QCOMPARE(repo.git({"ls-files", "--", from}), QString());
        QCOMPARE(repo.git({"status", "--porcelain", "-z"}), QString(renamed).replace(0, 2, "RM"));
        QCOMPARE(readFile(repo.path() + "/" + to), QByteArray("1\n2\nX\n3\n4\n5\n6\n7\n8\n9\n10\nY\n"));

        // The other hunk too, read again: nothing of the edits stays staged.
        showIn(w, find(read(git, repo.path()), to, true));
        blockButtons(w, "minusBlock").first()->click();
        QVERIFY(idle(git));
        QCOMPARE(index(repo, to), QByteArray("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n"));
        QCOMPARE(repo.git({"status", "--porcelain", "-z"}), renamed.replace(0, 2, "RM"));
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
        QVERIFY(!QFile::exists(repo.path() + "/out/b.txt"));
        repo.write("out/new.txt", "new\nfile\n");
        repo.write("in/n.txt", "n\n");
        const QString before = repo.git({"ls-files", "--stage", "-t"});
        GitProcess git;
        git.workDir = repo.path();
        CommitChanges *c = read(git, repo.path());
        QVERIFY(c);
        QCOMPARE(repo.git({"ls-files", "--stage", "-t"}), before);
        QVERIFY2(!caught->contains("sparse"), qPrintable(caught->texts.join("\n")));
        QCOMPARE(summary(c->files), QStringList({"in/n.txt|N|unstaged", "out/new.txt|N|unstaged"}));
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
        qputenv("SSH_AUTH_SOCK", "/tmp/agent.sock");
        GitProcess git;
        auto *r = new Request;
        r->path = QDir::tempPath();
        r->useGit = false;
        r->commands = {{"sh", "-c", "echo $$; cut -d' ' -f6 /proc/$$/stat"},
                       {"sh", "-c", "(: </dev/tty) 2>/dev/null && echo tty || echo none"},
                       {"sh", "-c", "echo $SSH_AUTH_SOCK"}};
        QStringList out;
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
