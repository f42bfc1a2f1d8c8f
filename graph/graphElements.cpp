#include "graphElements.h"

#include "commitInfo.h"

namespace GraphElements {

Elem parse(const QString &e)
{
    Elem el;
    const QStringList f = e.split('.');
    el.colour = f.value(1);
    if (e.contains("circle")) {
        el.kind = Circle;
        el.current = f.value(0) == "circle-current";
        el.a = el.b = f.value(2).toInt();
    } else if (e.contains("line") && f.value(2) != "-" && f.value(4) == "-") {
        el.kind = TopLine;
        el.a = f.value(2).toInt();
        el.b = f.value(3).toInt();
    } else if (e.contains("line") && f.value(2) == "-" && f.value(4) != "-") {
        el.kind = BottomLine;
        el.a = f.value(3).toInt();
        el.b = f.value(4).toInt();
    }
    return el;
}

QString format(const Elem &el)
{
    switch (el.kind) {
    case Circle:
        return QString(el.current ? "circle-current." : "circle.") + el.colour + "." + QString::number(el.a);
    case TopLine:
        return "line." + el.colour + "." + QString::number(el.a) + "." + QString::number(el.b) + ".-";
    case BottomLine:
        return "line." + el.colour + ".-." + QString::number(el.a) + "." + QString::number(el.b);
    default:
        return QString();
    }
}

QString moved(const QString &e, int from, int delta, const QString &mode)
{
    Elem el = parse(e);
    if (el.kind == 0 || !(el.a >= from || el.b >= from))
        return e;
    if (mode.isEmpty()) {
        el.a += delta;
        el.b += delta;
        if (el.kind == Circle)
            el.b = el.a;
    } else if (mode == "top" && el.kind == TopLine) {
        el.a += delta;
    } else {
        return e;
    }
    return format(el);
}

QString derivedColour(const QStringList &elements, int lane)
{
    QList<QStringList> collected;
    for (const QString &e : elements) {
        if (!e.contains("line"))
            continue;
        const QStringList f = e.split('.');
        if (f.value(4) != "-" && f.value(4).toInt() == lane)
            collected.append(f);
    }
    if (collected.isEmpty())
        return "black";
    QString colour = collected.first().value(1);
    if (collected.size() > 1) {
        for (const QStringList &f : std::as_const(collected)) {
            if (f.value(3) == f.value(4))
                colour = f.value(1);
        }
    }
    return colour;
}

void drawRow(CommitInfo *row, const QList<Piece> &pieces)
{
    row->clear();
    QStringList strings;
    for (const Piece &p : pieces) {
        strings.append(p.now);
        const Elem el = parse(p.now);
        if (el.kind == 0)
            continue;
        const Elem old = parse(p.before);
        const bool slides = !p.grow && !p.before.isEmpty() && p.before != p.now && old.kind == el.kind;
        for (int i = 0; i < CommitInfo::frameCount; ++i) {
            const int frame = (p.grow || slides) ? i : -1;
            if (frame == -1 && i > 0)
                break;
            if (el.kind == Circle) {
                if (slides)
                    row->shiftCircle(el.colour, i, old.a, el.a);
                else
                    row->addCircle(el.colour, frame, el.a);
            } else if (el.kind == TopLine) {
                if (slides)
                    row->shiftTopLine(el.colour, i, old.a, old.b, el.a, el.b);
                else
                    row->addTopLine(el.colour, frame, el.a, el.b);
            } else {
                if (slides)
                    row->shiftBottomLine(el.colour, i, old.a, old.b, el.a, el.b);
                else
                    row->addBottomLine(el.colour, frame, el.a, el.b);
            }
        }
    }
    row->elements = strings;
}

QList<Piece> piecesTowards(const QStringList &now, const QStringList &next)
{
    QList<bool> used(now.size(), false);
    QList<Piece> pieces;
    QList<int> open;
    for (const QString &e : next) {
        const int i = [&] {
            for (int j = 0; j < now.size(); ++j)
                if (!used.at(j) && now.at(j) == e)
                    return j;
            return -1;
        }();
        if (i >= 0) {
            used[i] = true;
            pieces.append(Piece{e, e, false});
        } else {
            open.append(int(pieces.size()));
            pieces.append(Piece{e, QString(), true});
        }
    }
    for (int p : std::as_const(open)) {
        const Elem el = parse(pieces.at(p).now);
        for (int j = 0; j < now.size(); ++j) {
            if (used.at(j))
                continue;
            const Elem old = parse(now.at(j));
            if (old.kind == el.kind && old.colour == el.colour) {
                used[j] = true;
                pieces[p].before = now.at(j);
                pieces[p].grow = false;
                break;
            }
        }
    }
    return pieces;
}

}
