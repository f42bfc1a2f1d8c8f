// Names that git would read as options, or that hold a ";" or a line break,
// through every call that hands git a path or a ref. A recording git on PATH
// shows what git itself received.
#include "gitProcess.h"
#include "linePatch.h"
#include "mainwindow.h"
#include "repoTab.h"
#include "testSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

using namespace TestSupport;

namespace {

// Every git started from this process runs through a script that writes its
// arguments (each ended by a NUL) to a file of its own, then runs the real git.
class GitRecorder {
public:
    // The real git is looked up before PATH changes, so the script can exec it by full path
    // instead of finding itself again.
    GitRecorder()
    {
        const QString real = QStandardPaths::findExecutable("git");
        if (real.isEmpty())
            qFatal("no git on PATH");
        QDir().mkpath(dir.path() + "/bin");
        QDir().mkpath(callsDir());
        const QString script = dir.path() + "/bin/git";
        // printf '%s\0' writes each argument followed by a NUL into a file named after the shell's
        // process id ($$), one file per call; exec then hands the same arguments on to the real
        // git.
        writeFile(script, ("#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" + callsDir() + "/$$\"\nexec '" + real +
                           "' \"$@\"\n")
                              .toUtf8());
        // Without the execute bit, a PATH lookup would pass over the script.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Prepending the bin folder affects this process and the children it starts, so every git
        // they run is the script.
        qputenv("PATH", (dir.path() + "/bin:" + qEnvironmentVariable("PATH")).toUtf8());
    }

    // The argument lists recorded since the last call.
    QList<QStringList> take()
    {
        QList<QStringList> calls;
        QDir calls_(callsDir());
        // Files are taken in name order, that is by process id as text, which need not be call
        // order; the tests check each list and never their order.
        for (const QString &name : calls_.entryList(QDir::Files, QDir::Name)) {
            // Every argument ends with a NUL, so the split leaves one empty piece at the end:
            // "a\0b\0" gives a, b and "", and the "" is removed. The file is deleted, so the next
            // take returns only newer calls.
            QStringList args = QString::fromUtf8(readFile(calls_.filePath(name))).split(QChar(0));
            args.removeLast();
            calls << args;
            QFile::remove(calls_.filePath(name));
        }
        return calls;
    }

private:
    QString callsDir() const { return dir.path() + "/calls"; }
    // Holds both the bin and the calls folders, and is removed with the recorder.
    QTemporaryDir dir;
};

// Copies hidden entries too, .git among them; QFile::copy does not overwrite, which suits a fresh
// destination.
void copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QFileInfo &e : QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (e.isDir())
            copyTree(e.filePath(), to + "/" + e.fileName());
        else
            QFile::copy(e.filePath(), to + "/" + e.fileName());
    }
}

// A clone "repo" of a bare "origin.git" with two pushed commits on main, and
// a folder "dest" for clones, all in one parent folder. Made once, then copied.
struct Sandbox {
    // The temporary parent folder; it goes when the Sandbox is destroyed.
    QTemporaryDir base;
    QString origin, repo, dest, first, second;

    // Without a model, real git builds origin and repo; with one, the model's folder is copied,
    // which spares every test row the init, clone, commits and push.
    explicit Sandbox(const Sandbox *model = nullptr)
    {
        origin = base.path() + "/origin.git";
        repo = base.path() + "/repo";
        dest = base.path() + "/dest";
        QDir().mkpath(dest);
        if (model) {
            copyTree(model->base.path(), base.path());
            QByteArray config = readFile(repo + "/.git/config");
            // The clone's config holds the origin's absolute path; rewriting it keeps pushes and
            // fetches inside this sandbox instead of reaching the model's origin.
            config.replace(model->origin.toUtf8(), origin.toUtf8());
            writeFile(repo + "/.git/config", config);
            first = model->first;
            second = model->second;
            return;
        }
        // No sample hooks: fewer files to copy.
        run(base.path(), {"init", "-q", "--bare", "--template=", "-b", "main", origin});
        // "--" ends the options, so the paths cannot be read as options.
        run(base.path(), {"clone", "-q", "--template=", "--", origin, repo});
        git({"config", "user.name", "Test Author"});
        git({"config", "user.email", "author@example.com"});
        // first and second hold full commit ids, as rev-parse HEAD prints them.
        first = commit("a.txt", "a\n", "first");
        second = commit("b.txt", "b\n", "second");
        git({"push", "-q", "origin", "main"});
    }
    QString git(const QStringList &args, int *code = nullptr) const { return run(repo, args, true, code); }
    QString commit(const QString &file, const QByteArray &content, const QString &message) const
    {
        writeFile(repo + "/" + file, content);
        // --literal-pathspecs with "--" makes git take the name as a plain file name, so names
        // with a colon or leading dots are added as files.
        git({"--literal-pathspecs", "add", "--", file});
        git({"commit", "-q", "-m", message});
        return git({"rev-parse", "HEAD"}).trimmed();
    }
    // Made by git, however it keeps its refs; a name git refuses makes no ref.
    void makeRef(const QString &gitDir, const QString &ref, const QString &id) const
    {
        int code = 0;
        // --git-dir lets this reach the bare origin as well as the clone, --no-deref writes the
        // named ref itself, and "--" lets a name that starts with a dash through; the exit code is
        // collected and ignored.
        run(base.path(), {"--git-dir=" + gitDir, "update-ref", "--no-deref", "--", ref, id}, true, &code);
    }
    // Stage 0 named: a name beginning with ":" is read as a path all the same.
    QString index(const QString &file) const { return git({"show", ":0:" + file}); }
    QByteArray work(const QString &file) const { return readFile(repo + "/" + file); }
    // Refs of both repositories and where HEAD stands, as git has them.
    QString state() const
    {
        QString out;
        for (const QString &gitDir : {repo + "/.git", origin}) {
            const QStringList named{"--git-dir=" + gitDir};
            int code = 0;
            out += run(base.path(), named + QStringList{"symbolic-ref", "-q", "HEAD"}, true, &code)
                   + run(base.path(), named + QStringList{"rev-parse", "-q", "--verify", "HEAD"}, true, &code)
                   + run(base.path(), named + QStringList{"for-each-ref", "--format=%(refname) %(objectname)"});
        }
        return out;
    }
    // Peels the ref to a commit; returns an empty string when git cannot resolve it, which is how
    // the tests check that a ref was removed.
    QString id(const QString &where, const QString &ref) const
    {
        int code = 0;
        const QString out = run(where, {"rev-parse", "-q", "--verify", ref + "^{commit}"}, true, &code).trimmed();
        return code == 0 ? out : QString();
    }
    // Every path below the parent folder, git's own folders left out.
    QSet<QString> files() const
    {
        QSet<QString> found;
        QDirIterator it(base.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString rel = QDir(base.path()).relativeFilePath(it.next());
            const QStringList parts = rel.split('/');
            bool inside = false;
            // Only folder parts are checked (i + 1 < size): "origin.git/HEAD" is left out because
            // its first part ends in .git, while a file whose own name ends in .git still counts.
            for (int i = 0; i + 1 < parts.size(); ++i)
                inside = inside || parts.at(i) == ".git" || parts.at(i).endsWith(".git");
            if (!inside)
                found.insert(rel);
        }
        return found;
    }
    // The folders in dest that hold a repository.
    QStringList clones() const
    {
        QStringList out;
        // A folder counts only if it holds a .git folder, so a bare clone such as dest/<name>.git
        // is not a clone here.
        for (const QString &d : QDir(dest).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            if (QFileInfo(dest + "/" + d + "/.git").isDir())
                out << d;
        return out;
    }
};

// Where a name must stand in the arguments git receives.
enum class Place { AfterDashes, BeforeDashes, AfterBranchOption, Nowhere };

// isRef chooses which names are tried; place says where the name must stand relative to "--".
struct Operation {
    const char *name;
    bool isRef;
    Place place;
};

// Path operations are tried with both name lists, ref operations with hostileNames only.
const Operation operations[] = {
    {"stage file", false, Place::AfterDashes},      {"unstage file", false, Place::AfterDashes},
    {"stage hunk", false, Place::AfterDashes},      {"stage line", false, Place::AfterDashes},
    {"unstage line", false, Place::AfterDashes},    {"discard line", false, Place::AfterDashes},
    {"checkout branch", true, Place::BeforeDashes}, {"checkout tag", true, Place::BeforeDashes},
    {"reset", true, Place::BeforeDashes},           {"push", true, Place::AfterDashes},
    {"new branch", true, Place::AfterDashes},       {"remove branch", true, Place::AfterDashes},
    {"new tag", true, Place::AfterDashes},          {"tag on commit", true, Place::AfterDashes},
    {"remove tag", true, Place::AfterDashes},       {"merge", true, Place::AfterDashes},
    {"clone url", true, Place::AfterDashes},        {"clone branch", true, Place::AfterBranchOption},
};

// The first six begin with a dash and so read as options; the last two hold a ";" or a line break.
const QList<QPair<const char *, QString>> hostileNames = {
    {"output", "--output=x"}, {"R", "-R"}, {"hard", "--hard"}, {"b", "-b"}, {"force", "--force"},
    {"orphan", "--orphan=x"}, {"semicolon", "a;b"}, {"newline", "x\ny"},
};

// File names that only a pathspec, or Qt, would read as something else.
const QList<QPair<const char *, QString>> hostilePaths = {{"colon", ":memo.txt"}, {"dots", "..memo.txt"}};

// Looks the row's operation up by name; nullptr if none matches, which the test checks.
const Operation *operation(const QString &name)
{
    for (const Operation &op : operations)
        if (name == op.name)
            return &op;
    return nullptr;
}

// The argument names the name: as itself, as a ref path ending in it, or as a clone URL.
bool names(const QString &arg, const QString &name)
{
    // For the name "-b": "-b", "refs/heads/-b" and "-b.git" all count.
    return arg == name || arg.endsWith("/" + name) || arg == name + ".git";
}

} // namespace

class TstHostileNames : public QObject {
    Q_OBJECT
    // In this order: git is recorded from the window's first command on.
    GitRecorder recorder;
    WorkFolder work;
    Window fx;
    // Built once in initTestCase; each test row works on a copy of it.
    std::unique_ptr<Sandbox> model;

    GitProcess *git() { return fx.git(); }

    // The rows of the one hunk of a file changed from "a b c" to "a X b Y c".
    static const QStringList &rows()
    {
        // The header @@ -1,3 +1,5 @@ matches three old lines becoming five new ones.
        static const QStringList r{" a", "+X", " b", "+Y", " c"};
        return r;
    }
    // chosen holds one flag per row of rows(), in the same order.
    static QStringList patch(QList<bool> chosen, LinePatch::Mode mode)
    {
        return LinePatch::build("@@ -1,3 +1,5 @@", rows(), chosen, mode);
    }

private slots:
    void initTestCase()
    {
        model = std::make_unique<Sandbox>();
    }
    void cleanupTestCase()
    {
        model.reset();
    }
    void init()
    {
        if (TestSupport::otherPart())
            QSKIP("run by another part");
        // Cleared so that said() sees only this test's messages.
        fx.messages.clear();
    }
    // A clone opens in a tab of its own; its folder goes with the row.
    void cleanup()
    {
        // Always removes the first tab until none are left.
        while (fx->repoTab->count() > 0)
            fx->repoTab->removeRepo(0);
        QVERIFY(fx.idle());
    }

    void everyPathAndRefCall_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("name");
        for (const Operation &op : operations)
            for (const auto &n : op.isRef ? hostileNames : hostileNames + hostilePaths)
                QTest::addRow("%s %s", op.name, n.first) << QString(op.name) << n.second;
    }

    // A ref operation must refuse a name beginning with a dash outright; a name with a line break
    // is one git will not accept as a ref.
    void everyPathAndRefCall()
    {
        QFETCH(QString, op);
        QFETCH(QString, name);
        const Operation *o = operation(op);
        QVERIFY(o);
        const bool refused = o->isRef && name.startsWith('-');
        const bool validRef = !name.contains('\n');
        // A fresh copy for each row, so one operation's effects cannot reach the next.
        Sandbox s(model.get());
        git()->workDir = s.repo;

        // Set up what the operation works on.
        if (!o->isRef) {
            if (op == "stage file") {
                // Staging a new, untracked file.
                writeFile(s.repo + "/" + name, "n\n");
            } else {
                // unstage file commits "1" and stages "2"; the line operations commit a b c and
                // write a X b Y c, matching rows().
                s.commit(name, op == "unstage file" ? "1\n" : "a\nb\nc\n", "base of the file");
                writeFile(s.repo + "/" + name, op == "unstage file" ? "2\n" : "a\nX\nb\nY\nc\n");
                if (op.startsWith("unstage"))
                    s.git({"--literal-pathspecs", "add", "--", name});
            }
        } else if (op == "checkout branch" || op == "remove branch" || op == "tag on commit") {
            // For a name git refuses, makeRef leaves no ref, and the operation then finds nothing
            // under that name.
            s.makeRef(s.repo + "/.git", "refs/heads/" + name, s.first);
        } else if (op == "checkout tag" || op == "reset" || op == "remove tag") {
            s.makeRef(s.repo + "/.git", "refs/tags/" + name, s.first);
        } else if (op == "push") {
            s.makeRef(s.repo + "/.git", "refs/heads/" + name, s.second);
        } else if (op == "merge") {
            // The commit is made on a temporary branch that is then deleted, so only the
            // hostile-named ref points at it and the merge can reach it only by that name.
            s.git({"checkout", "-q", "-b", "work"});
            const QString merged = s.commit("m.txt", "m\n", "to merge");
            s.git({"checkout", "-q", "main"});
            s.git({"branch", "-q", "-D", "work"});
            s.makeRef(s.repo + "/.git", "refs/heads/" + name, merged);
        } else if (op == "clone url") {
            // A bare clone named <name>.git in dest; runCloneRepo is given the relative URL name +
            // ".git" with dest as its folder.
            run(s.base.path(), {"clone", "-q", "--bare", "--", s.origin, s.dest + "/" + name + ".git"});
        } else if (op == "clone branch") {
            // The branch is made in origin, where the clone will look for it.
            s.makeRef(s.origin, "refs/heads/" + name, s.first);
        }
        // The ref is also pushed to origin, so the removal can be checked on both sides; the push
        // may fail, which is why its exit code is ignored.
        if (op == "remove branch" || op == "remove tag") {
            int code = 0;
            const QString ref = (op == "remove branch" ? "refs/heads/" : "refs/tags/") + name;
            s.git({"push", "-q", "origin", "--", ref + ":" + ref}, &code);
        }
        // The snapshots and the emptied recorder come last, so only the operation's own git calls
        // are checked.
        const QString stateBefore = s.state();
        const QSet<QString> filesBefore = s.files();
        recorder.take();

        if (op == "stage file")
            git()->runStageFiles({name});
        else if (op == "unstage file")
            git()->runUnstageFiles({name});
        else if (op == "stage hunk")
            git()->runStageLines(name, patch({true, true, true, true, true}, LinePatch::Stage));
        else if (op == "stage line")
            git()->runStageLines(name, patch({false, false, false, true, false}, LinePatch::Stage));
        else if (op == "unstage line")
            git()->runUnstageLines(name, patch({false, true, false, false, false}, LinePatch::Unstage));
        else if (op == "discard line")
            git()->runDiscardLines(name, patch({false, true, false, false, false}, LinePatch::Discard));
        else if (op == "checkout branch")
            git()->runCheckout("", name, true);
        else if (op == "checkout tag")
            git()->runCheckout(name, "", true);
        else if (op == "reset")
            git()->runReset(name);
        else if (op == "push")
            git()->runPush("", name);
        else if (op == "new branch")
            git()->runNewBranch(name, true);
        else if (op == "remove branch")
            git()->runRemoveBranch(name, true);
        else if (op == "new tag")
            git()->runNewTag(s.first, name);
        else if (op == "tag on commit")
            git()->runNewTag(name, "v1");
        else if (op == "remove tag")
            git()->runRemoveTag(name, true);
        else if (op == "merge")
            git()->runMerge(name, 0, false, "merged");
        else if (op == "clone url")
            git()->runCloneRepo(name + ".git", s.dest, "");
        else if (op == "clone branch")
            git()->runCloneRepo(s.origin, s.dest, "-b " + name);
        // Waits until all the queued git work is done.
        QVERIFY(fx.idle());
        const QList<QStringList> calls = recorder.take();

        // What git received.
        if (refused) {
            // A refused name starts no git at all; the message shows the first call if one did
            // run.
            QVERIFY2(calls.isEmpty(), qPrintable(calls.value(0).join(' ')));
            QVERIFY(fx.said("warning", op.startsWith("clone") ? "Clone refused" : "Refused "));
        } else {
            // naming counts the arguments that carry the name; at least one is required, so an
            // operation cannot pass by never sending the name.
            int naming = 0;
            for (const QStringList &args : calls) {
                // -1 when there is no "--", which fails AfterDashes since that needs dashes >= 0.
                const int dashes = args.indexOf("--");
                for (int i = 0; i < args.size(); ++i) {
                    const QString what = args.join(' ');
                    // A name only verified first ("rev-parse -q --verify"): git reads it as a
                    // revision, so it must not start as an option does.
                    const QString &arg = args.at(i);
                    // Checked before the place rules, since the --verify check stands apart from
                    // "--".
                    if (args.value(i - 1) == "--verify" && (names(arg, name) || arg == name + "^{commit}")) {
                        ++naming;
                        QVERIFY2(!arg.startsWith('-'), qPrintable(what));
                        continue;
                    }
                    // A full ref path, or the value of "--exclude=", holds the name behind a fixed
                    // start: it never reads as an option, wherever it stands.
                    if ((arg.startsWith("refs/") || arg.startsWith("--exclude=")) && arg.contains(name)) {
                        ++naming;
                        continue;
                    }
                    // For AfterBranchOption, only the argument right after "-b" counts, so a clone
                    // URL ending in the name is passed over.
                    if (!names(arg, name) || (o->place == Place::AfterBranchOption && args.value(i - 1) != "-b"))
                        continue;
                    ++naming;
                    // With "--" at index 2 and the name at 3, AfterDashes holds; BeforeDashes
                    // needs the reverse, the name standing before "--" as a revision.
                    if (o->place == Place::AfterDashes)
                        QVERIFY2(dashes >= 0 && dashes < i, qPrintable(what));
                    else if (o->place == Place::BeforeDashes)
                        QVERIFY2(dashes > i, qPrintable(what));
                    else if (o->place == Place::AfterBranchOption)
                        QVERIFY2(dashes > i, qPrintable(what));
                }
            }
            if (o->place == Place::Nowhere)
                QCOMPARE(naming, 0);
            else
                QVERIFY2(naming > 0, "git never received the name");
        }

        // No stray file, in the repository or beside it.
        QSet<QString> added = s.files() - filesBefore;
        // Taken after the operation, so a new clone folder is seen.
        const QStringList clones = s.clones();
        // Iterates over a copy, since matching paths are removed from added.
        for (const QString &path : QSet<QString>(added)) {
            // The only new paths allowed are m.txt from a merge and, for a clone, the one clone
            // folder and what lies inside it.
            const bool expected = (op == "merge" && path == "repo/m.txt") ||
                                  (op.startsWith("clone") && clones.size() == 1 &&
                                   (path == "dest/" + clones.first() || path.startsWith("dest/" + clones.first() + "/")));
            if (expected)
                added.remove(path);
        }
        QVERIFY2(added.isEmpty(), qPrintable(QStringList(added.values()).join(", ")));

        // The effect.
        if (refused || (o->isRef && !validRef && op != "clone url")) {
            // Reached when the name was refused, or when a ref name holds a line break (clone url
            // excepted, its name standing only in a folder path): no ref in either repository may
            // change and no clone may appear.
            QCOMPARE(s.state(), stateBefore);
            QVERIFY(clones.isEmpty());
            // An unusable name that was not refused must still produce a warning.
            if (!refused)
                QVERIFY2(fx.said("warning", ""), qPrintable(fx.messages.join('\n')));
            return;
        }
        // The line results: stage line stages only +Y, giving a b Y c; unstage line takes +X out
        // of the fully staged a X b Y c, giving the same; discard line leaves the index at a b c
        // and the work file at a b Y c.
        if (!o->isRef) {
            if (op == "stage file")
                QCOMPARE(s.index(name), QString("n\n"));
            else if (op == "unstage file")
                QCOMPARE(s.index(name), QString("1\n"));
            else if (op == "stage hunk")
                QCOMPARE(s.index(name), QString("a\nX\nb\nY\nc\n"));
            else if (op == "stage line" || op == "unstage line")
                QCOMPARE(s.index(name), QString("a\nb\nY\nc\n"));
            else
                QCOMPARE(s.index(name), QString("a\nb\nc\n"));
            const QByteArray work = op == "stage file" ? "n\n"
                                    : op == "unstage file" ? "2\n"
                                    : op == "discard line" ? "a\nb\nY\nc\n"
                                                           : "a\nX\nb\nY\nc\n";
            QCOMPARE(s.work(name), work);
            // The changes read afterwards name the file as it is.
            CommitChanges *c = git()->changes.value(s.repo).value("------");
            QVERIFY(c);
            bool listed = false;
            for (FileChanges *f : c->files)
                listed = listed || f->filename == name;
            QVERIFY(listed);
        } else if (op == "checkout branch") {
            // HEAD now names the hostile branch, which points at the first commit.
            QCOMPARE(s.git({"symbolic-ref", "HEAD"}).trimmed(), "refs/heads/" + name);
            QCOMPARE(s.id(s.repo, "HEAD"), s.first);
        } else if (op == "checkout tag") {
            int code = 0;
            s.git({"symbolic-ref", "-q", "HEAD"}, &code);
            // symbolic-ref fails on a detached HEAD, which is what checking out a tag leaves.
            QVERIFY(code != 0);
            QCOMPARE(s.id(s.repo, "HEAD"), s.first);
        } else if (op == "reset") {
            QCOMPARE(s.git({"symbolic-ref", "HEAD"}).trimmed(), QString("refs/heads/main"));
            QCOMPARE(s.id(s.repo, "HEAD"), s.first);
            // b.txt came with the second commit, so its absence shows the work tree was reset too,
            // not only main.
            QVERIFY(!QFile::exists(s.repo + "/b.txt"));
        } else if (op == "push") {
            // The push created the branch in origin at the second commit.
            QCOMPARE(s.id(s.origin, "refs/heads/" + name), s.second);
        } else if (op == "new branch") {
            QCOMPARE(s.id(s.repo, "refs/heads/" + name), s.second);
            QCOMPARE(s.id(s.origin, "refs/heads/" + name), s.second);
        } else if (op == "remove branch") {
            QVERIFY(s.id(s.repo, "refs/heads/" + name).isEmpty());
            QVERIFY(s.id(s.origin, "refs/heads/" + name).isEmpty());
        } else if (op == "new tag") {
            QCOMPARE(s.id(s.repo, "refs/tags/" + name), s.first);
            QCOMPARE(s.id(s.origin, "refs/tags/" + name), s.first);
        } else if (op == "tag on commit") {
            // Here the name is the commit to tag, a branch at the first commit, and the tag itself
            // is v1.
            QCOMPARE(s.id(s.repo, "refs/tags/v1"), s.first);
            QCOMPARE(s.id(s.origin, "refs/tags/v1"), s.first);
        } else if (op == "remove tag") {
            QVERIFY(s.id(s.repo, "refs/tags/" + name).isEmpty());
            QVERIFY(s.id(s.origin, "refs/tags/" + name).isEmpty());
        } else if (op == "merge") {
            int code = 0;
            // merge-base --is-ancestor exits with 0 when the merged ref is contained in HEAD.
            s.git({"merge-base", "--is-ancestor", "refs/heads/" + name, "HEAD"}, &code);
            QCOMPARE(code, 0);
            QCOMPARE(s.git({"symbolic-ref", "HEAD"}).trimmed(), QString("refs/heads/main"));
            QCOMPARE(s.work("m.txt"), QByteArray("m\n"));
        } else if (op.startsWith("clone")) {
            QCOMPARE(clones.size(), 1);
            const QString clone = s.dest + "/" + clones.first();
            // clone url checks out origin's main at the second commit; clone branch checks out the
            // hostile branch at the first.
            const QString branch = op == "clone url" ? "main" : name;
            QCOMPARE(run(clone, {"symbolic-ref", "HEAD"}).trimmed(), "refs/heads/" + branch);
            QCOMPARE(s.id(clone, "HEAD"), op == "clone url" ? s.second : s.first);
        }
        // A successful run must raise no warning.
        QVERIFY2(!fx.said("warning", ""), qPrintable(fx.messages.join('\n')));
    }

    // A merge that stops on a conflict reads MERGE_HEAD as a revision even
    // where the work tree holds a file of that name.
    void mergeHeadBesideAFileOfThatName()
    {
        // A file named MERGE_HEAD is committed on main, then side and main change a.txt
        // differently, so the merge stops on a conflict.
        Sandbox s(model.get());
        s.commit("MERGE_HEAD", "a file\n", "a file named like the ref");
        s.git({"checkout", "-q", "-b", "side"});
        const QString side = s.commit("a.txt", "side\n", "side");
        s.git({"checkout", "-q", "main"});
        s.commit("a.txt", "main\n", "main");
        git()->workDir = s.repo;
        // Clears earlier calls, so only the merge's own calls are searched below.
        recorder.take();
        git()->runMerge("side", 0, false, "");
        QVERIFY(fx.idle());
        QVERIFY(fx.said("info", "Merge with conflicts"));
        // mergeHeadFor may return a shortened id, so it is compared as a prefix of side's full id,
        // of at least 7 characters.
        QCOMPARE(git()->mergeHeadFor(s.repo), side.left(git()->mergeHeadFor(s.repo).size()));
        QVERIFY(git()->mergeHeadFor(s.repo).size() >= 7);
        bool asRevision = false;
        for (const QStringList &args : recorder.take())
            asRevision = asRevision || (args.contains("MERGE_HEAD") && args.indexOf("--") > args.indexOf("MERGE_HEAD"));
        QVERIFY(asRevision);
    }
};

QTEST_MAIN(TstHostileNames)
#include "tst_hostilenames.moc"
