// The order of the user's actions and the client's background work: the
// periodic fetch of many tabs, folder-change reads, a tab's own dependent
// requests. Real git, real origins, a real main window.
#include "gitProcess.h"
#include "graphLayout.h"
#include "mainwindow.h"
#include "repoTab.h"
#include "tabsFixture.h"
#include "testSupport.h"

#include <QtTest>
#include <memory>

using namespace TestSupport;

class TstQueueOrder : public QObject {
    Q_OBJECT
    WorkFolder work;

    static int count(const Window &w, const QString &part) { return int(w.matching(part).size()); }
    QString makeRepo(const QString &name) { return TabsFixture::makeRepo(work.path(), name, 1); }

private slots:
    // The periodic fetch of many tabs queues one fetch at a time: a stage
    // made in the middle of it goes ahead of every fetch not started yet.
    void stageGoesAheadOfPeriodicFetches()
    {
        const int tabs = 5;
        QStringList paths;
        QList<std::shared_ptr<Repo>> origins;
        for (int i = 0; i < tabs; ++i) {
            const QString path = makeRepo(QString("tab%1").arg(i, 2, 10, QChar('0')));
            auto origin = std::make_shared<Repo>(true);
            Repo(path).git({"remote", "add", "origin", origin->path()});
            Repo(path).git({"push", "-q", "origin", "main"});
            // An origin that takes a while to answer.
            Repo(path).git({"config", "remote.origin.uploadpack", "sleep 0.3; git-upload-pack"});
            origins << origin;
            paths << path;
        }
        Window w(true);
        for (const QString &path : paths)
            w->gitProcess->runOpenRepo(path);
        QVERIFY(w.idle(30000));
        const QString mine = paths.at(4);
        w->gitProcess->workDir = mine;
        w.messages.clear();

        w->graphLayout->refresh();
        int fetches = 0;
        for (Request *r : w->gitProcess->requests)
            fetches += r->name == "RunFetch";
        QCOMPARE(fetches, 1);
        writeFile(mine + "/new.txt", "new\n");
        w->gitProcess->runStageFiles({"new.txt"});
        QVERIFY(waitFor([&] { return isStaged(mine, "new.txt"); }, 20000));
        QVERIFY2(count(w, "GitProcess::finishedFetch") <= 1, qPrintable(QString::number(count(w, "GitProcess::finishedFetch"))));
        QVERIFY(w.idle(60000));
        QCOMPARE(count(w, "GitProcess::finishedFetch"), tabs);
    }

    // Actions of the user keep their order among themselves and go ahead of
    // background reads that wait; a refresh queued after a commit stays after it.
    void dependentOrderKept()
    {
        Repo origin(true);
        const QString mine = makeRepo("ordered");
        Repo(mine).git({"remote", "add", "origin", origin.path()});
        Repo(mine).git({"push", "-q", "origin", "main"});
        Window w(true);
        w->gitProcess->runOpenRepo(mine);
        QVERIFY(w.idle());
        GitProcess *git = w->gitProcess;
        git->workDir = mine;
        const QString release = work.path() + "/release-order";
        {
            GitProcess::Background background(git);
            auto *hold = new Request;
            hold->path = work.path();
            hold->useGit = false;
            hold->commands = {{"sh", "-c", "while [ ! -e '" + release + "' ]; do sleep 0.02; done"}};
            git->addRequest(hold);
            git->runUncommited(mine);
        }
        writeFile(mine + "/new.txt", "new\n");
        git->runStageFiles({"new.txt"});
        git->runCommit("Add new");
        git->runPush("", "main");
        {
            GitProcess::Background background(git);
            git->runUncommited(mine);
        }
        QStringList order;
        for (int i = git->currentRequest + 1; i < git->requests.size(); ++i)
            order << (git->requests.at(i)->background ? "b:" : "u:") + git->requests.at(i)->name;
        QCOMPARE(order.mid(0, 3), QStringList({"u:RunStageFiles", "u:", "u:RunPush"}));
        QVERIFY(!order.mid(3).isEmpty());
        for (const QString &later : order.mid(3))
            QVERIFY2(later.startsWith("b:"), qPrintable(order.join(' ')));

        writeFile(release, "");
        QVERIFY(w.idle(30000));
        const QString head = Repo(mine).git({"rev-parse", "HEAD"}).trimmed();
        QCOMPARE(origin.git({"rev-parse", "main"}).trimmed(), head);
        QVERIFY(Repo(mine).git({"show", "--name-only", "--format=", "HEAD"}).contains("new.txt"));
        QCOMPARE(w->repoTab->repoAt(0)->uncommitted, false);
    }

};

QTEST_MAIN(TstQueueOrder)
#include "tst_queueorder.moc"
