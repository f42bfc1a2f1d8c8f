// Commit details read from real commits into the details cache.
#include "bigShapes.h"
#include "commitInfo.h"
#include "gitProcess.h"
#include "movedFiles.h"
#include "testSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace TestSupport;

// Tests GitProcess's reading of commit details against real git: a shared repository is built once
// in initTestCase and freed in cleanupTestCase, while most cases read it through a fresh
// GitProcess so that the details cache starts empty.
class TstCommitDetails : public QObject {
    Q_OBJECT

    Repo *repo = nullptr;
    // Ids set by initTestCase: base holds four files, changed holds eleven file changes, sideTip
    // is the one commit on "side", and mergeId merges side into main with --no-ff.
    QString base, changed, mergeId, sideTip;

    // Matches on the stored filename, which keeps git's "a/" or "b/" prefix, so callers pass it
    // with the prefix; gives nullptr when no file matches, which callers check.
    static FileChanges *find(CommitChanges *c, const QString &name)
    {
        for (FileChanges *f : c->files)
            if (f->filename == name)
                return f;
        return nullptr;
    }

    // Queues the read, then waits for the queue to go idle; returns nullptr on a timeout, or when
    // no record was kept for the id, as after a failed read.
    CommitChanges *load(GitProcess &git, const QString &id)
    {
        git.runCommitLog(repo->path(), id);
        if (!waitFor([&] { return git.isIdle(); }))
            return nullptr;
        return git.changes.value(repo->path()).value(id);
    }

    // A record as text: its header, then each file's fields and diff.
    static QString dump(const CommitChanges *c)
    {
        // A missing record dumps as "none", so two runs that both kept nothing still compare equal
        // instead of dereferencing null.
        if (!c)
            return "none";
        QString out = c->description + "\n";
        // Each file adds its name, status and staged flag, then its diff; diffs end with a
        // newline, so the next file's fields start a line of their own.
        for (const FileChanges *f : c->files)
            out += QString("%1|%2|%3\n%4").arg(f->filename, f->status).arg(f->staged).arg(f->diffText());
        return out;
    }
    static QString dump(const QList<CommitInfo *> &rows)
    {
        QString out;
        // One '|'-joined line per row, current as 0 or 1, so two parses of the same history
        // compare as one string.
        for (const CommitInfo *r : rows)
            out += QStringList{r->hash, r->author, r->date, r->description, r->parents.join(' '),
                               r->branches.join(' '), r->tags.join(' '), QString::number(r->current)}
                       .join('|') +
                   "\n";
        return out;
    }

    // The request just queued and every follow-up of the same name (a merge's
    // diff): their parse runs as the queue runs it (and the thread it ran on is
    // noted), or is taken away so that the completion parses the output itself.
    static void steerParse(GitProcess &git, Request *r, bool prepare, QList<bool> *onWorker)
    {
        // A failed check here returns only from this helper; the caller then tests
        // QTest::currentTestFailed to stop the case.
        QVERIFY2(r->prepare, "no parse before the completion");
        if (!prepare) {
            // With prepare emptied, nothing parses before the completion, so the completion must
            // parse the raw output itself: the direct run.
            r->prepare = {};
        } else {
            // The old prepare is captured by value before r->prepare is replaced, so the wrapper
            // can still run it after noting whether it ran off the application's thread.
            r->prepare = [work = r->prepare, onWorker](Request &done) {
                onWorker->append(QThread::currentThread() != QCoreApplication::instance()->thread());
                work(done);
            };
        }
        // The name is copied so the done hook can still compare against it after this request is
        // gone.
        const QString name = r->name;
        // After this request completes, a next queued request of the same name, such as a merge's
        // follow-up diff, is steered the same way, so a whole chain parses on one path; git is
        // captured by reference and must outlive the queue, which callers ensure by waiting until
        // idle.
        r->done = [&git, prepare, onWorker, name](Request *) {
            if (Request *next = git.requests.value(git.currentRequest + 1); next && next->name == name)
                steerParse(git, next, prepare, onWorker);
        };
    }

    // One repository for the big cases: a new file of 20,000 rows, a file of
    // 2,000 hunks, a message of 20,000 lines and a merge of a big side.
    std::unique_ptr<Repo> big;
    // Filled by makeBig: the row name ("big", "hunks", "message", "merge") to that commit's id.
    QHash<QString, QString> bigIds;
    // Built lazily by the first data row that needs it and kept in a member, so the four rows
    // share one repository.
    void makeBig()
    {
        big = std::make_unique<Repo>();
        // Each row is about 27 bytes ("row 123 of a big new file\n"), so 20,000 rows come to
        // roughly half a megabyte.
        QByteArray rows, message = "long message\n\n";
        for (int i = 0; i < 20000; ++i) {
            rows += "row " + QByteArray::number(i) + " of a big new file\n";
            message += "line " + QByteArray::number(i) + " of the message\n";
        }
        big->commitFile("seed.txt", rows, "seed");
        // The seed commit; the side branch starts here, so the merge brings side.txt in against
        // main's later commits.
        const QString start = big->head();
        bigIds["big"] = big->commitFile("big.txt", rows, "big");
        QByteArray every = rows;
        // Rows 0, 10, 20 and so on up to 19990 change; nine unchanged rows between changes exceed
        // twice git's default three lines of context, so each change stays its own hunk, 2,000 in
        // all.
        for (int i = 0; i < 2000; ++i) {
            const QByteArray from = "row " + QByteArray::number(i * 10) + " of";
            // Only the "row N of" prefix is replaced, by itself plus " a changed", so row 0
            // becomes "row 0 of a changed a big new file".
            every.replace(every.indexOf(from + " a big"), from.size(), from + " a changed");
        }
        bigIds["hunks"] = big->commitFile("seed.txt", every, "hunks");
        big->write("small.txt", "x\n");
        big->git({"add", "small.txt"});
        // The message file sits inside .git, so it never shows as a work tree file; commit -F
        // reads the message from it.
        writeFile(big->path() + "/.git/long-message", message);
        big->git({"commit", "-q", "-F", big->path() + "/.git/long-message"});
        bigIds["message"] = big->head();
        big->git({"checkout", "-q", "-b", "side", start});
        big->commitFile("side.txt", rows, "side");
        big->git({"checkout", "-q", "main"});
        // --no-ff makes a merge commit with two parents even where a fast-forward would do.
        big->git({"merge", "-q", "--no-ff", "-m", "Merge side", "side"});
        bigIds["merge"] = big->head();
    }

private slots:
    // Builds base, then changed on top of it, then a side branch from base merged back into main.
    void initTestCase()
    {
        isolateGit();
        repo = new Repo();
        repo->write("modified.txt", "one\ntwo\nthree\n");
        repo->write("removed.txt", "gone\n");
        QByteArray longText;
        for (int i = 0; i < 40; ++i)
            longText += "line " + QByteArray::number(i) + " of a file that moves\n";
        repo->write("old.txt", longText);
        // The length is given because the literal holds NUL bytes and would otherwise be cut at
        // the first one: 1 + 4 + 1 + 4 = 10 bytes.
        repo->write("gone.bin", QByteArray("\x00gone\x00away", 10));
        repo->git({"add", "-A"});
        repo->git({"commit", "-q", "-m", "base"});
        base = repo->head();

        repo->write("modified.txt", "one\n2\nthree\n");
        repo->git({"rm", "-q", "removed.txt", "gone.bin"});
        // Six bytes with NULs; made executable below so git records mode 100755, which the "binary
        // executable new" row expects.
        repo->write("prog.bin", QByteArray("\x7f\x00ELF\x00", 6));
        QFile prog(repo->path() + "/prog.bin");
        prog.setPermissions(prog.permissions() | QFile::ExeOwner | QFile::ExeUser);
        // Forty lines plus one appended line keep the moved file similar enough for git to see a
        // rename with a change.
        repo->git({"mv", "old.txt", "new.txt"});
        repo->write("new.txt", longText + "one more line\n");
        repo->write("added.txt", "fresh\n");
        repo->write("empty.txt", "");
        repo->write("bin.dat", QByteArray("\x00\x01\x02\x00binary", 10));
        // A path with a blank and, next, one with a tab test how paths are read back from git's
        // diff headers.
        repo->write("my dir/my file.txt", "blanks\n");
        repo->write("tab\tname.txt", "tab\n");
        // A committed patch: its own "diff --git" lines are content, not sections.
        repo->write("fix.patch", "diff --git a/x b/x\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n-a\n+b\n");
        repo->git({"add", "-A"});
        // A message whose body holds lines that look like a section start and a merge header; git
        // indents message lines in the log, which headerEndsAtTheFirstSection relies on.
        repo->git({"commit", "-q", "-m", "changes\n\ndiff --git a/fake b/fake\nMerge: not a merge\n"});
        changed = repo->head();

        repo->git({"checkout", "-q", "-b", "side", base});
        repo->commitFile("side.txt", "side\n", "side work");
        sideTip = repo->head();
        repo->git({"checkout", "-q", "main"});
        repo->git({"merge", "-q", "--no-ff", "-m", "Merge branch side", "side"});
        mergeId = repo->head();
    }
    void cleanupTestCase() { delete repo; }

    // name keeps git's prefix, status is N for new, M for modified or moved, R for removed;
    // diffStart is checked only as a prefix of the stored diff.
    void filesOfACommit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("diffStart");
        QTest::newRow("added") << "b/added.txt" << "N" << "+++ b/added.txt\n@@ -0,0 +1 @@\n+fresh\n";
        // A three-line file with its middle line changed gives one hunk of three lines on each
        // side: @@ -1,3 +1,3 @@.
        QTest::newRow("modified") << "a/modified.txt" << "M" << "+++ b/modified.txt\n@@ -1,3 +1,3 @@\n";
        QTest::newRow("removed") << "a/removed.txt" << "R" << "+++ /dev/null\n@@ -1 +0,0 @@\n-gone\n";
        QTest::newRow("renamed and changed") << "b/new.txt" << "M" << "+++ b/new.txt\n";
        QTest::newRow("empty new") << "b/empty.txt" << "N" << "new file mode 100644\nindex ";
        QTest::newRow("binary new") << "b/bin.dat" << "N" << "new file mode 100644\nindex ";
        QTest::newRow("binary removed") << "b/gone.bin" << "R" << "deleted file mode 100644\n";
        QTest::newRow("binary executable new") << "b/prog.bin" << "N" << "new file mode 100755\n";
        // git ends a ---/+++ path that holds a blank with a tab; the trailing "\t" must survive
        // into the stored diff.
        QTest::newRow("blanks kept") << "b/my dir/my file.txt" << "N" << "+++ b/my dir/my file.txt\t\n";
        // git quotes a path holding a tab and escapes it in the +++ line, while the stored name
        // holds the real tab.
        QTest::newRow("quoted path") << "b/tab\tname.txt" << "N" << "+++ \"b/tab\\tname.txt\"\n";
        // fix.patch has six lines, hence +1,6, and its first line stays diff content rather than
        // starting a section.
        QTest::newRow("patch file whole") << "b/fix.patch" << "N" << "+++ b/fix.patch\n@@ -0,0 +1,6 @@\n+diff --git a/x b/x\n";
    }
    // Each row reads the changed commit anew; committed files are never marked staged, and every
    // diff ends with a newline.
    void filesOfACommit()
    {
        QFETCH(QString, name);
        QFETCH(QString, status);
        QFETCH(QString, diffStart);
        GitProcess git;
        CommitChanges *c = load(git, changed);
        QVERIFY(c);
        QCOMPARE(c->files.size(), 11);
        FileChanges *f = find(c, name);
        QVERIFY2(f, qPrintable(name));
        QCOMPARE(f->status, status);
        QVERIFY(!f->staged);
        QVERIFY2(f->diffText().startsWith(diffStart), qPrintable(f->diffText()));
        QVERIFY(f->diffText().endsWith('\n'));
    }

    // Files moved in a commit are listed by the path git names for them, with
    // the path each came from, whatever the user's diff.renames says; each
    // carries git's own diff of it (after its "--- " line, or after its
    // "diff --git" line where it has none).
    void movedFilesByTheirNewPath_data()
    {
        // Each row runs under a different user git config, and the listing must not change with
        // it.
        QTest::addColumn<QByteArray>("config");
        QTest::newRow("no settings") << QByteArray();
        QTest::newRow("diff.renames false") << QByteArray("[diff]\n\trenames = false\n");
        QTest::newRow("diff.renames copies") << QByteArray("[diff]\n\trenames = copies\n");
    }
    void movedFilesByTheirNewPath()
    {
        QFETCH(QByteArray, config);
        Repo moved;
        // want is git's own listing as "path|status|from", seven moves including a non-ASCII path
        // and a tab in a name, both unquoted.
        const QString id = MovedFiles::commitMoves(moved);
        const QStringList want = MovedFiles::byGit(moved, id);
        QCOMPARE(want.size(), 7);
        QVERIFY2(want.contains("docs/notes/SQL 语法.md|M|notes/SQL.md"), qPrintable(want.join('\n')));
        QVERIFY(want.contains("moved\ttab.txt|M|tab\tname.txt"));

        const std::unique_ptr<GitProcess> git = gitWithUserConfig(config);
        git->runCommitLog(moved.path(), id);
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        CommitChanges *c = git->changes.value(moved.path()).value(id);
        QVERIFY(c);
        QStringList got;
        for (const FileChanges *f : c->files)
            got << f->filename.mid(2) + "|" + f->status + "|" + f->movedFrom;
        QCOMPARE(got, want);

        // git's sections of the same diff, in the same order.
        const QStringList lines =
            ByteText::decodeLines(gitBytes(moved.path(), {"-c", "core.quotePath=false", "diff-tree", "-p", "-r", "-M", "--no-color", id}));
        QList<QStringList> sections;
        for (const QString &line : lines.mid(1)) {
            if (line.startsWith("diff --git "))
                sections.append(QStringList());
            // Assumes the first kept line starts a section, which holds when diff-tree prints at
            // least one change.
            sections.last().append(line);
        }
        QCOMPARE(sections.size(), c->files.size());
        for (int i = 0; i < sections.size(); ++i) {
            const QStringList &section = sections.at(i);
            // from is the line after the last "--- " before the first hunk, else 1, the line after
            // "diff --git"; for "diff --git", "index", "--- a/x", "+++ b/x", "@@…", from is 3, so
            // the text starts at "+++ b/x".
            int from = 1;
            for (int k = 1; k < section.size() && !section.at(k).startsWith("@@"); ++k)
                if (section.at(k).startsWith("--- "))
                    from = k + 1;
            QCOMPARE(c->files.at(i)->diffText(), section.mid(from).join('\n') + '\n');
        }
    }

    void headerEndsAtTheFirstSection()
    {
        GitProcess git;
        CommitChanges *c = load(git, changed);
        QVERIFY(c);
        // The message's own "diff --git" and "Merge: " lines are indented: header, not a merge.
        QVERIFY(c->description.startsWith("commit " + repo->git({"rev-parse", changed}).trimmed() + "\n"));
        QVERIFY(c->description.contains("\n    diff --git a/fake b/fake\n"));
        QVERIFY(c->description.contains("\n    Merge: not a merge\n"));
        QVERIFY(!c->description.contains("diff --git a/added.txt"));
        QVERIFY(c->description.endsWith("\n"));
        const FileChanges *patch = find(c, "b/fix.patch");
        QVERIFY(patch);
        // The patch's own header lines appear as added lines, "+--- a/x" and "++++ b/x", inside
        // fix.patch's diff.
        QVERIFY(patch->diffText().contains("\n+--- a/x\n++++ b/x\n"));
    }

    // For a merge, the description must equal git's whole "log -p -1" output less one final
    // newline, and the files come from a separate first-to-second-parent diff.
    void mergeShowsTheParentsDiffUnderItsWholeLog()
    {
        GitProcess git;
        CommitChanges *c = load(git, mergeId);
        QVERIFY(c);
        QString log = repo->git({"log", "-p", "-1", mergeId});
        if (log.endsWith('\n'))
            log.chop(1);
        QCOMPARE(c->description, log);
        QVERIFY(c->description.contains("\nMerge: "));
        // First parent to second: main's changes go back, the side's file comes.
        QCOMPARE(c->files.size(), 12);
        QCOMPARE(find(c, "b/side.txt")->status, QString("N"));
        QCOMPARE(find(c, "a/added.txt")->status, QString("R"));
        QCOMPARE(find(c, "a/modified.txt")->status, QString("M"));
        // The merge's log held between its two requests is cleared once the chain ends.
        QVERIFY(git.mergeLog.isEmpty());
    }

    // The log parser by table, without a repository: git's lines in, records out.
    void parseCommitLog_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("mergeLog");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("files"); // "name|status|first diff line"
        const QStringList head{"commit 1111", "Author: A <a@b>", "Date:   now", "", "    subject", ""};
        QTest::newRow("one change") << head + QStringList{"diff --git a/f.txt b/f.txt", "index 1..2 100644",
                                                          "--- a/f.txt", "+++ b/f.txt", "@@ -1 +1 @@", "-a", "+b"}
                                    << QString() << head.join("\n") + "\n" << QStringList{"a/f.txt|M|+++ b/f.txt"};
        QTest::newRow("new and deleted")
            << head + QStringList{"diff --git a/n b/n", "new file mode 100644", "index 0..1", "--- /dev/null",
                                  "+++ b/n", "@@ -0,0 +1 @@", "+x", "diff --git a/d b/d", "deleted file mode 100644",
                                  "index 1..0", "--- a/d", "+++ /dev/null", "@@ -1 +0,0 @@", "-y"}
            << QString() << head.join("\n") + "\n" << QStringList{"b/n|N|+++ b/n", "a/d|R|+++ /dev/null"};
        QTest::newRow("a row reading like a header")
            << head + QStringList{"diff --git a/p.diff b/p.diff", "index 1..2 100644", "--- a/p.diff", "+++ b/p.diff",
                                  "@@ -1 +1,2 @@", " x", "+--- a/other"}
            << QString() << head.join("\n") + "\n" << QStringList{"a/p.diff|M|+++ b/p.diff"};
        QTest::newRow("binary, no markers")
            << head + QStringList{"diff --git a/my file.bin b/my file.bin", "new file mode 100755", "index 0..1",
                                  "Binary files /dev/null and b/my file.bin differ"}
            << QString() << head.join("\n") + "\n" << QStringList{"b/my file.bin|N|new file mode 100755"};
        // A pure rename has no ---/+++ lines and no status letter; its diff starts right after the
        // "diff --git" line, and the quoted new path is unquoted.
        QTest::newRow("renamed unchanged, quoted new path")
            << head + QStringList{"diff --git a/c.txt \"b/x\\ty.txt\"", "similarity index 100%", "rename from c.txt",
                                  "rename to \"x\\ty.txt\""}
            << QString() << head.join("\n") + "\n" << QStringList{"b/x\ty.txt||similarity index 100%"};
        QTest::newRow("no diff") << head << QString() << head.join("\n") << QStringList{};
        QTest::newRow("merge's parents' diff")
            << QStringList{"diff --git a/s b/s", "new file mode 100644", "--- /dev/null", "+++ b/s", "@@ -0,0 +1 @@", "+s"}
            << QString("commit 2\nMerge: 11 22") << QString("commit 2\nMerge: 11 22") << QStringList{"b/s|N|+++ b/s"};
    }

    void parseCommitLog()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, mergeLog);
        QFETCH(QString, description);
        QFETCH(QStringList, files);
        // The parsed record and its files belong to the caller, hence the deletes below.
        CommitChanges *c = GitProcess::parseCommitLog(lines, mergeLog);
        QCOMPARE(c->description, description);
        QStringList got;
        for (FileChanges *f : c->files)
            got << f->filename + "|" + f->status + "|" + f->diffText().section('\n', 0, 0);
        QCOMPARE(got, files);
        qDeleteAll(c->files);
        delete c;

        // Parents come from the "Merge: " line; a token that starts with '-' or a missing line
        // gives an empty list.
        QCOMPARE(GitProcess::mergeParents({"commit 2", "Merge: 11 22"}), QStringList({"11", "22"}));
        QCOMPARE(GitProcess::mergeParents({"commit 2", "Merge: -x 22"}), QStringList());
        QCOMPARE(GitProcess::mergeParents({"commit 2", "Author: M"}), QStringList());
    }

    // A read git fails is said with git's words and never kept as the
    // commit's details: the next click reads again, and shows the files once
    // git can give them (a partial clone whose origin was away).
    void failedReadIsReadAgain_data()
    {
        QTest::addColumn<bool>("partial");
        QTest::newRow("unknown id") << false;
        QTest::newRow("partial clone, origin away then back") << true;
    }
    void failedReadIsReadAgain()
    {
        QFETCH(bool, partial);
        Repo origin;
        origin.commitFile("a.txt", "old\n", "old");
        const QString older = origin.head();
        origin.commitFile("a.txt", "new\n", "new");
        origin.git({"config", "uploadpack.allowfilter", "true"});
        QTemporaryDir cloneDir;
        const QString clone = cloneDir.filePath("partial");
        run(cloneDir.path(), {"clone", "-q", "--filter=blob:none", "file://" + origin.path(), clone});
        const QString away = origin.path() + "-away";
        const QString id = partial ? older : QString("1234567");
        if (partial)
            QVERIFY(QDir().rename(origin.path(), away));

        GitProcess git;
        MessageCatcher caught({}, false);
        auto read = [&] {
            git.runCommitLog(clone, id);
            return waitFor([&] { return git.isIdle(); }) ? git.changes.value(clone).value(id) : nullptr;
        };
        // The first read fails and keeps nothing; the warning carries git's "fatal:" text.
        QVERIFY(!read());
        QVERIFY2(caught.contains("[warning] fatal:"), qPrintable(caught.texts.join("\n")));
        if (partial)
            QVERIFY(QDir().rename(away, origin.path()));
        // A second read runs again rather than serving a cached failure; with the origin back it
        // fetches the blob and shows the old content added.
        caught.clear();
        CommitChanges *again = read();
        QVERIFY2(caught.contains("finishedCommitLog"), qPrintable(caught.texts.join("\n")));
        if (!partial) {
            QVERIFY(!again);
            return;
        }
        QVERIFY(again);
        QCOMPARE(again->files.size(), 1);
        QCOMPARE(again->files.at(0)->diffText().right(5), QString("+old\n"));
    }

    // A file named like the short id (or like a merge's parent) once made git
    // stop at an "ambiguous argument".
    void idsNamedLikeFilesStillShowTheCommit()
    {
        // Short ids of a commit and of a merge, and of the merge's second parent, are written as
        // untracked files, so a bare id on git's command line would be ambiguous.
        Repo named;
        named.commitFile("base.txt", "base\n", "base");
        named.git({"checkout", "-q", "-b", "side"});
        named.commitFile("side.txt", "side\n", "side");
        const QString side = named.git({"rev-parse", "--short", "HEAD"}).trimmed();
        named.git({"checkout", "-q", "main"});
        named.commitFile("main.txt", "main\n", "main");
        const QString first = named.git({"rev-parse", "--short", "HEAD"}).trimmed();
        named.git({"merge", "-q", "--no-ff", "-m", "merge", "side"});
        const QString merge = named.git({"rev-parse", "--short", "HEAD"}).trimmed();
        for (const QString &name : {first, merge, side})
            named.write(name, "a file, not a commit\n");
        GitProcess git;
        for (const QString &id : {first, merge}) {
            git.runCommitLog(named.path(), id);
            QVERIFY(waitFor([&] { return git.isIdle(); }));
            CommitChanges *c = git.changes.value(named.path()).value(id);
            QVERIFY(c);
            QVERIFY2(!c->description.contains("fatal:"), qPrintable(c->description));
            // The merge's details come from the parents' diff, which brings side.txt.
            QVERIFY(find(c, id == first ? "b/main.txt" : "b/side.txt"));
        }
    }

    // The user's log.showRoot=false hides a root commit's files from "log -p":
    // the details still list them, with the diff git shows for them.
    void rootCommitUnderShowRootFalse()
    {
        Repo root;
        root.write("a.txt", "a\n");
        root.write("d/b.txt", "b\nc\n");
        root.git({"add", "-A"});
        root.git({"commit", "-q", "-m", "first"});
        // With log.showRoot false, each file's expected diff is "git show --root" output from its
        // "+++ " line on.
        const std::unique_ptr<GitProcess> git = gitWithUserConfig("[log]\n\tshowRoot = false\n");
        git->runCommitLog(root.path(), root.head());
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        CommitChanges *c = git->changes.value(root.path()).value(root.head());
        QVERIFY(c);
        QVERIFY2(c->description.contains("    first\n"), qPrintable(c->description));
        QCOMPARE(c->files.size(), 2);
        for (const QString name : {"a.txt", "d/b.txt"}) {
            const QString shown = root.git({"show", "--root", "--format=", "--", name});
            FileChanges *f = find(c, "b/" + name);
            QVERIFY2(f, qPrintable(name));
            QCOMPARE(f->status, QString("N"));
            QCOMPARE(f->diffText(), shown.mid(shown.indexOf("\n+++ ") + 1));
        }
    }

    // An id that starts with "--" is refused before any request: the queue is idle at once,
    // nothing is cached, and a warning is said.
    void optionLikeIdNeverReachesGit()
    {
        GitProcess git;
        MessageCatcher caught({}, false);
        git.runCommitLog(repo->path(), "--output=/tmp/x");
        QVERIFY(git.isIdle());
        QVERIFY(git.changes.value(repo->path()).isEmpty());
        QVERIFY(caught.contains("[warning]"));
    }

    // Big outputs are parsed on the queue's worker while the window goes on;
    // the records are those the completion makes of the same output itself.
    void bigCommitParsedOnTheWorkerAsDirectly_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("new file of 20,000 rows") << "big";
        QTest::newRow("2,000 hunks") << "hunks";
        QTest::newRow("message of 20,000 lines") << "message";
        QTest::newRow("merge of a big side") << "merge";
    }
    void bigCommitParsedOnTheWorkerAsDirectly()
    {
        QFETCH(QString, which);
        if (!big)
            makeBig();
        const QString id = bigIds.value(which);
        QVERIFY(!id.isEmpty());

        // Index 0 keeps the worker parse, index 1 strips it; both records must match, and only the
        // worker run notes any threads.
        QString records[2];
        QList<bool> onWorker[2];
        for (int direct = 0; direct < 2; ++direct) {
            GitProcess git;
            git.runCommitLog(big->path(), id);
            QVERIFY(!git.requests.isEmpty());
            steerParse(git, git.requests.last(), !direct, &onWorker[direct]);
            // steerParse's own check cannot end this case, so its failure is caught here.
            if (QTest::currentTestFailed())
                return;
            QVERIFY(waitFor([&] { return git.isIdle(); }));
            records[direct] = dump(git.changes.value(big->path()).value(id));
        }
        QVERIFY(onWorker[1].isEmpty());
        // A merge: its log, then the parents' diff; the diff is the big one.
        QVERIFY2(onWorker[0].contains(true), "not parsed on the worker");
        // All four outputs are large enough that the dump exceeds 300,000 characters.
        QVERIFY(records[0].size() > 300000);
        QVERIFY2(records[0] == records[1], "the worker's records differ from the completion's");
    }

    // A history with thousands of refs (opened, or read again after a fetch)
    // is read into rows on the worker: the rows are those the output gives
    // read on the GUI thread.
    void historyOfManyRefsParsedOnTheWorker_data()
    {
        QTest::addColumn<bool>("fetch");
        QTest::newRow("open") << false;
        QTest::newRow("fetch") << true;
    }
    // The read request is the last queued; its prepare is wrapped to note its thread, and its done
    // hook parses the same output on the GUI thread for comparison.
    void historyOfManyRefsParsedOnTheWorker()
    {
        QFETCH(bool, fetch);
        Repo refs;
        for (int i = 0; i < 40; ++i)
            refs.commitFile("f.txt", QByteArray::number(i) + "\n", QString("c%1").arg(i));
        BigShapes::manyRefs(refs.path(), 8000, 40);
        Clone clone(refs.path());
        GitProcess git;
        MessageCatcher caught({}, false);
        if (fetch)
            git.runFetch(clone.path());
        else
            git.runOpenRepo(refs.path());
        QVERIFY(!git.requests.isEmpty());
        Request *read = git.requests.last();
        // The history the rows come from: the open's log, the fetch's second one.
        const int log = fetch ? 2 : 0;
        QList<bool> onWorker;
        QString worked, direct;
        auto work = read->prepare;
        QVERIFY(work);
        read->prepare = [&](Request &done) {
            onWorker.append(QThread::currentThread() != QCoreApplication::instance()->thread());
            work(done);
            worked = dump(done.parsedRows);
        };
        read->done = [&](Request *done) {
            // historyRows gives new rows that this hook owns, so it frees them once they are
            // dumped.
            const QList<CommitInfo *> rows = GitProcess::historyRows(done->outputs.value(log));
            direct = dump(rows);
            qDeleteAll(rows);
        };
        QVERIFY(waitFor([&] { return git.isIdle(); }));
        // Exactly one prepare ran, and off the application's thread; 40 lines mean 40 commits,
        // carrying refs from the end of the range manyRefs made.
        QCOMPARE(onWorker, QList<bool>{true});
        QCOMPARE(worked.count('\n'), 40);
        QVERIFY(worked.contains("topic/b7998") && worked.contains("v7.999"));
        QVERIFY2(worked == direct, "the worker's rows differ from the GUI thread's");
    }

    // A second click on a cached commit queues nothing and logs no finish, returns the same record
    // pointer, and still sets workDir to the repository.
    void cacheHitRunsNothing()
    {
        GitProcess git;
        CommitChanges *first = load(git, changed);
        QVERIFY(first);
        MessageCatcher caught({}, false);
        git.runCommitLog(repo->path(), changed);
        QVERIFY(git.isIdle());
        QCOMPARE(git.requests.size(), 0);
        QVERIFY(caught.texts.contains("[git] GitProcess::runCommitLog"));
        QVERIFY(!caught.contains("finishedCommitLog"));
        QCOMPARE(git.changes.value(repo->path()).value(changed), first);
        QCOMPARE(git.workDir, repo->path());
        QVERIFY(!git.commitId.contains("-present"));
    }

    // A status request named "None" goes first so the queue is busy: the uncached clicks wait
    // behind it while the cached side tip is served at once, and each id keeps its own record.
    void interleavedClicksKeepTheirOwnDetails()
    {
        GitProcess git;
        CommitChanges *cachedSide = load(git, sideTip);
        QVERIFY(cachedSide);
        // Busy queue: the uncached click waits, the cached one is served at once.
        auto *busy = new Request;
        busy->path = repo->path();
        busy->commands = {{"status"}};
        busy->name = "None";
        git.addRequest(busy);
        git.runCommitLog(repo->path(), changed);
        git.runCommitLog(repo->path(), sideTip);
        git.runCommitLog(repo->path(), mergeId);
        git.runCommitLog(repo->path(), base);
        QVERIFY(waitFor([&] { return git.isIdle(); }));
        const auto cache = git.changes.value(repo->path());
        QCOMPARE(cache.value(sideTip), cachedSide);
        QCOMPARE(cachedSide->files.size(), 1);
        QCOMPARE(cache.value(changed)->files.size(), 11);
        QVERIFY(cache.value(changed)->description.contains("    changes\n"));
        QCOMPARE(cache.value(mergeId)->files.size(), 12);
        QVERIFY(cache.value(mergeId)->description.contains("Merge branch side"));
        // base's record holds its four files and its own message, with nothing from the merge.
        QCOMPARE(cache.value(base)->files.size(), 4);
        QVERIFY(cache.value(base)->description.contains("    base\n"));
        QVERIFY(!cache.value(base)->description.contains("Merge"));
    }
};

// The application is GUI-less; the worker checks compare against this application's thread.
QTEST_GUILESS_MAIN(TstCommitDetails)
#include "tst_commitdetails.moc"
