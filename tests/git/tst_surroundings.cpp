// The git layer in the surroundings real desktops have: an environment that
// names another repository, other programs writing the same index, a user's
// encodings, and a git that is killed, fails or is gone.
#include "commitInfo.h"
#include "commitLayout.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "mainwindow.h"
#include "repoTab.h"
#include "testSupport.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace TestSupport;

namespace {

// What another repository holds: its refs, its index and its objects.
QString snapshot(const Repo &repo)
{
    QString state = repo.git({"for-each-ref", "--format=%(objectname) %(refname)"}) + repo.git({"rev-parse", "HEAD"});
    state += QCryptographicHash::hash(readFile(repo.path() + "/.git/index"), QCryptographicHash::Sha1).toHex();
    QStringList objects;
    QDirIterator it(repo.path() + "/.git/objects", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        objects << it.next();
    objects.sort();
    return state + objects.join('\n');
}

// A folder put first on PATH holding a "git" that runs the real one, except
// that it ends as "script" says when one of its arguments is "when".
class GitWrapper {
public:
    GitWrapper(const QString &when, const QString &script)
    {
        const QString real = QStandardPaths::findExecutable("git");
        const QString file = dir.path() + "/git";
        writeFile(file, QString("#!/bin/sh\nfor a in \"$@\"; do\n  if [ \"$a\" = \"%1\" ]; then\n%2\n  fi\ndone\n"
                                "exec \"%3\" \"$@\"\n")
                            .arg(when, script, real)
                            .toUtf8());
        QFile::setPermissions(file, QFile::permissions(file) | QFile::ExeOwner);
        saved = qgetenv("PATH");
        qputenv("PATH", (dir.path() + ":" + QString::fromLocal8Bit(saved)).toLocal8Bit());
    }
    // git taken off PATH altogether.
    GitWrapper()
    {
        saved = qgetenv("PATH");
        qputenv("PATH", dir.path().toLocal8Bit());
    }
    ~GitWrapper() { qputenv("PATH", saved); }

private:
    QTemporaryDir dir;
    QByteArray saved;
};

}

class TstSurroundings : public QObject {
    Q_OBJECT
    WorkFolder work;

private slots:
    // A dotfiles GIT_DIR, a hook's GIT_INDEX_FILE, a linked work tree's
    // GIT_COMMON_DIR, a server's GIT_NAMESPACE: exported when the client
    // starts, they must not send a tab's work to another repository.
    void environmentNamesAnotherRepository_data()
    {
        QTest::addColumn<QStringList>("variables"); // name, value ("%1": the other repository)
        QTest::addColumn<QStringList>("yardstick"); // a git command in the project that the variables redirect
        const QStringList history{"log", "--all", "--format=%s"};
        QTest::newRow("GIT_DIR") << QStringList{"GIT_DIR", "%1/.git"} << history;
        QTest::newRow("GIT_DIR and GIT_WORK_TREE") << QStringList{"GIT_DIR", "%1/.git", "GIT_WORK_TREE", "%1/"}
                                                   << history;
        QTest::newRow("GIT_INDEX_FILE") << QStringList{"GIT_INDEX_FILE", "%1/.git/index"} << QStringList{"ls-files"};
        QTest::newRow("GIT_OBJECT_DIRECTORY") << QStringList{"GIT_OBJECT_DIRECTORY", "%1/.git/objects"} << history;
        QTest::newRow("GIT_COMMON_DIR") << QStringList{"GIT_COMMON_DIR", "%1/.git"} << history;
        QTest::newRow("GIT_NAMESPACE") << QStringList{"GIT_NAMESPACE", "elsewhere"}
                                       << QStringList{"ls-remote", "origin"};
    }

    void environmentNamesAnotherRepository()
    {
        QFETCH(QStringList, variables);
        QFETCH(QStringList, yardstick);
        Repo project;
        const QString first = project.commitFile("a.txt", "a\n", "project's first");
        Repo origin(true);
        project.git({"remote", "add", "origin", origin.path()});
        project.git({"push", "-q", "origin", "main"});
        Repo other;
        other.commitFile("dot.txt", "dot\n", "other's first");
        const QString before = snapshot(other);

        const QString plain = project.git(yardstick);
        for (int i = 0; i + 1 < variables.size(); i += 2)
            qputenv(variables.at(i).toUtf8(), variables.at(i + 1).arg(other.path()).toUtf8());
        int code = 0;
        const QString redirected = project.git(yardstick, &code);
        auto fx = std::make_unique<Window>(true);
        for (int i = 0; i + 1 < variables.size(); i += 2)
            qunsetenv(variables.at(i).toUtf8());
        // git itself, started with these variables, works elsewhere.
        QVERIFY2(redirected != plain, qPrintable(plain));

        GitProcess *git = fx->git();
        git->runOpenRepo(project.path());
        QVERIFY(fx->idle());
        const QList<CommitInfo *> rows = fx->window->graphLayout->histories.value(project.path());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first()->hash, first);

        project.write("b.txt", "b\n");
        git->runStageFiles({"b.txt"});
        QVERIFY(fx->idle());
        git->runCommit("project's second");
        QVERIFY(fx->idle());
        QCOMPARE(project.git({"log", "-1", "--format=%s"}).trimmed(), QString("project's second"));
        QCOMPARE(project.git({"show", "--format=", "--name-only", "HEAD"}).trimmed(), QString("b.txt"));
        QCOMPARE(project.git({"status", "--porcelain"}), QString());
        project.git({"fsck", "--no-dangling"}, &code);
        QCOMPARE(code, 0);
        QCOMPARE(snapshot(other), before);

        // The push lands on origin's own branch, not in a namespace of it.
        git->runPush("", "main");
        QVERIFY(fx->idle());
        QCOMPARE(origin.git({"for-each-ref", "--format=%(objectname) %(refname)"}),
                 project.git({"rev-parse", "HEAD"}).trimmed() + " refs/heads/main\n");
    }

    // An editor or a terminal adding files while the client refreshes: none
    // of their "git add" runs meets an index.lock of the client's.
    void refreshesTakeNoIndexLock()
    {
        Repo repo;
        repo.commitFile("w.txt", "0\n", "first");
        // Enough tracked files that each refresh holds the index a while.
        for (int i = 0; i < 2000; ++i)
            repo.write(QString("tracked/f%1.txt").arg(i), "x\n");
        repo.git({"add", "tracked"});
        repo.git({"commit", "-q", "-m", "many"});
        for (int i = 0; i < 20; ++i)
            repo.write(QString("f%1.txt").arg(i), "x\n");
        GitProcess git;
        QProcess writer;
        writer.setWorkingDirectory(repo.path());
        writer.start("sh", {"-c", "i=0; while [ $i -lt 100 ]; do i=$((i+1)); echo $i > w.txt; "
                                  "git add w.txt 2>&1 | grep index.lock; done; echo end"});
        QVERIFY(writer.waitForStarted());
        int refreshes = 0;
        QVERIFY(waitFor([&] {
                    if (git.isIdle() && writer.state() != QProcess::NotRunning) {
                        git.runUncommited(repo.path());
                        ++refreshes;
                    }
                    return writer.state() == QProcess::NotRunning;
                },
                60000));
        QVERIFY(waitFor([&] { return git.isIdle(); }));
        QVERIFY(refreshes > 10);
        QCOMPARE(QString::fromUtf8(writer.readAllStandardOutput()), QString("end\n"));
    }

    // A user whose log and commits are in Latin-1: rows read as they are, and a
    // commit made here stores its message in the encoding its header names.
    void usersEncodingIsNoGarble()
    {
        Repo repo;
        const QString greeting = QString::fromUtf8("Grüße");
        repo.commitFile("a.txt", "a\n", greeting);
        auto git = gitWithUserConfig("[i18n]\n\tlogOutputEncoding = ISO-8859-1\n\tcommitEncoding = ISO-8859-1\n");
        QString line;
        auto *r = new Request;
        r->path = repo.path();
        r->commands = {GitProcess::historyLog({"-1"})};
        r->done = [&line](Request *done) { line = done->outputs.value(0).value(0); };
        git->addRequest(r);
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        std::unique_ptr<CommitInfo> row(GitProcess::commitFromLog(line));
        QCOMPARE(row->description, greeting);

        const QString message = QString::fromUtf8("Tschüß, Zoë");
        repo.write("a.txt", "b\n");
        repo.git({"add", "a.txt"});
        git->workDir = repo.path();
        git->runCommit(message);
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        const QByteArray raw = gitBytes(repo.path(), {"cat-file", "commit", "HEAD"});
        const int split = raw.indexOf("\n\n");
        QVERIFY(split > 0);
        QByteArray encoding;
        for (const QByteArray &header : raw.left(split).split('\n'))
            if (header.startsWith("encoding "))
                encoding = header.mid(9).toUpper();
        const QByteArray body = raw.mid(split + 2).trimmed();
        const QString stored = encoding.isEmpty() || encoding == "UTF-8" ? QString::fromUtf8(body)
                               : encoding == "ISO-8859-1"                ? QString::fromLatin1(body)
                                                                         : QString();
        QCOMPARE(stored, message);
    }

    // A clone that git refused, that was killed half-way, or that could not
    // start, and an init killed half-way: git's reason is said and no tab
    // opens on what is left.
    void failedCloneOpensNoTab_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("said");
        QTest::newRow("refused") << "refused" << "does not exist";
        QTest::newRow("killed half-way") << "killed" << "was stopped before it finished";
        QTest::newRow("git gone") << "gone" << "could not be started";
        // It made its .git and printed no "fatal:": only its exit status tells.
        QTest::newRow("init killed half-way") << "init killed" << "was stopped before it finished";
    }

    void failedCloneOpensNoTab()
    {
        QFETCH(QString, how);
        QFETCH(QString, said);
        Repo origin(true);
        QTemporaryDir target;
        Window fx(true);
        std::unique_ptr<GitWrapper> wrapper;
        if (how == "killed")
            wrapper = std::make_unique<GitWrapper>(
                "clone", "    echo \"Cloning into 'half'...\" >&2; git init -q half; kill -9 $$");
        else if (how == "init killed") // the real git is the one after the wrapper on PATH
            wrapper = std::make_unique<GitWrapper>("init", "    PATH=${PATH#*:} git init -q; kill -9 $$");
        else if (how == "gone")
            wrapper = std::make_unique<GitWrapper>();
        const QString url = how == "refused" ? target.path() + "/no-such.git" : origin.path();
        if (how == "init killed")
            fx.git()->runInitRepo(target.path());
        else
            fx.git()->runCloneRepo(url, target.path(), "");
        QVERIFY(fx.idle(30000));
        wrapper.reset();
        QCOMPARE(fx->repoTab->count(), 0);
        if (how == "init killed")
            QVERIFY(QFileInfo(target.path() + "/.git/HEAD").isFile());
        else
            QVERIFY2(fx.said("warning", "clone failed"), qPrintable(fx.messages.join("\n")));
        QVERIFY2(fx.said("warning", said), qPrintable(fx.messages.join("\n")));
    }

    // A refresh whose diff was killed or failed, or that found no git at all:
    // the pane keeps what it showed and the user is told why.
    void failedRefreshKeepsWhatWasShown_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("said");
        QTest::newRow("diff killed") << "killed" << "git diff: git was stopped before it finished";
        QTest::newRow("diff failed") << "failed" << "git diff: fatal: cannot read";
        QTest::newRow("git gone") << "gone" << "git could not be started";
    }

    void failedRefreshKeepsWhatWasShown()
    {
        QFETCH(QString, how);
        QFETCH(QString, said);
        Repo repo;
        repo.commitFile("a.txt", "a\n", "first");
        repo.write("a.txt", "changed\n");
        Window fx(true);
        GitProcess *git = fx.git();
        git->runOpenRepo(repo.path());
        QVERIFY(fx.idle());
        git->runUncommited(repo.path());
        QVERIFY(fx.idle());
        CommitChanges *shown = git->changes.value(repo.path()).value("------");
        QVERIFY(shown);
        QCOMPARE(shown->files.size(), 1);
        QVERIFY(shown->files.first()->diff.contains("+changed"));
        QCOMPARE(fx->commitLayout->changes, shown);

        fx.messages.clear();
        std::unique_ptr<GitWrapper> wrapper;
        // "--no-renames" is the unstaged diff's alone.
        if (how == "killed")
            wrapper = std::make_unique<GitWrapper>("--no-renames", "    kill -9 $$");
        else if (how == "failed")
            wrapper = std::make_unique<GitWrapper>("--no-renames", "    echo 'fatal: cannot read' >&2; exit 128");
        else
            wrapper = std::make_unique<GitWrapper>();
        git->runUncommited(repo.path());
        QVERIFY(fx.idle());
        wrapper.reset();
        QCOMPARE(git->changes.value(repo.path()).value("------"), shown);
        QCOMPARE(shown->files.size(), 1);
        QVERIFY(shown->files.first()->diff.contains("+changed"));
        QCOMPARE(fx->commitLayout->changes, shown);
        QVERIFY(fx->repoTab->count() == 1);
        QVERIFY2(fx.said("warning", "could not be read") && fx.said("warning", said),
                 qPrintable(fx.messages.join("\n")));
    }

    // A commit's details whose read was killed say so and are read again at the next click.
    void killedDetailsAreReadAgain()
    {
        Repo repo;
        const QString id = repo.commitFile("a.txt", "a\n", "first");
        GitProcess git;
        {
            GitWrapper killed("-p", "    kill -9 $$");
            git.runCommitLog(repo.path(), id);
            QVERIFY(waitFor([&] { return git.isIdle(); }));
        }
        QVERIFY(!git.changes.value(repo.path()).contains(id));
        git.runCommitLog(repo.path(), id);
        QVERIFY(waitFor([&] { return git.isIdle(); }));
        CommitChanges *read = git.changes.value(repo.path()).value(id);
        QVERIFY(read);
        QCOMPARE(read->files.size(), 1);
    }
};

QTEST_MAIN(TstSurroundings)
#include "tst_surroundings.moc"
