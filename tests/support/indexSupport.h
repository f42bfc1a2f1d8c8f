#pragma once

// The index kept exact: files by the bytes of their names, what git alone
// shows of a repository, and the steps the staging pane takes through the
// git layer. Shared by the programs that compare the client with git alone.

#include "gitProcess.h"
#include "hunkItem.h"
#include "hunkModel.h"
#include "hunkView.h"
#include "hunkWidget.h"
#include "linePatch.h"
#include "testSupport.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

namespace IndexExact {

using namespace TestSupport;

// Files by the bytes of their names (QFile names are UTF-8 only).
inline QByteArray bytePath(const QString &dir, const QByteArray &name)
{
    return QFile::encodeName(dir) + '/' + name;
}

inline void writeAt(const QString &dir, const QByteArray &name, const QByteArray &content)
{
    const int fd = ::open(bytePath(dir, name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
}

inline QByteArray readAt(const QString &dir, const QByteArray &name)
{
    QByteArray out;
    const int fd = ::open(bytePath(dir, name).constData(), O_RDONLY);
    if (fd < 0)
        return "<none>";
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        out.append(buffer, n);
    ::close(fd);
    return out;
}

// Every entry of the work tree's top folder but .git, with its bytes.
inline QList<QByteArray> workTree(const QString &dir)
{
    QList<QByteArray> out;
    DIR *d = ::opendir(QFile::encodeName(dir).constData());
    while (dirent *e = d ? ::readdir(d) : nullptr) {
        const QByteArray name(e->d_name);
        if (name != "." && name != ".." && name != ".git")
            out << name + " = " + readAt(dir, name);
    }
    if (d)
        ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

inline QByteArray gitIn(const QString &dir, const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start("git", args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (p.exitCode() != 0)
        qWarning().noquote() << "git" << args.join(' ') << "failed:" << p.readAllStandardError();
    return p.readAllStandardOutput();
}

// git with the name on standard input: names go there as they are.
inline void byName(const QString &dir, QStringList args, const QByteArray &name)
{
    args.insert(1, "--pathspec-from-file=-");
    args.insert(2, "--pathspec-file-nul");
    gitIn(dir, args, name);
}

// What git alone shows of a repository: index, status, both diffs and the work files.
inline QList<QByteArray> gitState(const QString &dir)
{
    return QList<QByteArray>{gitIn(dir, {"ls-files", "-s", "-z"}), gitIn(dir, {"status", "--porcelain", "-z"}),
                             gitIn(dir, {"diff"}), gitIn(dir, {"diff", "--cached"})} +
           workTree(dir);
}

// A copy of a repository folder, names and all.
inline QString copyOf(const QString &into, const QString &repo)
{
    const QString copy = into + "/copy";
    run(into, {"cp", "-a", repo, copy}, false);
    return copy;
}
inline QString copyOf(const QTemporaryDir &into, const QString &repo) { return copyOf(into.path(), repo); }

// Removes a folder and all in it by the bytes of the names.
inline void removeTree(const QString &dir)
{
    ::nftw(
        QFile::encodeName(dir).constData(),
        [](const char *path, const struct stat *, int, struct FTW *) { return ::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

// A temporary folder that goes with names that are not UTF-8 in it too
// (QTemporaryDir leaves those behind).
struct ByteFolder {
    QTemporaryDir dir;
    ByteFolder() = default;
    ByteFolder(const ByteFolder &) = delete;
    ByteFolder &operator=(const ByteFolder &) = delete;
    ~ByteFolder() { removeTree(dir.path()); }
    QString path() const { return dir.path(); }
};

// Replaces the index entry of name with content, keeping its mode (100644 for a new one).
inline void putInIndex(const QString &dir, const QByteArray &name, const QByteArray &content)
{
    QByteArray mode = "100644";
    for (const QByteArray &entry : gitIn(dir, {"ls-files", "-s", "-z"}).split('\0'))
        if (entry.endsWith("\t" + name))
            mode = entry.left(6);
    const QByteArray id = gitIn(dir, {"hash-object", "-w", "--stdin"}, content).trimmed();
    gitIn(dir, {"update-index", "-z", "--index-info"}, mode + " " + id + "\t" + name + '\0');
}

inline QByteArray indexBlob(const QString &dir, const QByteArray &name)
{
    for (const QByteArray &entry : gitIn(dir, {"ls-files", "-s", "-z"}).split('\0'))
        if (entry.endsWith("\t" + name))
            return gitIn(dir, {"cat-file", "blob", entry.mid(7, 40)});
    return QByteArray();
}

inline bool idle(GitProcess &git) { return waitFor([&] { return git.isIdle(); }); }

inline CommitChanges *read(GitProcess &git, const QString &repo)
{
    git.runUncommited(repo);
    if (!idle(git))
        return nullptr;
    return git.changes.value(repo).value("------");
}

inline FileChanges *find(CommitChanges *c, const QString &name, bool staged)
{
    for (FileChanges *f : c ? c->files : QList<FileChanges *>())
        if (f->filename == name && f->staged == staged)
            return f;
    return nullptr;
}

inline QStringList summary(const QList<FileChanges *> &files)
{
    QStringList out;
    for (FileChanges *f : files)
        out << f->filename + "|" + f->status + "|" + (f->staged ? "staged" : "unstaged");
    out.sort();
    return out;
}

// What the pane does for the chosen rows of a file's first hunk: build the
// patch from the hunk as read, and send it with that hunk.
inline void act(GitProcess &git, FileChanges *file, LinePatch::Mode mode, const QList<int> &rows = {})
{
    QVERIFY(file);
    const QList<Hunk> hunks = hunksOf(file->diff);
    QVERIFY(!hunks.isEmpty());
    const Hunk h = hunks.first();
    const QStringList lines = QStringList{h.header} + h.rows;
    QList<bool> chosen;
    for (int i = 0; i < h.rows.size(); ++i)
        chosen << (rows.isEmpty() || rows.contains(i));
    QString error;
    const QStringList patch = LinePatch::build(h.header, h.rows, chosen, mode, &error);
    QVERIFY2(!patch.isEmpty(), qPrintable(error));
    if (mode == LinePatch::Stage)
        git.runStageLines(file->filename, patch, lines);
    else if (mode == LinePatch::Unstage)
        git.runUnstageLines(file->filename, patch, lines);
    else
        git.runDiscardLines(file->filename, patch, lines);
}

inline QByteArray index(const Repo &repo, const QString &file) { return gitBytes(repo.path(), {"show", ":" + file}); }

// The diff pane as the commit pane holds it, acting through git.
struct Pane : HunkWidget {
    explicit Pane(GitProcess &git)
    {
        setGitProcess(&git);
        resize(800, 600);
        show();
    }
};

// The pane over one record, as the commit pane shows it.
inline void showIn(HunkWidget &w, FileChanges *file)
{
    QVERIFY(file);
    w.addDiff(file->staged ? "uncommitted-staged" : "uncommitted-unstaged", file->diff, file->filename);
}

// The pane's hunk buttons of one kind ("plusBlock", ...), in row order.
inline QList<QAbstractButton *> blockButtons(const HunkWidget &w, const QString &kind)
{
    QList<QAbstractButton *> found;
    for (int r = 0; r < w.items.size(); ++r)
        for (int c = 2; c <= 3; ++c)
            if (auto *b = qobject_cast<QAbstractButton *>(w.view->indexWidget(w.model->index(r, c))))
                if (b->objectName().startsWith(kind + ";"))
                    found << b;
    return found;
}

// The pane's line rows, and the rows of git's own hunks (no marker lines).
inline QStringList shownRows(const HunkWidget &w)
{
    QStringList rows;
    for (const HunkItem *item : w.items)
        if (item->type != HunkType::Title)
            rows << item->text;
    return rows;
}
inline QStringList gitRows(const QString &diff)
{
    QStringList rows;
    for (const Hunk &h : hunksOf(diff))
        for (const QString &row : h.rows)
            if (!row.startsWith('\\'))
                rows << row;
    return rows;
}

// git's diff of an untracked file against nothing (it exits 1: they differ).
inline QString newFileDiff(const Repo &repo, const QString &name)
{
    int code = 0;
    return run(repo.path(), {"diff", "--no-index", "--", "/dev/null", name}, true, &code);
}

// A copy of a repository, where git alone takes the same step.
struct Copy {
    QTemporaryDir dir;
    std::unique_ptr<Repo> repo;
    explicit Copy(const Repo &from)
    {
        run(dir.path(), {"cp", "-a", from.path() + "/.", dir.path()}, false);
        repo = std::make_unique<Repo>(dir.path());
    }
    QString git(const QStringList &args, const QByteArray &input = QByteArray()) const
    {
        return run(dir.path(), args, true, nullptr, input);
    }
};

// What stands at a path of the work tree: nothing, a link and its target, or a file and its bytes.
inline QString workEntry(const QString &repo, const QString &path)
{
    const QFileInfo info(repo + "/" + path);
    if (info.isSymLink())
        return "link " + run(repo, {"readlink", path}, false);
    if (!info.exists())
        return "missing";
    return "file " + QString::fromUtf8(readFile(info.filePath()));
}

// Everything the next commit and the work tree hold, for comparing with git alone.
inline QString state(const QString &repo)
{
    return run(repo, {"ls-files", "--stage"}) + run(repo, {"status", "--porcelain"}) + run(repo, {"diff", "--cached"});
}

// The sections of git's diff of one file, each with its "diff --git" line.
inline QStringList sectionsOf(const QString &diff)
{
    QStringList sections;
    for (const QString &line : diff.split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith("diff --git "))
            sections << QString();
        if (!sections.isEmpty())
            sections.last() += line + "\n";
    }
    return sections;
}

}
