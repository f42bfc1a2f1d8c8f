// A history click reaches the details pane through the main window, and a
// second click on the same commit is served from the details cache. The
// keyboard alone reaches every part of the window, stages and commits.
#include "commitInfo.h"
#include "commitLayout.h"
#include "fileItem.h"
#include "fileModel.h"
#include "fileView.h"
#include "hunkModel.h"
#include "hunkView.h"
#include "hunkWidget.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "graphView.h"
#include "mainwindow.h"
#include "repoTab.h"
#include "sideLeftLayout.h"
#include "testSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTreeView>
#include <QDir>
#include <QMimeData>
#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest>

using namespace TestSupport;

// A key as the user presses it: to the part that has the focus.
static void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget *focused = QApplication::focusWidget();
    QVERIFY(focused);
    QTest::keyClick(focused, Qt::Key(key), mods);
}
// Presses Tab (or Shift+Tab) until the focus is where wanted, at most a round of the window.
static bool tabTo(const std::function<bool()> &there, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    for (int i = 0; i < 40 && !there(); ++i) {
        if (!QApplication::focusWidget())
            return false;
        press(Qt::Key_Tab, mods);
    }
    return there();
}

static QString focusName()
{
    QWidget *w = QApplication::focusWidget();
    if (!w)
        return "none";
    return w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName();
}

class TstDetailsWindow : public QObject {
    Q_OBJECT
    QTemporaryDir work;
    QString startDir;

private slots:
    void initTestCase()
    {
        isolateGit();
        startDir = QDir::currentPath();
        QDir::setCurrent(work.path());
        qputenv("QUILBERN_SETTINGS", (work.path() + "/settings.ini").toUtf8());
    }
    void cleanupTestCase() { QDir::setCurrent(startDir); }

    void clickShowsThenCacheServes()
    {
        Repo repo;
        repo.commitFile("seed.txt", "seed\n", "seed");
        const QString first = repo.commitFile("src/one.c", "one\n", "first");
        const QString second = repo.commitFile("two.txt", "two\n", "second");

        MainWindow window;
        GitProcess *git = window.gitProcess;
        CommitLayout *pane = window.commitLayout;
        QVERIFY(waitFor([&] { return git->isIdle(); }));

        emit window.graphLayout->displayCommit(repo.path(), first);
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        CommitChanges *cached = git->changes.value(repo.path()).value(first);
        QVERIFY(cached);
        QCOMPARE(pane->changes, cached);
        QCOMPARE(git->workDir, repo.path());
        QVERIFY(pane->messageEdit->toPlainText().contains("    first\n"));
        QCOMPARE(dynamic_cast<FileItem *>(pane->filesModel->item(0))->path, QString("src/"));

        emit window.graphLayout->displayCommit(repo.path(), second);
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        QCOMPARE(pane->changes, git->changes.value(repo.path()).value(second));

        // Again the first one: at once, from the cache, with the cut names kept.
        emit window.graphLayout->displayCommit(repo.path(), first);
        QVERIFY(git->isIdle());
        QVERIFY(git->requests.isEmpty());
        QCOMPARE(pane->changes, cached);
        QCOMPARE(cached->files.first()->filename, QString("src/one.c"));
        QCOMPARE(dynamic_cast<FileItem *>(pane->filesModel->item(0))->path, QString("src/"));

        // Text dropped from another program starts nothing.
        auto *mime = new QMimeData;
        mime->setText("--hard");
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pane->filesView->viewport(), &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pane->filesView->viewport(), &drop);
        QVERIFY(!enter.isAccepted());
        QVERIFY(git->isIdle());
        QVERIFY(git->requests.isEmpty());
        delete mime;
    }

    // The pane shows the highlighted row, whichever way it got there, and
    // nothing arriving later takes it away: details read for a row the keys
    // have left, the refresh of a window active again, a file's name above
    // the diff of another commit.
    void paneKeepsToTheHighlightedRow()
    {
        Repo repo;
        repo.commitFile("seed.txt", "seed\n", "seed");
        const QString older = repo.commitFile("one.txt", "one\n", "older");
        const QString newer = repo.commitFile("two.txt", "two\n", "newer");
        repo.write("seed.txt", "edited\n");

        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        GitProcess *git = window.gitProcess;
        CommitLayout *pane = window.commitLayout;
        GraphLayout *graph = window.graphLayout;
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        git->runOpenRepo(repo.path());
        QVERIFY(waitFor([&] { return git->isIdle() && graph->view->model()->rowCount() == 4; }));
        QCOMPARE(graph->shownRow(0)->hash, QString("------"));
        QCOMPARE(graph->shownRow(1)->hash, newer);

        const QRect second = graph->view->visualRect(graph->view->model()->index(1, 2));
        QTest::mouseClick(graph->view->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        QCOMPARE(pane->changes, git->changes.value(repo.path()).value(newer));
        // Its file's diff, under its name.
        pane->filesView->clickedFile("two.txt");
        QCOMPARE(pane->hunkWidget->fileLabel->text(), QString("two.txt"));

        // Down to the older commit, read by git; the diff of the newer one's file goes, and its name.
        QTest::keyClick(graph->view, Qt::Key_Down);
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        QCOMPARE(pane->changes, git->changes.value(repo.path()).value(older));
        QVERIFY(pane->hunkWidget->fileLabel->text().isEmpty());
        QCOMPARE(pane->hunkWidget->model->rowCount(), 0);

        // Keys faster than git: down to the uncached first commit and back up at once.
        QTest::keyClick(graph->view, Qt::Key_Down);
        QTest::keyClick(graph->view, Qt::Key_Up);
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        QCOMPARE(graph->highlightedRow()->hash, older);
        QCOMPARE(pane->changes, git->changes.value(repo.path()).value(older));

        // Back in the window: the uncommitted changes are read again, the pane keeps the commit.
        window.refreshShownChanges();
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        QCOMPARE(pane->changes, git->changes.value(repo.path()).value(older));
        QVERIFY(pane->stagedView->isHidden());

        // Up to the uncommitted row: its changes, and a refresh keeps them shown.
        QTest::keyClick(graph->view, Qt::Key_Home);
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        QCOMPARE(pane->changes, git->changes.value(repo.path()).value("------"));
        QVERIFY(!pane->stagedView->isHidden());
        window.refreshShownChanges();
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        QCOMPARE(pane->changes, git->changes.value(repo.path()).value("------"));
    }

    // Tab and Shift+Tab go round every part of the window, one way and back,
    // leaving none that takes Tab itself; arrow keys in a file tree show that
    // file's diff; a hunk and a line are staged and a message committed by
    // keys alone, as git then shows.
    void keyboardAlone()
    {
        Repo repo;
        QByteArray text;
        for (int i = 1; i <= 30; ++i)
            text += "line " + QByteArray::number(i) + "\n";
        repo.write("a.txt", text);
        repo.write("b.txt", "b\n");
        repo.git({"add", "--", "."});
        repo.git({"commit", "-q", "-m", "base"});
        QByteArray edited = text;
        edited.replace("line 2\n", "line two\n");
        edited.replace("line 25\n", "line 25\nadded x\nadded y\n");
        repo.write("a.txt", edited);
        repo.write("b.txt", "b changed\n");

        MainWindow window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        GitProcess *git = window.gitProcess;
        CommitLayout *pane = window.commitLayout;
        GraphLayout *graph = window.graphLayout;
        HunkWidget *diff = pane->hunkWidget;
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        git->runOpenRepo(repo.path());
        QVERIFY(waitFor([&] { return git->isIdle() && graph->view->model()->rowCount() == 2; }));

        // From the tab bar, which has the focus at start, to the history, and
        // up to the uncommitted changes.
        QCOMPARE(QApplication::focusWidget(), window.repoTab);
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window.sideLeftLayout->treeView);
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), graph->view);
        press(Qt::Key_Down);
        press(Qt::Key_Home);
        QVERIFY(waitFor([&] { return git->isIdle() && !pane->commitButton->isHidden(); }));
        QCOMPARE(graph->highlightedRow()->hash, QString("------"));
        // Tab leaves the history; Ctrl+Tab does too, both ways.
        press(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), pane->messageEdit);
        press(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), graph->view);
        QCOMPARE(graph->highlightedRow()->hash, QString("------"));

        // In the unstaged tree the arrow keys choose the file the diff shows.
        QVERIFY(tabTo([&] { return QApplication::focusWidget() == pane->filesView; }));
        press(Qt::Key_Down);
        QCOMPARE(diff->filePath, QString("b.txt"));
        press(Qt::Key_Up);
        QCOMPARE(diff->filePath, QString("a.txt"));
        QCOMPARE(diff->mode, QString("uncommitted-unstaged"));
        QStringList lines;
        for (HunkItem *item : std::as_const(diff->items))
            if (item->type != HunkType::Title)
                lines << item->text;
        QStringList want;
        for (const QString &line : repo.git({"diff", "--", "a.txt"}).split('\n').mid(4))
            if (!line.isEmpty() && !line.startsWith("@@"))
                want << line;
        QCOMPARE(lines, want);

        // Round the window from the tab bar: every part once, the diff's two
        // hunks' buttons after it, and back to the tab bar; Shift+Tab the reverse.
        QWidgetList expected = {window.repoTab, window.sideLeftLayout->treeView, graph->view, pane->messageEdit,
                                pane->commitButton, pane->stagedView, pane->filesView, diff->view};
        const QStringList buttons = {"discardBlock;1;6", "plusBlock;1;6", "discardBlock;23;8", "plusBlock;23;8"};
        for (const QString &name : buttons)
            expected << hunkButton(diff, name);
        QVERIFY(tabTo([&] { return QApplication::focusWidget() == window.repoTab; }));
        QWidgetList forward, backward;
        for (int i = 0; i < expected.size(); ++i) {
            forward << QApplication::focusWidget();
            press(Qt::Key_Tab);
        }
        QCOMPARE(QApplication::focusWidget(), window.repoTab);
        for (int i = 0; i < expected.size(); ++i) {
            press(Qt::Key_Tab, Qt::ShiftModifier);
            backward.prepend(QApplication::focusWidget());
        }
        QCOMPARE(forward, expected);
        QCOMPARE(backward, expected);

        // The first hunk staged from its button by Space; the focus stays in the diff.
        QVERIFY(tabTo([] { return focusName() == "plusBlock;1;6"; }));
        press(Qt::Key_Space);
        QVERIFY(waitFor([&] { return git->isIdle() && diff->items.size() == 9; }));
        QByteArray firstHunk = text;
        firstHunk.replace("line 2\n", "line two\n");
        QCOMPARE(gitBytes(repo.path(), {"show", ":a.txt"}), firstHunk);
        QCOMPARE(QApplication::focusWidget(), diff->view);

        // Lines chosen by the arrow keys, staged from their button by Return.
        const auto onAddedY = [&] {
            const int row = diff->view->currentIndex().row();
            return row >= 0 && diff->items.at(row)->text == "+added y";
        };
        for (int i = 0; i < 20 && !onAddedY(); ++i)
            press(Qt::Key_Down);
        QVERIFY(onAddedY());
        // With the context line below it: the button's row must not become the only one.
        const QString line = QString("plus;%1;2").arg(diff->items.at(diff->view->currentIndex().row())->lineNo);
        press(Qt::Key_Down, Qt::ShiftModifier);
        QVERIFY(hunkButton(diff, line));
        QVERIFY(tabTo([&] { return focusName() == line; }));
        // Still highlighted as chosen while the button has the focus.
        QCOMPARE(diff->view->selectionModel()->selectedRows().size(), 2);
        press(Qt::Key_Return);
        QVERIFY(waitFor([&] { return git->isIdle() && diff->items.size() == 8; }));
        QByteArray staged = firstHunk;
        staged.replace("line 25\n", "line 25\nadded y\n");
        QCOMPARE(gitBytes(repo.path(), {"show", ":a.txt"}), staged);

        // The message written in the box, Tab on to Commit and Return.
        QVERIFY(tabTo([&] { return QApplication::focusWidget() == pane->messageEdit; }, Qt::ShiftModifier));
        QVERIFY(pane->messageEdit->toPlainText().isEmpty());
        // A refresh meanwhile (the window active again) puts no header before the message.
        window.refreshShownChanges();
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        QVERIFY(pane->messageEdit->toPlainText().isEmpty());
        QTest::keyClicks(pane->messageEdit, "typed by keys");
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), pane->commitButton);
        press(Qt::Key_Return);
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        QCOMPARE(repo.git({"log", "-1", "--format=%s"}), QString("typed by keys\n"));
        QCOMPARE(gitBytes(repo.path(), {"show", "HEAD:a.txt"}), staged);
        QCOMPARE(gitBytes(repo.path(), {"show", "HEAD:b.txt"}), QByteArray("b\n"));
    }
};

QTEST_MAIN(TstDetailsWindow)
#include "tst_detailswindow.moc"
