// A commit as big as a tree (every file new, as a repository imported in one
// commit has) clicked in the real window: its details equal git's, the records
// keep git's bytes once and decode only the file shown, the file tree is made
// off the GUI thread, and a slow read is said. Its figures: bench_bigcommit.
#include "commitLayout.h"
#include "fileItem.h"
#include "fileModel.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "hunkWidget.h"
#include "mainwindow.h"
#include "statusBar.h"
#include "testSupport.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QtTest>

using namespace TestSupport;

namespace {

// One root commit of files files over folders folders two levels deep, a few lines each.
QByteArray wholeTree(int files, int folders)
{
    QByteArray stream = "commit refs/heads/main\ncommitter T <t@example.com> 1700000000 +0000\ndata 7\nimport\n";
    for (int f = 0; f < files; ++f) {
        const int folder = f % folders;
        const QByteArray n = QByteArray::number(f);
        const QByteArray body = "first of " + n + "\nsecond of " + n + "\nthird of " + n + "\n";
        stream += "M 100644 inline d" + QByteArray::number(folder % 20) + "/s" + QByteArray::number(folder) + "/f" + n +
                  ".c\ndata " + QByteArray::number(body.size()) + "\n" + body + "\n";
    }
    return stream + "\n";
}

int fileRows(const QStandardItem *parent)
{
    int count = 0;
    for (int row = 0; row < parent->rowCount(); ++row) {
        const auto *item = dynamic_cast<const FileItem *>(parent->child(row));
        count += item && item->isFolder ? fileRows(item) : 1;
    }
    return count;
}

}

class TstBigCommit : public QObject {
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

    void wholeTreeCommitShownAsGitShowsIt()
    {
        const int files = 30000;
        Repo repo;
        repo.git({"config", "gc.auto", "0"});
        run(repo.path(), {"fast-import", "--quiet"}, true, nullptr, wholeTree(files, 1500));
        repo.git({"reset", "-q", "--hard", "main"});
        const QString id = repo.head();

        MainWindow window;
        window.show();
        GitProcess *git = window.gitProcess;
        CommitLayout *pane = window.commitLayout;
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        emit window.graphLayout->displayCommit(repo.path(), id);
        QVERIFY(waitFor([&] { return git->isIdle() && pane->changes; }, 60000));
        CommitChanges *entry = git->changes.value(repo.path()).value(id);
        QVERIFY(entry);
        QCOMPARE(pane->changes, entry);
        QVERIFY(waitFor([&] { return !pane->filesModel->building(); }, 60000));

        // The files as git lists them, in its order, each new.
        QStringList listed = repo.git({"show", "--format=", "--name-only", id}).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(listed.size(), files);
        QStringList shown;
        for (const FileChanges *f : std::as_const(pane->files)) {
            shown << f->filename;
            QCOMPARE(f->status, QString("N"));
        }
        QCOMPARE(shown, listed);
        QCOMPARE(fileRows(pane->filesModel->invisibleRootItem()), files);
        QCOMPARE(pane->messageEdit->toPlainText(),
                 repo.git({"log", "-1", "--format=medium", id}).trimmed() + "\n\n");

        // A file's diff as git shows it, once clicked.
        const QString path = listed.at(files / 2);
        pane->updateDetails(path);
        QVERIFY(waitFor([&] { return !pane->hunkWidget->items.isEmpty() && !pane->hunkWidget->isLoading(); }));
        const QString alone = repo.git({"show", "--format=", id, "--", path});
        FileChanges *record = nullptr;
        for (FileChanges *f : std::as_const(entry->files))
            if (f->filename == path)
                record = f;
        QVERIFY(record);
        QCOMPARE(record->diffText(), alone.mid(alone.indexOf("\n+++ ") + 1));
        QCOMPARE(pane->hunkWidget->items.size(), 4); // the hunk's title and its three lines

        // Memory bounded by what is shown: git's output is kept once, shared by
        // the files' spans, and no record holds its diff decoded, the shown one neither.
        const QByteArray output = git->changes.value(repo.path()).value(id)->files.first()->source;
        qsizetype spans = 0;
        for (const FileChanges *f : std::as_const(entry->files)) {
            QVERIFY(f->diff.isEmpty());
            QVERIFY(f->source.constData() == output.constData());
            spans += f->diffSize;
        }
        QVERIFY(spans <= output.size());

        // The tree of 30,000 files is made on a worker: the pane's call returns
        // before it is there, and it comes whole.
        pane->displayCommit(entry);
        QVERIFY(pane->filesModel->building());
        QCOMPARE(pane->filesModel->rowCount(), 0);
        QVERIFY(waitFor([&] { return !pane->filesModel->building(); }, 60000));
        QCOMPARE(fileRows(pane->filesModel->invisibleRootItem()), files);
        // A newer list wins over a tree still being made.
        pane->displayCommit(entry);
        pane->displayClear();
        QVERIFY(waitFor([&] { return !pane->filesModel->building(); }, 60000));
        QTest::qWait(50);
        QCOMPARE(pane->filesModel->rowCount(), 0);
    }

    // git slow to print a commit (a partial clone fetching, a cold disk): the
    // status bar says what the pane waits for, and nothing once it is shown.
    void slowReadIsSaid()
    {
        Repo repo;
        const QString id = repo.commitFile("a.txt", "a\n", "first");
        const QString bin = work.path() + "/slowbin";
        QDir().mkpath(bin);
        const QString real = QStandardPaths::findExecutable("git");
        writeFile(bin + "/git", "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = log ] && sleep 2 && break; done\nexec '" +
                                    real.toUtf8() + "' \"$@\"\n");
        QFile::setPermissions(bin + "/git", QFile::permissions(bin + "/git") | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ":" + path);
        const auto restore = qScopeGuard([path] { qputenv("PATH", path); });
        MainWindow window;
        window.show();
        GitProcess *git = window.gitProcess;
        CommitLayout *pane = window.commitLayout;
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        emit window.graphLayout->displayCommit(repo.path(), id);
        QLabel *note = window.appStatusBar->waitLabel;
        QVERIFY(waitFor([&] { return note->isVisible() || (git->isIdle() && pane->changes); }));
        QVERIFY2(note->isVisible(), "the read's wait was not said");
        QCOMPARE(note->text(), "Waiting for git: log of " + QFileInfo(repo.path()).fileName() + "…");
        QVERIFY(waitFor([&] { return git->isIdle() && pane->changes; }));
        QVERIFY(waitFor([&] { return !note->isVisible(); }));
        QCOMPARE(pane->files.size(), 1);
    }
};

QTEST_MAIN(TstBigCommit)
#include "tst_bigcommit.moc"
