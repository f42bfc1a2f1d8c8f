// Completions arriving for a repository that is no longer the one shown, and
// a tab closed while its requests still wait in the queue.
#include "commitLayout.h"
#include "fileItem.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "mainwindow.h"
#include "repoTab.h"
#include "tabsFixture.h"
#include "testSupport.h"

#include <QPlainTextEdit>
#include <QtTest>

using namespace TestSupport;

class TstTabCompletions : public QObject {
    Q_OBJECT
    WorkFolder work;

    // <name>/<name>.txt in its last commit, so every pane shows whose it is.
    QString makeRepo(const QString &name)
    {
        const QString path = TabsFixture::makeRepo(work.path(), name, 1);
        Repo(path).commitFile(name + ".txt", name.toUtf8() + "\n", "Add " + name);
        return path;
    }

    // Holds the queue as a long clone would, without touching any repository.
    static void holdQueue(GitProcess *git, int ms)
    {
        auto *r = new Request;
        r->path = QDir::tempPath();
        r->useGit = false;
        r->commands = {{"sleep", QString::number(ms / 1000.0)}};
        git->addRequest(r);
    }

    static int tabOf(RepoTab *tabs, const QString &path)
    {
        for (OneRepo *repo : tabs->getRepoOpened())
            if (repo->path == path)
                return repo->index;
        return -1;
    }

    // Every text of the details pane: message box and both file trees.
    static QString paneText(MainWindow *w)
    {
        QString text = w->commitLayout->messageEdit->toPlainText();
        for (const FileChanges *f : w->commitLayout->files + w->commitLayout->stagedFiles)
            text += "\n" + f->filename + "\n" + f->diffText();
        if (w->commitLayout->changes)
            text += "\n" + w->commitLayout->changes->description;
        return text;
    }

private slots:

    // Clicks and refreshes of two tabs interleave in the queue while the user
    // switches between them: the pane only ever shows the selected tab's repository.
    void interleavedCompletionsStayInTheirTab()
    {
        const QString red = makeRepo("red");
        const QString blue = makeRepo("blue");
        TestSupport::writeFile(red + "/red-edit.txt", "red work\n");
        TestSupport::writeFile(blue + "/blue-edit.txt", "blue work\n");
        Window w(true);
        w->gitProcess->runOpenRepo(red);
        w->gitProcess->runOpenRepo(blue);
        QVERIFY(w.idle());
        RepoTab *tabs = w->repoTab;
        const QString redHead = Repo(red).head();
        const QString blueHead = Repo(blue).head();

        // Blue's commit clicked, then red's, then back to blue before either
        // arrives, with red's uncommitted changes re-read in the background.
        holdQueue(w->gitProcess, 700);
        tabs->selectRepo(tabOf(tabs, blue));
        emit w->graphLayout->displayCommit(blue, blueHead);
        tabs->selectRepo(tabOf(tabs, red));
        emit w->graphLayout->displayCommit(red, redHead);
        w->gitProcess->runUncommited(red);
        tabs->selectRepo(tabOf(tabs, blue));
        w->gitProcess->runUncommited(red);
        QVERIFY(w.idle());
        QString shown = paneText(w.window);
        QVERIFY2(shown.contains("Add blue") && shown.contains("blue.txt"), qPrintable(shown));
        QVERIFY2(!shown.contains("red"), qPrintable(shown));

        // Back to red: its own commit, nothing of blue's.
        tabs->selectRepo(tabOf(tabs, red));
        emit w->graphLayout->displayCommit(red, redHead);
        holdQueue(w->gitProcess, 300);
        w->gitProcess->runUncommited(blue);
        QVERIFY(w.idle());
        shown = paneText(w.window);
        QVERIFY2(shown.contains("Add red") && !shown.contains("blue"), qPrintable(shown));
    }

    // A commit clicked in "small" waits behind a long request; "small" is
    // closed: its reads are dropped (no intent-to-add mark is written in it)
    // and the tab now shown never gets small's commit, files or diff.
    void closedTabsReadsAreDropped()
    {
        const QString big = makeRepo("big");
        const QString small = makeRepo("small");
        TestSupport::writeFile(small + "/small-new.txt", "untracked\n");
        TestSupport::writeFile(big + "/big.txt", "big edited\n");
        Window w(true);
        w->gitProcess->runOpenRepo(big);
        w->gitProcess->runOpenRepo(small);
        QVERIFY(w.idle());
        // Opening read small's changes once: undo its intent-to-add mark.
        Repo(small).git({"reset", "-q"});
        QCOMPARE(Repo(small).git({"ls-files", "--", "small-new.txt"}), QString());
        RepoTab *tabs = w->repoTab;
        tabs->selectRepo(tabOf(tabs, small));
        QCOMPARE(w->gitProcess->workDir, small);

        holdQueue(w->gitProcess, 700);
        emit w->graphLayout->displayCommit(small, Repo(small).head());
        w->gitProcess->runUncommited(small);
        w->gitProcess->runGetHead(small);
        // A write the user asked for in big still runs after the close.
        w->gitProcess->workDir = big;
        w->gitProcess->runStageFiles({"big.txt"});
        w->gitProcess->workDir = small;
        const int queued = w->gitProcess->requests.size();
        tabs->removeRepo(tabOf(tabs, small));
        QCOMPARE(w->gitProcess->requests.size(), queued - 3);
        QCOMPARE(w->gitProcess->workDir, big);
        QVERIFY(w.idle());

        const QString shown = paneText(w.window);
        QVERIFY2(!shown.contains("small"), qPrintable(shown));
        QVERIFY(!w->gitProcess->changes.contains(small));
        QCOMPARE(Repo(small).git({"ls-files", "--", "small-new.txt"}), QString());
        QCOMPARE(Repo(big).git({"diff", "--cached", "--name-only"}), QString("big.txt\n"));
        QCOMPARE(w->windowTitle(), QString("Quilbern - big"));
    }
};

QTEST_MAIN(TstTabCompletions)
#include "tst_tabcompletions.moc"
