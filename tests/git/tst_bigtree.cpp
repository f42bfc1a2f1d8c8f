// A tree whose whole read is slow (a git whose "status" waits, as on a big or
// slow disk): what the user does shows at once and never waits for the
// client's own reads, reads asked again and again are one, every wait of the
// user's is said, and a close stops reads but not a commit. Real git behind
// the wrapper, real main window.
#include "bigShapes.h"
#include "commitInfo.h"
#include "commitLayout.h"
#include "fileItem.h"
#include "fileModel.h"
#include "fileView.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "graphView.h"
#include "mainwindow.h"
#include "repoTab.h"
#include "statusBar.h"
#include "tabsFixture.h"
#include "testSupport.h"

#include <QDir>
#include <QLabel>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QToolButton>
#include <QtTest>

using namespace TestSupport;

namespace {

// A folder first on PATH holding a "git" whose "status" waits while the hold
// file names the repository it runs in (at most 30 s); every such wait is
// logged with the repository's folder. Other commands run at once.
class SlowStatus {
public:
    SlowStatus()
    {
        const QString real = QStandardPaths::findExecutable("git");
        holdFile = dir.path() + "/hold";
        logFile = dir.path() + "/held";
        ranFile = dir.path() + "/ran";
        const QString script = QString("#!/bin/sh\n"
                                       "for a in \"$@\"; do\n"
                                       "  if [ \"$a\" = status ]; then\n"
                                       "    here=$(pwd -P)\n"
                                       "    echo \"$here\" >> '%4'\n"
                                       "    if [ -e '%1' ] && [ \"$(cat '%1')\" = \"$here\" ]; then\n"
                                       "      echo \"$here\" >> '%2'\n"
                                       "      n=0\n"
                                       "      while [ -e '%1' ] && [ $n -lt 1500 ]; do sleep 0.02; n=$((n+1)); done\n"
                                       "    fi\n"
                                       "    break\n"
                                       "  fi\n"
                                       "done\n"
                                       "exec '%3' \"$@\"\n")
                                   .arg(holdFile, logFile, real, ranFile);
        writeFile(dir.path() + "/git", script.toUtf8());
        QFile::setPermissions(dir.path() + "/git", QFile::permissions(dir.path() + "/git") | QFile::ExeOwner);
        saved = qgetenv("PATH");
        qputenv("PATH", (dir.path() + ":" + QString::fromLocal8Bit(saved)).toLocal8Bit());
    }
    ~SlowStatus()
    {
        release();
        qputenv("PATH", saved);
    }
    void hold(const QString &repo) { writeFile(holdFile, QFileInfo(repo).canonicalFilePath().toUtf8()); }
    void release() { QFile::remove(holdFile); }
    // How many whole-tree reads of repo were held so far.
    int held(const QString &repo) const { return count(logFile, repo); }
    // How many whole-tree reads of repo ran, held or not.
    int ran(const QString &repo) const { return count(ranFile, repo); }

private:
    static int count(const QString &file, const QString &repo)
    {
        return int(QString::fromUtf8(readFile(file)).split('\n').count(QFileInfo(repo).canonicalFilePath()));
    }
    QTemporaryDir dir;
    QString holdFile, logFile, ranFile;
    QByteArray saved;
};

}

class TstBigTree : public QObject {
    Q_OBJECT
    WorkFolder work;

    static QString note(const Window &w)
    {
        return w->appStatusBar->waitLabel->isVisible() ? w->appStatusBar->waitLabel->text() : QString();
    }
    // The file paths a tree of the pane shows.
    static QStringList shown(FileModel *model, const FileView *view)
    {
        QStringList out;
        if (view->isHidden())
            return out;
        std::function<void(QStandardItem *)> walk = [&](QStandardItem *parent) {
            for (int r = 0; r < parent->rowCount(); ++r) {
                auto *item = dynamic_cast<FileItem *>(parent->child(r));
                if (item->isFolder)
                    walk(item);
                else
                    out << item->path;
            }
        };
        walk(model->invisibleRootItem());
        out.sort();
        return out;
    }
    static QStringList stagedShown(const Window &w) { return shown(w->commitLayout->stagedModel, w->commitLayout->stagedView); }
    static QStringList unstagedShown(const Window &w) { return shown(w->commitLayout->filesModel, w->commitLayout->filesView); }
    // What git status says, staged side and work tree side.
    static QPair<QStringList, QStringList> statusSides(const QString &repo)
    {
        QStringList staged, unstaged;
        for (const QByteArray &entry : gitBytes(repo, {"status", "--porcelain", "-z", "--untracked-files=all"}).split('\0')) {
            if (entry.size() < 4)
                continue;
            if (entry.at(0) != ' ' && entry.at(0) != '?')
                staged << QString::fromUtf8(entry.mid(3));
            if (entry.at(1) != ' ')
                unstaged << QString::fromUtf8(entry.mid(3));
        }
        staged.sort();
        unstaged.sort();
        return {staged, unstaged};
    }
    // The read of repo's uncommitted changes runs (its command going).
    static bool reading(const Window &w, const QString &repo)
    {
        Request *r = w->gitProcess->current();
        return r && r->path == repo && r->again && w->gitProcess->process.state() != QProcess::NotRunning;
    }
    // Reads of repo's uncommitted changes waiting to start.
    static int readsWaiting(const Window &w, const QString &repo, const QString &name = QString())
    {
        int n = 0;
        GitProcess *git = w->gitProcess;
        for (int i = git->currentRequest + 1; i < git->requests.size(); ++i) {
            const Request *r = git->requests.at(i);
            n += r->path == repo && r->name == name && (name.isEmpty() ? bool(r->again) : r->readOnly);
        }
        return n;
    }
    // A repository of a few thousand files, some changed, some new.
    QString bigRepo(const QString &name)
    {
        const QString path = work.path() + "/" + name;
        QDir().mkpath(path);
        run(path, {"init", "-q", "-b", "main"});
        Repo repo(path);
        BigShapes::manyFiles(repo, 2000, 10, 0, 0, 10);
        writeFile(path + "/new.txt", "new\n");
        return path;
    }
    // The window with repo open and its uncommitted row highlighted.
    static void openShown(Window &w, const QString &repo)
    {
        w->gitProcess->runOpenRepo(repo);
        QVERIFY(w.settled());
        w->graphLayout->view->selectRow(0);
        QVERIFY(waitFor([&] { return (unstagedShown(w) + stagedShown(w)).contains("new.txt"); }, 20000));
    }

private slots:
    // A stage and a commit while the tree's whole read is slow: the staged
    // file, then the new history row and the emptied staged tree show while
    // that read still runs (the commit does not wait for it); the reads the
    // user waits for are said; once read, the pane is what git status says.
    void stageAndCommitShowWhileTheTreeIsRead()
    {
        SlowStatus slow;
        const QString repo = bigRepo("big");
        Window w(true);
        openShown(w, repo);
        GitProcess *git = w->gitProcess;
        git->workDir = repo;

        slow.hold(repo);
        git->runStageFiles({"new.txt"});
        QVERIFY(waitFor([&] { return stagedShown(w) == QStringList{"new.txt"} && reading(w, repo); }, 20000));
        QVERIFY(!unstagedShown(w).contains("new.txt"));
        QVERIFY(waitFor([&] { return note(w) == "Reading the uncommitted changes of big…"; }, 20000));
        QCOMPARE(slow.held(repo), 1);

        git->runCommit("Add new");
        QVERIFY(waitFor(
            [&] {
                const QList<CommitInfo *> rows = w->graphLayout->histories.value(repo);
                bool row = false;
                for (CommitInfo *r : rows)
                    row = row || (r->current && r->hash != "------" && r->description == "Add new");
                return row && stagedShown(w).isEmpty() && reading(w, repo) && slow.held(repo) >= 2;
            },
            20000));
        QCOMPARE(Repo(repo).git({"log", "-1", "--format=%s"}).trimmed(), QString("Add new"));
        QCOMPARE(unstagedShown(w).size(), 20);
        QVERIFY(waitFor([&] { return note(w) == "Reading the uncommitted changes of big…"; }, 20000));

        slow.release();
        QVERIFY(w.settled());
        QCOMPARE(note(w), QString());
        const auto sides = statusSides(repo);
        QCOMPARE(stagedShown(w), sides.first);
        QCOMPARE(unstagedShown(w), sides.second);
        QCOMPARE(sides.second.size(), 20);
    }

    // Ten window activations while the tree is read: one read waits behind
    // the running one, whatever comes; two reads in all.
    void activationsDuringAReadAreOne()
    {
        SlowStatus slow;
        const QString repo = bigRepo("activated");
        Window w(true);
        openShown(w, repo);

        const int before = slow.ran(repo);
        slow.hold(repo);
        w->refreshShownChanges();
        QVERIFY(waitFor([&] { return slow.held(repo) == 1 && reading(w, repo); }, 20000));
        for (int i = 0; i < 10; ++i) {
            w->refreshShownChanges();
            QCoreApplication::processEvents();
        }
        QCOMPARE(readsWaiting(w, repo), 1);
        QVERIFY(readsWaiting(w, repo, "CheckRefs") <= 1);
        QVERIFY(w->gitProcess->requests.size() - w->gitProcess->currentRequest <= 4);
        slow.release();
        QVERIFY(w.settled());
        QCOMPARE(slow.ran(repo) - before, 2);
    }

    // A background read of the slow tree runs; a new file in another
    // repository is read behind it. The user switches to that repository, or
    // opens it: its history and changes show while the slow tree's read is
    // still to end.
    void otherRepositoryNotBehindBackgroundRead_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("tab switch") << false;
        QTest::newRow("open") << true;
    }
    void otherRepositoryNotBehindBackgroundRead()
    {
        QFETCH(bool, open);
        SlowStatus slow;
        const QString repo = bigRepo(open ? "slowopen" : "slowswitch");
        const QString small = TabsFixture::makeRepo(work.path(), open ? "smallopen" : "smallswitch", 2);
        Window w(true);
        if (!open)
            w->gitProcess->runOpenRepo(small);
        openShown(w, repo);
        QCOMPARE(w->graphLayout->currentRepo, repo);

        slow.hold(repo);
        w->refreshShownChanges();
        QVERIFY(waitFor([&] { return reading(w, repo); }, 20000));
        writeFile(small + "/new.txt", "new\n");
        if (open) {
            w->gitProcess->runOpenRepo(small);
        } else {
            // The folder watch queues the read of its changes behind the slow one.
            QVERIFY(waitFor([&] { return readsWaiting(w, small) == 1; }, 20000));
            for (int i = 0; i < w->repoTab->count(); ++i)
                if (w->repoTab->repoAt(i)->path == small)
                    w->repoTab->selectRepo(i);
        }
        QVERIFY(waitFor(
            [&] {
                CommitChanges *c = w->gitProcess->changes.value(small).value("------");
                return w->graphLayout->currentRepo == small && c && c->files.size() == 1
                       && w->graphLayout->histories.value(small).size() == 3;
            },
            20000));
        // The slow tree's read is still to end: it gave way and runs again.
        QVERIFY(reading(w, repo) || readsWaiting(w, repo) == 1);
        w->graphLayout->view->selectRow(0);
        QVERIFY(waitFor([&] { return unstagedShown(w) == QStringList{"new.txt"}; }, 20000));
        slow.release();
        QVERIFY(w.settled());
    }

    // The window closes during a read: the read is stopped and nothing more
    // runs. A commit held by its hook is not cut short: the window stays,
    // says so, and goes once the commit is made.
    void closeStopsReadsNotCommits_data()
    {
        QTest::addColumn<bool>("commit");
        QTest::newRow("read") << false;
        QTest::newRow("commit") << true;
    }
    void closeStopsReadsNotCommits()
    {
        QFETCH(bool, commit);
        SlowStatus slow;
        const QString repo = bigRepo(commit ? "closecommit" : "closeread");
        const QString release = work.path() + "/release-" + QFileInfo(repo).fileName();
        const QString started = work.path() + "/started-" + QFileInfo(repo).fileName();
        const auto letGo = qScopeGuard([&] { writeFile(release, ""); });
        if (commit) {
            QDir().mkpath(repo + "/.git/hooks");
            const QString hook = repo + "/.git/hooks/pre-commit";
            writeFile(hook, "#!/bin/sh\ntouch '" + started.toUtf8() + "'\nn=0\nwhile [ ! -e '" + release.toUtf8()
                                + "' ] && [ $n -lt 1500 ]; do sleep 0.02; n=$((n+1)); done\n");
            QFile::setPermissions(hook, QFile::permissions(hook) | QFile::ExeOwner);
            Repo(repo).git({"add", "--", "new.txt"});
        }
        const QString before = Repo(repo).head();
        Window w(true);
        openShown(w, repo);
        w->show();
        GitProcess *git = w->gitProcess;
        if (commit) {
            git->workDir = repo;
            git->runCommit("Add new");
            QVERIFY(waitFor([&] { return QFile::exists(started); }, 20000));
        } else {
            slow.hold(repo);
            w->refreshShownChanges();
            QVERIFY(waitFor([&] { return reading(w, repo); }, 20000));
        }
        w->close();
        if (!commit) {
            QVERIFY(!w->isVisible());
            QVERIFY(waitFor([&] { return git->process.state() == QProcess::NotRunning && git->isIdle(); }, 2000));
            return;
        }
        QVERIFY(w->isVisible());
        QVERIFY(w.said("warning", "The window closes once git has finished: pre-commit hook of closecommit"));
        QVERIFY(waitFor([&] { return w->appStatusBar->stopButton->isVisible(); }, 20000));
        writeFile(release, "");
        QVERIFY(waitFor([&] { return !w->isVisible(); }, 20000));
        QVERIFY(Repo(repo).head() != before);
        QVERIFY(waitFor([&] { return git->isIdle(); }, 2000));
    }
};

QTEST_MAIN(TstBigTree)
#include "tst_bigtree.moc"
