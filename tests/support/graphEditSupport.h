#pragma once

// Shared pieces of the graph edit tests: real histories, finishing the
// animation, and snapshots of rows to compare before and after an edit.

#include "commitInfo.h"
#include "gitProcess.h"
#include "graphChecker.h"
#include "graphLayout.h"
#include "graphModel.h"
#include "graphView.h"
#include "testSupport.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QStringList>

namespace GraphEdit {

using Rows = QList<CommitInfo *>;

inline CommitInfo *rowFromLine(const QString &line) { return GitProcess::commitFromLog(line); }

inline Rows historyOf(const QString &path) { return TestSupport::historyOf(path); }

// The newest commit of a revision as the git layer builds it from one history line.
inline CommitInfo *commitRow(const QString &path, const QString &rev = "HEAD")
{
    const QString line = TestSupport::run(path, {"log", "-1", GitProcess::historyFormat(), rev}).trimmed();
    return GitProcess::commitFromLog(line);
}

// Plays every pending row of a history to its end as the table would.
inline void finish(GraphLayout *layout, const Rows &rows)
{
    for (int tick = 0; tick < 20000; ++tick) {
        bool pending = false;
        for (CommitInfo *c : layout->model->rows)
            pending = pending || c->animation;
        if (!pending)
            break;
        layout->model->animate(0, int(layout->model->rows.size()) + 5);
    }
    for (CommitInfo *c : rows) {
        if (c->animation) {
            c->frame = c->backward ? 0 : CommitInfo::frameCount - 1;
            c->animation = false;
        }
    }
}

// Lanes and pictures of a finished history; empty when all holds.
inline QString check(GraphLayout *layout, const QString &repo)
{
    const Rows rows = layout->histories.value(repo);
    finish(layout, rows);
    QString problem = GraphChecker::checkLanes(rows);
    if (problem.isEmpty())
        problem = GraphChecker::checkFinishedPictures(rows);
    if (!problem.isEmpty())
        problem += "\n" + GraphChecker::dump(rows);
    return problem;
}

struct RowShot {
    CommitInfo *row;
    QString hash;
    QStringList elements, above, below;
    int circleShift;
    QImage picture;
    bool operator==(const RowShot &o) const
    {
        return row == o.row && hash == o.hash && elements == o.elements && above == o.above && below == o.below &&
               circleShift == o.circleShift && picture == o.picture;
    }
};

inline QList<RowShot> shoot(const Rows &rows)
{
    QList<RowShot> shots;
    for (CommitInfo *c : rows)
        shots.append({c, c->hash, c->elements, c->lanesAbove, c->lanesBelow, c->circleShift,
                      GraphChecker::shownFrame(c)});
    return shots;
}

inline QString describe(const QList<RowShot> &a, const QList<RowShot> &b)
{
    if (a.size() != b.size())
        return QString("%1 rows against %2").arg(a.size()).arg(b.size());
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i) == b.at(i))
            continue;
        return QString("row %1 (%2): %3 | %4 | %5 against %6 | %7 | %8%9")
            .arg(i)
            .arg(a.at(i).hash, a.at(i).elements.join(" "), a.at(i).above.join(","), a.at(i).below.join(","),
                 b.at(i).elements.join(" "), b.at(i).above.join(","), b.at(i).below.join(","))
            .arg(a.at(i).picture == b.at(i).picture ? "" : " (pictures differ)");
    }
    return QString();
}

inline QStringList hashes(const Rows &rows)
{
    QStringList list;
    for (CommitInfo *c : rows)
        list << c->hash;
    return list;
}

// Each commit a minute after the last, so that the log lists children first.
struct Clock {
    int minute = 0;
    void tick() { set(QDateTime(QDate(2024, 3, 2), QTime(14, 0), Qt::UTC).addSecs(60 * ++minute)); }
    // For a client made next (it takes its environment then): its own commits
    // are dated after every one a clock makes, as a merge or commit made now
    // is newer than the commits it follows.
    static void forTheClient() { set(QDateTime(QDate(2024, 3, 9), QTime(9, 0), Qt::UTC)); }
    static void set(const QDateTime &when)
    {
        const QByteArray date = when.toString(Qt::ISODate).toUtf8();
        qputenv("GIT_AUTHOR_DATE", date);
        qputenv("GIT_COMMITTER_DATE", date);
    }
};

}
