#pragma once

// Checks a laid-out history for the lane graph's own consistency. Each check
// returns an empty string when it holds, else a description of the first break.

#include "commitInfo.h"

#include <QImage>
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

// Lines meet across row boundaries and the lane lists chain up.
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
    return QString();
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
    return fresh.pixmaps[0].convertToFormat(QImage::Format_ARGB32);
}

// The frame a row shows now, as an image.
inline QImage shownFrame(const CommitInfo *row)
{
    return row->pixmaps.at(row->frame).convertToFormat(QImage::Format_ARGB32);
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
