/*
 * Keeps each key's record in a shared pointer whose deleter frees the record with its files, so a
 * record lives until the cache entry and every share from hold are gone. insert wraps a raw
 * record, or reuses the share it already has, then stamps its size and use time. keepBound then
 * drops least recently used commit entries.
 */
#include "detailsCache.h"

int DetailsCache::maxEntries = 100;

namespace {

const QString uncommittedKey = QStringLiteral("------");

// The deleter of every share: runs when the last one goes.
void freeRecord(CommitChanges *entry)
{
    qDeleteAll(entry->files);
    delete entry;
}

}

CommitChanges *DetailsCache::value(const QString &key) const
{
    const auto it = entries.constFind(key);
    return it == entries.cend() ? nullptr : it->record.get();
}

void DetailsCache::insert(const QString &key, CommitChanges *entry)
{
    if (!entry) {
        remove(key);
        return;
    }
    // A new key gets an empty entry here.
    Entry &slot = entries[key];
    if (slot.record.get() != entry) {
        // A record already owned (stored under another key) keeps its one owner group.
        std::shared_ptr<CommitChanges> owned = hold(entry);
        slot.record = owned ? owned : std::shared_ptr<CommitChanges>(entry, freeRecord);
    }
    slot.bytes = bytesOf(entry);
    slot.used = ++clock;
    keepBound();
}

bool DetailsCache::remove(const QString &key)
{
    return entries.remove(key) > 0;
}

void DetailsCache::touch(const QString &key)
{
    const auto it = entries.find(key);
    if (it != entries.end())
        it->used = ++clock;
}

std::shared_ptr<CommitChanges> DetailsCache::hold(CommitChanges *entry)
{
    // A record never wrapped has no owner group, so the lock gives an empty pointer.
    return entry ? entry->weak_from_this().lock() : nullptr;
}

qsizetype DetailsCache::bytesOf(const CommitChanges *entry)
{
    qsizetype chars = entry->description.size() + entry->note.size();
    qsizetype diffs = 0;
    for (const FileChanges *file : entry->files) {
        chars += file->filename.size() + file->status.size();
        diffs += file->diffBytes();
    }
    // Example: a 10-character description and one file "a", "M" with diffBytes 100 give
    // (10+1+1)*2+100 = 124.
    return chars * qsizetype(sizeof(QChar)) + diffs;
}

void DetailsCache::keepBound()
{
    for (;;) {
        int count = 0;
        qsizetype bytes = 0;
        auto oldest = entries.end();
        quint64 newest = 0;
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it.key() == uncommittedKey)
                continue;
            ++count;
            bytes += it->bytes;
            newest = qMax(newest, it->used);
            if (oldest == entries.end() || it->used < oldest->used)
                oldest = it;
        }
        // When the oldest use is also the newest, that entry stays even over maxBytes. Each pass
        // recounts after one erase.
        if (count <= 1 || (count <= maxEntries && bytes <= maxBytes) || oldest->used == newest)
            return;
        entries.erase(oldest);
    }
}
