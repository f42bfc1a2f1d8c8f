#pragma once

// Checks a laid-out history for the lane graph's own consistency. Each check
// returns an empty string when it holds, else a description of the first break.

#include "commitInfo.h"

#include <QHash>
#include <QImage>
#include <QPair>

#include <functional>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace GraphChecker {

// Lanes a row's lines reach at its top edge (top lines' upper ends).
inline QSet<int> topEdgeLanes(const CommitInfo *row)
{
    QSet<int> lanes;
    for (const QString &e : row->elements) {
        const QStringList f = e.split('.');
        if (e.contains("line") && f.value(2) != "-" && f.value(4) == "-")
            lanes.insert(f.value(2).toInt());
    }
    return lanes;
}

// Lanes a row's lines reach at its bottom edge (bottom lines' lower ends).
inline QSet<int> bottomEdgeLanes(const CommitInfo *row)
{
    QSet<int> lanes;
    for (const QString &e : row->elements) {
        const QStringList f = e.split('.');
        if (e.contains("line") && f.value(2) == "-" && f.value(4) != "-")
            lanes.insert(f.value(4).toInt());
    }
    return lanes;
}

inline QString laneText(const QSet<int> &lanes)
{
    QList<int> sorted(lanes.begin(), lanes.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList parts;
    for (int l : sorted)
        parts << QString::number(l);
    return "{" + parts.join(",") + "}";
}

// The lines of one row, parsed: circle lanes, top lines (top-edge lane a to
// circle-level lane b) and bottom lines (circle-level lane a to bottom-edge lane b).
struct RowLines {
    QList<int> circles;
    QList<QPair<int, int>> tops;
    QList<QPair<int, int>> bottoms;
};

inline RowLines rowLines(const CommitInfo *row)
{
    RowLines lines;
    for (const QString &e : row->elements) {
        const QStringList f = e.split('.');
        if (e.contains("circle"))
            lines.circles.append(f.value(2).toInt());
        else if (e.contains("line") && f.value(2) != "-" && f.value(4) == "-")
            lines.tops.append({f.value(2).toInt(), f.value(3).toInt()});
        else if (e.contains("line") && f.value(2) == "-" && f.value(4) != "-")
            lines.bottoms.append({f.value(3).toInt(), f.value(4).toInt()});
    }
    return lines;
}

// Follows every line from a row's circle down: each shown parent's circle is
// reached, no other circle is, no line stops short of a circle, a line runs
// off the bottom of the table only towards a parent that is not shown, every
// lane of lanesBelow leads to the commit it names, and no line is left over
// that no circle above feeds.
inline QString checkJoins(const QList<CommitInfo *> &rows)
{
    QList<RowLines> lines;
    QHash<QString, int> rowOf;
    for (int r = 0; r < rows.size(); ++r) {
        lines.append(rowLines(rows.at(r)));
        if (!rowOf.contains(rows.at(r)->hash))
            rowOf.insert(rows.at(r)->hash, r);
    }
    // Segments reached from some circle: (row, top index) and (row, bottom index).
    QSet<QPair<int, int>> seenTop, seenBottom;
    const int offTable = -1, deadEnd = -2;

    // From circle-level lane m of row r downward; ends: row indices of the
    // circles met, offTable, or deadEnd (with where in *stuck).
    std::function<void(int, int, QSet<int> &, QString *)> fromLevel;
    std::function<void(int, int, QSet<int> &, QString *)> fromEdge = [&](int r, int k, QSet<int> &ends,
                                                                         QString *stuck) {
        if (r + 1 >= rows.size()) {
            ends.insert(offTable);
            return;
        }
        bool any = false;
        for (int t = 0; t < lines.at(r + 1).tops.size(); ++t) {
            const auto &top = lines.at(r + 1).tops.at(t);
            if (top.first != k)
                continue;
            any = true;
            seenTop.insert({r + 1, t});
            if (lines.at(r + 1).circles.contains(top.second))
                ends.insert(r + 1);
            else
                fromLevel(r + 1, top.second, ends, stuck);
        }
        if (!any) {
            ends.insert(deadEnd);
            if (stuck)
                *stuck = QString("at the bottom edge of row %1, lane %2").arg(r).arg(k);
        }
    };
    fromLevel = [&](int r, int m, QSet<int> &ends, QString *stuck) {
        bool any = false;
        for (int b = 0; b < lines.at(r).bottoms.size(); ++b) {
            const auto &bottom = lines.at(r).bottoms.at(b);
            if (bottom.first != m)
                continue;
            any = true;
            seenBottom.insert({r, b});
            fromEdge(r, bottom.second, ends, stuck);
        }
        if (!any) {
            ends.insert(deadEnd);
            if (stuck)
                *stuck = QString("at the circle level of row %1, lane %2").arg(r).arg(m);
        }
    };

    for (int r = 0; r < rows.size(); ++r) {
        const CommitInfo *row = rows.at(r);
        const RowLines &own = lines.at(r);
        if (own.circles.size() != 1)
            return QString("row %1 (%2): %3 circles").arg(r).arg(row->hash).arg(own.circles.size());
        if (own.circles.first() != row->circleShift)
            return QString("row %1 (%2): circle at lane %3 but circleShift %4")
                .arg(r).arg(row->hash).arg(own.circles.first()).arg(row->circleShift);
        bool hidden = false;
        for (const QString &p : row->parents) {
            const int s = rowOf.value(p, -1);
            if (s < 0)
                hidden = true;
            else if (s <= r)
                return QString("row %1 (%2): parent %3 is shown above it").arg(r).arg(row->hash, p);
        }
        QSet<int> ends;
        QString stuck;
        for (int b = 0; b < own.bottoms.size(); ++b) {
            if (own.bottoms.at(b).first != own.circles.first())
                continue;
            seenBottom.insert({r, b});
            fromEdge(r, own.bottoms.at(b).second, ends, &stuck);
        }
        for (int e : std::as_const(ends)) {
            if (e == deadEnd)
                return QString("row %1 (%2): a line stops short of any circle %3").arg(r).arg(row->hash, stuck);
            if (e == offTable && !hidden)
                return QString("row %1 (%2): a line runs off the table but every parent is shown").arg(r).arg(row->hash);
            if (e >= 0 && !row->parents.contains(rows.at(e)->hash))
                return QString("row %1 (%2): a line ends in the circle of row %3 (%4), not a parent")
                    .arg(r).arg(row->hash).arg(e).arg(rows.at(e)->hash);
        }
        for (const QString &p : row->parents) {
            const int s = rowOf.value(p, -1);
            if (s >= 0 && !ends.contains(s))
                return QString("row %1 (%2): no line reaches its parent %3 (row %4)").arg(r).arg(row->hash, p).arg(s);
        }
        if (hidden && !ends.contains(offTable))
            return QString("row %1 (%2): a parent that is not shown gets no line").arg(r).arg(row->hash);
        // Each lane below leads to the commit it names.
        for (int k = 0; k < row->lanesBelow.size(); ++k) {
            QSet<int> laneEnds;
            fromEdge(r, k, laneEnds, nullptr);
            const int target = rowOf.value(row->lanesBelow.at(k), -1);
            for (int e : std::as_const(laneEnds)) {
                if (e == deadEnd || (e == offTable && target >= 0) || (e >= 0 && e != target))
                    return QString("row %1 (%2): lane %3 below names %4 but leads to %5")
                        .arg(r).arg(row->hash).arg(k).arg(row->lanesBelow.at(k),
                             e >= 0 ? rows.at(e)->hash : (e == offTable ? "the bottom of the table" : "nowhere"));
            }
        }
    }
    for (int r = 0; r < rows.size(); ++r) {
        for (int t = 0; t < lines.at(r).tops.size(); ++t)
            if (!seenTop.contains({r, t}))
                return QString("row %1 (%2): a top line from lane %3 that no circle above feeds")
                    .arg(r).arg(rows.at(r)->hash).arg(lines.at(r).tops.at(t).first);
        for (int b = 0; b < lines.at(r).bottoms.size(); ++b)
            if (!seenBottom.contains({r, b}))
                return QString("row %1 (%2): a bottom line from lane %3 that no circle above feeds")
                    .arg(r).arg(rows.at(r)->hash).arg(lines.at(r).bottoms.at(b).first);
    }
    return QString();
}

// Lines meet across row boundaries, the lane lists chain up, and every
// commit's lines reach its parents' circles (checkJoins).
inline QString checkLanes(const QList<CommitInfo *> &rows)
{
    for (int r = 0; r < rows.size(); ++r) {
        const CommitInfo *row = rows.at(r);
        QSet<int> expectedBelow;
        for (int l = 0; l < row->lanesBelow.size(); ++l)
            expectedBelow.insert(l);
        if (bottomEdgeLanes(row) != expectedBelow)
            return QString("row %1 (%2): bottom-edge lanes %3 but %4 lanes below")
                .arg(r).arg(row->hash, laneText(bottomEdgeLanes(row))).arg(row->lanesBelow.size());
        if (QSet<QString>(row->lanesBelow.begin(), row->lanesBelow.end()).size() != row->lanesBelow.size())
            return QString("row %1 (%2): a hash twice below: %3").arg(r).arg(row->hash, row->lanesBelow.join(","));
        if (r == 0) {
            if (!topEdgeLanes(row).isEmpty())
                return QString("row 0 (%1): lines come in from above the table").arg(row->hash);
            continue;
        }
        const CommitInfo *upper = rows.at(r - 1);
        if (row->lanesAbove != upper->lanesBelow)
            return QString("row %1 (%2): lanesAbove %3 differs from the previous row's lanesBelow %4")
                .arg(r).arg(row->hash, row->lanesAbove.join(","), upper->lanesBelow.join(","));
        if (topEdgeLanes(row) != bottomEdgeLanes(upper))
            return QString("row %1 (%2): top-edge lanes %3 do not meet the bottom-edge lanes %4 of row %5")
                .arg(r).arg(row->hash, laneText(topEdgeLanes(row)), laneText(bottomEdgeLanes(upper))).arg(r - 1);
    }
    return checkJoins(rows);
}

// Every row's hash, parents, strings and lane lists, for a failure message.
inline QString dump(const QList<CommitInfo *> &rows)
{
    QStringList out;
    for (int r = 0; r < rows.size(); ++r) {
        const CommitInfo *c = rows.at(r);
        out << QString("%1 %2 <%3> %4 | above %5 | below %6")
                   .arg(r).arg(c->hash, c->parents.join(","), c->elements.join(" "), c->lanesAbove.join(","),
                        c->lanesBelow.join(","));
    }
    return out.join("\n");
}

// A fresh row drawn from the element strings in their final shapes.
inline QImage freshRender(const CommitInfo *row)
{
    CommitInfo fresh;
    fresh.current = row->current;
    for (const QString &e : row->elements) {
        const QStringList f = e.split('.');
        if (e.contains("circle"))
            fresh.addCircle(f.value(1), -1, f.value(2).toInt());
        else if (e.contains("line") && f.value(4) == "-")
            fresh.addTopLine(f.value(1), -1, f.value(2).toInt(), f.value(3).toInt());
        else if (e.contains("line") && f.value(2) == "-")
            fresh.addBottomLine(f.value(1), -1, f.value(3).toInt(), f.value(4).toInt());
    }
    return fresh.frames()[0].convertToFormat(QImage::Format_ARGB32);
}

// The frame a row shows now, as an image.
inline QImage shownFrame(const CommitInfo *row)
{
    return row->frames().at(row->frame).convertToFormat(QImage::Format_ARGB32);
}

// Every row has finished its animation and shows what its strings describe.
inline QString checkFinishedPictures(const QList<CommitInfo *> &rows)
{
    for (int r = 0; r < rows.size(); ++r) {
        const CommitInfo *row = rows.at(r);
        if (row->animation)
            return QString("row %1 (%2): animation still pending at frame %3").arg(r).arg(row->hash).arg(row->frame);
        if (shownFrame(row) != freshRender(row))
            return QString("row %1 (%2): frame %3 differs from a fresh render of %4")
                .arg(r).arg(row->hash).arg(row->frame).arg(row->elements.join(" "));
    }
    return QString();
}

}
