// ---- What git has in progress: a merge, cherry-pick, revert, rebase or patch series ----
#include "gitProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

// The pseudo-refs of a stopped pick, asked of git: a reftable keeps them
// inside its tables, not as files.
static const char *const pickHeads[] = {"CHERRY_PICK_HEAD", "REVERT_HEAD"};

QList<QStringList> GitProcess::operationCommands()
{
    // Paths through git, so a linked work tree or a submodule finds its own;
    // MERGE_HEAD's short form comes last, as the history shows it, when there is one.
    QStringList args{"rev-parse"};
    for (const char *name : {"MERGE_HEAD", "MERGE_MSG", "CHERRY_PICK_HEAD", "REVERT_HEAD", "rebase-merge",
                             "rebase-apply", "sequencer"})
        args << "--git-path" << name;
    args << "--short" << "MERGE_HEAD" << "--";
    QList<QStringList> commands{args};
    for (const char *name : pickHeads)
        commands.append({"rev-parse", "-q", "--verify", "--end-of-options", name});
    return commands;
}

QString GitProcess::preparedMessage(const QByteArray &text)
{
    QStringList kept;
    for (QString line : QString::fromUtf8(text).split('\n')) {
        if (line.startsWith('#'))
            continue;
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        // Blank lines fold into one, as git's cleanup folds them.
        if (line.isEmpty() && (kept.isEmpty() || kept.last().isEmpty()))
            continue;
        kept << line;
    }
    while (!kept.isEmpty() && kept.last().isEmpty())
        kept.removeLast();
    return kept.join('\n');
}

// A value of git's author-script: shell words in single quotes, a quote as '\''.
static QString scriptValue(const QByteArray &script, const QByteArray &key)
{
    for (const QByteArray &line : script.split('\n')) {
        if (!line.startsWith(key + "="))
            continue;
        const QByteArray quoted = line.mid(key.size() + 1);
        QByteArray value;
        bool inQuotes = false;
        for (int i = 0; i < quoted.size(); ++i) {
            const char c = quoted.at(i);
            if (c == '\'')
                inQuotes = !inQuotes;
            else if (c == '\\' && !inQuotes && i + 1 < quoted.size())
                value += quoted.at(++i);
            else
                value += c;
        }
        return QString::fromUtf8(value);
    }
    return QString();
}

GitProcess::Operation GitProcess::operationFrom(const QString &repoPath, const Request &r, int first)
{
    Operation op;
    const QStringList lines = splitLines(r.stdouts.value(first));
    if (lines.size() < 7)
        return op;
    auto known = [&](int i) { return r.exitCodes.value(first + 1 + i, -1) == 0 && !r.stdouts.value(first + 1 + i).trimmed().isEmpty(); };
    const bool cherryPick = known(0), revert = known(1);
    // MERGE_HEAD as git reads it; its short form is there only when it is.
    static const QRegularExpression hash("^[0-9a-f]{4,}$");
    const bool merging = hash.match(lines.value(7).trimmed()).hasMatch();
    const QDir repo(repoPath);
    auto path = [&](int i) { return repo.absoluteFilePath(lines.at(i)); };
    auto exists = [](const QString &file) { return QFileInfo::exists(file); };
    auto read = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QString rebaseMerge = path(4), rebaseApply = path(5);
    QString messageFile = path(1);
    QString authorScript;
    if (QFileInfo(rebaseMerge).isDir()) {
        op.kind = "rebase";
        op.next = "git rebase --continue";
        // A pick stopped by a conflict keeps its author; a stop to edit ("amend") is the user's own commit.
        if (!exists(rebaseMerge + "/amend") && exists(messageFile))
            authorScript = rebaseMerge + "/author-script";
    } else if (QFileInfo(rebaseApply).isDir()) {
        const bool rebasing = exists(rebaseApply + "/rebasing");
        op.kind = rebasing ? "rebase" : "am";
        // This backend sees a patch committed by hand as nothing left to apply.
        op.next = rebasing ? "git rebase --skip" : "git am --skip";
        messageFile = rebaseApply + "/final-commit";
        authorScript = rebaseApply + "/author-script";
    } else if (cherryPick || revert) {
        op.kind = cherryPick ? "cherry-pick" : "revert";
        // A series of them goes on after this one.
        if (exists(path(6) + "/todo"))
            op.next = "git " + op.kind + " --continue";
    } else if (merging) {
        op.kind = "merge";
    }
    if (merging)
        op.mergedCommit = lines.value(7).trimmed();
    if (op.kind.isEmpty())
        return op;
    if (exists(messageFile))
        op.message = preparedMessage(read(messageFile));
    if (!authorScript.isEmpty() && exists(authorScript)) {
        const QByteArray script = read(authorScript);
        const QString name = scriptValue(script, "GIT_AUTHOR_NAME");
        const QString email = scriptValue(script, "GIT_AUTHOR_EMAIL");
        if (!name.isEmpty() || !email.isEmpty()) {
            op.author = name + " <" + email + ">";
            op.authorDate = scriptValue(script, "GIT_AUTHOR_DATE");
        }
    }
    return op;
}

QString GitProcess::operationName(const QString &kind)
{
    if (kind == "am")
        return "patch series (git am)";
    return kind;
}

QString GitProcess::operationNote(const Operation &op)
{
    if (op.kind.isEmpty())
        return QString();
    QString name = operationName(op.kind);
    name[0] = name[0].toUpper();
    QString note = name + " in progress";
    if (!op.author.isEmpty())
        note += "; the commit keeps the author " + op.author;
    if (op.next.isEmpty())
        return note + ": committing concludes it";
    return note + ": commit, then " + goOnText(op.next);
}

QString GitProcess::goOnText(const QString &next)
{
    QString text = "run \"" + next + "\" to go on";
    // Skipping resets the work tree to the commit just made.
    if (next.endsWith("--skip"))
        text += " (it drops what is left uncommitted)";
    return text;
}
