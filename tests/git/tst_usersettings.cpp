// The user's own git settings and environment, each in a HOME of its own: the
// client's staging, history labels, tags and clones come out as git alone
// makes them, and no git child waits for an editor.
#include "commitInfo.h"
#include "gitProcess.h"
#include "indexSupport.h"
#include "originPair.h"
#include "testSupport.h"

#include <QDir>
#include <QtTest>
#include <memory>

using namespace TestSupport;
using namespace IndexExact;

namespace {

using Settings = QList<QPair<QString, QString>>; // environment variables, name and value

// A user's HOME with its ~/.gitconfig and the variables exported there; a git
// runner made in it takes them all, the test's own git calls none.
struct UserHome {
    QTemporaryDir home;
    Settings variables;
    UserHome(const QByteArray &gitconfig, const Settings &variables) : variables(variables)
    {
        writeFile(home.path() + "/.gitconfig", gitconfig);
    }
    Settings all() const
    {
        return Settings{{"HOME", home.path()}, {"XDG_CONFIG_HOME", home.path() + "/.config"}} + variables;
    }
    std::unique_ptr<GitProcess> runner() const
    {
        QList<QPair<QByteArray, QByteArray>> saved;
        for (const auto &v : all() + Settings{{"GIT_CONFIG_GLOBAL", QString()}}) {
            const QByteArray name = v.first.toUtf8();
            saved.append({name, qgetenv(name.constData())});
            if (v.first == "GIT_CONFIG_GLOBAL")
                qunsetenv(name.constData()); // git reads $HOME/.gitconfig
            else
                qputenv(name.constData(), v.second.toUtf8());
        }
        auto git = std::make_unique<GitProcess>();
        for (const auto &s : saved)
            qputenv(s.first.constData(), s.second);
        return git;
    }
    // git alone as this user runs it in a terminal (no terminal here: an
    // editor it starts ends at once on its closed input).
    QByteArray gitAlone(const QString &dir, const QStringList &args, int *code = nullptr) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("GIT_CONFIG_GLOBAL");
        for (const auto &v : all())
            env.insert(v.first, v.second);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir);
        p.start("git", args);
        p.closeWriteChannel();
        p.waitForFinished(30000);
        if (code)
            *code = p.exitCode();
        return p.readAllStandardOutput() + p.readAllStandardError();
    }
};

bool settle(GitProcess &git) { return waitFor([&] { return git.isIdle(); }, 10000); }

// The chosen rows of one hunk of a file as the pane read it, sent as the pane sends them.
void actOnHunk(GitProcess &git, FileChanges *file, int hunk, LinePatch::Mode mode, const QStringList &rows = {})
{
    QVERIFY(file);
    const QList<Hunk> hunks = hunksOf(file->diff);
    QVERIFY2(hunk < hunks.size(), qPrintable(file->diff));
    const Hunk h = hunks.at(hunk);
    QList<bool> chosen;
    for (const QString &row : h.rows)
        chosen << (rows.isEmpty() || rows.contains(row));
    QString error;
    const QStringList patch = LinePatch::build(h.header, h.rows, chosen, mode, &error);
    QVERIFY2(!patch.isEmpty(), qPrintable(error));
    const QStringList lines = QStringList{h.header} + h.rows;
    if (mode == LinePatch::Stage)
        git.runStageLines(file->filename, patch, lines);
    else
        git.runDiscardLines(file->filename, patch, lines);
}

QString hunkText(const QList<Hunk> &hunks)
{
    QString text;
    for (const Hunk &h : hunks)
        text += h.header + "\n" + h.rows.join("\n") + "\n";
    return text;
}

// Every label of the history as the client reads it, with its commit.
QStringList labelsRead(GitProcess &git, const QString &repo)
{
    QStringList lines;
    auto *r = new Request;
    r->path = repo;
    r->commands = {GitProcess::historyLog({"--all"})};
    r->done = [&lines](Request *done) { lines = done->outputs.value(0); };
    git.addRequest(r);
    if (!settle(git))
        return {"(busy)"};
    QStringList labels;
    for (const QString &line : std::as_const(lines)) {
        if (!GitProcess::isHistoryLine(line))
            continue;
        std::unique_ptr<CommitInfo> row(GitProcess::commitFromLog(line));
        for (const QString &b : row->branches)
            labels << b + " " + row->hash;
        for (const QString &t : row->tags)
            labels << "tag " + t + " " + row->hash;
        if (row->current)
            labels << "HEAD " + row->hash;
    }
    labels.sort();
    return labels;
}

// The same from git's refs: for-each-ref, with each ref's commit abbreviated as the history abbreviates it.
QStringList labelsOfRefs(const Repo &repo)
{
    QStringList labels;
    const QString refs = repo.git({"for-each-ref", "--format=%(refname) %(objectname) %(*objectname)",
                                   "refs/heads", "refs/remotes", "refs/tags"});
    const int abbrev = repo.git({"rev-parse", "--short", "HEAD"}).trimmed().size();
    for (const QString &line : refs.split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(' ');
        const QString commit = f.value(2).isEmpty() ? f.value(1).left(abbrev) : f.value(2).left(abbrev);
        QString name = f.value(0);
        if (name.startsWith("refs/tags/"))
            name = "tag " + name.mid(10);
        else
            name = name.mid(name.startsWith("refs/heads/") ? 11 : 13);
        labels << name + " " + commit;
    }
    labels << "HEAD " + repo.git({"rev-parse", "HEAD"}).left(abbrev);
    // origin/HEAD marks its commit current as well.
    if (repo.git({"for-each-ref", "refs/remotes/origin/HEAD"}).size())
        labels << "HEAD " + repo.git({"rev-parse", "refs/remotes/origin/HEAD"}).left(abbrev);
    labels.removeDuplicates();
    labels.sort();
    return labels;
}

QString lines(int from, int to)
{
    QString text;
    for (int i = from; i <= to; ++i)
        text += QString("line %1\n").arg(i);
    return text;
}

// A tag object without its signature: what two signings of the same tag share.
QByteArray unsigned_(const QByteArray &tag)
{
    const int sig = tag.indexOf("-----BEGIN PGP SIGNATURE-----");
    return sig < 0 ? tag : tag.left(sig);
}

}

class TstUserSettings : public QObject {
    Q_OBJECT
    std::unique_ptr<MessageCatcher> caught;
    QTemporaryDir keys; // a GnuPG home with a usable signing key
    QString fingerprint;

private slots:
    void initTestCase()
    {
        isolateGit();
        caught = std::make_unique<MessageCatcher>();
        int code = -1;
        run(keys.path(), {"gpg", "--homedir", keys.path(), "--batch", "--passphrase", "", "--quick-gen-key",
                          "Test Committer <committer@example.com>", "ed25519", "sign", "never"},
            false, &code);
        QCOMPARE(code, 0);
        for (const QString &line : run(keys.path(), {"gpg", "--homedir", keys.path(), "--with-colons",
                                                     "--list-secret-keys"},
                                       false)
                                       .split('\n'))
            if (line.startsWith("fpr:") && fingerprint.isEmpty())
                fingerprint = line.section(':', 9, 9);
        QVERIFY(!fingerprint.isEmpty());
    }
    void cleanupTestCase()
    {
        run(keys.path(), {"gpgconf", "--homedir", keys.path(), "--kill", "gpg-agent"}, false);
        caught.reset();
    }
    void init() { caught->clear(); }

    // Three hunks 7 and 18 lines apart, a new file, and a textconv driver named
    // for both: the pane shows git's own hunks with three lines of context of
    // the files' own lines, and staging a line, a hunk and discarding lines
    // leaves the index and work tree as git alone does.
    void stagingAsGitAlone_data()
    {
        QTest::addColumn<QByteArray>("gitconfig");
        QTest::addColumn<Settings>("variables");
        QTest::newRow("no settings") << QByteArray() << Settings{};
        QTest::newRow("GIT_DIFF_OPTS=--unified=0") << QByteArray() << Settings{{"GIT_DIFF_OPTS", "--unified=0"}};
        QTest::newRow("GIT_DIFF_OPTS=-u8") << QByteArray() << Settings{{"GIT_DIFF_OPTS", "-u8"}};
        QTest::newRow("diff.interHunkContext=20") << QByteArray("[diff]\n\tinterHunkContext = 20\n") << Settings{};
        QTest::newRow("textconv driver") << QByteArray("[diff \"upper\"]\n\ttextconv = tr a-z A-Z <\n")
                                         << Settings{};
    }

    void stagingAsGitAlone()
    {
        QFETCH(QByteArray, gitconfig);
        QFETCH(Settings, variables);
        Repo repo;
        repo.commitFile(".gitattributes", "*.txt diff=upper\n", "attributes");
        repo.commitFile("a.txt", lines(1, 40).toUtf8(), "base");
        QString work = lines(1, 40);
        work.replace("line 5\n", "five\n").replace("line 12\n", "line 12\nadded\n").replace("line 31\n", "thirty-one\n");
        repo.write("a.txt", work.toUtf8());
        repo.write("n.txt", "setting four\nsetting five\n");
        const QList<Hunk> want = hunksOf(repo.git({"diff", "--", "a.txt"}));
        QCOMPARE(want.size(), 3);

        // git alone, as the user's terminal does it: hunks one and two, the new file, hunk three back.
        Copy alone(repo);
        run(alone.dir.path(), {"add", "-p", "--", "a.txt"}, true, nullptr, "y\ny\nn\n");
        run(alone.dir.path(), {"add", "--", "n.txt"});
        run(alone.dir.path(), {"restore", "-p", "--", "a.txt"}, true, nullptr, "y\n");

        UserHome user(gitconfig, variables);
        auto git = user.runner();
        git->workDir = repo.path();
        CommitChanges *c = read(*git, repo.path());
        QVERIFY(c);
        QCOMPARE(hunkText(hunksOf(find(c, "a.txt", false)->diff)), hunkText(want));
        QCOMPARE(hunkText(hunksOf(find(c, "n.txt", false)->diff)), hunkText(hunksOf(newFileDiff(repo, "n.txt"))));

        // A line of the second hunk, the first hunk through its button, the new file whole.
        actOnHunk(*git, find(c, "a.txt", false), 1, LinePatch::Stage, {"+added"});
        QVERIFY(settle(*git));
        {
            Pane pane(*git);
            showIn(pane, find(read(*git, repo.path()), "a.txt", false));
            QVERIFY(!blockButtons(pane, "plusBlock").isEmpty());
            blockButtons(pane, "plusBlock").first()->click();
            QVERIFY(settle(*git));
        }
        actOnHunk(*git, find(read(*git, repo.path()), "n.txt", false), 0, LinePatch::Stage);
        QVERIFY(settle(*git));
        // The lines of the one hunk left, discarded.
        c = read(*git, repo.path());
        QVERIFY(c);
        QCOMPARE(hunksOf(find(c, "a.txt", false)->diff).size(), 1);
        actOnHunk(*git, find(c, "a.txt", false), 0, LinePatch::Discard);
        QVERIFY(settle(*git));

        QCOMPARE(gitState(repo.path()), gitState(alone.dir.path()));
        QCOMPARE(readFile(repo.path() + "/a.txt"), lines(1, 40).replace("line 5\n", "five\n")
                                                       .replace("line 12\n", "line 12\nadded\n").toUtf8());
        QVERIFY2(!caught->contains("[warning]"), qPrintable(caught->texts.join("\n")));
    }

    // The history's labels are the repository's refs whatever the user's
    // decoration settings, the client's own new tag among them.
    void historyLabelsAreTheRefs_data()
    {
        QTest::addColumn<QByteArray>("gitconfig");
        QTest::newRow("no settings") << QByteArray();
        QTest::newRow("log.excludeDecoration=refs/tags/*") << QByteArray("[log]\n\texcludeDecoration = refs/tags/*\n");
        QTest::newRow("log.excludeDecoration of branches, remotes and HEAD")
            << QByteArray("[log]\n\texcludeDecoration = refs/heads/*\n\texcludeDecoration = refs/remotes/*\n"
                          "\texcludeDecoration = HEAD\n");
        QTest::newRow("log.decorate=no") << QByteArray("[log]\n\tdecorate = no\n");
        QTest::newRow("log.decorate=short") << QByteArray("[log]\n\tdecorate = short\n");
        QTest::newRow("log.initialDecorationSet=all") << QByteArray("[log]\n\tinitialDecorationSet = all\n");
    }

    void historyLabelsAreTheRefs()
    {
        QFETCH(QByteArray, gitconfig);
        Pair p;
        p.mine.git({"tag", "light"});
        p.mine.git({"tag", "-a", "-m", "annotated", "ann"});
        p.sideOnOrigin("s.txt", "s\n", "side");
        p.commit("b.txt", "b\n", "second");
        p.mine.git({"notes", "add", "-m", "a note", "HEAD"});
        UserHome user(gitconfig, {});
        auto git = user.runner();
        git->workDir = p.mine.path();
        git->runNewTag(p.first, "mine");
        QVERIFY(settle(*git));
        QVERIFY(p.originHas("refs/tags/mine"));
        const Repo mine(p.mine.path());
        QCOMPARE(labelsRead(*git, p.mine.path()), labelsOfRefs(mine));
        QVERIFY(labelsRead(*git, p.mine.path()).contains("tag mine " + p.first));
        QVERIFY2(!caught->contains("[warning]"), qPrintable(caught->texts.join("\n")));
    }

    // New Tag never waits for an editor: a lightweight tag as git makes it, a
    // signed one with its name as its message, or git's own reason at once.
    void newTagAsGitMakesIt_data()
    {
        QTest::addColumn<QByteArray>("gitconfig");
        QTest::addColumn<bool>("key");
        QTest::addColumn<QString>("refused"); // git's reason, when git refuses
        QTest::newRow("no settings") << QByteArray() << false << QString();
        QTest::newRow("core.editor=vim") << QByteArray("[core]\n\teditor = vim\n") << false << QString();
        QTest::newRow("tag.gpgSign with a usable key")
            << QByteArray("[tag]\n\tgpgSign = true\n[user]\n\tsigningKey = @KEY@\n") << true << QString();
        QTest::newRow("tag.gpgSign, core.editor=vim, no key")
            << QByteArray("[tag]\n\tgpgSign = true\n[core]\n\teditor = vim\n") << false
            << "gpg failed to sign the data";
    }

    void newTagAsGitMakesIt()
    {
        QFETCH(QByteArray, gitconfig);
        QFETCH(bool, key);
        QFETCH(QString, refused);
        Pair p;
        p.commit("b.txt", "b\n", "second");
        Copy alone{Repo(p.mine.path())};
        QTemporaryDir noKeys;
        UserHome user(gitconfig.replace("@KEY@", fingerprint.toUtf8()),
                      {{"GNUPGHOME", key ? keys.path() : noKeys.path()}});
        auto git = user.runner();
        git->workDir = p.mine.path();
        git->runNewTag(p.first, "v1");
        QVERIFY(settle(*git));
        // git alone, given the message the client gives where git wants one.
        const bool signs = gitconfig.contains("gpgSign");
        const QByteArray why = user.gitAlone(alone.dir.path(), signs ? QStringList{"tag", "-m", "v1", "v1", p.first}
                                                                    : QStringList{"tag", "v1", p.first});
        run(noKeys.path(), {"gpgconf", "--homedir", noKeys.path(), "--kill", "gpg-agent"}, false);
        const QStringList refs{"for-each-ref", "--format=%(refname) %(objecttype) %(*objectname)", "refs/tags"};
        QCOMPARE(p.mine.git(refs), alone.git(refs));
        if (!refused.isEmpty()) {
            QVERIFY2(why.contains(refused.toUtf8()), why.constData());
            QVERIFY2(caught->contains("[warning] Add tag failed: ") && caught->contains(refused),
                     qPrintable(caught->texts.join("\n")));
            QVERIFY(!p.originHas("refs/tags/v1"));
            return;
        }
        QCOMPARE(unsigned_(gitBytes(p.mine.path(), {"cat-file", "-p", "v1"})),
                 unsigned_(gitBytes(alone.dir.path(), {"cat-file", "-p", "v1"})));
        if (key)
            QVERIFY(user.gitAlone(p.mine.path(), {"verify-tag", "v1"}).contains("Good signature"));
        QCOMPARE(p.origin.git({"rev-parse", "refs/tags/v1"}), p.mine.git({"rev-parse", "refs/tags/v1"}));
        QVERIFY2(!caught->contains("[warning]"), qPrintable(caught->texts.join("\n")));
    }

    // With vim as the editor and merges set to be edited: a command that would
    // start the editor fails at once with git's reason, and a merge commits
    // git's prepared message as git alone does with --no-edit.
    void noChildWaitsForAnEditor()
    {
        Repo repo;
        repo.commitFile("a.txt", "a\n", "base");
        repo.git({"checkout", "-q", "-b", "side"});
        repo.commitFile("s.txt", "s\n", "side");
        repo.git({"checkout", "-q", "main"});
        repo.commitFile("m.txt", "m\n", "main");
        Copy alone(repo);
        alone.git({"merge", "-q", "--no-edit", "side"});
        UserHome user("[core]\n\teditor = vim\n", {{"GIT_MERGE_AUTOEDIT", "yes"}, {"VISUAL", "vim"}});
        auto git = user.runner();
        QByteArray err;
        int code = 0;
        auto *r = new Request;
        r->path = repo.path();
        r->commands = {{"commit", "--allow-empty"}};
        r->done = [&](Request *done) {
            err = done->stderrs.value(0);
            code = done->exitCodes.value(0, -1);
        };
        git->addRequest(r);
        QVERIFY(settle(*git));
        QVERIFY(code != 0);
        QVERIFY2(err.contains("problem with the editor"), err.constData());

        git->workDir = repo.path();
        git->runMerge("side", 0, false, QString());
        QVERIFY(settle(*git));
        QCOMPARE(gitBytes(repo.path(), {"cat-file", "-p", "HEAD"}), gitBytes(alone.dir.path(), {"cat-file", "-p", "HEAD"}));
    }

    // pull.rebase=interactive with its own sequence editor: the pull is refused
    // at once with git's reason, and no rebase is left in progress.
    void interactivePullRefusedAtOnce()
    {
        Pair p;
        {
            Clone theirs(p.origin.path());
            Repo(theirs.path()).commitFile("t.txt", "t\n", "theirs");
            theirs.git({"push", "-q", "origin", "main"});
        }
        p.commit("m.txt", "m\n", "mine");
        const QString before = p.mine.git({"rev-parse", "HEAD"});
        UserHome user("[pull]\n\trebase = interactive\n[sequence]\n\teditor = vim\n", {});
        auto git = user.runner();
        git->workDir = p.mine.path();
        git->runPull(QString());
        QVERIFY(settle(*git));
        QVERIFY2(caught->contains("problem with the editor"), qPrintable(caught->texts.join("\n")));
        QCOMPARE(p.mine.git({"rev-parse", "HEAD"}), before);
        QCOMPARE(p.mine.git({"status", "--porcelain=v2", "--branch"}).contains("rebase"), false);
        QVERIFY(!QFileInfo::exists(p.mine.path() + "/.git/rebase-merge"));
    }

    // File > Clone names its remote origin whatever clone.defaultRemoteName
    // says, and the push from the clone reaches it.
    void cloneThenPush()
    {
        Repo origin(true);
        {
            Clone seed(origin.path());
            Repo(seed.path()).commitFile("a.txt", "a\n", "first");
            seed.git({"push", "-q", "origin", "main"});
        }
        QTemporaryDir into, aloneInto;
        UserHome user("[clone]\n\tdefaultRemoteName = upstream\n", {});
        auto git = user.runner();
        git->runCloneRepo(origin.path(), into.path(), QString());
        QVERIFY(settle(*git));
        const QString cloned = into.path() + "/origin";
        run(aloneInto.path(), {"clone", "-q", "--", origin.path()});
        const QString alone = aloneInto.path() + "/origin";
        const QStringList refs{"for-each-ref", "--format=%(refname) %(objectname) %(symref)"};
        QCOMPARE(run(cloned, refs), run(alone, refs));
        QCOMPARE(run(cloned, {"config", "--get-regexp", "^(remote|branch)\\."}),
                 run(alone, {"config", "--get-regexp", "^(remote|branch)\\."}));

        const Repo mine(cloned);
        const QString second = mine.commitFile("b.txt", "b\n", "second");
        git->workDir = cloned;
        git->runPush(second, "main");
        QVERIFY(settle(*git));
        QCOMPARE(origin.git({"rev-parse", "refs/heads/main"}), mine.git({"rev-parse", "HEAD"}));
        QVERIFY2(!caught->contains("[warning]"), qPrintable(caught->texts.join("\n")));
    }
};

QTEST_MAIN(TstUserSettings)
#include "tst_usersettings.moc"
