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

// Every file of a folder with a hash of its content: what a read leaves as it was.
QStringList folderState(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files << path.mid(dir.size()) + " " +
                     QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha1).toHex();
    }
    files.sort();
    return files;
}

// A file system mounted on a folder for as long as it lives (root only):
// mount's own arguments, before the folder.
class Mount {
public:
    Mount(const QString &dir, const QStringList &args) : dir(dir)
    {
        int code = -1;
        run(dir, QStringList{"mount"} + args + QStringList{dir}, false, &code);
        mounted = code == 0;
    }
    ~Mount()
    {
        if (mounted)
            run("/", {"umount", dir}, false);
    }
    Mount(const Mount &) = delete;
    Mount &operator=(const Mount &) = delete;
    const QString dir;
    bool mounted = false;
};

// The new file's section as the refresh read it.
QString newFileDiff(GitProcess *git, const QString &repo, const QString &name)
{
    for (FileChanges *f : git->changes.value(repo).value("------") ? git->changes.value(repo).value("------")->files
                                                                    : QList<FileChanges *>())
        if (f->filename == name && !f->staged)
            return f->diffText();
    return "(not listed)";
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
    void init()
    {
        if (otherPart())
            QSKIP("run by another part");
    }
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

    // An editor or a terminal adding files while the client refreshes and
    // reads a commit: none of their "git add" runs meets an index.lock of the
    // client's, also while files are stat-dirty (touched, content unchanged),
    // which git's diff would refresh in the index.
    void refreshesTakeNoIndexLock_data()
    {
        QTest::addColumn<bool>("newFiles");
        QTest::newRow("tracked files only") << false;
        QTest::newRow("with new files") << true;
    }

    void refreshesTakeNoIndexLock()
    {
        QFETCH(bool, newFiles);
        Repo repo;
        const QString first = repo.commitFile("w.txt", "0\n", "first");
        // Enough tracked files that each refresh holds the index a while.
        for (int i = 0; i < 2000; ++i)
            repo.write(QString("tracked/f%1.txt").arg(i), "x\n");
        repo.git({"add", "tracked"});
        repo.git({"commit", "-q", "-m", "many"});
        repo.write("tracked/f0.txt", "changed\n");
        if (newFiles)
            for (int i = 0; i < 20; ++i)
                repo.write(QString("f%1.txt").arg(i), "x\n");
        GitProcess git;
        QProcess writer;
        writer.setWorkingDirectory(repo.path());
        writer.start("sh", {"-c", "i=0; while [ $i -lt 300 ]; do i=$((i+1)); touch tracked/f1*.txt; echo $i > w.txt; "
                                  "git add w.txt 2>&1 | grep index.lock; done; echo end"});
        QVERIFY(writer.waitForStarted());
        int refreshes = 0;
        QVERIFY(waitFor([&] {
                    if (git.isIdle() && writer.state() != QProcess::NotRunning) {
                        git.runUncommited(repo.path());
                        git.runCommitLog(repo.path(), refreshes % 2 ? first : "HEAD");
                        ++refreshes;
                    }
                    return writer.state() == QProcess::NotRunning;
                },
                120000));
        QVERIFY(waitFor([&] { return git.isIdle(); }));
        QVERIFY(refreshes > 10);
        QCOMPARE(QString::fromUtf8(writer.readAllStandardOutput()), QString("end\n"));
    }

    // Reading the changes writes nothing into the repository: an open, a
    // refresh and clicks leave its git folder as it was (a .git file's
    // folder elsewhere too), and a read-only object store still shows a new
    // file's lines.
    void readsWriteNothingIntoTheRepository_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("own git folder") << "own";
        QTest::newRow(".git file naming a folder elsewhere") << "file";
        QTest::newRow("read-only object store") << "read-only";
    }

    void readsWriteNothingIntoTheRepository()
    {
        QFETCH(QString, kind);
        Repo repo;
        const QString first = repo.commitFile("a.txt", "a\n", "first");
        QTemporaryDir outside;
        QString gitDir = repo.path() + "/.git";
        if (kind == "file") {
            gitDir = outside.path() + "/project.git";
            QVERIFY(QDir().rename(repo.path() + "/.git", gitDir));
            writeFile(repo.path() + "/.git", ("gitdir: " + gitDir + "\n").toUtf8());
        }
        repo.write("a.txt", "a\nb\n");
        repo.write("n.txt", "one\ntwo\n");
        std::unique_ptr<Mount> readOnly;
        if (kind == "read-only") {
            readOnly = std::make_unique<Mount>(gitDir + "/objects", QStringList{"--bind", "-o", "ro", gitDir + "/objects"});
            if (!readOnly->mounted)
                QSKIP("a read-only bind mount cannot be made here");
        }
        const QStringList before = folderState(gitDir);
        Window fx(true);
        GitProcess *git = fx.git();
        git->runOpenRepo(repo.path());
        QVERIFY(fx.idle());
        fx.window->refreshShownChanges();
        QVERIFY(fx.idle());
        emit fx.window->graphLayout->displayCommit(repo.path(), first);
        QVERIFY(fx.idle());
        emit fx.window->graphLayout->displayUncommit(repo.path());
        QVERIFY(fx.idle());
        QCOMPARE(folderState(gitDir), before);
        QCOMPARE(newFileDiff(git, repo.path(), "n.txt").section('\n', -4), QString("@@ -0,0 +1,2 @@\n+one\n+two\n"));
        QVERIFY(newFileDiff(git, repo.path(), "a.txt").contains("+b\n"));
        QVERIFY2(fx.matching("warning").isEmpty(), qPrintable(fx.messages.join('\n')));
    }

    // A temporary folder on a full disk: a new file's content is shown all
    // the same, whether nothing fits there or the index's copy does but git's
    // marks in it do not.
    void fullTemporaryFolder_data()
    {
        QTest::addColumn<int>("freePages");
        QTest::newRow("nothing fits") << 0;
        QTest::newRow("the index's copy fits") << 2;
    }

    void fullTemporaryFolder()
    {
        QFETCH(int, freePages);
        Repo repo;
        repo.commitFile("a.txt", "a\n", "first");
        repo.write("n.txt", "one\ntwo\n");
        QTemporaryDir tmp;
        Mount full(tmp.path(), {"-t", "tmpfs", "-o", "size=64k", "tmpfs"});
        if (!full.mounted)
            QSKIP("a tmpfs cannot be mounted here");
        // Filled a page at a time, then the pages wanted freed again.
        int pages = 0;
        for (;; ++pages) {
            QFile page(tmp.path() + QString("/filler%1").arg(pages));
            if (!page.open(QIODevice::WriteOnly) || page.write(QByteArray(4096, 'x')) != 4096 || !page.flush()) {
                page.remove();
                break;
            }
        }
        for (int i = 0; i < freePages; ++i)
            QVERIFY(QFile::remove(tmp.path() + QString("/filler%1").arg(pages - 1 - i)));
        struct Restore {
            const QByteArray saved = qgetenv("TMPDIR");
            ~Restore() { saved.isEmpty() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", saved); }
        } restore;
        qputenv("TMPDIR", tmp.path().toUtf8());
        MessageCatcher caught;
        // A runner takes its children's environment when it is made.
        GitProcess git;
        git.runUncommited(repo.path());
        QVERIFY(waitFor([&] { return git.isIdle(); }));
        QCOMPARE(newFileDiff(&git, repo.path(), "n.txt").section('\n', -4), QString("@@ -0,0 +1,2 @@\n+one\n+two\n"));
        QVERIFY2(!caught.contains("warning"), qPrintable(caught.texts.join('\n')));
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
        QVERIFY(shown->files.first()->diffText().contains("+changed"));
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
        QVERIFY(shown->files.first()->diffText().contains("+changed"));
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
