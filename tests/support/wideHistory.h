#pragma once

// Generated histories of a chosen width, for the lane layout's golden test and
// the benchmarks: as history rows (newest first, as the log lists them) and as
// a fast-import stream that makes the same history a real repository.

#include "commitInfo.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace WideHistory {

struct Commit {
    QList<int> parents; // indexes of older commits
    QStringList branches;
    bool head = false;
};

// Commits oldest first; index i is named "c" + i.
class History {
public:
    int add(const QList<int> &parents)
    {
        Commit c;
        for (int p : parents)
            if (p >= 0)
                c.parents.append(p);
        commits.append(c);
        return int(commits.size()) - 1;
    }
    static QString name(int i) { return QString("c%1").arg(i, 5, 10, QChar('0')); }

    // The rows as the client gets them from the log: newest first.
    QList<CommitInfo *> rows() const
    {
        QList<CommitInfo *> out;
        for (int i = int(commits.size()) - 1; i >= 0; --i) {
            auto *row = new CommitInfo();
            row->hash = name(i);
            for (int p : commits.at(i).parents)
                row->parents.append(name(p));
            row->branches = commits.at(i).branches;
            row->current = commits.at(i).head;
            row->description = "commit " + QString::number(i);
            row->author = "Bench";
            out.append(row);
        }
        return out;
    }

    // A fast-import stream of the same history: one commit a second, labels
    // "origin/x" as remote branches, every other label a local branch; the
    // commits are made on refs/heads/scratch, which the caller deletes.
    QByteArray fastImport() const
    {
        QByteArray out;
        const qint64 start = 1700000000;
        for (int i = 0; i < commits.size(); ++i) {
            const QByteArray text = "commit " + QByteArray::number(i) + "\n";
            if (commits.at(i).parents.isEmpty())
                out += "reset refs/heads/scratch\n\n";
            out += "commit refs/heads/scratch\nmark :" + QByteArray::number(i + 1)
                   + "\ncommitter Bench <b@example.com> " + QByteArray::number(start + i) + " +0000\ndata "
                   + QByteArray::number(text.size()) + "\n" + text;
            const QList<int> &parents = commits.at(i).parents;
            for (int k = 0; k < parents.size(); ++k)
                out += (k == 0 ? "from :" : "merge :") + QByteArray::number(parents.at(k) + 1) + "\n";
            out += "M 644 inline f\ndata " + QByteArray::number(text.size()) + "\n" + text + "\n";
        }
        for (int i = 0; i < commits.size(); ++i) {
            for (const QString &b : commits.at(i).branches) {
                const QByteArray ref = b.startsWith("origin/") ? "refs/remotes/" + b.toUtf8() : "refs/heads/" + b.toUtf8();
                out += "reset " + ref + "\nfrom :" + QByteArray::number(i + 1) + "\n\n";
            }
        }
        return out;
    }

    QList<Commit> commits;
};

// main with `base` commits, then `branches` side branches, each forked from
// main at its own depth, given a few commits of its own and merged back at its
// own depth: branches + 1 lanes at the widest, which the first 400 rows reach
// while branches + base stays small enough.
inline History merged(int branches, int base)
{
    History h;
    int main = -1;
    int side = -1;
    for (int i = 0; i < base; ++i) {
        // Like the long generated history: a side branch forks every 50 and is merged back 25 later.
        if (i % 50 == 25)
            side = h.add({main});
        main = h.add({main, i % 50 == 0 ? side : -1});
        if (i % 50 == 0)
            side = -1;
    }
    if (side >= 0)
        main = h.add({main, side});
    QList<int> tips;
    for (int k = 0; k < branches; ++k) {
        main = h.add({main});
        tips.append(h.add({main}));
    }
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < branches; ++k)
            if ((k * 7 + r) % 3 == 0)
                tips[k] = h.add({tips.at(k)});
    for (int k = 0; k < branches; ++k) {
        main = h.add({main, tips.at(k)});
        if (k % 4 == 0)
            main = h.add({main});
    }
    h.commits[main].branches = {"main", "origin/main"};
    h.commits[main].head = true;
    return h;
}

// A seeded mix of every shape the layout knows: branch tips, forks from deep
// down, plain and octopus merges, root commits in the middle, remote labels,
// criss-cross merges; at most `width` branches open at once.
inline History mixed(int commits, int width, unsigned seed)
{
    History h;
    unsigned state = seed;
    auto next = [&state](int n) {
        state = state * 1103515245u + 12345u;
        return int((state >> 16) % unsigned(n));
    };
    QList<int> tips{h.add({})};
    while (h.commits.size() < commits) {
        const int roll = next(100);
        const int t = next(int(tips.size()));
        if (roll < 45) {
            tips[t] = h.add({tips.at(t)});
        } else if (roll < 60 && tips.size() < width) {
            // A fork from a commit some way down.
            const int from = qMax(0, int(h.commits.size()) - 1 - next(40));
            tips.append(h.add({from}));
        } else if (roll < 75 && tips.size() > 1) {
            int u = next(int(tips.size()));
            if (u == t)
                u = (u + 1) % int(tips.size());
            tips[t] = h.add({tips.at(t), tips.at(u)});
            if (next(3) > 0)
                tips.removeAt(u);
        } else if (roll < 80 && tips.size() > 2) {
            const int u = (t + 1) % int(tips.size());
            const int v = (t + 2) % int(tips.size());
            tips[t] = h.add({tips.at(t), tips.at(u), tips.at(v)});
        } else if (roll < 83 && tips.size() < width) {
            tips.append(h.add({}));
        } else if (roll < 90 && tips.size() > 1) {
            // Criss-cross: two tips merge each other.
            const int u = (t + 1) % int(tips.size());
            const int a = tips.at(t), b = tips.at(u);
            tips[t] = h.add({a, b});
            tips[u] = h.add({b, a});
        } else {
            const int c = h.add({tips.at(t)});
            tips[t] = c;
            h.commits[c].branches.append(QString(next(2) ? "origin/r%1" : "b%1").arg(c));
        }
    }
    for (int i = 0; i < tips.size(); ++i)
        h.commits[tips.at(i)].branches.append(i == 0 ? QString("main") : QString("tip%1").arg(i));
    h.commits[tips.first()].head = true;
    return h;
}

// The number of lanes of the widest row.
inline int widest(const QList<CommitInfo *> &rows)
{
    int w = 0;
    for (const CommitInfo *c : rows)
        w = qMax(w, int(qMax(c->lanesAbove.size(), c->lanesBelow.size())));
    return w;
}

}
