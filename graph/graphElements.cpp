#include "graphElements.h"

#include "commitInfo.h"

#include <QHash>
#include <QPair>

namespace GraphElements {

namespace {

// The first five fields of an element, split at "." with empty parts kept;
// missing fields are empty.
struct Fields {
    QStringView f[5];
    explicit Fields(QStringView e)
    {
        int n = 0;
        qsizetype start = 0;
        for (qsizetype i = 0; i <= e.size() && n < 5; ++i) {
            if (i == e.size() || e.at(i) == u'.') {
                f[n++] = e.mid(start, i - start);
                start = i + 1;
            }
        }
    }
};

// The colour names the layout hands out, shared: a parsed colour is then no new text.
QString colourText(QStringView name)
{
    static const QStringList known = [] {
        QStringList list;
        for (const LaneColorEntry &e : laneColorTable)
            list.append(QString::fromLatin1(e.name));
        list.append(QStringLiteral("black"));
        return list;
    }();
    for (const QString &k : known)
        if (k == name)
            return k;
    return name.toString();
}

void appendNumber(QString &out, int n)
{
    char16_t buffer[12];
    int at = 12;
    unsigned v = n < 0 ? 0u - unsigned(n) : unsigned(n);
    do {
        buffer[--at] = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v);
    if (n < 0)
        buffer[--at] = u'-';
    out.append(QStringView(buffer + at, 12 - at));
}

} // namespace

Elem parse(const QString &e)
{
    Elem el;
    const Fields f(e);
    el.colour = colourText(f.f[1]);
    if (e.contains(QLatin1StringView("circle"))) {
        el.kind = Circle;
        el.current = f.f[0] == QLatin1StringView("circle-current");
        el.a = el.b = f.f[2].toInt();
    } else if (e.contains(QLatin1StringView("line")) && f.f[2] != u"-" && f.f[4] == u"-") {
        el.kind = TopLine;
        el.a = f.f[2].toInt();
        el.b = f.f[3].toInt();
    } else if (e.contains(QLatin1StringView("line")) && f.f[2] == u"-" && f.f[4] != u"-") {
        el.kind = BottomLine;
        el.a = f.f[3].toInt();
        el.b = f.f[4].toInt();
    }
    return el;
}

QString format(const Elem &el)
{
    QString out;
    out.reserve(el.colour.size() + 24);
    switch (el.kind) {
    case Circle:
        out.append(el.current ? QLatin1StringView("circle-current.") : QLatin1StringView("circle."));
        out.append(el.colour);
        out.append(u'.');
        appendNumber(out, el.a);
        return out;
    case TopLine:
        out.append(QLatin1StringView("line."));
        out.append(el.colour);
        out.append(u'.');
        appendNumber(out, el.a);
        out.append(u'.');
        appendNumber(out, el.b);
        out.append(QLatin1StringView(".-"));
        return out;
    case BottomLine:
        out.append(QLatin1StringView("line."));
        out.append(el.colour);
        out.append(QLatin1StringView(".-."));
        appendNumber(out, el.a);
        out.append(u'.');
        appendNumber(out, el.b);
        return out;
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
    LaneColour colour;
    for (const QString &e : elements) {
        if (!e.contains(QLatin1StringView("line")))
            continue;
        const Fields f(e);
        if (f.f[4] != u"-" && f.f[4].toInt() == lane)
            colour.note(colourText(f.f[1]), f.f[3] == f.f[4]);
    }
    return colour.colour();
}

namespace {

// One element into the six frames: growing in, sliding from old, or whole.
void drawElement(CommitInfo *row, const Elem &el, const Elem &old, bool grow, bool slides)
{
    for (int i = 0; i < CommitInfo::frameCount; ++i) {
        const int frame = (grow || slides) ? i : -1;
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

} // namespace

void drawRow(CommitInfo *row, const QList<Piece> &pieces)
{
    row->clear();
    QStringList strings;
    strings.reserve(pieces.size());
    for (const Piece &p : pieces) {
        strings.append(p.now);
        const Elem el = parse(p.now);
        if (el.kind == 0)
            continue;
        const Elem old = p.before.isEmpty() ? Elem() : parse(p.before);
        const bool slides = !p.grow && !p.before.isEmpty() && p.before != p.now && old.kind == el.kind;
        drawElement(row, el, old, p.grow, slides);
    }
    row->elements = strings;
}

void growRow(CommitInfo *row, const QStringList &strings, const QList<Elem> &elements)
{
    row->clear();
    for (const Elem &el : elements)
        if (el.kind != 0)
            row->grow(ElemType(el.kind), el.colour, el.a, el.b);
    row->elements = strings;
}

QList<Piece> piecesTowards(const QStringList &now, const QStringList &next)
{
    // Each string of next takes the first string of now equal to it not taken
    // yet; each left over then the first one not taken of its kind and colour.
    // Both are found through indexes of now, in order, not by walking it.
    QList<bool> used(now.size(), false);
    QHash<QString, QList<int>> byText;
    QHash<QPair<int, QString>, QList<int>> byKind;
    for (int j = 0; j < now.size(); ++j) {
        byText[now.at(j)].append(j);
        const Elem old = parse(now.at(j));
        byKind[qMakePair(old.kind, old.colour)].append(j);
    }
    QHash<QString, int> textCursor;
    QHash<QPair<int, QString>, int> kindCursor;
    QList<Piece> pieces;
    pieces.reserve(next.size());
    QList<int> open;
    for (const QString &e : next) {
        const auto it = byText.constFind(e);
        int &cursor = textCursor[e];
        if (it != byText.constEnd() && cursor < it->size()) {
            used[it->at(cursor++)] = true;
            pieces.append(Piece{e, e, false});
        } else {
            open.append(int(pieces.size()));
            pieces.append(Piece{e, QString(), true});
        }
    }
    for (int p : std::as_const(open)) {
        const Elem el = parse(pieces.at(p).now);
        const auto key = qMakePair(el.kind, el.colour);
        const auto it = byKind.constFind(key);
        if (it == byKind.constEnd())
            continue;
        int &cursor = kindCursor[key];
        while (cursor < it->size() && used.at(it->at(cursor)))
            ++cursor;
        if (cursor == it->size())
            continue;
        const int j = it->at(cursor++);
        used[j] = true;
        pieces[p].before = now.at(j);
        pieces[p].grow = false;
    }
    return pieces;
}

}
