// Where a path is more than a file's bytes (a link, a submodule, a rename or
// a move), the git layer changes the index and the work files as git alone
// does in a copy.
#include "commitLayout.h"
#include "gitProcess.h"
#include "hunkWidget.h"
#include "indexSupport.h"
#include "linePatch.h"
#include "testSupport.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QtTest>
#include <memory>

using namespace TestSupport;
using namespace IndexExact;

class TstIndexKinds : public QObject {
    Q_OBJECT
    std::unique_ptr<MessageCatcher> caught;

private slots:
    void initTestCase()
    {
        isolateGit();
        caught = std::make_unique<MessageCatcher>();
    }
    void cleanupTestCase() { caught.reset(); }
    void init() { caught->clear(); }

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
        QCOMPARE(details->files.first()->diffText(), QString("+++ b/a.txt\n@@ -1 +1,2 @@\n a\n+b\n"));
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
        CommitChanges *uncommitted = read(git, repo.path());
        FileChanges *f = find(uncommitted, to, true);
        QVERIFY(f);
        QVERIFY2(f->diff.contains("rename from "), qPrintable(f->diff));
        // Listed by its new path; its label says where it came from.
        QCOMPARE(f->movedFrom, from);
        {
            QWidget host;
            auto *pane = new CommitLayout();
            host.setLayout(pane);
            pane->displayUncommitted(uncommitted);
            pane->updateStagedDetails(to);
            QCOMPARE(pane->hunkWidget->fileLabel->text(), QString(from + " -> " + to).replace('\t', "\\t"));
            QCOMPARE(pane->hunkWidget->filePath, to);
        }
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
};

QTEST_MAIN(TstIndexKinds)
#include "tst_indexkinds.moc"
