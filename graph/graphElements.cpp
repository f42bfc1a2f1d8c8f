#include "graphElements.h"

#include "commitInfo.h"

#include <QHash>
#include <QPair>

namespace GraphElements {

namespace {

// The first five fields of an element, split at "." with empty parts kept;
// missing fields are empty. plain: exactly five fields, the last three made
// of digits and "-" alone.
struct Fields {
    QStringView f[5];
    bool plain = false;
    explicit Fields(QStringView e)
    {
        int n = 0;
        qsizetype start = 0;
        qsizetype i = 0;
        for (; i <= e.size() && n < 5; ++i) {
            if (i == e.size() || e.at(i) == u'.') {
                f[n++] = e.mid(start, i - start);
                start = i + 1;
            }
        }
        if (n < 5 || i <= e.size())
            return;
        for (int k = 2; k < 5; ++k)
            for (QChar c : f[k])
                if (!(c.isDigit() && c.unicode() < 128) && c != u'-')
                    return;
        plain = true;
    }
};

// A field read as a number, as QString::toInt reads it (0 where it is none).
int number(QStringView field)
{
    const bool negative = field.startsWith(u'-');
    const QStringView digits = negative ? field.mid(1) : field;
    if (digits.isEmpty() || digits.size() > 9)
        return field.toInt();
    int v = 0;
    for (QChar c : digits) {
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return field.toInt();
        v = v * 10 + (c.unicode() - u'0');
    }
    return negative ? -v : v;
}

// The colour names the layout hands out, shared: a parsed colour is then no
// new text. *known: the name is one of them (none holds "circle" or "line").
QString colourText(QStringView name, bool *known = nullptr)
{
    static const QStringList names = [] {
        QStringList list;
        for (const LaneColorEntry &e : laneColorTable)
            list.append(QString::fromLatin1(e.name));
        list.append(QStringLiteral("black"));
        return list;
    }();
    for (const QString &k : names) {
        if (k == name) {
            if (known)
                *known = true;
            return k;
        }
    }
    if (known)
        *known = false;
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
    bool known = false;
    el.colour = colourText(f.f[1], &known);
    // "circle" and "line" anywhere in the string decide its kind; where the
    // fields show that neither can stand elsewhere, they are not searched for.
    const bool circle = f.f[0].startsWith(QLatin1StringView("circle"))
        || (!(f.f[0] == QLatin1StringView("line") && known && f.plain) && e.contains(QLatin1StringView("circle")));
    const bool line = !circle && (f.f[0] == QLatin1StringView("line") || e.contains(QLatin1StringView("line")));
    if (circle) {
        el.kind = Circle;
        el.current = f.f[0] == QLatin1StringView("circle-current");
        el.a = el.b = number(f.f[2]);
    } else if (line && f.f[2] != u"-" && f.f[4] == u"-") {
        el.kind = TopLine;
        el.a = number(f.f[2]);
        el.b = number(f.f[3]);
    } else if (line && f.f[2] == u"-" && f.f[4] != u"-") {
        el.kind = BottomLine;
        el.a = number(f.f[3]);
        el.b = number(f.f[4]);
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
        if (f.f[4] != u"-" && number(f.f[4]) == lane)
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

void drawRow(CommitInfo *row, const QList<Piece> &pieces, const QList<Elem> *parsedNow)
{
    row->clear();
    QStringList strings;
    strings.reserve(pieces.size());
    for (int i = 0; i < pieces.size(); ++i) {
        const Piece &p = pieces.at(i);
        strings.append(p.now);
        const Elem el = parsedNow ? parsedNow->at(i) : parse(p.now);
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
    // Both are found through chains of the strings of now that are alike, in
    // order, not by walking them: first[key] is the first one not taken yet.
    const int n = int(now.size());
    QList<bool> used(n, false);
    QList<int> sameText(n, -1);
    QList<int> sameKind(n, -1);
    QHash<QString, int> firstText;
    QHash<QPair<int, QString>, int> firstKind;
    firstText.reserve(n);
    firstKind.reserve(n);
    for (int j = n - 1; j >= 0; --j) {
        int &text = firstText[now.at(j)];
        sameText[j] = text - 1;
        text = j + 1;
        const Elem old = parse(now.at(j));
        int &kind = firstKind[qMakePair(old.kind, old.colour)];
        sameKind[j] = kind - 1;
        kind = j + 1;
    }
    QList<Piece> pieces;
    pieces.reserve(next.size());
    QList<int> open;
    for (const QString &e : next) {
        const auto it = firstText.find(e);
        if (it != firstText.end() && it.value() > 0) {
            const int j = it.value() - 1;
            used[j] = true;
            it.value() = sameText.at(j) + 1;
            pieces.append(Piece{e, e, false});
        } else {
            open.append(int(pieces.size()));
            pieces.append(Piece{e, QString(), true});
        }
    }
    for (int p : std::as_const(open)) {
        const Elem el = parse(pieces.at(p).now);
        const auto it = firstKind.find(qMakePair(el.kind, el.colour));
        if (it == firstKind.end())
            continue;
        int j = it.value() - 1;
        while (j >= 0 && used.at(j))
            j = sameKind.at(j);
        it.value() = j + 1;
        if (j < 0)
            continue;
        used[j] = true;
        it.value() = sameKind.at(j) + 1;
        pieces[p].before = now.at(j);
        pieces[p].grow = false;
    }
    return pieces;
}

}
