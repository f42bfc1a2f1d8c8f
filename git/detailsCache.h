#pragma once

#include "commitChanges.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

// One repository's details cache: commit id (or "------", the uncommitted
// changes) to its details. The cache owns what it is given; an entry it lets
// go (replaced, removed, or pushed out by the bound) is freed with its files
// as soon as nothing holds it any more. The details pane holds what it shows
// (hold), so a record it still shows is never freed under it.
class DetailsCache {
public:
    // Commit entries kept; the least recently shown go first. The uncommitted
    // entry is not counted: there is one at most. Tests lower it.
    static int maxEntries;
    // The text the commit entries may hold together; the newest one always stays.
    static constexpr qsizetype maxBytes = qsizetype(64) * 1024 * 1024;

    // What changes[repo][key] stands for: reads the entry, or stores one.
    class Slot {
    public:
        Slot(DetailsCache *cache, const QString &key) : cache(cache), key(key) {}
        operator CommitChanges *() const { return cache->value(key); }
        CommitChanges *operator->() const { return cache->value(key); }
        Slot &operator=(CommitChanges *entry)
        {
            cache->insert(key, entry);
            return *this;
        }

    private:
        DetailsCache *cache;
        QString key;
    };

    CommitChanges *value(const QString &key) const;
    bool contains(const QString &key) const { return entries.contains(key); }
    bool isEmpty() const { return entries.isEmpty(); }
    qsizetype size() const { return entries.size(); }
    QStringList keys() const { return entries.keys(); }
    // Takes entry (made with new) under key; the entry it replaces is let go.
    // Storing the same record again only counts its size anew.
    void insert(const QString &key, CommitChanges *entry);
    bool remove(const QString &key);
    // The entry was shown again: it is the last to be pushed out.
    void touch(const QString &key);
    Slot operator[](const QString &key) { return Slot(this, key); }

    // A share in a record the cache owns (or owned), so it lives while the
    // holder shows it; empty for a record the cache never had.
    static std::shared_ptr<CommitChanges> hold(CommitChanges *entry);

private:
    struct Entry {
        std::shared_ptr<CommitChanges> record;
        quint64 used = 0;
        qsizetype bytes = 0;
    };
    void keepBound();
    static qsizetype bytesOf(const CommitChanges *entry);
    QMap<QString, Entry> entries;
    quint64 clock = 0;
};
