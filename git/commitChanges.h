#pragma once

#include <QList>
#include <QString>

// One changed file of a commit or of the uncommitted changes.
class FileChanges {
public:
    // Path as git prints it; for a commit it keeps git's "a/" or "b/" until the
    // details pane shows it.
    QString filename;
    // "N" new, "R" removed, "M" modified, "m" unmerged, or empty.
    QString status;
    bool staged = false;
    // The file's part of the diff, every line ended by "\n".
    QString diff;
    // The pane has already cut the "a/" or "b/" prefix of this record.
    bool prefixCut = false;
};

// The details of one commit (or of the uncommitted changes): header text and files.
// Owned by the details cache and never freed while the client runs.
class CommitChanges {
public:
    QString description;
    QList<FileChanges *> files;
    // Uncommitted changes only: what git has in progress and how it goes on; empty when nothing.
    QString note;
};
