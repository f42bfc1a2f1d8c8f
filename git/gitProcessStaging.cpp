#include <utility>
#include <algorithm>
#include "gitProcess.h"

#include <cstring>

#include "byteText.h"

#include "commitInfo.h"
#include "commitLayout.h"
#include "linePatch.h"
#include "mainwindow.h"
#include "graphLayout.h"
#include "menuBar.h"
#include "repoTab.h"
#include "sideLeftLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <QTimer>

#include <sys/stat.h>

// ---- Uncommitted changes and staging ----

// Undoes git's C-style quoting of a path ("a \"b\".txt" -> a "b".txt).
QString GitProcess::unquotePath(const QString &path)
{
    if (path.size() < 2 || !path.startsWith('"') || !path.endsWith('"'))
        return path;
    // Bytes, as ByteText keeps them: a quoted name may hold bytes that are not UTF-8.
    const QByteArray in = ByteText::encode(path.mid(1, path.size() - 2));
    QByteArray out;
    for (int i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c != '\\' || i + 1 >= in.size()) {
            out += c;
            continue;
        }
        const char n = in.at(++i);
        switch (n) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        default:
            if (n >= '0' && n <= '7' && i + 2 < in.size()) {
                out += char(in.mid(i, 3).toInt(nullptr, 8));
                i += 2;
            } else {
                out += n;
            }
        }
    }
    return ByteText::decode(out);
}

QString GitProcess::movedFromOf(const QStringList &lines)
{
    for (const QString &line : lines) {
        if (line.startsWith("@@"))
            break;
        if (line.startsWith("rename from "))
            return unquotePath(line.mid(12));
        if (line.startsWith("copy from "))
            return unquotePath(line.mid(10));
    }
    return QString();
}

// Every diff of the uncommitted changes shows the files' own lines, never what
// a textconv driver makes of them: the patches built from it go to git apply.
static QStringList ownContentDiffOptions()
{
    return GitProcess::diffOptions() + QStringList{"--no-textconv"};
}

// The work tree's diff, for the pane and for the re-read before a patch alike.
// git's diff writes refreshed stat data back into the index at its end, taking
// index.lock for it (whatever GIT_OPTIONAL_LOCKS says): another program's
// "git add" would fail on it. Without the refresh it shows the same.
static QStringList unstagedDiff()
{
    return QStringList{"-c", "diff.autoRefreshIndex=false", "diff", "--no-renames"} + ownContentDiffOptions();
}

// How many untracked files get their content read, and how many bytes of it
// in all; the others are listed without it (a 50 MB log file would otherwise
// be read, decoded and shown on every refresh).
static const int untrackedDiffLimit = 200;
static const qint64 untrackedDiffBytes = 2 * 1024 * 1024;

// The size of what git's diff of an untracked file shows: the file's bytes,
// a link's target; the name's bytes as they are.
static qint64 untrackedSize(const QString &repoPath, const QByteArray &name)
{
    struct stat info;
    if (::lstat((QFile::encodeName(repoPath) + '/' + name).constData(), &info) != 0)
        return 0;
    return qint64(info.st_size);
}

// A new file's diff as git shows it, read without an index or an object
// store: from the work tree git names, with that repository's attributes.
QStringList GitProcess::newFileDiff(const QString &repoPath, const QString &name) const
{
    QStringList args;
    const QString top = workTrees.value(repoPath);
    if (!top.isEmpty() && !gitDirs.value(repoPath).isEmpty() &&
        QFileInfo(top).canonicalFilePath() != QFileInfo(repoPath).canonicalFilePath())
        args << "--git-dir=" + gitDirs.value(repoPath) << "-C" << top;
    return args + QStringList{"diff", "--no-index"} + ownContentDiffOptions() + QStringList{"--", "/dev/null", name};
}

QString GitProcess::workTreeOf(const QString &repoPath) const
{
    const QString top = workTrees.value(repoPath);
    return top.isEmpty() ? repoPath : top;
}

// What a read of the uncommitted changes printed as the work tree's diff: the
// new files' own diffs, then git's diff of the tracked files.
static QByteArray unstagedOutput(const Request &r)
{
    QByteArray all;
    for (int i = 2; i < r.stdouts.size(); ++i)
        all += r.stdouts.at(i);
    return all;
}

// Reading never changes the repository: untracked files are listed by git,
// and their content comes from one diff against a scratch copy of the index
// that marks them intent-to-add (one git call, however many files), its
// objects in a store of the client's own. Where no scratch copy can be made
// (a full or read-only temporary folder), each new file's diff is read alone.
void GitProcess::runUncommited(QString repoPath)
{
    readUncommitted(repoPath, true);
}

void GitProcess::readUncommitted(const QString &repoPath, bool useScratch)
{
    addRequest(changesRead(repoPath, useScratch));
}

// The read's first step; its completion queues the second right behind it.
Request *GitProcess::changesRead(const QString &repoPath, bool useScratch)
{
    auto readAll = [this, repoPath, useScratch](Request *list) {
        // A bare repository has no work tree, so no uncommitted changes (and
        // no top level: git fails on that one, after the lines before it).
        const QList<QByteArray> where = list->stdouts.value(1).split('\n');
        if (where.value(0) == "true") {
            showNoUncommitted(repoPath);
            return;
        }
        // Without the list of untracked files there is nothing sound to show.
        if (list->exitCodes.value(0, -1) != 0) {
            keepUncommitted(repoPath, list, 0);
            return;
        }
        if (list->exitCodes.value(1, -1) == 0) {
            gitDirs[repoPath] = QFile::decodeName(where.value(1));
            workTrees[repoPath] = QFile::decodeName(where.value(3));
        }
        // A merge, rebase, cherry-pick or revert in progress, however it was started.
        const Operation op = operationFrom(repoPath, splitLines(list->stdouts.value(2)));
        operations[repoPath] = op;
        // A merge committed or aborted outside the client leaves no message or lane behind.
        if (repoPath == mergeRepo && op.mergedCommit.isEmpty()) {
            mergeRepo.clear();
            mergeDesc.clear();
            mergeHead.clear();
            // The uncommitted row comes back below without the lane to the merged commit.
            if (MainWindow *w = MainWindow::instance(); w && w->graphLayout)
                w->graphLayout->updateLocalChanges(repoPath, false, QString());
        }
        QList<QByteArray> untracked;
        qint64 budget = untrackedDiffBytes;
        const QString top = workTreeOf(repoPath);
        for (const QByteArray &name : list->stdouts.value(0).split('\0')) {
            // An embedded repository shows as its folder; it has no content to show.
            if (name.isEmpty() || name.endsWith('/'))
                continue;
            if (untracked.size() >= untrackedDiffLimit)
                break;
            // A file too big for what is left is listed without its content;
            // smaller ones after it still get theirs.
            const qint64 size = untrackedSize(top, name);
            if (size > budget)
                continue;
            budget -= size;
            untracked.append(name);
        }
        QList<QStringList> commands{{"status", "--porcelain=v1", "-z", "--untracked-files=all"},
                                    QStringList{"diff", "--cached"} + ownContentDiffOptions()};
        const QString index = untracked.isEmpty() || !useScratch
                                  ? QString()
                                  : scratchIndex(repoPath, where.value(2), untracked);
        // The names are files, never patterns: "*.txt" or "[ab]" mean themselves.
        // "--sparse": a new file outside a sparse checkout's cone is marked too,
        // without git's advice on every refresh. A shared index would be
        // written beside the repository's own: the copy is one file.
        if (!index.isEmpty())
            commands.append({"--literal-pathspecs", "-c", "core.splitIndex=false", "add", "--intent-to-add",
                             "--sparse", "--pathspec-from-file=" + index + ".names", "--pathspec-file-nul"});
        else
            for (const QByteArray &name : std::as_const(untracked))
                commands.append(newFileDiff(repoPath, ByteText::decode(name)));
        // Each path its own section, as status lists it: a file moved and edited
        // in the work tree is a deletion and a new file, not a rename.
        commands.append(unstagedDiff());
        queueRequest({}, repoPath, "Uncommited", commands,
                     [this, index, list, repoPath](Request &r) {
                         r.readOnly = true;
                         // Waits for no action of the user's: stopped for one, read again whole after it.
                         r.again = [this, repoPath] { return changesRead(repoPath, true); };
                         r.startedAt = list->startedAt;
                         // Tens of thousands of files are parsed off the GUI thread.
                         r.prepare = [](Request &done) {
                             done.parsedFiles = parseUncommitted(done.stdouts.value(0), unstagedOutput(done),
                                                                 done.stdouts.value(1));
                         };
                         if (!index.isEmpty()) {
                             r.indexFile = index;
                             r.indexFileFrom = 2;
                             // git marks a file intent-to-add by writing the empty blob.
                             r.objectDirectory = QFileInfo(index).path() + "/objects";
                             r.objectDirectoryAt = 2;
                         }
                     },
                     true);
    };
    const QList<QStringList> listing{{"ls-files", "--others", "--exclude-standard", "-z"},
                                     {"rev-parse", "--is-bare-repository", "--absolute-git-dir", "--git-path", "index",
                                      "--show-toplevel"},
                                     operationPaths()};
    auto *list = new Request;
    list->path = repoPath;
    list->commands = listing;
    list->done = readAll;
    list->readOnly = true;
    // Reads asked while one waits (window activations, folder changes) are one.
    list->coalesce = true;
    list->again = [this, repoPath] { return changesRead(repoPath, true); };
    return list;
}

QString GitProcess::scratchIndex(const QString &repoPath, const QByteArray &indexPath,
                                 const QList<QByteArray> &names)
{
    if (!scratch)
        scratch = new QTemporaryDir(QDir::tempPath() + "/quilbern-index-XXXXXX");
    if (!scratch->isValid() || indexPath.isEmpty() || !QDir().mkpath(scratch->filePath("objects")))
        return QString();
    const QString real = QDir(repoPath).absoluteFilePath(QString::fromUtf8(indexPath));
    const QString copy = scratch->filePath("index");
    QFile::remove(copy);
    QFile::remove(copy + ".lock");
    // No index yet (nothing was ever added): git starts the copy empty.
    if (QFileInfo::exists(real) && !QFile::copy(real, copy))
        return QString();
    // git tells a file rewritten in the second its index was written (same
    // size) by the index's own time: the copy keeps it, or such a change
    // would read as unchanged.
    if (QFileInfo::exists(copy)) {
        QFile stamped(copy);
        if (!stamped.open(QIODevice::ReadWrite)
            || !stamped.setFileTime(QFileInfo(real).lastModified(), QFileDevice::FileModificationTime))
            return QString();
    }
    QFile list(copy + ".names");
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate) || list.write(names.join('\0')) < 0 || !list.flush())
        return QString();
    return copy;
}

// The lines of diff from offset from on, up to its first hunk.
static QStringList headerFrom(const QByteArray &diff, qsizetype from)
{
    QStringList header;
    while (from < diff.size()) {
        const qsizetype end = diff.indexOf('\n', from);
        const qsizetype lineEnd = end < 0 ? diff.size() : end;
        if (lineEnd - from >= 2 && diff.at(from) == '@' && diff.at(from + 1) == '@')
            break;
        header.append(ByteText::decode(diff.mid(from, lineEnd - from)));
        from = lineEnd + 1;
    }
    return header;
}

// The path a file's section names (see diffSections).
static QString sectionPath(const QStringList &section)
{
    const QString first = section.value(0);
    for (const QString prefix : {"diff --cc ", "diff --combined "})
        if (first.startsWith(prefix))
            return GitProcess::unquotePath(first.mid(prefix.size()));
    auto marker = [](const QString &line) {
        QString path = line.mid(4);
        if (path.endsWith('\t'))
            path.chop(1);
        return GitProcess::unquotePath(path);
    };
    QString minus, plus;
    for (const QString &line : section) {
        if (line.startsWith("@@"))
            break;
        if (line.startsWith("rename to "))
            return GitProcess::unquotePath(line.mid(10));
        if (line.startsWith("+++ "))
            plus = marker(line);
        else if (line.startsWith("--- "))
            minus = marker(line);
    }
    if (plus.startsWith("b/"))
        return plus.mid(2);
    if (minus.startsWith("a/"))
        return minus.mid(2);
    // No marker lines (a mode change, a binary file): "a/P b/P", quoted or not.
    const QString rest = first.mid(QString("diff --git ").size());
    if (rest.startsWith('"')) {
        const int split = rest.indexOf("\" ", 1);
        if (split > 0)
            return GitProcess::unquotePath(rest.mid(split + 2)).mid(2);
    }
    if ((rest.size() - 5) % 2 == 0 && rest.size() > 5) {
        const int len = (rest.size() - 5) / 2;
        if (rest.startsWith("a/") && rest.mid(2 + len) == " b/" + rest.mid(2, len))
            return rest.mid(2, len);
    }
    const int split = rest.lastIndexOf(" b/");
    return split >= 0 ? rest.mid(split + 3) : QString();
}

QMap<QString, QString> GitProcess::diffSections(const QStringList &output)
{
    // Lines decode as the whole text does: encode gives back git's bytes.
    return diffSections(ByteText::encode(output.join('\n') + '\n'));
}

// On git's bytes: a section's rows are decoded at once, as one text, never
// line by line and joined again (a line feed is never part of a longer UTF-8
// sequence, so the text is the same).
QMap<QString, QString> GitProcess::diffSections(const QByteArray &output)
{
    QMap<QString, QString> sections;
    const char *data = output.constData();
    const qsizetype size = output.size();
    // The section open: its first line [start, bodyFrom), its rows [bodyFrom, end).
    qsizetype start = -1, bodyFrom = -1, end = -1;
    auto close = [&] {
        if (start < 0)
            return;
        // The header as lines, for the path: up to the first hunk.
        const QStringList header = headerFrom(QByteArray::fromRawData(data + start, end - start), 0);
        QString body = ByteText::decode(QByteArray::fromRawData(data + bodyFrom, end - bodyFrom));
        // The last line of the output may have no line feed of its own.
        if (!body.isEmpty() && !body.endsWith('\n'))
            body += '\n';
        QString &text = sections[sectionPath(header)];
        // A type change (file <-> symbolic link) is two sections of one path:
        // the second keeps its own "diff --git" line, so its header is no row.
        if (!text.isEmpty()) {
            text += header.first();
            text += '\n';
        }
        text += body;
        start = -1;
    };
    const auto startsWith = [&](qsizetype from, qsizetype lineEnd, const char *prefix) {
        const qsizetype n = qsizetype(std::strlen(prefix));
        return lineEnd - from >= n && std::memcmp(data + from, prefix, size_t(n)) == 0;
    };
    for (qsizetype from = 0; from < size;) {
        const void *hit = std::memchr(data + from, '\n', size_t(size - from));
        const qsizetype lineEnd = hit ? static_cast<const char *>(hit) - data : size;
        const qsizetype next = qMin(lineEnd + 1, size);
        if (startsWith(from, lineEnd, "diff --git ") || startsWith(from, lineEnd, "diff --cc ") ||
            startsWith(from, lineEnd, "diff --combined ")) {
            close();
            start = from;
            bodyFrom = end = next;
        } else if (startsWith(from, lineEnd, "* Unmerged path ")) {
            close();
        } else if (start >= 0) {
            end = next;
        }
        from = lineEnd + 1;
    }
    close();
    return sections;
}

// The file's section of a diff output.
QString GitProcess::processGitDiff(QStringList output, QString filename)
{
    return diffSections(output).value(filename);
}

// The list letter of a status column: "N" new, "R" removed, "M" changed otherwise.
static QString statusLetter(QChar code)
{
    if (code == 'A' || code == 'C')
        return "N";
    if (code == 'D')
        return "R";
    return "M";
}

QList<FileChanges *> GitProcess::parseUncommitted(const QByteArray &status, const QByteArray &unstaged,
                                                  const QByteArray &staged)
{
    const QMap<QString, QString> worktree = diffSections(unstaged);
    const QMap<QString, QString> index = diffSections(staged);
    QList<FileChanges *> files;
    auto record = [&](const QString &name, const QString &letter, bool isStaged) {
        auto *f = new FileChanges;
        f->filename = name;
        f->status = letter;
        f->staged = isStaged;
        f->diff = (isStaged ? index : worktree).value(name);
        // A staged rename or copy as the index's diff pairs it (its header only: the hunks may be long).
        if (isStaged)
            f->movedFrom = movedFromOf(f->diff.left(f->diff.indexOf("\n@@")).split('\n'));
        files.append(f);
    };
    const QList<QByteArray> fields = status.split('\0');
    for (int i = 0; i < fields.size(); ++i) {
        const QString entry = ByteText::decode(fields.at(i));
        if (entry.size() < 4 || entry.at(2) != ' ')
            continue;
        const QChar x = entry.at(0), y = entry.at(1);
        const QString name = entry.mid(3);
        // A rename or copy is followed by the path it came from.
        QString from;
        if (x == 'R' || x == 'C' || y == 'R' || y == 'C')
            from = ByteText::decode(fields.value(++i));
        if (x == '?' && y == '?') {
            record(name, "N", false);
        } else if (x == '!') {
            continue;
        } else if (x == 'U' || y == 'U' || (x == 'A' && y == 'A') || (x == 'D' && y == 'D')) {
            record(name, "m", false);
        } else {
            if (x != ' ')
                record(name, statusLetter(x), true);
            if (y == 'R' || y == 'C') {
                // Moved in the work tree onto a path marked intent-to-add: the
                // work tree is read without renames, a new file and a deletion.
                record(name, "N", false);
                if (y == 'R' && !from.isEmpty())
                    record(from, "R", false);
            } else if (y != ' ') {
                // A partly staged new file shows as new on both sides.
                record(name, x == 'A' && y != 'D' ? QString("N") : statusLetter(y), false);
            }
        }
    }
    // git lists untracked files after the tracked ones; the trees list by path.
    std::stable_sort(files.begin(), files.end(),
                     [](const FileChanges *a, const FileChanges *b) { return a->filename < b->filename; });
    return files;
}

void GitProcess::finishedUncommited()
{
    Request *r = current();
    if (!r)
        return;
    const QString repo = r->path;
    // The marks in the scratch index failed (a temporary folder that filled
    // up, say): the new files' content is read without it.
    const bool marked = !r->indexFile.isEmpty();
    if (marked && r->exitCodes.value(2, -1) != 0) {
        qDeleteAll(std::exchange(r->parsedFiles, {}));
        readUncommitted(repo, false);
        return;
    }
    // A command that failed or never ran read nothing: that is no "no changes".
    // The new files' own diffs only lend them their content: a file gone
    // meanwhile (an editor's temporary one) fails its own, not the read.
    const int last = int(r->commands.size()) - 1;
    for (int i = 0; i < r->commands.size(); ++i) {
        if ((i < 2 || i == last) && r->exitCodes.value(i, -1) != 0) {
            qDeleteAll(std::exchange(r->parsedFiles, {}));
            keepUncommitted(repo, r, i);
            return;
        }
    }
    // A new file whose content git could not read says why, once while it
    // stays so; one gone meanwhile has nothing to say.
    QSet<QString> unread;
    for (int i = 2; !marked && i < last; ++i) {
        // "diff --no-index" ends with 1 where the files differ.
        if (r->exitCodes.value(i, -1) == 0 || r->exitCodes.value(i, -1) == 1)
            continue;
        struct stat info;
        const QByteArray path = QFile::encodeName(workTreeOf(repo)) + '/' + ByteText::encode(r->commands.at(i).last());
        if (::lstat(path.constData(), &info) != 0)
            continue;
        const QString name = ByteText::readable(r->commands.at(i).last());
        unread.insert(QString("The content of the new file %1 in %2 cannot be shown (git: %3)")
                          .arg(name, repo, failureText(r, i)));
    }
    for (const QString &text : std::as_const(unread))
        if (!unreadSaid.value(repo).contains(text))
            reportMessage("warning", text);
    unreadSaid[repo] = unread;
    // Standard output only: git's warnings are messages, never rows.
    for (int i = 0; i < r->commands.size(); ++i) {
        const QString err = QString::fromUtf8(r->stderrs.value(i)).trimmed();
        if (!err.isEmpty() && (marked || i < 2 || i == last))
            reportMessage("git", err);
    }
    // Status, the staged diff, [the marks in the scratch index or the new
    // files' diffs,] the unstaged diff.
    const QList<FileChanges *> files = r->prepared ? std::exchange(r->parsedFiles, {})
                                                   : parseUncommitted(r->stdouts.value(0), unstagedOutput(*r),
                                                                      r->stdouts.value(1));
    showUncommitted(repo, files);
}

void GitProcess::showUncommitted(const QString &repo, const QList<FileChanges *> &files)
{
    MainWindow *w = MainWindow::instance();
    // A refresh of a repository in the background never touches the pane of another.
    const bool shown = isShown(repo);

    if (!files.isEmpty()) {
        auto *entry = new CommitChanges;
        // The message git prepared is the one to commit, as "git commit" offers it.
        const Operation op = operations.value(repo);
        entry->description = !op.message.isEmpty()        ? op.message
                             : !mergeDescFor(repo).isEmpty() ? mergeDescFor(repo)
                                                             : QString("Uncommited changes");
        entry->note = operationNote(op);
        entry->files = files;
        // A pane showing these changes already is refreshed, not emptied:
        // emptied, it would lose the message being written (after a commit
        // git refused, say).
        CommitChanges *before = changes.value(repo).value("------");
        const bool showsThem = before && w && w->commitLayout && w->commitLayout->changes == before;
        changes[repo]["------"] = entry;
        if (w && w->repoTab)
            w->repoTab->setUncommitedChanges(repo, true);
        if (shown && !showsThem && w && w->graphLayout && w->commitLayout && w->graphLayout->selectedRow() < 0)
            w->commitLayout->displayClear();
        if (w && w->graphLayout)
            w->graphLayout->updateLocalChanges(repo, true, op.mergedCommit);
        if (shown)
            displayUncommitted();
    } else {
        showNoUncommitted(repo);
    }
}

void GitProcess::showNoUncommitted(const QString &repo)
{
    MainWindow *w = MainWindow::instance();
    const bool shown = isShown(repo);
    if (w && w->repoTab)
        w->repoTab->setUncommitedChanges(repo, false);
    // The pane may still show the changes that are now gone (after a Clean, say).
    CommitChanges *gone = changes.value(repo).value("------");
    if (shown && gone && w && w->commitLayout && w->commitLayout->changes == gone)
        w->commitLayout->displayClear();
    changes[repo].remove("------");
    if (w && w->graphLayout)
        w->graphLayout->updateLocalChanges(repo, false, QString());
    if (shown && w && w->graphLayout && w->commitLayout && w->graphLayout->selectedRow() < 0)
        w->commitLayout->displayClear();
}

// The pane, the uncommitted row and the tab's mark stay as the last good read left them.
void GitProcess::keepUncommitted(const QString &repo, const Request *r, int failed)
{
    const QString what = subcommand(r->commands.value(failed));
    reportMessage("warning", QString("The uncommitted changes of %1 could not be read (git %2: %3); "
                                     "what was shown stays")
                                 .arg(repo, what, failureText(r, failed)));
}

void GitProcess::displayUncommitted()
{
    MainWindow *w = MainWindow::instance();
    if (!changes.contains(workDir) || !changes[workDir].contains("------"))
        return;
    if (w && w->commitLayout)
        w->commitLayout->displayUncommitted(changes[workDir]["------"]);
}

void GitProcess::runStageFiles(QStringList files)
{
    reportMessage("git", "GitProcess::runStageFiles ");
    if (files.isEmpty())
        return;
    // Names pass unchanged, after "--", so none is read as an option. A deleted
    // file's name records its deletion.
    queueRequest({}, workDir, "RunStageFiles", {stageFilesCommand(files)});
}

QStringList GitProcess::stageFilesCommand(const QStringList &files)
{
    return QStringList{"--literal-pathspecs", "add", "--"} + files;
}

QStringList GitProcess::unstageFilesCommand(const QStringList &files)
{
    return QStringList{"--literal-pathspecs", "reset", "-q", "HEAD", "--"} + files;
}

void GitProcess::finishedStageFiles()
{
    Request *r = current();
    if (!r)
        return;
    if (r->exitCodes.value(0) != 0) {
        reportMessage("critical", "Error: " + QString::fromUtf8(r->stderrs.value(0)).simplified());
        return;
    }
    if (r->name == "RunStageFiles") {
        const QStringList add = r->commands.value(0);
        showStagedPaths(r->path, add.mid(add.indexOf("--") + 1));
    }
    runUncommited(r->path);
}

// The files just staged show at once, from git's diffs of their own paths
// (no walk of the work tree); the whole tree's read behind it then shows
// what git status says of every file.
void GitProcess::showStagedPaths(const QString &repo, const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    const QStringList pathspec = QStringList{"--"} + paths;
    const QList<QStringList> commands{
        QStringList{"--literal-pathspecs", "diff", "--cached", "--no-renames"} + diffOptions() + pathspec,
        QStringList{"--literal-pathspecs"} + unstagedDiff() + pathspec};
    queueRequest({}, repo, {}, commands,
                 [this, repo, paths](Request &r) {
                     r.readOnly = true;
                     r.done = [this, repo, paths](Request *read) {
                         // A failed read is the whole read's to say.
                         if (read->exitCodes.value(0, -1) != 0 || read->exitCodes.value(1, -1) != 0)
                             return;
                         showUncommitted(repo, withPaths(changes.value(repo).value("------"), paths,
                                                         read->stdouts.value(0), read->stdouts.value(1)));
                     };
                 },
                 true);
}

// A header line of a diff section (the lines before its first hunk).
static bool sectionSays(const QString &section, const QString &start)
{
    const QString header = section.left(section.indexOf("\n@@"));
    return header.startsWith(start) || header.contains("\n" + start);
}

QList<FileChanges *> GitProcess::withPaths(const CommitChanges *shown, const QStringList &paths,
                                           const QByteArray &staged, const QByteArray &unstaged)
{
    const auto within = [&paths](const QString &name) {
        for (const QString &p : paths)
            if (name == p || name.startsWith(p.endsWith('/') ? p : p + '/'))
                return true;
        return false;
    };
    QList<FileChanges *> files;
    for (const FileChanges *f : shown ? shown->files : QList<FileChanges *>())
        if (!within(f->filename))
            files.append(new FileChanges(*f));
    const QMap<QString, QString> index = diffSections(staged);
    const QMap<QString, QString> worktree = diffSections(unstaged);
    auto record = [&](const QString &name, const QString &letter, bool isStaged, const QString &diff) {
        auto *f = new FileChanges;
        f->filename = name;
        f->status = letter;
        f->staged = isStaged;
        f->diff = diff;
        files.append(f);
    };
    // The letters status gives: new, removed, changed; a new file changed again is new on both sides.
    for (auto it = index.begin(); it != index.end(); ++it)
        record(it.key(), sectionSays(it.value(), "new file mode ")       ? "N"
                         : sectionSays(it.value(), "deleted file mode ") ? "R"
                                                                         : "M",
               true, it.value());
    for (auto it = worktree.begin(); it != worktree.end(); ++it)
        record(it.key(), sectionSays(it.value(), "deleted file mode ") ? "R"
                         : sectionSays(it.value(), "new file mode ") || sectionSays(index.value(it.key()), "new file mode ")
                             ? "N"
                             : "M",
               false, it.value());
    std::stable_sort(files.begin(), files.end(),
                     [](const FileChanges *a, const FileChanges *b) { return a->filename < b->filename; });
    return files;
}

void GitProcess::runUnstageFiles(QStringList files)
{
    reportMessage("git", "GitProcess::runUnStageFiles ");
    if (files.isEmpty())
        return;
    queueRequest({}, workDir, "RunUnstageFiles", {unstageFilesCommand(files)});
}

void GitProcess::finishedUnstageFiles()
{
    // An index git cannot write (index.lock held, a read-only .git) is said, as for staging.
    finishedStageFiles();
}

// Searched in git's bytes: the rows were decoded from such bytes, and turn
// back into them exactly.
qsizetype GitProcess::hunkAt(const QByteArray &diff, const QStringList &hunk)
{
    if (hunk.isEmpty())
        return -1;
    const QByteArray rows = ByteText::encode(hunk.join('\n'));
    const auto startsAt = [&](qsizetype at, const char *prefix) {
        return diff.mid(at, qsizetype(qstrlen(prefix))) == prefix;
    };
    for (qsizetype i = diff.indexOf(rows); i >= 0; i = diff.indexOf(rows, i + 1)) {
        // Whole lines only.
        if (i > 0 && diff.at(i - 1) != '\n')
            continue;
        const qsizetype end = i + rows.size();
        if (end < diff.size() && diff.at(end) != '\n')
            continue;
        // The hunk must end where git's ends: no row of it left out.
        const qsizetype next = end + 1;
        if (next >= diff.size() || diff.at(next) == '\n' || startsAt(next, "@@") || startsAt(next, "diff "))
            return i;
    }
    return -1;
}

bool GitProcess::showsHunk(const QByteArray &diff, const QStringList &hunk)
{
    return hunkAt(diff, hunk) >= 0;
}

// The header of the section (of a file's diff) that holds the hunk: a type
// change has two, and each hunk goes with its own. The first without a hunk.
static QStringList sectionHeader(const QByteArray &diff, const QStringList &hunk)
{
    qsizetype at = qMax<qsizetype>(GitProcess::hunkAt(diff, hunk), 0);
    if (at > 0) {
        const qsizetype section = diff.lastIndexOf("\ndiff --git ", at - 1);
        at = section < 0 ? 0 : section + 1;
    }
    return headerFrom(diff, at);
}

// How many sections a file's diff output has: two for a type change.
static int sectionCount(const QByteArray &diff)
{
    return (diff.startsWith("diff --git ") ? 1 : 0) + int(diff.count("\ndiff --git "));
}

// A rename's (or copy's) header as a change of its new path: a hunk of the
// edits moves no file back (unstaging it keeps the rename staged).
static QStringList withoutRename(const QStringList &header)
{
    QString plus;
    bool moved = false;
    for (const QString &line : header) {
        if (line.startsWith("rename from ") || line.startsWith("copy from "))
            moved = true;
        else if (line.startsWith("+++ "))
            plus = line.mid(4);
    }
    // git writes "b/name", or "\"b/..\"" for a name it quotes; a tab may follow.
    if (!moved || !(plus.startsWith("b/") || plus.startsWith("\"b/")))
        return header;
    QString minus = plus;
    minus.replace(minus.indexOf('b'), 1, 'a');
    QStringList out;
    for (const QString &line : header) {
        if (line.startsWith("diff --git "))
            out << "diff --git " + QString(minus).remove('\t') + " " + QString(plus).remove('\t');
        else if (line.startsWith("--- "))
            out << "--- " + minus;
        else if (!line.startsWith("similarity index ") && !line.startsWith("dissimilarity index ") &&
                 !line.startsWith("rename ") && !line.startsWith("copy "))
            out << line;
    }
    return out;
}

// The path a staged rename or copy of this file came from, as the pane read it.
static QString movedFrom(const CommitChanges *uncommitted, const QString &filename)
{
    for (const FileChanges *f : uncommitted ? uncommitted->files : QList<FileChanges *>())
        if (f->staged && f->filename == filename)
            return f->movedFrom;
    return QString();
}

// The file's diff is read again first: the patch goes ahead only while git
// still shows the hunk it was built from.
void GitProcess::queueLinePatch(const QString &name, const QString &filename, const QStringList &lines,
                                const QStringList &hunk, bool cached)
{
    // Read as the pane read it: the work tree without renames, the index with
    // them, a staged rename together with the path it came from.
    QStringList paths{filename};
    if (cached)
        if (const QString from = movedFrom(changes.value(workDir).value("------"), filename); !from.isEmpty())
            paths << from;
    QStringList diff = QStringList{"--literal-pathspecs"} +
                       (cached ? QStringList{"diff", "--cached"} + ownContentDiffOptions() : unstagedDiff());
    QList<QStringList> commands{diff + QStringList{"--"} + paths};
    // An untracked file: its diff against the empty file, applied as a new file.
    if (name == "RunStageLines" || name == "runDiscardLines")
        commands.append(newFileDiff(workDir, filename));
    // Only a file git does not track may be taken for new: a tracked file
    // without changes is no new file to remove.
    if (name == "runDiscardLines")
        commands.append({"--literal-pathspecs", "ls-files", "-z", "--", filename});
    queueRequest({}, workDir, name, commands, [&](Request &r) {
        // A tracked file's own diff says all: its whole content is not read again.
        if (commands.size() > 1)
            r.onlyAfterEmpty = 1;
        r.patchLines = lines;
        r.hunk = hunk;
        r.discardFile = filename;
    });
}

void GitProcess::runStageLines(QString filename, QStringList lines, QStringList hunk)
{
    reportMessage("git", "GitProcess::runStageLines");
    queueLinePatch("RunStageLines", filename, lines, hunk, false);
}

void GitProcess::runUnstageLines(QString filename, QStringList lines, QStringList hunk)
{
    reportMessage("git", "GitProcess::RunUnstageLines");
    queueLinePatch("RunUnstageLines", filename, lines, hunk, true);
}

void GitProcess::runDiscardLines(QString filename, QStringList lines, QStringList hunk)
{
    reportMessage("git", "GitProcess::runDiscardLines");
    queueLinePatch("runDiscardLines", filename, lines, hunk, false);
}

// For messages: a name's bytes that are not UTF-8 shown as Latin-1.
static QString shownName(const Request *r)
{
    return ByteText::readable(r->discardFile);
}

// The diff the patch belongs to, as git printed it, or empty (with a
// message) when it must not go ahead.
static QByteArray currentDiff(Request *r, bool allowNew)
{
    QByteArray diff = r->stdouts.value(0);
    if (diff.isEmpty() && allowNew)
        diff = r->stdouts.value(1);
    if (diff.startsWith("diff --cc ") || diff.startsWith("diff --combined ")) {
        reportMessage("warning", "Nothing done for " + shownName(r) +
                                     ": the file is in conflict; resolve it, then stage the whole file");
        return {};
    }
    if (!r->hunk.isEmpty() && !GitProcess::showsHunk(diff, r->hunk)) {
        reportMessage("warning", "Nothing done for " + shownName(r) +
                                     ": its changes are no longer those shown; they are shown again");
        return {};
    }
    return diff;
}

// A marker line's name on the other side ("+++ b/P" -> "--- a/P"), as git
// wrote it: quoted when the name holds a tab, a line feed, '"' or '\', and
// followed by a tab when it holds a blank.
static QString otherSide(const QString &marker, const QString &side)
{
    const QString from = side == "---" ? "b/" : "a/", to = side == "---" ? "a/" : "b/";
    QString name = marker.mid(4);
    if (name.startsWith('"' + from))
        name = '"' + to + name.mid(3);
    else if (name.startsWith(from))
        name = to + name.mid(2);
    else
        return QString();
    return side + " " + name;
}

// The header for a patch of chosen lines, from git's header of the hunk's
// section (reverse: taken back from the new side). No mode change or rename
// rides along, and a patch that leaves lines in the file must not read as the
// file's creation (unstaging or discarding part of a new file) or deletion
// (staging part of a deleted one). Empty when git's header cannot carry it.
static QStringList patchHeader(const QByteArray &diff, const QStringList &hunk, const QStringList &patch,
                               bool reverse)
{
    QStringList header;
    for (const QString &line : withoutRename(sectionHeader(diff, hunk)))
        if (!line.startsWith("old mode ") && !line.startsWith("new mode "))
            header << line;
    const LinePatch::Range range = LinePatch::parseHeader(patch.value(0));
    const bool keepsLines = range.valid && (reverse ? range.oldCount > 0 : range.newCount > 0);
    if (!keepsLines)
        return header;
    QString minus, plus;
    for (const QString &line : header) {
        if (line.startsWith("--- "))
            minus = line;
        else if (line.startsWith("+++ "))
            plus = line;
    }
    QStringList kept;
    for (const QString &line : header) {
        if (reverse && line.startsWith("new file mode "))
            continue;
        if (!reverse && line.startsWith("deleted file mode "))
            continue;
        QString put = line;
        if (reverse && line == "--- /dev/null")
            put = otherSide(plus, "---");
        else if (!reverse && line == "+++ /dev/null")
            put = otherSide(minus, "+++");
        if (put.isEmpty())
            return {};
        kept << put;
    }
    return kept;
}

// A submodule's diff: its rows are commits, not lines of a file.
static bool isSubmoduleDiff(const QByteArray &diff)
{
    for (const QString &line : headerFrom(diff, 0))
        if (!line.startsWith("diff ") && !line.startsWith("--- ") && !line.startsWith("+++ ") &&
            line.endsWith(" 160000"))
            return true;
    return false;
}

void GitProcess::applyLinePatch(bool reverse, bool cached)
{
    Request *r = current();
    if (!r)
        return;
    const QByteArray diff = currentDiff(r, !reverse && cached);
    if (diff.isEmpty()) {
        runUncommited(r->path);
        return;
    }
    // Taking one "Subproject commit" row alone changes nothing: the submodule goes whole.
    if (cached && isSubmoduleDiff(diff)) {
        reportMessage("info", "A submodule's change is " + QString(reverse ? "unstaged" : "staged") +
                                  " whole: " + shownName(r));
        const QStringList files{r->discardFile};
        queueRequest({}, r->path, reverse ? "RunUnstageFiles" : "RunStageFiles",
                     {reverse ? unstageFilesCommand(files) : stageFilesCommand(files)}, {}, true);
        return;
    }
    const QStringList header = patchHeader(diff, r->hunk, r->patchLines, reverse);
    if (header.isEmpty() || r->patchLines.isEmpty()) {
        reportMessage("warning", "Nothing to apply for " + shownName(r));
        runUncommited(r->path);
        return;
    }
    const QString patch = (header + r->patchLines).join("\n") + "\n";
    // Right behind the check, before any other click's diff is read.
    QStringList apply{"apply", "-v"};
    if (reverse)
        apply << "--reverse";
    if (cached)
        apply << "--cached";
    queueRequest({}, r->path, "RunApplyPatch", {apply}, [&](Request &a) { a.input = patch; }, true);
}

void GitProcess::finishedStageLines()
{
    applyLinePatch(false);
}

void GitProcess::finishedUnstageLines()
{
    applyLinePatch(true);
}

void GitProcess::runApplyPatch(QStringList lines, QString option, QString repoPath)
{
    const QStringList args = QStringList{"apply", "-v"} + option.split(' ', Qt::SkipEmptyParts);
    queueRequest("GitProcess::runApplyPatch", repoPath.isEmpty() ? workDir : repoPath, "RunApplyPatch", {args},
                 [&](Request &r) { r.input = lines.join("\n") + "\n"; });
}

void GitProcess::finishedApplyPatch()
{
    Request *r = current();
    if (!r)
        return;
    if (r->exitCodes.value(0) != 0)
        reportMessage("warning", "Error: the lines could not be applied: " +
                                     QString::fromUtf8(r->stderrs.value(0)).trimmed());
    runUncommited(r->path);
}

// The discard runs in queue order, behind what was queued before it. The
// client rewrites the work file itself (checked against the patch,
// atomically), which keeps every other byte of it; git applies the patch in
// reverse where the file is made or removed whole (a deleted file, a new
// file's every line) or where its bytes are not the lines git shows (line
// ending, ident or filter conversions).
void GitProcess::rewriteDiscardLines()
{
    Request *r = current();
    if (!r)
        return;
    // A type change's sections are a deletion and a creation: git takes such a
    // hunk back (removing the file, or refusing where the other type stands).
    if (!r->hunk.isEmpty() && sectionCount(r->stdouts.value(0)) > 1) {
        applyLinePatch(true, false);
        return;
    }
    const bool tracked = !r->stdouts.value(2).isEmpty();
    const QByteArray diff = currentDiff(r, !tracked);
    if (!r->hunk.isEmpty() && diff.isEmpty()) {
        finishedDiscardLines();
        return;
    }
    if (isSubmoduleDiff(diff)) {
        reportMessage("warning", "Nothing done for " + shownName(r) +
                                     ": a submodule's change is discarded in the submodule itself");
        finishedDiscardLines();
        return;
    }
    const QStringList header = diff.isEmpty() ? QStringList() : patchHeader(diff, r->hunk, r->patchLines, true);
    bool whole = false;
    for (const QString &line : header)
        whole = whole || line.startsWith("new file mode ") || line.startsWith("deleted file mode ");
    if (!whole) {
        QString error;
        bool differs = false;
        if (LinePatch::discardInFile(workTreeOf(r->path), r->discardFile, r->patchLines, &error, &differs)) {
            finishedDiscardLines();
            return;
        }
        if (!differs || header.isEmpty()) {
            reportMessage("warning", "Discard refused for " + shownName(r) + ": " + error);
            finishedDiscardLines();
            return;
        }
    }
    const QString patch = (header + r->patchLines).join("\n") + "\n";
    queueRequest({}, r->path, "RunApplyPatch", {{"apply", "-v", "--reverse"}},
                 [&](Request &apply) { apply.input = patch; }, true);
}

void GitProcess::finishedDiscardLines()
{
    reportMessage("git", "GitProcess::finishedDiscardLines");
    if (Request *r = current())
        runUncommited(r->path);
}
