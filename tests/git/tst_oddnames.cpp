// Odd names through every staging operation on a new, a changed and a
// deleted file, against git alone. The file states run as programs of their
// own, in two halves of the operations (all without QUILBERN_ODD_STATE and
// QUILBERN_ODD_PART); each repository is prepared once per name and state
// and copied for every operation.
#include "byteText.h"
#include "gitProcess.h"
#include "indexSupport.h"
#include "linePatch.h"
#include "testSupport.h"

#include <QDir>
#include <QHash>
#include <QtTest>
#include <memory>

using namespace TestSupport;
using namespace IndexExact;

class TstOddNames : public QObject {
    Q_OBJECT
    std::unique_ptr<MessageCatcher> caught;
    std::unique_ptr<ByteFolder> prepare;
    QHash<QString, QString> repos;

    // One file state, and one half of the operations, when a run is to do
    // only those (QUILBERN_ODD_STATE, QUILBERN_ODD_PART = 1 or 2).
    static QStringList states()
    {
        const QString only = qEnvironmentVariable("QUILBERN_ODD_STATE");
        return only.isEmpty() ? QStringList{"new", "modified", "deleted"} : QStringList{only};
    }
    static QStringList operations()
    {
        const QStringList all{"stage file", "unstage file", "stage hunk", "unstage hunk",
                              "stage line", "unstage line", "discard hunk", "discard line"};
        const QString part = qEnvironmentVariable("QUILBERN_ODD_PART");
        return part == "1" ? all.mid(0, 4) : part == "2" ? all.mid(4) : all;
    }

    // A base commit and the file in its state: untracked, committed and
    // edited, or committed and deleted; staged when asked. Made once.
    QString prepared(const QByteArray &name, const QString &state, bool staged)
    {
        const QString key = QString::fromLatin1(name.toHex()) + "-" + state + (staged ? "-staged" : "");
        if (repos.contains(key))
            return repos.value(key);
        const QString dir = prepare->path() + "/" + key;
        QDir().mkpath(dir);
        Repo repo(dir);
        repo.git({"init", "-q", "-b", "main"});
        repo.git({"config", "user.name", "Test Author"});
        repo.git({"config", "user.email", "author@example.com"});
        repo.commitFile("base.txt", "base\n", "base");
        if (state == "new") {
            writeAt(dir, name, "one\ntwo\nthree\n");
        } else {
            writeAt(dir, name, state == "modified" ? "a\nb\nc\n" : "one\ntwo\nthree\n");
            byName(dir, {"add"}, name);
            repo.git({"commit", "-q", "-m", "the file"});
            if (state == "modified")
                writeAt(dir, name, "a\nX\nb\nY\nc\n");
            else
                ::unlink(bytePath(dir, name).constData());
        }
        if (staged)
            byName(dir, {"add"}, name);
        repos.insert(key, dir);
        return dir;
    }

private slots:
    void initTestCase()
    {
        isolateGit();
        caught = std::make_unique<MessageCatcher>();
        prepare = std::make_unique<ByteFolder>();
    }
    void cleanupTestCase()
    {
        prepare.reset();
        caught.reset();
    }
    void init() { caught->clear(); }

    // Odd names through every staging operation on a new, a changed and a
    // deleted file: the index, status, diffs and work files come out as git
    // alone makes them (git add/reset by name, git apply of git's own diff, or
    // the chosen line applied to the blob), and no other path appears.
    void oddNamesMatchGit_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("state");
        const QList<QPair<const char *, QByteArray>> names{
            {"plain", "plain.txt"},          {"tab", "tab\tname.txt"},         {"newline", "new\nline.txt"},
            {"quote", "quote\"d.txt"},       {"backslash", "back\\slash.txt"}, {"latin-1", "caf\xe9.txt"},
            {"nfd", "cafe\xcc\x81.txt"},     {"dash", "-dash.txt"},           {"tab, latin-1, control", "t\tb\xe9\x01.txt"}};
        for (const auto &n : names)
            for (const QString &op : operations())
                for (const QString &state : states())
                    QTest::addRow("%s %s %s", n.first, qPrintable(op), qPrintable(state)) << n.second << op << state;
    }

    void oddNamesMatchGit()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, op);
        QFETCH(QString, state);
        const bool staged = op.startsWith("unstage");
        // A copy of the repository prepared once for this name and state.
        ByteFolder work;
        const QString dir = copyOf(work.path(), prepared(name, state, staged));

        GitProcess git;
        git.workDir = dir;
        const QString shown = ByteText::decode(name);
        FileChanges *f = find(read(git, dir), shown, staged);
        QVERIFY2(f, qPrintable(op));
        const Hunk hunk = hunksOf(f->diffText()).value(0);
        QVERIFY2(!hunk.rows.isEmpty(), qPrintable(f->diffText()));
        QList<bool> one;
        for (int i = 0; i < hunk.rows.size(); ++i)
            one << (i == 1);

        // The same with git alone, in a copy made before.
        ByteFolder scratch;
        const QString ref = copyOf(scratch.path(), dir);
        const bool untracked = state == "new" && !staged;
        QByteArray expected;
        if (op == "stage file") {
            byName(ref, {"add"}, name);
        } else if (op == "unstage file") {
            byName(ref, {"reset", "-q", "HEAD"}, name);
        } else if (op == "stage hunk") {
            if (untracked)
                byName(ref, {"add"}, name);
            else
                gitIn(ref, {"apply", "--cached"}, gitIn(ref, {"diff"}));
        } else if (op == "unstage hunk") {
            gitIn(ref, {"apply", "--cached", "-R"}, gitIn(ref, {"diff", "--cached"}));
        } else if (op == "discard hunk") {
            if (untracked)
                QCOMPARE(::unlink(bytePath(ref, name).constData()), 0);
            else
                gitIn(ref, {"apply", "-R"}, gitIn(ref, {"diff"}));
        } else if (op == "discard line") {
            const QByteArray work = state == "deleted" ? QByteArray() : readAt(ref, name);
            QVERIFY(applyChosen(work, hunk.header, hunk.rows, one, false, &expected));
            writeAt(ref, name, expected);
        } else {
            QVERIFY(applyChosen(indexBlob(ref, name), hunk.header, hunk.rows, one, op == "stage line", &expected));
            putInIndex(ref, name, expected);
        }

        if (op == "stage file")
            git.runStageFiles({shown});
        else if (op == "unstage file")
            git.runUnstageFiles({shown});
        else
            act(git, f, op.startsWith("stage") ? LinePatch::Stage : staged ? LinePatch::Unstage : LinePatch::Discard,
                op.endsWith("line") ? QList<int>{1} : QList<int>{});
        QVERIFY(idle(git));
        QCOMPARE(gitState(dir), gitState(ref));
        QVERIFY2(!caught->contains("[warning]") && !caught->contains("[critical]"),
                 qPrintable(caught->texts.join("\n")));
    }
};

QTEST_MAIN(TstOddNames)
#include "tst_oddnames.moc"
