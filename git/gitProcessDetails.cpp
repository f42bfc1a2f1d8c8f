#include "gitProcess.h"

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
        commitId = id + "-present";
        finishedCommitLog();
        return;
    }
    Request *request = new Request();
    request->path = repoPath;
    request->commands = {{"log", "-p", "-1", id}};
    request->name = "RunCommitLog";
    request->commitId = id;
    request->readOnly = true;
    addRequest(request);
}

// git may quote a path ("a/x\ty"); undo C-style quoting.
static QString unquoteGitPath(const QString &text)
{
    if (text.size() < 2 || !text.startsWith('"') || !text.endsWith('"'))
        return text;
    QByteArray out;
    const QByteArray in = text.mid(1, text.size() - 2).toUtf8();
    for (int i = 0; i < in.size(); ++i) {
        char c = in.at(i);
        if (c != '\\' || i + 1 >= in.size()) {
            out.append(c);
            continue;
        }
        char e = in.at(++i);
        switch (e) {
        case 'n': out.append('\n'); break;
        case 't': out.append('\t'); break;
        case 'r': out.append('\r'); break;
        case 'a': out.append('\a'); break;
        case 'b': out.append('\b'); break;
        case 'f': out.append('\f'); break;
        case 'v': out.append('\v'); break;
        default:
            if (e >= '0' && e <= '7' && i + 2 < in.size()) {
                out.append(char(in.mid(i, 3).toInt(nullptr, 8)));
                i += 2;
            } else {
                out.append(e);
            }
        }
    }
    return QString::fromUtf8(out);
}

// The path of a "--- " or "+++ " line: everything after the marker, without the
// tab git adds after a name that holds a blank.
static QString pathOfMarkerLine(const QString &line)
{
    QString path = line.mid(4);
    if (path.endsWith('\t'))
        path.chop(1);
    return unquoteGitPath(path);
}

// The new path of a "diff --git a/X b/Y" line (with its "b/"), blanks kept.
static QString pathOfDiffLine(const QStringList &lines)
{
    for (const QString &line : lines) {
        if (line.startsWith("rename to "))
            return "b/" + line.mid(10);
        if (line.startsWith("copy to "))
            return "b/" + line.mid(8);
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
            return unquoteGitPath(rest.mid(split + 1));
    }
    const int split = rest.lastIndexOf(" b/");
    if (split >= 0)
        return rest.mid(split + 1);
    return rest.mid(rest.lastIndexOf(' ') + 1);
}

void GitProcess::finishedCommitLog()
{
    if (commitId.endsWith("-present")) {
        const QString id = commitId.left(commitId.size() - QString("-present").size());
        commitId.clear();
        CommitChanges *cached = changes.value(workDir).value(id);
        if (cached)
            if (MainWindow *w = MainWindow::instance(); w && w->commitLayout)
                w->commitLayout->displayCommit(cached);
        return;
    }
    Request *request = current();
    if (!request)
        return;
    reportMessage("git", "GitProcess::finishedCommitLog");
    const QString path = request->path;
    const QString id = request->commitId;
    QStringList lines;
    for (const QStringList &output : request->outputs)
        lines += output;

    // A merge's log has "Merge: p1 p2" as its second line; its files are the
    // parents' diff, read by a second request that carries the log along.
    if (request->mergeLog.isEmpty() && lines.size() >= 2 && lines.at(1).startsWith("Merge: ")) {
        const QStringList fields = lines.at(1).split(' ', Qt::SkipEmptyParts);
        if (fields.size() >= 3 && !fields.at(1).startsWith('-') && !fields.at(2).startsWith('-')) {
            Request *diff = new Request();
            diff->path = path;
            diff->commands = {{"diff", fields.at(1), fields.at(2)}};
            diff->name = "RunCommitLog";
            diff->commitId = id;
            diff->mergeLog = lines.join("\n");
            diff->readOnly = true;
            addRequest(diff);
            return;
        }
    }

    QString header = request->mergeLog;
    bool inHeader = true;
    QStringList chunk;
    for (const QString &line : lines) {
        const bool opens = line.startsWith("diff --git ");
        if (inHeader) {
            if (!opens) {
                header += line + "\n";
                continue;
            }
            inHeader = false;
            CommitChanges *entry = new CommitChanges();
            entry->description = header;
            changes[path][id] = entry;
            chunk = {line};
            continue;
        }
        if (opens) {
            if (chunk.size() > 1)
                processFileInfo(id, chunk);
            chunk = {line};
        } else {
            chunk.append(line);
        }
    }
    if (!inHeader) {
        if (chunk.size() > 1)
            processFileInfo(id, chunk);
    } else {
        CommitChanges *entry = new CommitChanges();
        entry->description = request->mergeLog.isEmpty() ? lines.join("\n") : header;
        changes[path][id] = entry;
    }
    // The user may have gone to another tab (or closed this one) meanwhile.
    if (!isShown(path))
        return;
    if (MainWindow *w = MainWindow::instance(); w && w->commitLayout)
        w->commitLayout->displayCommit(changes.value(path).value(id));
}

void GitProcess::processFileInfo(QString id, QStringList lines, bool staged)
{
    if (lines.size() < 2)
        return;
    FileChanges *file = new FileChanges();
    file->staged = staged;

    // Only the chunk's own header is searched: a hunk line may read "--- x".
    int i = 0;
    for (int k = 0; k < lines.size() && !lines.at(k).startsWith("@@"); ++k) {
        if (lines.at(k).startsWith("--- ")) {
            i = k;
            break;
        }
    }
    if (lines.at(i).startsWith("--- ") && i + 1 < lines.size() && lines.at(i + 1).startsWith("+++ ")) {
        const QString oldPath = pathOfMarkerLine(lines.at(i));
        const QString newPath = pathOfMarkerLine(lines.at(i + 1));
        if (oldPath == "/dev/null") {
            file->filename = newPath;
            file->status = "N";
        } else {
            file->filename = oldPath;
            file->status = newPath == "/dev/null" ? "R" : "M";
        }
    } else {
        i = 0;
        file->filename = pathOfDiffLine(lines);
        for (const QString &line : lines) {
            if (line.startsWith("@@"))
                break;
            if (line.startsWith("new file mode "))
                file->status = "N";
            else if (line.startsWith("deleted file mode "))
                file->status = "R";
        }
    }
    QString diff;
    for (int k = i + 1; k < lines.size(); ++k)
        diff += lines.at(k) + "\n";
    file->diff = diff;

    Request *request = current();
    const QString path = request ? request->path : workDir;
    CommitChanges *&entry = changes[path][id];
    if (!entry)
        entry = new CommitChanges();
    entry->files.append(file);
}

