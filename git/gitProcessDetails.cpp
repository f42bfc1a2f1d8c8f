#include "gitProcess.h"

#include "byteText.h"
#include "commitInfo.h"
#include "commitLayout.h"
#include "linePatch.h"
#include "mainwindow.h"
#include "graphLayout.h"
#include "menuBar.h"
#include "repoTab.h"
#include "sideLeftLayout.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <QTimer>
#include <cstring>
#include <utility>

// ---- Commit details and the details cache ----

void GitProcess::runCommitLog(QString repoPath, QString id)
{
    reportMessage("git", "GitProcess::runCommitLog");
    workDir = repoPath;
    // The id comes from a history row; one that reads as an option never reaches git.
    if (id.isEmpty() || id.startsWith('-')) {
        reportMessage("warning", QString("GitProcess: refused commit id \"%1\"").arg(id));
        return;
    }
    if (changes.value(repoPath).contains(id)) {
        // Served from the cache at once; workDir still names repoPath.
        changes[repoPath].touch(id);
        commitId = id + "-present";
        finishedCommitLog();
        return;
    }
    // Explicit format and diff options: the user's log and diff settings never
    // reach the parser ("--root": a root commit shows its files whatever
    // log.showRoot says; "-M": a moved file is one, whatever diff.renames says).
    // "--" after the id: a file named like it is no path here.
    queueRequest({}, repoPath, "RunCommitLog",
                 {QStringList{"log", "-p", "-1", "--root", "--format=medium", "--no-decorate"} + diffOptions() +
                  QStringList{"-M", id, "--"}},
                 [&](Request &r) {
                     r.commitId = id;
                     r.readOnly = true;
                     r.awaited = true;
                     r.prepare = prepareCommitLog;
                 });
}

// The path of a "--- " or "+++ " line: everything after the marker, without the
// tab git adds after a name that holds a blank.
static QString pathOfMarkerLine(const QString &line)
{
    QString path = line.mid(4);
    if (path.endsWith('\t'))
        path.chop(1);
    return GitProcess::unquotePath(path);
}

// The new path of a "diff --git a/X b/Y" line (with its "b/"), blanks kept.
static QString pathOfDiffLine(const QStringList &lines)
{
    for (const QString &line : lines) {
        if (line.startsWith("@@"))
            break;
        if (line.startsWith("rename to "))
            return "b/" + GitProcess::unquotePath(line.mid(10));
        if (line.startsWith("copy to "))
            return "b/" + GitProcess::unquotePath(line.mid(8));
    }
    const QString rest = lines.value(0).mid(QString("diff --git ").size());
    // Same path on both sides: "a/P b/P".
    if ((rest.size() - 5) % 2 == 0 && rest.size() > 5) {
        const int len = (rest.size() - 5) / 2;
        const QString p = rest.mid(2, len);
        if (rest.startsWith("a/") && rest.mid(2 + len) == " b/" + p)
            return "b/" + p;
    }
    if (rest.startsWith('"') || rest.endsWith('"')) {
        const int split = rest.lastIndexOf(" \"");
        if (split > 0)
            return GitProcess::unquotePath(rest.mid(split + 1));
    }
    const int split = rest.lastIndexOf(" b/");
    if (split >= 0)
        return rest.mid(split + 1);
    return rest.mid(rest.lastIndexOf(' ') + 1);
}

// A read that failed or was stopped: it becomes no commit's details.
static bool unreadLog(const Request &request)
{
    return request.exitCodes.value(0, -1) != 0;
}

// A big commit (a file of 200,000 rows, a message of 100,000 lines, every
// file of a tree) is parsed on the queue's worker; the completion takes the record.
void GitProcess::prepareCommitLog(Request &request)
{
    const QByteArray out = request.stdouts.value(0);
    if (unreadLog(request) || (request.mergeLog.isEmpty() && !mergeParents(firstLines(out, 2)).isEmpty()))
        return;
    request.parsedCommit = parseCommitLog(out, request.mergeLog);
}

QStringList GitProcess::firstLines(const QByteArray &bytes, int count)
{
    qsizetype end = 0;
    for (int i = 0; i < count && end < bytes.size(); ++i) {
        const qsizetype feed = bytes.indexOf('\n', end);
        end = feed < 0 ? bytes.size() : feed + 1;
    }
    return splitLines(QByteArray::fromRawData(bytes.constData(), end));
}

QStringList GitProcess::mergeParents(const QStringList &lines)
{
    if (lines.size() < 2 || !lines.at(1).startsWith("Merge: "))
        return {};
    const QStringList fields = lines.at(1).split(' ', Qt::SkipEmptyParts);
    if (fields.size() < 3 || fields.at(1).startsWith('-') || fields.at(2).startsWith('-'))
        return {};
    return {fields.at(1), fields.at(2)};
}

CommitChanges *GitProcess::parseCommitLog(const QStringList &lines, const QString &mergeLog)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += ByteText::encode(line) + '\n';
    return parseCommitLog(bytes, mergeLog);
}

namespace {

bool startsWith(const char *line, qsizetype size, const char *text)
{
    const qsizetype n = qsizetype(std::strlen(text));
    return size >= n && std::memcmp(line, text, size_t(n)) == 0;
}

// Where the line that starts at from ends (its line feed, or to).
qsizetype lineEnd(const char *data, qsizetype from, qsizetype to)
{
    const void *feed = std::memchr(data + from, '\n', size_t(to - from));
    return feed ? static_cast<const char *>(feed) - data : to;
}

}

// The output stays in its bytes: each file keeps its span, and only its
// header lines (names, modes) are decoded here.
CommitChanges *GitProcess::parseCommitLog(const QByteArray &output, const QString &mergeLog)
{
    auto *entry = new CommitChanges();
    const char *data = output.constData();
    const qsizetype size = output.size();
    auto opens = [data, size](qsizetype at) { return startsWith(data + at, size - at, "diff --git "); };
    auto nextChunk = [&](qsizetype from) {
        for (qsizetype at = from; at < size; at = lineEnd(data, at, size) + 1)
            if (opens(at))
                return at;
        return size;
    };
    const qsizetype first = nextChunk(0);
    if (first >= size) {
        // No file: the whole text, as git printed it.
        QString text = ByteText::decode(output);
        if (mergeLog.isEmpty()) {
            if (text.endsWith('\n'))
                text.chop(1);
            entry->description = text;
        } else {
            if (!text.isEmpty() && !text.endsWith('\n'))
                text += '\n';
            entry->description = mergeLog + text;
        }
        return entry;
    }
    entry->description = mergeLog + ByteText::decode(QByteArray::fromRawData(data, first));
    for (qsizetype from = first; from < size;) {
        const qsizetype firstEnd = lineEnd(data, from, size);
        const qsizetype to = firstEnd + 1 < size ? nextChunk(firstEnd + 1) : size;
        // A chunk of one line names no file.
        if (firstEnd + 1 < to) {
            // The header: the lines up to the first hunk, or to the line after "--- ".
            QStringList header;
            QList<qsizetype> next;
            bool dashes = false;
            for (qsizetype at = from; at < to;) {
                const qsizetype end = lineEnd(data, at, to);
                if (startsWith(data + at, end - at, "@@"))
                    break;
                header << ByteText::decode(QByteArray::fromRawData(data + at, end - at));
                next << end + 1;
                if (dashes)
                    break;
                dashes = startsWith(data + at, end - at, "--- ");
                at = end + 1;
            }
            auto *file = new FileChanges();
            const int last = nameFileChunk(file, header);
            file->source = output;
            file->diffFrom = qMin(next.value(last, to), to);
            file->diffSize = to - file->diffFrom;
            entry->files.append(file);
        }
        from = to;
    }
    return entry;
}

void GitProcess::finishedCommitLog()
{
    if (commitId.endsWith("-present")) {
        const QString id = commitId.left(commitId.size() - QString("-present").size());
        commitId.clear();
        CommitChanges *cached = changes.value(workDir).value(id);
        if (cached)
            showCommit(cached, id);
        return;
    }
    Request *request = current();
    if (!request)
        return;
    reportMessage("git", "GitProcess::finishedCommitLog");
    const QString path = request->path;
    const QString id = request->commitId;
    // Standard output only: a warning of git's is no line of the commit. Only
    // its first lines are decoded here: a whole tree's diff is the worker's.
    const QByteArray out = request->stdouts.value(0);
    const QString err = QString::fromUtf8(request->stderrs.value(0)).trimmed();
    if (!err.isEmpty())
        reportMessage(request->exitCodes.value(0) == 0 ? "git" : "warning", err);

    // A read that failed or was stopped (an unknown id, a partial clone whose
    // origin cannot be reached) shows why and no files, and is never kept as
    // the commit's details: the next click reads again.
    if (unreadLog(*request)) {
        auto *entry = new CommitChanges;
        entry->description = failureText(request, 0);
        // Held by the cache, which frees the one it replaces.
        changes[path][id + "-unread"] = entry;
        if (isShown(path))
            showCommit(entry, id);
        return;
    }
    // A merge's files are the parents' diff, read by a second request that
    // carries the log along ("--": the ids are revisions, whatever files exist).
    const QStringList parents = request->mergeLog.isEmpty() ? mergeParents(firstLines(out, 2)) : QStringList();
    if (!parents.isEmpty()) {
        // A merge's log has no diff: its text is short.
        QString log = ByteText::decode(out);
        if (log.endsWith('\n'))
            log.chop(1);
        queueRequest({}, path, "RunCommitLog", {QStringList{"diff"} + diffOptions() + QStringList{"-M"} + parents + QStringList{"--"}}, [&](Request &diff) {
            diff.commitId = id;
            diff.mergeLog = log;
            diff.readOnly = true;
            diff.awaited = true;
            diff.prepare = prepareCommitLog;
        });
        return;
    }
    CommitChanges *entry = request->parsedCommit ? std::exchange(request->parsedCommit, nullptr)
                                                 : parseCommitLog(out, request->mergeLog);
    // The cache owns it now; an older entry of the id, and a failed read's, are let go.
    changes[path].insert(id, entry);
    changes[path].remove(id + "-unread");
    // The user may have gone to another tab (or closed this one) meanwhile.
    if (!isShown(path))
        return;
    showCommit(entry, id);
}

// Details read for a row the user has left meanwhile (keys run ahead of git)
// leave the pane to the row highlighted now.
void GitProcess::showCommit(CommitChanges *entry, const QString &id)
{
    MainWindow *w = MainWindow::instance();
    if (!w || !w->commitLayout || (w->graphLayout && !w->graphLayout->mayShowDetails(id)))
        return;
    w->commitLayout->displayCommit(entry);
}

void GitProcess::processFileInfo(QString id, QStringList lines, bool staged)
{
    if (lines.size() < 2)
        return;
    Request *request = current();
    const QString path = request ? request->path : workDir;
    CommitChanges *entry = changes[path].value(id);
    if (!entry)
        entry = new CommitChanges();
    entry->files.append(parseFileChunk(lines, staged));
    // Stored (again): the cache counts the entry's size with its new file.
    changes[path].insert(id, entry);
}

FileChanges *GitProcess::parseFileChunk(const QStringList &lines, bool staged)
{
    FileChanges *file = new FileChanges();
    file->staged = staged;
    const int i = nameFileChunk(file, lines);
    qsizetype size = 0;
    for (int k = i + 1; k < lines.size(); ++k)
        size += lines.at(k).size() + 1;
    QString diff;
    diff.reserve(size);
    for (int k = i + 1; k < lines.size(); ++k) {
        diff += lines.at(k);
        diff += '\n';
    }
    file->diff = diff;
    return file;
}

int GitProcess::nameFileChunk(FileChanges *file, const QStringList &lines)
{
    // Only the chunk's own header is searched: a hunk line may read "--- x".
    int i = 0;
    for (int k = 0; k < lines.size() && !lines.at(k).startsWith("@@"); ++k) {
        if (lines.at(k).startsWith("--- ")) {
            i = k;
            break;
        }
    }
    // A file moved (or copied) is the file at its new path, which came from the old one.
    file->movedFrom = movedFromOf(lines);
    bool copied = false;
    for (int k = 0; k < lines.size() && !lines.at(k).startsWith("@@"); ++k)
        copied = copied || lines.at(k).startsWith("copy to ");
    if (lines.at(i).startsWith("--- ") && i + 1 < lines.size() && lines.at(i + 1).startsWith("+++ ")) {
        const QString oldPath = pathOfMarkerLine(lines.at(i));
        const QString newPath = pathOfMarkerLine(lines.at(i + 1));
        if (oldPath == "/dev/null") {
            file->filename = newPath;
            file->status = "N";
        } else if (!file->movedFrom.isEmpty()) {
            file->filename = newPath;
            file->status = copied ? "N" : "M";
        } else {
            file->filename = oldPath;
            file->status = newPath == "/dev/null" ? "R" : "M";
        }
        return i;
    }
    file->filename = pathOfDiffLine(lines);
    if (copied)
        file->status = "N";
    for (const QString &line : lines) {
        if (line.startsWith("@@"))
            break;
        if (line.startsWith("new file mode "))
            file->status = "N";
        else if (line.startsWith("deleted file mode "))
            file->status = "R";
    }
    return 0;
}
