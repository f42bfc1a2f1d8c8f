#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>

// Counts the records of a type alive now: what the details cache lets go must
// really be freed, and a test can see it. Atomic: big refreshes make their
// records on a worker thread.
template <typename T>
class LiveCount {
public:
    LiveCount() { ++count; }
    LiveCount(const LiveCount &) { ++count; }
    LiveCount &operator=(const LiveCount &) = default;
    ~LiveCount() { --count; }
    static int alive() { return count.load(); }

private:
    static inline std::atomic<int> count{0};
};

// One changed file of a commit or of the uncommitted changes.
class FileChanges : public LiveCount<FileChanges> {
public:
    // Path as git prints it; for a commit it keeps git's "a/" or "b/" until the
    // details pane shows it.
    QString filename;
    // "N" new, "R" removed, "M" modified, "m" unmerged, or empty.
    QString status;
    // A renamed or copied file: the path it came from (no prefix); empty otherwise.
    QString movedFrom;
    bool staged = false;
    // The file's part of the diff, every line ended by "\n"; empty for a
    // commit's file, whose part stays in git's bytes below.
    QString diff;
    // A commit's whole output, shared by all its files, and this file's span
    // of it: a commit of the whole tree keeps its bytes once, and only the
    // file shown is decoded.
    QByteArray source;
    qsizetype diffFrom = 0;
    qsizetype diffSize = 0;
    // The file's part of the diff as text, whichever way it is kept.
    QString diffText() const;
    // What the diff takes, in bytes.
    qsizetype diffBytes() const { return diff.size() * qsizetype(sizeof(QChar)) + diffSize; }
    // The pane has already cut the "a/" or "b/" prefix of this record.
    bool prefixCut = false;
};

// The details of one commit (or of the uncommitted changes): header text and files.
// Owned by the details cache (DetailsCache), which frees it with its files once
// no entry and no pane holds it any more.
class CommitChanges : public LiveCount<CommitChanges>, public std::enable_shared_from_this<CommitChanges> {
public:
    QString description;
    QList<FileChanges *> files;
    // Uncommitted changes only: what git has in progress and how it goes on; empty when nothing.
    QString note;
};
