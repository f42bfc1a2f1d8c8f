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

// ---- Uncommitted changes and staging ----

// Undoes git's C-style quoting of a path ("a \"b\".txt" -> a "b".txt).
QString GitProcess::unquotePath(const QString &path)
{
    if (path.size() < 2 || !path.startsWith('"') || !path.endsWith('"'))
        return path;
    const QByteArray in = path.mid(1, path.size() - 2).toUtf8();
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
    return QString::fromUtf8(out);
}

// Untracked files get git's intent-to-add mark so that their content shows in
// the diff. Only the untracked ones: the mark on a conflicted file would
// destroy its merge state.
void GitProcess::runUncommited(QString repoPath)
{
    auto *list = new Request;
    list->path = repoPath;
    list->commands = {{"ls-files", "--others", "--exclude-standard", "-z"}};
    list->readOnly = true;
    list->done = [this, repoPath](Request *r) {
        QStringList names;
        for (const QString &chunk : r->outputs.value(0))
            names += chunk.split(QChar(0), Qt::SkipEmptyParts);
        auto *read = new Request;
        read->path = repoPath;
        read->commands = {{"status", "--porcelain", "-u"}, {"diff"}, {"diff", "--staged"}};
        read->name = "Uncommited";
        read->readOnly = true;
        if (names.isEmpty()) {
            addRequest(read);
            return;
        }
        auto *mark = new Request;
        mark->path = repoPath;
        mark->commands = {{"--literal-pathspecs", "add", "--intent-to-add", "--pathspec-from-file=-",
                           "--pathspec-file-nul"}};
        mark->input = names.join(QChar(0)) + QChar(0);
        mark->readOnly = true;
        mark->done = [this, read](Request *) { addRequest(read); };
        addRequest(mark);
    };
    addRequest(list);
}

// The file's section of a diff output: the lines after its exact
// "diff --git a/F b/F" header up to the next file's header.
QString GitProcess::processGitDiff(QStringList output, QString filename)
{
    const QString header = "diff --git a/" + filename + " b/" + filename;
    const QString quoted = "diff --git \"a/" + filename + "\" \"b/" + filename + "\"";
    QString result;
    bool inside = false;
    for (const QString &line : output) {
        if (line.startsWith("diff --git ")) {
            inside = line == header || unquoteHeaderMatches(line, filename) || line == quoted;
            continue;
        }
        if (inside)
            result += line + "\n";
    }
    return result;
}

// A header whose paths git quoted (special characters) names the file too.
bool GitProcess::unquoteHeaderMatches(const QString &line, const QString &filename)
{
    const QString rest = line.mid(QString("diff --git ").size());
    if (!rest.startsWith('"'))
        return false;
    const int split = rest.indexOf("\" ", 1);
    if (split < 0)
        return false;
    const QString a = unquotePath(rest.left(split + 1));
    const QString b = unquotePath(rest.mid(split + 2));
    return a == "a/" + filename && b == "b/" + filename;
}

void GitProcess::finishedUncommited()
{
    Request *r = current();
    if (!r)
        return;
    const QString repo = r->path;
    // The last three outputs: status, unstaged diff, staged diff.
    const int base = r->outputs.size() - 3;
    const QStringList status = r->outputs.value(base);
    const QStringList unstaged = r->outputs.value(base + 1);
    const QStringList staged = r->outputs.value(base + 2);
    MainWindow *w = MainWindow::instance();
    // A refresh of a repository in the background never touches the pane of another.
    const bool shown = isShown(repo);

    if (!status.join("").isEmpty()) {
        auto *entry = new CommitChanges;
        entry->description = mergeDescFor(repo).isEmpty() ? QString("Uncommited changes") : mergeDescFor(repo);
        changes[repo]["------"] = entry;
        auto record = [&](const QString &name, const QString &letter, bool isStaged) {
            auto *f = new FileChanges;
            f->filename = name;
            f->status = letter;
            f->staged = isStaged;
            f->diff = processGitDiff(isStaged ? staged : unstaged, name);
            entry->files.append(f);
        };
        for (const QString &line : status) {
            if (line.length() <= 3)
                continue;
            const QString code = line.left(2);
            const QString name = unquotePath(line.mid(3));
            if (code == "??" || code == " A")
                record(name, "N", false);
            else if (code == "A ")
                record(name, "N", true);
            else if (code == "M ")
                record(name, "M", true);
            else if (code == " M")
                record(name, "M", false);
            else if (code == "UU")
                record(name, "m", false);
            else if (code == "MM" || code == "AM") {
                // A partly staged new file shows on both sides like "MM".
                record(name, code == "AM" ? "N" : "M", true);
                record(name, code == "AM" ? "N" : "M", false);
            }
        }
        if (w && w->repoTab)
            w->repoTab->setUncommitedChanges(repo, true);
        if (shown && w && w->graphLayout && w->commitLayout && w->graphLayout->selectedRow() < 0)
            w->commitLayout->displayClear();
        if (w && w->graphLayout)
            w->graphLayout->updateLocalChanges(repo, true, mergeDescFor(repo).isEmpty() ? QString() : mergeHeadFor(repo));
        if (shown)
            displayUncommitted();
    } else {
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
    auto *r = new Request;
    r->path = workDir;
    // Names pass unchanged, after "--", so none is read as an option.
    r->commands = {QStringList{"--literal-pathspecs", "add", "--"} + files};
    r->name = "RunStageFiles";
    addRequest(r);
}

void GitProcess::finishedStageFiles()
{
    Request *r = current();
    if (!r)
        return;
    const QStringList out = r->outputs.value(0);
    for (const QString &line : out) {
        if (line.contains("fatal")) {
            reportMessage("critical", "Error: " + out.join(" "));
            return;
        }
    }
    runUncommited(r->path);
}

void GitProcess::runUnstageFiles(QStringList files)
{
    reportMessage("git", "GitProcess::runUnStageFiles ");
    if (files.isEmpty())
        return;
    auto *r = new Request;
    r->path = workDir;
    r->commands = {QStringList{"--literal-pathspecs", "reset", "-q", "HEAD", "--"} + files};
    r->name = "RunUnstageFiles";
    addRequest(r);
}

void GitProcess::finishedUnstageFiles()
{
    if (Request *r = current())
        runUncommited(r->path);
}

// lines: a one-hunk patch (header and rows) for the file; the file's own
// diff header is put in front when the diff has been read again.
void GitProcess::runStageLines(QString filename, QStringList lines)
{
    reportMessage("git", "GitProcess::runStageLines");
    auto *r = new Request;
    r->path = workDir;
    r->patchLines = lines;
    r->discardFile = filename;
    r->commands = {{"diff", "--", filename}};
    r->name = "RunStageLines";
    addRequest(r);
}

void GitProcess::runUnstageLines(QString filename, QStringList lines)
{
    reportMessage("git", "GitProcess::RunUnstageLines");
    auto *r = new Request;
    r->path = workDir;
    r->patchLines = lines;
    r->discardFile = filename;
    r->commands = {{"diff", "--cached", "--", filename}};
    r->name = "RunUnstageLines";
    addRequest(r);
}

void GitProcess::applyLinePatch(const QString &option)
{
    Request *r = current();
    if (!r)
        return;
    QStringList header = LinePatch::diffHeader(r->outputs.value(0));
    // Unstaging part of a staged new file keeps the file in the index: the
    // reversed patch must not read as the file's deletion.
    const LinePatch::Range range = LinePatch::parseHeader(r->patchLines.value(0));
    if (option.contains("--reverse") && range.valid && range.oldCount > 0) {
        QStringList kept;
        for (const QString &line : header) {
            if (line.startsWith("new file mode "))
                continue;
            kept << (line == "--- /dev/null" ? "--- a/" + r->discardFile : line);
        }
        header = kept;
    }
    if (header.isEmpty() || r->patchLines.isEmpty()) {
        reportMessage("warning", "Nothing to apply for " + r->discardFile);
        runUncommited(r->path);
        return;
    }
    runApplyPatch(header + r->patchLines, option, r->path);
}

void GitProcess::finishedStageLines()
{
    applyLinePatch("--cached");
}

void GitProcess::finishedUnstageLines()
{
    applyLinePatch(" --reverse --cached");
}

void GitProcess::runApplyPatch(QStringList lines, QString option, QString repoPath)
{
    reportMessage("git", "GitProcess::runApplyPatch");
    auto *r = new Request;
    r->path = repoPath.isEmpty() ? workDir : repoPath;
    QStringList args{"apply", "-v"};
    args += option.split(' ', Qt::SkipEmptyParts);
    r->commands = {args};
    r->input = lines.join("\n") + "\n";
    r->name = "RunApplyPatch";
    addRequest(r);
}

void GitProcess::finishedApplyPatch()
{
    Request *r = current();
    if (!r)
        return;
    const QString out = r->outputs.value(0).join("\n");
    if (out.contains("error:") || out.contains("fatal:"))
        reportMessage("warning", "Error: the lines could not be applied: " + out);
    runUncommited(r->path);
}

// The discard runs in queue order, behind what was queued before it, and
// rewrites the work file itself (checked against the patch, atomically).
void GitProcess::runDiscardLines(QString filename, QStringList lines)
{
    reportMessage("git", "GitProcess::runDiscardLines");
    auto *r = new Request;
    r->path = workDir;
    r->discardLines = lines;
    r->discardFile = filename;
    const LinePatch::Range range = LinePatch::parseHeader(lines.value(0));
    r->newStart = range.newStart;
    r->newCount = range.newCount;
    r->name = "runDiscardLines";
    addRequest(r);
}

void GitProcess::rewriteDiscardLines()
{
    Request *r = current();
    if (!r)
        return;
    QString error;
    if (!LinePatch::discardInFile(r->path, r->discardFile, r->discardLines, &error))
        reportMessage("warning", "Discard refused for " + r->discardFile + ": " + error);
    finishedDiscardLines();
}

void GitProcess::finishedDiscardLines()
{
    reportMessage("git", "GitProcess::finishedDiscardLines");
    if (Request *r = current())
        runUncommited(r->path);
}

