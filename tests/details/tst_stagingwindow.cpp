// The commit pane over the uncommitted changes of a real repository, with the
// real git layer behind it: both trees, drags between them, and line staging
// followed by the refresh that reloads the diff.
#include "bigShapes.h"
#include "commitLayout.h"
#include "fileItem.h"
#include "fileModel.h"
#include "fileView.h"
#include "gitProcess.h"
#include "hunkItem.h"
#include "hunkModel.h"
#include "hunkView.h"
#include "hunkWidget.h"
#include "mainwindow.h"
#include "testSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

using namespace TestSupport;

class TstStagingWindow : public QObject {
    Q_OBJECT
    QTemporaryDir work;
    QString startDir;

    static QStringList topPaths(FileModel *m)
    {
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << dynamic_cast<FileItem *>(m->item(r))->path;
        return out;
    }
    static QString shownLines(HunkWidget *h)
    {
        QStringList out;
        for (HunkItem *i : h->items)
            if (i->type != HunkType::Title)
                out << i->text;
        return out.join("|");
    }
    static void clickFile(FileView *view, FileModel *model, const QString &path)
    {
        for (int r = 0; r < model->rowCount(); ++r) {
            if (dynamic_cast<FileItem *>(model->item(r))->path != path)
                continue;
            const QRect rect = view->visualRect(model->index(r, 0));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
            return;
        }
        QFAIL(qPrintable("no row " + path));
    }
    // A drag of the source tree's selection, dropped on the target tree.
    static void dragAndDrop(FileView *source, FileView *target)
    {
        QMimeData *mime = source->dragMimeData();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target->viewport(), &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target->viewport(), &drop);
        delete mime;
    }
    static void clickLine(HunkWidget *h, const QString &text)
    {
        for (int r = 0; r < h->items.size(); ++r) {
            if (h->items.at(r)->type == HunkType::Title || h->items.at(r)->text != text)
                continue;
            const QModelIndex index = h->model->index(r, 1);
            h->view->scrollTo(index);
            QTest::mouseClick(h->view->viewport(), Qt::LeftButton, Qt::NoModifier, h->view->visualRect(index).center());
            return;
        }
        QFAIL(qPrintable("no line " + text));
    }

private slots:
    void initTestCase()
    {
        isolateGit();
        startDir = QDir::currentPath();
        QDir::setCurrent(work.path());
        qputenv("QUILBERN_SETTINGS", (work.path() + "/settings.ini").toUtf8());
    }
    void cleanupTestCase() { QDir::setCurrent(startDir); }

    // Every file path below a tree's rows, checking on the way that each folder
    // lists its folders first, then its files, each in path order.
    static QStringList leaves(QStandardItem *parent, bool *ordered)
    {
        QStringList out, folders, files;
        bool inFiles = false;
        for (int r = 0; r < parent->rowCount(); ++r) {
            auto *item = dynamic_cast<FileItem *>(parent->child(r));
            if (item->isFolder) {
                *ordered = *ordered && !inFiles && item->text() + "/" == item->path.section('/', -2);
                folders << item->path;
                out += leaves(item, ordered);
            } else {
                inFiles = true;
                files << item->path;
                out << item->path;
            }
        }
        QStringList sortedFolders = folders, sortedFiles = files;
        sortedFolders.sort();
        sortedFiles.sort();
        *ordered = *ordered && folders == sortedFolders && files == sortedFiles;
        return out;
    }

    // Thousands of changed, staged and new files in nested folders: both trees
    // hold exactly the paths git's status gives, and the diffs joined are git's own.
    void manyFilesAgainstGit()
    {
        Repo repo;
        BigShapes::manyFiles(repo, 1500, 900, 150, 100, 700);
        MainWindow window;
        window.show();
        GitProcess *git = window.gitProcess;
        CommitLayout *pane = window.commitLayout;
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        git->workDir = repo.path();
        git->runUncommited(repo.path());
        QVERIFY(waitFor([&] { return git->isIdle(); }, 60000));

        QStringList unstaged, staged;
        const QByteArray status = gitBytes(repo.path(), {"status", "--porcelain", "-z", "--untracked-files=all"});
        for (const QByteArray &entry : status.split('\0')) {
            if (entry.size() < 4)
                continue;
            if (entry.at(0) != ' ' && entry.at(0) != '?')
                staged << QString::fromUtf8(entry.mid(3));
            if (entry.at(1) != ' ')
                unstaged << QString::fromUtf8(entry.mid(3));
        }
        QCOMPARE(unstaged.size(), 900 + 100 + 700);
        QCOMPARE(staged.size(), 150 + 100);
        unstaged.sort();
        staged.sort();
        bool ordered = true;
        QStringList shown = leaves(pane->filesModel->invisibleRootItem(), &ordered);
        QVERIFY(ordered);
        shown.sort();
        QCOMPARE(shown, unstaged);
        shown = leaves(pane->stagedModel->invisibleRootItem(), &ordered);
        QVERIFY(ordered);
        shown.sort();
        QCOMPARE(shown, staged);

        // The records, in path order, give back git's diffs byte for byte.
        QString worktree, index;
        for (FileChanges *f : std::as_const(pane->files))
            if (f->status == "M")
                worktree += "diff --git a/" + f->filename + " b/" + f->filename + "\n" + f->diff;
        for (FileChanges *f : std::as_const(pane->stagedFiles))
            index += "diff --git a/" + f->filename + " b/" + f->filename + "\n" + f->diff;
        QCOMPARE(worktree, QString::fromUtf8(gitBytes(repo.path(), {"diff"})));
        QCOMPARE(index, QString::fromUtf8(gitBytes(repo.path(), {"diff", "--cached"})));
        int newShown = 0;
        for (FileChanges *f : std::as_const(pane->files))
            if (f->filename.startsWith("n/")) {
                QCOMPARE(f->status, QString("N"));
                newShown += f->diff.endsWith("@@ -0,0 +1 @@\n+new\n");
            }
        // New files get their content up to the client's limit of 200.
        QCOMPARE(newShown, 200);
    }

    void treesDragsAndLines()
    {
        Repo repo;
        repo.write("m.txt", "m1\nm2\nm3\n");
        repo.write("s.txt", "s1\n");
        repo.git({"add", "--", "."});
        repo.git({"commit", "-q", "-m", "base"});
        repo.write("m.txt", "m1\nM2\nm3\nm4\n");
        repo.write("s.txt", "s2\n");
        repo.git({"add", "--", "s.txt"});
        repo.write("new.txt", "n1\n");
        repo.git({"add", "--", "new.txt"});
        repo.write("new.txt", "n1\nn2\nn3\n");
        repo.write("u.txt", "u\n");

        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        GitProcess *git = window.gitProcess;
        CommitLayout *pane = window.commitLayout;
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        git->workDir = repo.path();
        git->runUncommited(repo.path());
        QVERIFY(waitFor([&] { return git->isIdle(); }));

        // Staged above, unstaged below; the partly staged new file in both.
        QVERIFY(!pane->stagedView->isHidden());
        QVERIFY(!pane->commitButton->isHidden());
        QCOMPARE(topPaths(pane->stagedModel), QStringList({"new.txt", "s.txt"}));
        QCOMPARE(topPaths(pane->filesModel), QStringList({"m.txt", "new.txt", "u.txt"}));

        clickFile(pane->stagedView, pane->stagedModel, "new.txt");
        QCOMPARE(pane->hunkWidget->mode, QString("uncommitted-staged"));
        QCOMPARE(shownLines(pane->hunkWidget), QString("+n1"));
        clickFile(pane->filesView, pane->filesModel, "new.txt");
        QCOMPARE(pane->hunkWidget->mode, QString("uncommitted-unstaged"));
        QCOMPARE(shownLines(pane->hunkWidget), QString(" n1|+n2|+n3"));

        // Stage one line: the refresh shows the file's remaining diff.
        clickLine(pane->hunkWidget, "+n3");
        QAbstractButton *plus = hunkButton(pane->hunkWidget, "plus;3;1");
        QVERIFY(plus);
        plus->click();
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        QCOMPARE(repo.git({"show", ":new.txt"}), QString("n1\nn3\n"));
        QCOMPARE(shownLines(pane->hunkWidget), QString(" n1|+n2| n3"));
        QCOMPARE(pane->hunkWidget->mode, QString("uncommitted-unstaged"));

        // Drag m.txt up: staged. Drag s.txt down: unstaged.
        clickFile(pane->filesView, pane->filesModel, "m.txt");
        dragAndDrop(pane->filesView, pane->stagedView);
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        QCOMPARE(topPaths(pane->stagedModel), QStringList({"m.txt", "new.txt", "s.txt"}));
        QCOMPARE(topPaths(pane->filesModel), QStringList({"new.txt", "u.txt"}));
        clickFile(pane->stagedView, pane->stagedModel, "s.txt");
        dragAndDrop(pane->stagedView, pane->filesView);
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        QCOMPARE(topPaths(pane->stagedModel), QStringList({"m.txt", "new.txt"}));
        QCOMPARE(topPaths(pane->filesModel), QStringList({"new.txt", "s.txt", "u.txt"}));
        QCOMPARE(repo.git({"diff", "--cached", "--name-only"}), QString("m.txt\nnew.txt\n"));

        // Unstage m.txt's second hunk line by line from the staged diff.
        clickFile(pane->stagedView, pane->stagedModel, "m.txt");
        QCOMPARE(shownLines(pane->hunkWidget), QString(" m1|-m2|+M2| m3|+m4"));
        clickLine(pane->hunkWidget, "+m4");
        QAbstractButton *minus = hunkButton(pane->hunkWidget, "minus;4;1");
        QVERIFY(minus);
        minus->click();
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        QCOMPARE(repo.git({"show", ":m.txt"}), QString("m1\nM2\nm3\n"));
        QCOMPARE(shownLines(pane->hunkWidget), QString(" m1|-m2|+M2| m3"));
        QCOMPARE(readFile(repo.path() + "/m.txt"), QByteArray("m1\nM2\nm3\nm4\n"));
    }

    // Lines of real code are wider than the diff pane: the buttons of the
    // rows in sight stay in sight however far the lines are scrolled sideways,
    // and a click where they are seen acts on their hunk and their lines.
    void buttonsInSightOfWideLines()
    {
        Repo repo;
        QByteArray text;
        for (int i = 1; i <= 40; ++i)
            text += QByteArray::number(100 + i) + QByteArray(" = compute(").append(QByteArray(104, 'x')).append(");\n");
        QCOMPARE(text.indexOf('\n'), 120);
        repo.commitFile("wide.c", text, "base");
        QByteArray edited = text;
        edited.replace("105 = ", "105 = changed + ");
        edited.replace("130 = ", "130 = changed + ");
        repo.write("wide.c", edited);

        MainWindow window;
        window.showNormal();
        window.resize(1366, 768);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        GitProcess *git = window.gitProcess;
        CommitLayout *pane = window.commitLayout;
        HunkWidget *diff = pane->hunkWidget;
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        git->workDir = repo.path();
        git->runUncommited(repo.path());
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        clickFile(pane->filesView, pane->filesModel, "wide.c");
        QWidget *viewport = diff->view->viewport();
        QScrollBar *bar = diff->view->horizontalScrollBar();
        // The lines are wider than the view (once it has laid them out).
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > diff->view->columnWidth(1) - viewport->width(), 30000);
        QVERIFY2(diff->view->columnWidth(1) > viewport->width(),
                 qPrintable(QString("%1 %2").arg(diff->view->columnWidth(1)).arg(viewport->width())));

        // The button seen at its place: the viewport's child there is the button;
        // a button whose cell is in sight stands in that cell.
        const auto seen = [&](QAbstractButton *button) {
            if (!button || !button->isVisible() || !viewport->rect().contains(button->geometry()) ||
                viewport->childAt(button->geometry().center()) != button)
                return false;
            QRect cell;
            for (int r = 0; r < diff->model->rowCount(); ++r)
                for (int c = 2; c <= 3; ++c)
                    if (diff->view->indexWidget(diff->model->index(r, c)) == button)
                        cell = diff->view->visualRect(diff->model->index(r, c));
            return !viewport->rect().contains(cell) || cell.contains(button->geometry());
        };
        const auto clickSeen = [&](QAbstractButton *button) {
            QWidget *there = viewport->childAt(button->geometry().center());
            QCOMPARE(there, button);
            QTest::mouseClick(there, Qt::LeftButton, Qt::NoModifier, there->rect().center());
        };
        // Every hunk's two buttons, each where it is seen.
        const auto hunkButtonsSeen = [&] {
            int shown = 0;
            for (HunkItem *item : std::as_const(diff->items)) {
                if (item->type != HunkType::Title)
                    continue;
                const QString place = QString("%1;%2").arg(item->lineNo + 1).arg(item->count);
                if (!seen(hunkButton(diff, "discardBlock;" + place)) || !seen(hunkButton(diff, "plusBlock;" + place)))
                    return false;
                ++shown;
            }
            return shown == 2;
        };
        const int cellsInSight = bar->maximum() - diff->view->columnWidth(4) / 2;
        for (int value : {0, bar->maximum() / 2, bar->maximum(), cellsInSight, bar->maximum() / 3}) {
            bar->setValue(value);
            QTRY_VERIFY2_WITH_TIMEOUT(hunkButtonsSeen(), qPrintable(QString("scrolled to %1").arg(value)), 30000);
        }

        // Scrolled partway: a line clicked where it is seen, its buttons in sight, staged.
        const int row = diff->items.indexOf(*std::find_if(diff->items.cbegin(), diff->items.cend(), [](HunkItem *i) {
            return i->text.startsWith("+130 = changed");
        }));
        const QRect cell = diff->view->visualRect(diff->model->index(row, 1));
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(viewport->width() / 3, cell.center().y()));
        const QString line = QString("plus;%1;1").arg(diff->items.at(row)->lineNo);
        QTRY_VERIFY_WITH_TIMEOUT(seen(hunkButton(diff, line)), 30000);
        QAbstractButton *plus = hunkButton(diff, line);
        clickSeen(plus);
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        // The added line alone: the old one stays beside it.
        QByteArray lineStaged = text;
        const QByteArray old130 = text.mid(text.indexOf("130 = "), 121);
        lineStaged.replace(old130, old130 + QByteArray(old130).replace("130 = ", "130 = changed + "));
        QCOMPARE(gitBytes(repo.path(), {"show", ":wide.c"}), lineStaged);

        // The first hunk by its own button, seen at the far right.
        bar->setValue(bar->maximum());
        QTRY_VERIFY_WITH_TIMEOUT(seen(hunkButton(diff, "plusBlock;2;8")), 30000);
        QAbstractButton *hunk = hunkButton(diff, "plusBlock;2;8");
        clickSeen(hunk);
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        lineStaged.replace("105 = ", "105 = changed + ");
        QCOMPARE(gitBytes(repo.path(), {"show", ":wide.c"}), lineStaged);
    }
};

QTEST_MAIN(TstStagingWindow)
#include "tst_stagingwindow.moc"
