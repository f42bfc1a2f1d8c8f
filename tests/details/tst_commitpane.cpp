// The commit pane in its three states, over records parsed from a real commit.
#include "commitLayout.h"
#include "fileItem.h"
#include "fileModel.h"
#include "fileView.h"
#include "gitProcess.h"
#include "hunkItem.h"
#include "hunkWidget.h"
#include "movedFiles.h"
#include "testSupport.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

using namespace TestSupport;

// The cases share one repository whose second commit adds five files, made once in initTestCase.
// Cases that need no real commit give the pane hand-built CommitChanges instead.
class TstCommitPane : public QObject {
    Q_OBJECT

    Repo *repo = nullptr;
    // A single GitProcess reads the shared commit for every case and is deleted in
    // cleanupTestCase.
    GitProcess *git = nullptr;
    QString commit;

    // Runs the commit read, waits for idle, then looks the record up in the changes cache by
    // repository path and then by commit id. The lookup gives null when no entry is cached.
    CommitChanges *details()
    {
        git->runCommitLog(repo->path(), commit);
        waitFor([&] { return git->isIdle(); });
        return git->changes.value(repo->path()).value(commit);
    }
    // Lists only the top-level rows' paths in order. Folder rows read with a trailing slash, such
    // as "a/".
    static QStringList topPaths(FileModel *m)
    {
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << dynamic_cast<FileItem *>(m->item(r))->path;
        return out;
    }
    // Joins every non-title row's text with "|". A one-hunk diff of -a then +b reads "-a|+b", and
    // nothing shown gives an empty string.
    static QString shownLines(HunkWidget *h)
    {
        QStringList out;
        for (HunkItem *i : h->items)
            if (i->type != HunkType::Title)
                out << i->text;
        return out.join("|");
    }
    // A hand-made record whose diff is already text. The case that creates such records deletes
    // them with qDeleteAll.
    static FileChanges *record(const QString &name, bool staged, const QString &diff)
    {
        auto *f = new FileChanges;
        f->filename = name;
        f->staged = staged;
        f->diff = diff;
        return f;
    }

private slots:
    void initTestCase()
    {
        isolateGit();
        repo = new Repo();
        repo->commitFile("seed.txt", "seed\n", "seed");
        // a.c, a.cpp and data.c share the ".c" ending, so a lookup that matched part of a name
        // would pick the wrong file.
        repo->write("a.c", "in a.c\n");
        repo->write("a.cpp", "in a.cpp\n");
        repo->write("data.c", "in data.c\n");
        repo->write("a/inner.txt", "inner\n");
        repo->write("src/x.c", "x\n");
        repo->git({"add", "-A"});
        repo->git({"commit", "-q", "-m", "five files"});
        commit = repo->head();
        // Created after the commit exists, and reused by details in the cases.
        git = new GitProcess();
    }
    void cleanupTestCase()
    {
        delete git;
        delete repo;
    }

    void commitShownReadOnly()
    {
        QWidget host;
        // setLayout hands the pane to host, so the pane is freed with host when the case ends.
        auto *pane = new CommitLayout();
        host.setLayout(pane);
        pane->setGitProcess(git);
        host.show();
        CommitChanges *c = details();
        QVERIFY(c);
        pane->displayCommit(c);
        QCOMPARE(pane->changes, c);
        // A commit is read-only: no commit button and no staged list, and the files view is
        // visible but not in uncommitted mode.
        QVERIFY(pane->commitButton->isHidden());
        QVERIFY(pane->stagedView->isHidden());
        QVERIFY(!pane->filesView->isHidden());
        QVERIFY(!pane->filesView->uncommitted);
        QCOMPARE(pane->messageEdit->toPlainText(), c->description);
        QCOMPARE(pane->messageEdit->maximumWidth(), 400);
        // Folders first, then files, names without git's prefix.
        QCOMPARE(topPaths(pane->filesModel), QStringList({"a/", "src/", "a.c", "a.cpp", "data.c"}));

        // Shown again from the cache: "a/inner.txt" is a real folder and keeps it.
        pane->displayCommit(c);
        // Displaying the same record twice more must leave the same top-level rows.
        pane->displayCommit(c);
        QCOMPARE(topPaths(pane->filesModel), QStringList({"a/", "src/", "a.c", "a.cpp", "data.c"}));
        QStringList names;
        for (FileChanges *f : c->files)
            names << f->filename;
        // The records still hold git's full paths. Only the tree rows group them under folders.
        QVERIFY(names.contains("a/inner.txt"));
        QVERIFY(names.contains("src/x.c"));
    }

    void diffByExactName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("lines");
        QTest::newRow("a.c") << "a.c" << "+in a.c";
        QTest::newRow("a.cpp") << "a.cpp" << "+in a.cpp";
        QTest::newRow("data.c") << "data.c" << "+in data.c";
        QTest::newRow("in folder") << "a/inner.txt" << "+inner";
        // ".c" is the ending of three file names, but only an exact name may select a diff, so
        // nothing is shown.
        QTest::newRow("part of a name") << ".c" << "";
        // An empty path, as a folder row gives, shows no diff lines.
        QTest::newRow("folder row") << "" << "";
    }
    void diffByExactName()
    {
        QFETCH(QString, path);
        QFETCH(QString, lines);
        // A pane with no host window; details reads the commit again for each row.
        CommitLayout pane;
        pane.displayCommit(details());
        pane.updateDetails(path);
        QCOMPARE(shownLines(pane.hunkWidget), lines);
        QCOMPARE(pane.hunkWidget->mode, QString("commit"));
        if (!lines.isEmpty())
            QCOMPARE(pane.hunkWidget->fileLabel->text(), path);
        // The upper list's records are staged ones: a commit has none.
        pane.updateStagedDetails(path);
        // After the call below with a committed file, no lines are shown, since a commit's records
        // are not staged.
        QCOMPARE(shownLines(pane.hunkWidget), QString());
    }

    void uncommittedRefreshKeepsTheSelection()
    {
        QWidget host;
        auto *pane = new CommitLayout();
        host.setLayout(pane);
        host.resize(900, 500);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // c lives on the stack, but its records are heap-allocated and deleted with qDeleteAll at
        // the end.
        CommitChanges c;
        c.description = "Uncommited changes";
        c.files = {record("first.txt", false, "--- a/first.txt\n+++ b/first.txt\n@@ -1 +1 @@\n-a\n+b\n"),
                   record("second.txt", false, "--- a/second.txt\n+++ b/second.txt\n@@ -1 +1 @@\n-c\n+d\n"),
                   record("ready.txt", true, "--- a/ready.txt\n+++ b/ready.txt\n@@ -1 +1 @@\n-e\n+f\n")};
        // Unstaged records go to the lower files tree and staged ones to the upper staged tree,
        // and both are put in uncommitted mode.
        pane->displayUncommitted(&c);
        QVERIFY(!pane->commitButton->isHidden());
        QVERIFY(!pane->stagedView->isHidden());
        QVERIFY(pane->filesView->uncommitted && pane->stagedView->uncommitted);
        QCOMPARE(topPaths(pane->filesModel), QStringList({"first.txt", "second.txt"}));
        QCOMPARE(topPaths(pane->stagedModel), QStringList({"ready.txt"}));

        // The file in row 0 is selected; a refresh selects it again and shows its diff.
        const QRect row0 = pane->filesView->visualRect(pane->filesModel->index(0, 0));
        // A real click on row 0 selects first.txt and shows its unstaged diff.
        QTest::mouseClick(pane->filesView->viewport(), Qt::LeftButton, Qt::NoModifier, row0.center());
        QCOMPARE(pane->filesView->selectedFiles, QStringList({"first.txt"}));
        QCOMPARE(pane->hunkWidget->mode, QString("uncommitted-unstaged"));
        // Refreshing with the same record must select row 0 again and show its diff again.
        pane->displayUncommitted(&c);
        QCOMPARE(pane->filesView->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(pane->filesView->selectionModel()->selectedRows().first().row(), 0);
        QCOMPARE(shownLines(pane->hunkWidget), QString("-a|+b"));
        QCOMPARE(pane->hunkWidget->mode, QString("uncommitted-unstaged"));

        // Pressing the upper list unselects the lower one.
        const QRect staged0 = pane->stagedView->visualRect(pane->stagedModel->index(0, 0));
        // Clicking the staged list shows ready.txt's diff in staged mode and empties the other
        // list's selection.
        QTest::mouseClick(pane->stagedView->viewport(), Qt::LeftButton, Qt::NoModifier, staged0.center());
        QVERIFY(pane->filesView->selectedFiles.isEmpty());
        QCOMPARE(shownLines(pane->hunkWidget), QString("-e|+f"));
        QCOMPARE(pane->hunkWidget->mode, QString("uncommitted-staged"));

        // The single selected unstaged path is now staged: the diff pane empties.
        pane->filesView->selectedFiles = QStringList({"second.txt"});
        // second.txt was the only selected unstaged path. Marking it staged removes it from the
        // unstaged list before the refresh.
        c.files[1]->staged = true;
        pane->displayUncommitted(&c);
        // The selected file is no longer in the unstaged list, so the diff pane shows no rows.
        QVERIFY(pane->hunkWidget->items.isEmpty());
        qDeleteAll(c.files);
    }

    // The arrow keys move the highlight in a file tree: the diff follows it,
    // and a refresh of the uncommitted changes keeps the file they chose.
    void arrowKeysMoveTheDiff_data()
    {
        QTest::addColumn<bool>("uncommitted");
        QTest::addColumn<bool>("staged");
        QTest::newRow("a commit's files") << false << false;
        QTest::newRow("unstaged files") << true << false;
        QTest::newRow("staged files") << true << true;
    }
    void arrowKeysMoveTheDiff()
    {
        QFETCH(bool, uncommitted);
        QFETCH(bool, staged);
        QWidget host;
        auto *pane = new CommitLayout();
        host.setLayout(pane);
        host.resize(900, 500);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        CommitChanges c;
        c.description = "Uncommited changes";
        // Three records on the chosen side, each with a one-line diff named after it, so the shown
        // rows tell which file is current.
        for (const char *name : {"one", "two", "three"})
            c.files << record(QString(name) + ".txt", staged,
                              QString("--- a/%1.txt\n+++ b/%1.txt\n@@ -1 +1 @@\n-old %1\n+new %1\n").arg(name));
        // A file on the other side, chosen first: the keys' choice takes its place.
        c.files << record("other.txt", !staged, "--- a/other.txt\n+++ b/other.txt\n@@ -1 +1 @@\n-o\n+p\n");
        // tree is the list the keys act on. otherTree is the opposite list, clicked first so that
        // its choice has to be replaced.
        FileView *tree = staged ? pane->stagedView : pane->filesView;
        FileView *otherTree = staged ? pane->filesView : pane->stagedView;
        FileModel *otherModel = staged ? pane->filesModel : pane->stagedModel;
        if (uncommitted) {
            pane->displayUncommitted(&c);
            QTest::mouseClick(otherTree->viewport(), Qt::LeftButton, Qt::NoModifier,
                              otherTree->visualRect(otherModel->index(0, 0)).center());
            QCOMPARE(shownLines(pane->hunkWidget), QString("-o|+p"));
        } else {
            // A commit has no staged side, so the extra record is removed and deleted before
            // display.
            delete c.files.takeLast();
            pane->displayCommit(&c);
        }
        tree->setFocus(Qt::OtherFocusReason);
        // Row 0 ("one") is made current, so the first Down goes to "two".
        tree->setCurrentIndex(tree->model()->index(0, 0));
        const QString mode = !uncommitted ? "commit" : staged ? "uncommitted-staged" : "uncommitted-unstaged";
        // Worked path: Down, Down, Up goes one, two, three, two, ending on two, which the refresh
        // check expects.
        const QList<QPair<int, QString>> steps = {
            {Qt::Key_Down, "two"}, {Qt::Key_Down, "three"}, {Qt::Key_Up, "two"}};
        for (const auto &[key, name] : steps) {
            QTest::keyClick(tree, Qt::Key(key));
            QCOMPARE(shownLines(pane->hunkWidget), QString("-old %1|+new %1").arg(name));
            QCOMPARE(pane->hunkWidget->mode, mode);
        }
        if (uncommitted) {
            QCOMPARE(tree->selectedFiles, QStringList({"two.txt"}));
            // Choosing by keys clears the other list's selection, as a click does.
            QVERIFY(otherTree->selectedFiles.isEmpty());
            // A refresh with the same record must keep two.txt, the file the keys chose.
            pane->displayUncommitted(&c);
            QCOMPARE(shownLines(pane->hunkWidget), QString("-old two|+new two"));
        }
        qDeleteAll(c.files);
    }

    // A refresh that arrives while a file is pressed (a drag may start) keeps
    // the rows under the mouse; it is shown once the press has ended.
    void refreshWaitsForAPressOrDrag()
    {
        QWidget host;
        auto *pane = new CommitLayout();
        host.setLayout(pane);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        CommitChanges before, after;
        before.description = after.description = "Uncommited changes";
        before.files = {record("a.txt", false, "--- a/a.txt\n+++ b/a.txt\n@@ -1 +1 @@\n-a\n+b\n")};
        after.files = {record("b.txt", false, "--- a/b.txt\n+++ b/b.txt\n@@ -1 +1 @@\n-c\n+d\n")};
        pane->displayUncommitted(&before);
        // Setting pressed by hand stands for a mouse button held on the list.
        pane->filesView->pressed = true;
        pane->displayUncommitted(&after);
        // Waiting 300 ms gives a refresh time to run; the old rows must still be there.
        QTest::qWait(300);
        QCOMPARE(topPaths(pane->filesModel), QStringList({"a.txt"}));
        pane->filesView->pressed = false;
        // After the press ends, the held-back refresh is applied, and the case allows up to 30 s
        // for it.
        QTRY_COMPARE_WITH_TIMEOUT(topPaths(pane->filesModel), QStringList({"b.txt"}), 30000);
        qDeleteAll(before.files);
        qDeleteAll(after.files);
    }

    void headerTextAndClearing()
    {
        QWidget host;
        auto *pane = new CommitLayout();
        host.setLayout(pane);
        CommitChanges c;
        c.description = "Uncommited changes";
        // An uncommitted display starts with an empty message box, which the select-all check
        // confirms.
        pane->displayUncommitted(&c);
        pane->messageEdit->selectAll();
        QVERIFY(pane->messageEdit->toPlainText().isEmpty());
        pane->messageEdit->setPlainText("my message");
        pane->displayUncommitted(&c); // connections made once
        pane->messageEdit->setPlainText("edited header");
        pane->messageEdit->selectAll();
        QCOMPARE(pane->messageEdit->toPlainText(), QString("edited header"));

        pane->displayCommit(details());
        QVERIFY(pane->filesModel->rowCount() > 0);
        // clear empties only the message and keeps the file rows. displayClear below also empties
        // the rows and the files list and hides the uncommitted-only widgets.
        pane->clear();
        QVERIFY(pane->messageEdit->toPlainText().isEmpty());
        QVERIFY(pane->filesModel->rowCount() > 0);
        pane->displayClear();
        QVERIFY(pane->commitButton->isHidden());
        QVERIFY(pane->stagedView->isHidden());
        QCOMPARE(pane->filesModel->rowCount(), 0);
        QVERIFY(pane->files.isEmpty());
    }

    // A long message is shown whole, put in between events; a commit shown
    // meanwhile takes the box, and nothing of the long one follows it.
    void longMessageShownWhole()
    {
        QWidget host;
        auto *pane = new CommitLayout();
        host.setLayout(pane);
        host.show();
        QString text;
        // 60,000 lines make the text large enough that filling the box spans several events.
        for (int l = 0; l < 60000; ++l)
            text += QString("line %1 of a long message\n").arg(l);
        CommitChanges longOne;
        longOne.description = text;
        CommitChanges shortOne;
        shortOne.description = "short\n";
        pane->displayCommit(&longOne);
        QTRY_COMPARE_WITH_TIMEOUT(pane->messageEdit->toPlainText().size(), text.size(), 30000);
        QCOMPARE(pane->messageEdit->toPlainText(), text);
        // Filling the box must leave no undo history.
        QVERIFY(!pane->messageEdit->document()->isUndoAvailable());

        pane->displayCommit(&longOne);
        // Right after the call, the box holds less than the whole text, because the rest is added
        // later from events.
        QVERIFY(pane->messageEdit->toPlainText().size() < text.size());
        pane->displayCommit(&shortOne);
        QCoreApplication::processEvents();
        // Once events have run, the box holds only the short commit, with nothing of the long one
        // appended.
        QCOMPARE(pane->messageEdit->toPlainText(), QString("short\n"));
    }

    // A commit that moves files: the tree lists each file by the path git
    // names for it, and a moved file's label says where it came from
    // ("old -> new"), both as git's diff-tree -M has them; each shows its rows.
    void movedFilesListedAndLabelled_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("row");
        QTest::newRow("moved to a folder, edited") << "d/b.txt" << "+x";
        QTest::newRow("moved to blanks and Chinese, edited") << "docs/notes/SQL 语法.md" << "+y";
        QTest::newRow("moved to a name with a tab, edited") << "moved\ttab.txt" << "+more";
        QTest::newRow("renamed unchanged") << "c2.txt" << "";
        QTest::newRow("copied") << "copy.txt" << "+keep row 1";
        QTest::newRow("deleted") << "k.txt" << "-gone";
        QTest::newRow("new") << "n.txt" << "+new";
    }
    void movedFilesListedAndLabelled()
    {
        QFETCH(QString, path);
        QFETCH(QString, row);
        Repo moved;
        // id is the commit whose moves, copies, deletions and additions each data row looks up.
        const QString id = MovedFiles::commitMoves(moved);
        GitProcess reader;
        reader.runCommitLog(moved.path(), id);
        QVERIFY(waitFor([&] { return reader.isIdle(); }));
        CommitChanges *c = reader.changes.value(moved.path()).value(id);
        QVERIFY(c);
        CommitLayout pane;
        pane.displayCommit(c);

        QStringList listed, named;
        // Recurses into folder rows and collects only file rows' paths, for comparison with git's
        // own list.
        std::function<void(QStandardItem *)> walk = [&](QStandardItem *parent) {
            for (int r = 0; r < parent->rowCount(); ++r) {
                auto *item = dynamic_cast<FileItem *>(parent->child(r));
                if (item->isFolder)
                    walk(item);
                else
                    listed << item->path;
            }
        };
        walk(pane.filesModel->invisibleRootItem());
        QString label;
        for (const QString &entry : MovedFiles::byGit(moved, id)) {
            // Each entry is split on "|": field 0 is the file's path, and everything from field 2
            // on is its source path, empty when the file was not moved or copied.
            const QString file = entry.section('|', 0, 0), from = entry.section('|', 2);
            named << file;
            if (file == path)
                label = from.isEmpty() ? file : from + " -> " + file;
        }
        listed.sort();
        named.sort();
        QCOMPARE(listed, named);
        QVERIFY(!label.isEmpty());

        pane.updateDetails(path);
        // A tab in a name shows as backslash-t in the label, so the expected label is rewritten
        // the same way.
        QCOMPARE(pane.hunkWidget->fileLabel->text(), label.replace('\t', "\\t"));
        // The actions name the file by its path, never by where it came from.
        QCOMPARE(pane.hunkWidget->filePath, path);
        if (row.isEmpty())
            QCOMPARE(shownLines(pane.hunkWidget), QString());
        else
            QVERIFY2(shownLines(pane.hunkWidget).split('|').contains(row), qPrintable(shownLines(pane.hunkWidget)));
    }

    // An author stored as Latin-1 bytes with no encoding header: the header
    // shows the byte as the history row does ("\xE5"); everything else of
    // it, a backslash of the message too, as git prints it.
    void headerByteNotUtf8ShownAsEscape()
    {
        Repo latin;
        latin.commitFile("f.txt", "f\n", "base");
        const QByteArray tree = latin.git({"rev-parse", "HEAD^{tree}"}).trimmed().toUtf8();
        // The author's name holds byte 0xE5 as a single byte, not valid UTF-8, and the object has
        // no encoding header.
        const QByteArray object = "tree " + tree + "\nauthor J\xe5rgen <j@example.com> 1700000000 +0000\n"
                                  "committer C <c@example.com> 1700000000 +0000\n\nsubject C:\\dir\n";
        int code = -1;
        // The object is hashed and written straight to the object store from stdin, with git's
        // usual checks relaxed.
        const QString full =
            run(latin.path(), {"hash-object", "-t", "commit", "-w", "--literally", "--stdin"}, true, &code, object)
                .trimmed();
        QCOMPARE(code, 0);
        // The first seven characters serve as the short id for reading and caching.
        const QString id = full.left(7);
        GitProcess reader;
        reader.runCommitLog(latin.path(), id);
        QVERIFY(waitFor([&] { return reader.isIdle(); }));
        CommitChanges *c = reader.changes.value(latin.path()).value(id);
        QVERIFY(c);
        CommitLayout pane;
        pane.displayCommit(c);
        QTRY_VERIFY(!pane.messageEdit->toPlainText().isEmpty());
        const QString shown = pane.messageEdit->toPlainText();
        // The header starts with the full id, and the author's non-UTF-8 byte appears as the text
        // \xE5.
        QVERIFY2(shown.startsWith("commit " + full + "\nAuthor: J\\xE5rgen <j@example.com>\n"), qPrintable(shown));
        // The message's backslash is kept as git prints it, indented by four spaces.
        QVERIFY2(shown.contains("\n    subject C:\\dir\n"), qPrintable(shown));
    }
};

QTEST_MAIN(TstCommitPane)
#include "tst_commitpane.moc"
