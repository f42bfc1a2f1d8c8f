#pragma once

// The graph element strings of a history row, read, written and moved
// without a row: "circle.red.0", "line.red.1.0.-" (top), "line.red.-.0.1" (bottom).

#include <QList>
#include <QString>
#include <QStringList>

class CommitInfo;

namespace GraphElements {

// One element, parsed: a circle at lane a; a top line from lane a at the top
// edge to lane b at the circle level; a bottom line from lane a at the circle
// level to lane b at the bottom edge. kind 0: not an element.
struct Elem {
    int kind = 0;
    QString colour;
    int a = 0;
    int b = 0;
    bool current = false;
};

Elem parse(const QString &e);
QString format(const Elem &el);
// The element moved as CommitInfo::shift draws it: every lane by delta, or in
// mode "top" only the upper end of a top line; elements left of from stay.
QString moved(const QString &e, int from, int delta, const QString &mode);
// The colour of the line that reaches bottom-edge lane `lane`, the vertical one
// when several do; "black" when none does.
QString derivedColour(const QStringList &elements, int lane);

// That colour of one bottom-edge lane, gathered line by line in element
// order: the last vertical line's, else the first line's, else "black".
struct LaneColour {
    QString first;
    QString vertical;
    bool any = false;
    bool anyVertical = false;
    void note(const QString &colour, bool isVertical)
    {
        if (!any) {
            first = colour;
            any = true;
        }
        if (isVertical) {
            vertical = colour;
            anyVertical = true;
        }
    }
    QString colour() const { return anyVertical ? vertical : any ? first : QStringLiteral("black"); }
};

// One element of a redrawn row: its string now, what it was before (it
// slides from there), or new (it grows in).
struct Piece {
    QString now;
    QString before;
    bool grow = false;
};

// Redraws a row's six frames from its pieces, in order, and sets its strings
// to theirs: frame 5 is always the final picture of the strings.
// parsedNow, when given, holds parse(p.now) of each piece.
void drawRow(CommitInfo *row, const QList<Piece> &pieces, const QList<Elem> *parsedNow = nullptr);
// The same with every element growing in, from strings already parsed
// (elements[i] is parse(strings[i])).
void growRow(CommitInfo *row, const QStringList &strings, const QList<Elem> &elements);
// The pieces that take a row from its strings now to `next`: strings it has
// already stay, a string of the same kind and colour slides from where it
// was, the others grow in.
QList<Piece> piecesTowards(const QStringList &now, const QStringList &next);

}
