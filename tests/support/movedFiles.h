#pragma once

// A commit that moves files as a stranger's history does: renamed and edited
// into another folder, to a name with blanks and Chinese, to a name with a
// tab (which git quotes), renamed unchanged, copied, deleted and added.
#include "byteText.h"
#include "testSupport.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>

namespace MovedFiles {

// Thirty rows of a file's own: enough for git to pair an edited file with
// its old path, and with no other.
inline QByteArray rows(const QByteArray &name)
{
    QByteArray out;
    for (int i = 1; i <= 30; ++i)
        out += name + " row " + QByteArray::number(i) + "\n";
    return out;
}

// Commits the files, then moves them; returns the short id of the moving commit.
inline QString commitMoves(const TestSupport::Repo &repo)
{
    repo.write("a.txt", rows("a"));
    repo.write("notes/SQL.md", rows("sql"));
    repo.write("c.txt", rows("c"));
    repo.write("tab\tname.txt", rows("tab"));
    repo.write("keep.txt", rows("keep"));
    repo.write("k.txt", "gone\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "one"});
    // git mv moves into folders that exist.
    QDir(repo.path()).mkpath("d");
    QDir(repo.path()).mkpath("docs/notes");
    repo.git({"mv", "a.txt", "d/b.txt"});
    repo.write("d/b.txt", QByteArray(rows("a")).replace("a row 15\n", "x\n"));
    repo.git({"mv", "notes/SQL.md", "docs/notes/SQL 语法.md"});
    repo.write("docs/notes/SQL 语法.md", QByteArray(rows("sql")).replace("sql row 20\n", "y\n"));
    repo.git({"mv", "c.txt", "c2.txt"});
    repo.git({"mv", "tab\tname.txt", "moved\ttab.txt"});
    repo.write("moved\ttab.txt", rows("tab") + "more\n");
    // A copy of a file kept as it was: git names it a new file.
    repo.write("copy.txt", rows("keep"));
    repo.git({"rm", "-q", "k.txt"});
    repo.write("n.txt", "new\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "two"});
    return repo.head();
}

// git's own word on each file of the commit (diff-tree -r -M): "path|status|from",
// in git's order, with the client's letters: N new, R removed, M changed, and
// no letter for a rename without changes.
inline QStringList byGit(const TestSupport::Repo &repo, const QString &id)
{
    const QList<QByteArray> fields =
        TestSupport::gitBytes(repo.path(), {"diff-tree", "-r", "-M", "-z", "--name-status", id}).split('\0');
    QStringList out;
    // The commit's own id comes first.
    for (int i = 1; i + 1 < fields.size();) {
        const QByteArray code = fields.at(i++);
        const QString first = ByteText::decode(fields.value(i++));
        if (code.startsWith('R') || code.startsWith('C')) {
            const QString second = ByteText::decode(fields.value(i++));
            const QString letter = code.startsWith('C') ? "N" : code == "R100" ? "" : "M";
            out << second + "|" + letter + "|" + first;
        } else {
            const QString letter = code == "A" ? "N" : code == "D" ? "R" : "M";
            out << first + "|" + letter + "|";
        }
    }
    return out;
}

}
