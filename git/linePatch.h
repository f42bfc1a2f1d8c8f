#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Builds one-hunk patches from chosen rows of a diff hunk, and applies a
// discard to a work file. Unchosen change rows inside the hunk become context
// (or vanish) so that git places the patch exactly where the rows are.
class LinePatch {
public:
    enum Mode {
        Stage,   // forward onto the index; the hunk is from "git diff"
        Unstage, // reversed onto the index; the hunk is from "git diff --cached"
        Discard  // reversed onto the work file; the hunk is from "git diff"
    };

    struct Range {
        int oldStart = 0, oldCount = 0, newStart = 0, newCount = 0;
        bool valid = false;
    };
    static Range parseHeader(const QString &header);
    static QString makeHeader(const Range &range);

    // rows: the hunk's lines, each with its first character (" ", "+", "-" or
    // "\" for the no-newline marker); chosen: one flag per row (markers ignored).
    // Returns the header and rows of a one-hunk patch, or an empty list when no
    // change row is chosen or the choice cannot stand alone (error says why).
    static QStringList build(const QString &hunkHeader, const QStringList &rows, const QList<bool> &chosen,
                             Mode mode, QString *error = nullptr);

    // The lines of a file's diff before its first hunk ("diff --git", "index", "---", "+++", ...).
    static QStringList diffHeader(const QStringList &fileDiff);

    // Reverses a one-hunk patch (as build makes it for Discard) on a file's bytes.
    // Refuses, leaving result untouched, unless the stretch the header names
    // holds exactly the patch's new-side lines.
    static bool reverseOnto(const QByteArray &content, const QStringList &patch, QByteArray *result,
                            QString *error = nullptr);

    // Whether repoPath/relativePath is a plain file inside the repository: no
    // absolute path, no "..", no symbolic link, no folder link leading out.
    static bool insideRepository(const QString &repoPath, const QString &relativePath, QString *error = nullptr);

    // Reads, checks and rewrites repoPath/relativePath atomically, keeping its permissions.
    // Refuses symbolic links and paths that leave the repository; linesDiffer
    // tells a refusal because the file's bytes are not the patch's lines.
    // relativePath's bytes are those ByteText keeps (a name need not be UTF-8).
    static bool discardInFile(const QString &repoPath, const QString &relativePath, const QStringList &patch,
                              QString *error = nullptr, bool *linesDiffer = nullptr);
};
