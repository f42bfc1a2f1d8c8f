// A history click reaches the details pane through the main window, and a
// second click on the same commit is served from the details cache.
#include "commitLayout.h"
#include "fileItem.h"
#include "fileModel.h"
#include "fileView.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "mainwindow.h"
#include "testSupport.h"

#include <QApplication>
#include <QDir>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QtTest>

using namespace TestSupport;

// Drives a real MainWindow against a temporary repository and checks GitProcess's request queue
// and its details cache.
class TstDetailsWindow : public QObject {
    Q_OBJECT
    QTemporaryDir work;
    QString startDir;

private slots:
    // Moves into a temporary folder (the old one is restored in cleanupTestCase) and points
    // QUILBERN_SETTINGS at a file inside it.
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
        // Waits for any work started along with the window, so the idle checks that follow belong
        // to the displayCommit requests.
        QVERIFY(waitFor([&] { return git->isIdle(); }));

        emit window.graphLayout->displayCommit(repo.path(), first);
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        // The cache is looked up by repository path, then by commit hash.
        CommitChanges *cached = git->changes.value(repo.path()).value(first);
        QVERIFY(cached);
        QCOMPARE(pane->changes, cached);
        QCOMPARE(git->workDir, repo.path());
        QVERIFY(pane->messageEdit->toPlainText().contains("    first\n"));
        // The first file row shows the folder src/, while the stored filename below keeps the full
        // src/one.c.
        QCOMPARE(dynamic_cast<FileItem *>(pane->filesModel->item(0))->path, QString("src/"));

        emit window.graphLayout->displayCommit(repo.path(), second);
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        QCOMPARE(pane->changes, git->changes.value(repo.path()).value(second));

        // Again the first one: at once, from the cache, with the cut names kept.
        emit window.graphLayout->displayCommit(repo.path(), first);
        // No waiting here: idle with an empty queue right after the emit shows the cached changes
        // were used without starting git.
        QVERIFY(git->isIdle());
        QVERIFY(git->requests.isEmpty());
        QCOMPARE(pane->changes, cached);
        QCOMPARE(cached->files.first()->filename, QString("src/one.c"));
        QCOMPARE(dynamic_cast<FileItem *>(pane->filesModel->item(0))->path, QString("src/"));

        // Text dropped from another program starts nothing.
        auto *mime = new QMimeData;
        mime->setText("--hard");
        // Both events share one QMimeData that they do not own, so it is deleted by hand at the
        // end.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pane->filesView->viewport(), &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pane->filesView->viewport(), &drop);
        QVERIFY(!enter.isAccepted());
        QVERIFY(git->isIdle());
        QVERIFY(git->requests.isEmpty());
        delete mime;
    }
};

QTEST_MAIN(TstDetailsWindow)
#include "tst_detailswindow.moc"
