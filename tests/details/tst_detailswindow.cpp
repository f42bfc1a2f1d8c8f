// A history click reaches the details pane through the main window, and a
// second click on the same commit is served from the details cache.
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
#include "testSupport.h"

#include <QApplication>
#include <QDir>
#include <QMimeData>
#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest>

using namespace TestSupport;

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
};

QTEST_MAIN(TstDetailsWindow)
#include "tst_detailswindow.moc"
