/*
 * Records a history row's graph elements as compact strokes per animation frame, then draws them
 * into six transparent images only when frames() reads them. add, grow, shift and the per-frame
 * add/shift methods feed record or recordRow, which append to pending. grow's elements wait in
 * growing, and strokeGrowing turns them into strokes before any later stroke is appended. flush
 * keys the strokes drawn so far plus the pending ones, then reuses frames from a process-wide
 * cache or draws them with one shared painter, letting frames with equal pictures share one image.
 * Colour names resolve to rows of laneColorTable, whose parsed colours are built once. The file
 * also holds element-string accessors and branch-label conversions.
 */
#include "commitInfo.h"

#include <QHash>
#include <QPainterPath>

#include <cstring>

// A stroke stores a row index of this table rather than a colour. Row 6, "gray", is the fallback
// for names that match nothing.
const LaneColorEntry laneColorTable[13] = {
    {"red", "ffc6322d", "80c6322d", "40c6322d"},
    {"green", "ff37c62d", "8037c62d", "4037c62d"},
    {"blue", "ff2d3dc6", "802d3dc6", "402d3dc6"},
    {"cyan", "ff2dc6c4", "802dc6c4", "402dc6c4"},
    {"magenta", "ffc62db2", "80c62db2", "40c62db2"},
    {"yellow", "ffbdc62d", "80bdc62d", "40bdc62d"},
    {"gray", "ffbebfc1", "80bebfc1", "40bebfc1"},
    {"darkRed", "ff830c13", "80830c13", "40830c13"},
    {"darkGreen", "ff0c8315", "800c8315", "400c8315"},
    {"darkBlue", "ff150c83", "80150c83", "40150c83"},
    {"darkCyan", "ff0c8083", "800c8083", "400c8083"},
    {"darkMagenta", "ff830c77", "80830c77", "40830c77"},
    {"darkYellow", "ff80830c", "8080830c", "4080830c"},
};

// The table's texts carry no '#', so it is prefixed here for QColor::fromString to read them as
// hex.
static QColor hexColor(const QString &text)
{
    return QColor::fromString(QString("#") + text);
}

Color::Color(const QString &o, const QString &h, const QString &q)
    : opaque(hexColor(o)), half(hexColor(h)), quarter(hexColor(q))
{
}

CColor::CColor(const QString &o, const QString &h, const QString &q)
    : opaque(hexColor(o)), half(hexColor(h)), quarter(hexColor(q))
{
}

// Declared ahead because colourRow, defined first, calls it.
static int colourRowOf(const QString &name);

// The row of the last name asked for: the six strokes of an element ask for
// one name. The kept copy holds that text alive, so its address names it.
static int colourRow(const QString &name)
{
    static QString last;
    static int lastRow = 6;
    // A hit needs the same buffer and length, not just equal text, so an equal string held
    // elsewhere simply searches again. A null name never counts as a hit.
    if (name.constData() != last.constData() || name.size() != last.size() || name.isNull()) {
        lastRow = colourRowOf(name);
        last = name;
    }
    return lastRow;
}

static int colourRowOf(const QString &name)
{
    // A name of the table is its own row (no name of it holds an earlier one):
    // most strokes are found here without a search.
    static const QStringList names = [] {
        QStringList list;
        for (const LaneColorEntry &e : laneColorTable)
            list.append(QString::fromLatin1(e.name));
        return list;
    }();
    // Exact match: the list is in table order, so the index found is the row.
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i) == name)
            return i;
    int row = 6; // gray
    // Names holding '#' stay gray without a substring search.
    if (!name.contains('#')) {
        // Case-sensitive substring search in table order, where the first hit wins; e.g.
        // "lightblue" contains "blue" and gets row 2.
        for (int i = 0; i < 13; ++i) {
            if (name.contains(QLatin1String(laneColorTable[i].name))) {
                row = i;
                break;
            }
        }
    }
    return row;
}

// Parsed once: every element is drawn into six frames.
static const CColor &colourRecord(int row)
{
    // Built on first use in table order, so records.at(row) lines up with colourRow's result; rows
    // outside 0 to 12 are out of range.
    static const QList<CColor> records = [] {
        QList<CColor> list;
        for (const LaneColorEntry &e : laneColorTable)
            list.append(CColor(e.opaque, e.half, e.quarter));
        return list;
    }();
    return records.at(row);
}

CColor CommitInfo::getCColor(QString name)
{
    return colourRecord(colourRow(name));
}

CommitInfo::CommitInfo()
{
    // Counted up here and down in the destructor, so liveRows tracks constructed rows that are not
    // yet destroyed.
    ++liveRows;
    clear();
    framesDrawn = false;
}

CommitInfo::~CommitInfo()
{
    --liveRows;
}

namespace {

// Every frame comes from here, so all share this size and format; drawStrokes' byte copy relies on
// that.
QImage blankFrame()
{
    QImage image(CommitInfo::frameWidth, CommitInfo::frameHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(255, 255, 255, 0));
    return image;
}

// Frames already drawn, by what was drawn into them. Rows laid out alike (most
// rows of a history) share them; entries no row holds any more go first.
class FrameCache {
public:
    // The pointer lives inside the hash and may dangle after the next insert, so callers copy the
    // list at once.
    const QList<QImage> *find(const QByteArray &key) const
    {
        auto it = entries.constFind(key);
        return it == entries.constEnd() ? nullptr : &it.value();
    }

    // A key already present keeps its first frames.
    void insert(const QByteArray &key, const QList<QImage> &frames)
    {
        if (entries.contains(key))
            return;
        entries.insert(key, frames);
        order.append(key);
        // Eviction starts only above 64 entries and walks keys oldest first.
        if (entries.size() <= limit)
            return;
        // A list only this cache holds is a picture no row shows.
        QList<QByteArray> kept;
        for (const QByteArray &k : std::as_const(order)) {
            auto it = entries.find(k);
            // A detached list is held by no row. Such lists are erased while more than 32 entries
            // remain, while lists rows still share are kept even if that leaves the cache above
            // 64.
            if (entries.size() > limit / 2 && it->isDetached())
                entries.erase(it);
            else
                kept.append(k);
        }
        order = kept;
    }

private:
    static constexpr int limit = 64;
    QHash<QByteArray, QList<QImage>> entries;
    QList<QByteArray> order;
};

FrameCache &frameCache()
{
    static FrameCache cache;
    return cache;
}

// One painter, reused, on one working image: the frames themselves stay plain.
QImage drawStrokes(const QImage &base, const QList<CommitInfo::Stroke> &strokes, int frame, CommitInfo *row)
{
    // One working image for all calls. The byte copy overwrites it with the base frame without
    // giving it a new buffer.
    static QImage work = blankFrame();
    std::memcpy(work.bits(), base.constBits(), size_t(base.sizeInBytes()));
    QPainter painter(&work);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // drawCircle reads row->current to choose its fill. Each circle stroke sets it from its
    // recorded white flag, and the saved value is put back after the loop.
    const bool current = row->current;
    for (const CommitInfo::Stroke &s : strokes) {
        if (s.frame != frame)
            continue;
        const CColor &colour = colourRecord(s.colour);
        if (s.kind == 0) {
            row->drawLine(&painter, colour, s.v[0], s.v[1], s.v[2], s.v[3]);
        } else {
            row->current = s.white;
            row->drawCircle(&painter, colour, s.v[0], s.v[1], s.v[2]);
        }
    }
    row->current = current;
    painter.end();
    // A copy, because the next call overwrites the working image.
    return work.copy();
}

// Frames count as equal only with the same number of strokes, equal pair by pair in recorded
// order; the same strokes in another order differ.
bool sameStrokes(const QList<CommitInfo::Stroke> &strokes, int a, int b)
{
    QList<CommitInfo::Stroke> first, second;
    for (const CommitInfo::Stroke &s : strokes) {
        if (s.frame == a)
            first.append(s);
        else if (s.frame == b)
            second.append(s);
    }
    if (first.size() != second.size())
        return false;
    for (int i = 0; i < first.size(); ++i) {
        if (first.at(i).kind != second.at(i).kind || first.at(i).colour != second.at(i).colour
            || first.at(i).white != second.at(i).white
            || std::memcmp(first.at(i).v, second.at(i).v, sizeof(first.at(i).v)) != 0)
            return false;
    }
    return true;
}

} // namespace

void CommitInfo::clear()
{
    // One static list whose six entries share one blank image, so every cleared row shares it too.
    static const QList<QImage> blank(frameCount, blankFrame());
    pixmaps = blank;
    // Emptying drawn makes the next cache key start from a blank row, so rows with the same
    // strokes since clear find the same cache entry.
    drawn.clear();
    pending.clear();
    growing.clear();
    backward = false;
    framesDrawn = false;
}

void CommitInfo::record(int frame, int kind, const QString &colour, int v0, int v1, int v2, int v3)
{
    // Grown elements are struck first so their strokes stay ahead of this one.
    strokeGrowing();
    recordRow(frame, kind, colourRow(colour), current, v0, v1, v2, v3);
    framesDrawn = true;
}

// Values are narrowed: frame, kind and colour must fit in 8 bits, coordinates in 16. Marked const
// because pending is mutable and strokeGrowing, a const method, calls this.
void CommitInfo::recordRow(int frame, int kind, int colour, bool white, int v0, int v1, int v2, int v3) const
{
    Stroke s;
    s.frame = qint8(frame);
    s.kind = qint8(kind);
    s.colour = qint8(colour);
    s.white = qint8(white ? 1 : 0);
    s.v[0] = qint16(v0);
    s.v[1] = qint16(v1);
    s.v[2] = qint16(v2);
    s.v[3] = qint16(v3);
    pending.append(s);
}

void CommitInfo::grow(ElemType type, const QString &colour, int a, int b)
{
    // Any other type is ignored. A circle keeps its lane in b too.
    if (type != Circle && type != TopLine && type != BottomLine)
        return;
    growing.append(Growing{qint8(type), qint8(colourRow(colour)), qint8(current ? 1 : 0), qint16(a),
                           qint16(type == Circle ? a : b)});
    framesDrawn = true;
}

void CommitInfo::strokeGrowing() const
{
    if (growing.isEmpty())
        return;
    // Taken out and cleared first so each grown element is struck only once. Strokes come out
    // element by element over frames 0 to 5, the same bytes add produces for the same elements and
    // current flag, so grown and added rows meet in the cache.
    const QList<Growing> elements = growing;
    growing.clear();
    pending.reserve(pending.size() + elements.size() * frameCount);
    for (const Growing &g : elements) {
        for (int i = 0; i < frameCount; ++i) {
            if (g.kind == Circle)
                circleStroke(g.colour, g.white, i, g.a);
            else if (g.kind == TopLine)
                topLineStroke(g.colour, g.white, i, g.a, g.b);
            else
                bottomLineStroke(g.colour, g.white, i, g.a, g.b);
        }
    }
}

const QList<QImage> &CommitInfo::frames() const
{
    // Reading the frames is what draws them.
    flush();
    return pixmaps;
}

// Draws what was recorded, when the frames are first looked at: most rows of
// a long history are never scrolled to. Frames that hold one picture and get
// the same strokes are drawn once and go on sharing the result.
void CommitInfo::flush() const
{
    strokeGrowing();
    if (pending.isEmpty())
        return;
    // The key is every stroke since clear. Equal keys mean equal pictures, whatever row made them.
    QByteArray key = drawn;
    key.append(reinterpret_cast<const char *>(pending.constData()), pending.size() * qsizetype(sizeof(Stroke)));
    if (const QList<QImage> *known = frameCache().find(key)) {
        pixmaps = *known;
    } else {
        // Untouched frames keep their images.
        QList<QImage> result = pixmaps;
        bool done[frameCount] = {};
        bool touched[frameCount] = {};
        // Callers here record only frames 0 to 5, so the index stays in range.
        for (const Stroke &s : std::as_const(pending))
            touched[s.frame] = true;
        for (int f = 0; f < frameCount; ++f) {
            if (done[f] || !touched[f])
                continue;
            // The primitives read the row's current flag; drawing puts it back.
            const QImage image = drawStrokes(pixmaps.at(f), pending, f, const_cast<CommitInfo *>(this));
            // A drawn image also goes to later frames that still share f's base image and carry
            // equal strokes. E.g. after clear, a growing circle draws frame 2 alone and frame 3
            // once, sharing that image with 4 and 5; frames 0 and 1 stay blank.
            for (int g = f; g < frameCount; ++g) {
                if (!done[g] && touched[g] && pixmaps.at(g).cacheKey() == pixmaps.at(f).cacheKey()
                    && (g == f || sameStrokes(pending, f, g))) {
                    result[g] = image;
                    done[g] = true;
                }
            }
        }
        pixmaps = result;
        // pixmaps shares this list, so the entry stays non-detached and survives eviction while
        // the row holds it.
        frameCache().insert(key, pixmaps);
    }
    // The next flush extends this key.
    drawn = key;
    pending.clear();
}

static int numberField(const QStringList &fields, int index)
{
    // A missing or non-numeric field reads as 0.
    return fields.value(index).toInt();
}

int CommitInfo::getType(QString elem) const
{
    // Only strings the row holds are classified; all the getters below return 0 or empty for
    // others.
    if (!elements.contains(elem))
        return 0;
    // "circle" is tested before "line", so a string with both is a circle. "line.red.2.3.-" gives
    // 3 and "line.red.-.2.3" gives 4, matching ElemType.
    if (elem.contains("circle"))
        return 1;
    const QStringList fields = elem.split('.');
    if (elem.contains("line") && fields.value(2) != "-")
        return 3;
    if (elem.contains("line") && fields.value(4) != "-")
        return 4;
    return 0;
}

int CommitInfo::getIdxUpper(QString elem) const
{
    // Upper end: a circle's lane or a top line's field 2; a bottom line's is field 3.
    const QStringList fields = elem.split('.');
    switch (getType(elem)) {
    case 1:
    case 3:
        return numberField(fields, 2);
    case 4:
        return numberField(fields, 3);
    default:
        return 0;
    }
}

int CommitInfo::getIdxLower(QString elem) const
{
    // Lower end: a circle's lane again, a top line's field 3, a bottom line's field 4.
    const QStringList fields = elem.split('.');
    switch (getType(elem)) {
    case 1:
        return numberField(fields, 2);
    case 3:
        return numberField(fields, 3);
    case 4:
        return numberField(fields, 4);
    default:
        return 0;
    }
}

QString CommitInfo::getStrColor(QString elem) const
{
    if (getType(elem) == 0)
        return QString();
    return elem.split('.').value(1);
}

QString CommitInfo::getColor() const
{
    // The colour of the first circle, or empty when the row has none.
    for (const QString &elem : elements) {
        if (elem.contains("circle"))
            return elem.split('.').value(1);
    }
    return QString();
}

void CommitInfo::add(ElemType type, QString colour, int a, int b)
{
    // b defaults to a; a circle never uses it.
    if (b == -1)
        b = a;
    // An added element grows in: the row plays forward from now on.
    if (type == Circle || type == TopLine || type == BottomLine)
        backward = false;
    switch (type) {
    case Circle:
        elements.append(QString(current ? "circle-current." : "circle.") + colour + "." + QString::number(a));
        // Nothing is cleared: the growing strokes go on top of what the frames hold.
        for (int i = 0; i < frameCount; ++i)
            addCircle(colour, i, a);
        break;
    case TopLine:
        elements.append("line." + colour + "." + QString::number(a) + "." + QString::number(b) + ".-");
        for (int i = 0; i < frameCount; ++i)
            addTopLine(colour, i, a, b);
        break;
    case BottomLine:
        elements.append("line." + colour + ".-." + QString::number(a) + "." + QString::number(b));
        for (int i = 0; i < frameCount; ++i)
            addBottomLine(colour, i, a, b);
        break;
    }
}

void CommitInfo::restart()
{
    animation = true;
    frame = 0;
    backward = false;
}

// Rebuilds every frame from elements, without changing the strings. With no mode, elements with
// either end at or beyond from slide by delta. With "top", only a reaching top line's upper end
// moves. Everything else is drawn whole. E.g. from 2, delta 1: a circle at lane 3 slides to 4,
// while one at lane 1 stays whole.
void CommitInfo::shift(int from, int delta, QString mode)
{
    clear();
    for (const QString &e : std::as_const(elements)) {
        const int type = getType(e);
        if (type == 0)
            continue;
        const QString colour = getStrColor(e);
        const int upper = getIdxUpper(e);
        const int lower = getIdxLower(e);
        const bool reaches = upper >= from || lower >= from;
        if (mode.isEmpty() && reaches) {
            for (int i = 0; i < frameCount; ++i) {
                if (type == 1)
                    shiftCircle(colour, i, upper, upper + delta);
                else if (type == 3)
                    shiftTopLine(colour, i, upper, lower, upper + delta, lower + delta);
                else
                    shiftBottomLine(colour, i, upper, lower, upper + delta, lower + delta);
            }
        } else if (mode == "top" && type == 3 && reaches) {
            for (int i = 0; i < frameCount; ++i)
                shiftTopLine(colour, i, upper, lower, upper + delta, lower);
        } else if (type == 1) {
            addCircle(colour, -1, upper);
        } else if (type == 3) {
            addTopLine(colour, -1, upper, lower);
        } else {
            addBottomLine(colour, -1, upper, lower);
        }
    }
}

void CommitInfo::addCircle(QString colour, int frame, int lane)
{
    strokeGrowing();
    const int row = colourRow(colour);
    // Frame -1 draws the final shape into all six frames.
    if (frame == -1) {
        for (int i = 0; i < frameCount; ++i)
            recordRow(i, 1, row, current, laneX(lane), 21, 5);
    } else {
        circleStroke(row, current, frame, lane);
    }
    // framesDrawn is set only for frames where this element records a stroke: 2 to 5 for circles
    // and top lines, 0 to 5 for bottom lines.
    framesDrawn = framesDrawn || frame == -1 || (frame >= 2 && frame <= 5);
}

void CommitInfo::addTopLine(QString colour, int frame, int a, int b)
{
    strokeGrowing();
    const int row = colourRow(colour);
    if (frame == -1) {
        for (int i = 0; i < frameCount; ++i)
            recordRow(i, 0, row, current, laneX(a), 6, laneX(b), 20);
    } else {
        topLineStroke(row, current, frame, a, b);
    }
    framesDrawn = framesDrawn || frame == -1 || (frame >= 2 && frame <= 5);
}

void CommitInfo::addBottomLine(QString colour, int frame, int a, int b)
{
    strokeGrowing();
    const int row = colourRow(colour);
    if (frame == -1) {
        for (int i = 0; i < frameCount; ++i)
            recordRow(i, 0, row, current, laneX(a), 21, laneX(b), 36);
    } else {
        bottomLineStroke(row, current, frame, a, b);
    }
    framesDrawn = framesDrawn || frame == -1 || (frame >= 0 && frame <= 5);
}

// The growing shapes, frame by frame: the circle from frame 2 on (small in 2),
// a top line from the circle level up, a bottom line from the bottom edge up.
void CommitInfo::circleStroke(int row, bool white, int frame, int lane) const
{
    const int x = laneX(lane);
    // Final circle: radius 5 at height 21, reached in frame 3.
    if (frame == 2)
        recordRow(2, 1, row, white, x, 21, 3);
    else if (frame >= 3 && frame <= 5)
        recordRow(frame, 1, row, white, x, 21, 5);
}

void CommitInfo::topLineStroke(int row, bool white, int frame, int a, int b) const
{
    // The top line's upper end rises from height 20 through 15 to 6. Frames 0 and 1 get nothing.
    int top;
    switch (frame) {
    case 2: top = 20; break;
    case 3: top = 15; break;
    case 4:
    case 5: top = 6; break;
    default: return;
    }
    recordRow(frame, 0, row, white, laneX(a), top, laneX(b), 20);
}

void CommitInfo::bottomLineStroke(int row, bool white, int frame, int a, int b) const
{
    // The bottom line's top falls from 36 (no length) through 28 to 21, its final height from
    // frame 2.
    int top;
    switch (frame) {
    case 0: top = 36; break;
    case 1: top = 28; break;
    case 2:
    case 3:
    case 4:
    case 5: top = 21; break;
    default: return;
    }
    recordRow(frame, 0, row, white, laneX(a), top, laneX(b), 36);
}

void CommitInfo::shiftCircle(QString colour, int frame, int fromLane, int toLane)
{
    if (frame < 0 || frame >= frameCount)
        return;
    // d is the pixel distance, and the offset truncates toward zero. E.g. lane 1 to 3: d = 30,
    // giving offsets 0, 0, 9, 19, 30, 30 over frames 0 to 5.
    const int d = 15 * (toLane - fromLane);
    int offset = 0;
    if (frame == 2)
        offset = int(0.33 * d);
    else if (frame == 3)
        offset = int(0.66 * d);
    else if (frame >= 4)
        offset = d;
    record(frame, 1, colour, laneX(fromLane) + offset, 21, 5);
}

// Half way between two lanes, in single precision: a one-lane move is 7.5 px,
// so the truncation gives +7 to the right and -8 to the left.
static int halfWay(int oldLane, int newLane)
{
    const float x = 15.0f * (float(newLane - oldLane) / 2.0f) + float(CommitInfo::laneX(oldLane));
    return int(x);
}

void CommitInfo::shiftTopLine(QString colour, int frame, int oldUpper, int oldLower, int newUpper, int newLower)
{
    if (frame < 0 || frame >= frameCount)
        return;
    int xUpper, xLower;
    // The top line moves late: old position through frame 3, half way in 4, new in 5.
    if (frame <= 3) {
        xUpper = laneX(oldUpper);
        xLower = laneX(oldLower);
    } else if (frame == 4) {
        xUpper = halfWay(oldUpper, newUpper);
        xLower = halfWay(oldLower, newLower);
    } else {
        xUpper = laneX(newUpper);
        xLower = laneX(newLower);
    }
    record(frame, 0, colour, xUpper, 6, xLower, 20);
}

void CommitInfo::shiftBottomLine(QString colour, int frame, int oldUpper, int oldLower, int newUpper, int newLower)
{
    if (frame < 0 || frame >= frameCount)
        return;
    int xUpper, xLower;
    // The bottom line moves early: old in frame 0, half way in 1, new from 2.
    if (frame == 0) {
        xUpper = laneX(oldUpper);
        xLower = laneX(oldLower);
    } else if (frame == 1) {
        xUpper = halfWay(oldUpper, newUpper);
        xLower = halfWay(oldLower, newLower);
    } else {
        xUpper = laneX(newUpper);
        xLower = laneX(newLower);
    }
    record(frame, 0, colour, xUpper, 21, xLower, 36);
}

static QPen lanePen(const QColor &colour, qreal width)
{
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

void CommitInfo::drawLine(QPainter *painter, const CColor &colour, int x1, int y1, int x2, int y2)
{
    // A vertical line becomes two 1 px rails, at x-1 and x+2.
    if (x1 == x2) {
        painter->setPen(lanePen(colour.opaque, 1.0));
        painter->drawLine(QPointF(x1 - 1, y1), QPointF(x2 - 1, y2));
        painter->setPen(lanePen(colour.opaque, 1.0));
        painter->drawLine(QPointF(x1 + 2, y1), QPointF(x2 + 2, y2));
        return;
    }
    // Two S-shaped rails: control points under the start and over the end.
    QPainterPath railA, railB;
    if (x1 > x2) {
        railA.moveTo(x1 - 1, y1 - 1);
        railA.cubicTo(x1 - 1, y2 - 1, x2 - 1, y1 - 1, x2 - 1, y2 - 1);
        railB.moveTo(x1 + 2, y1);
        railB.cubicTo(x1 + 2, y2, x2 + 2, y1 + 2, x2 + 2, y2 + 2);
    } else {
        railA.moveTo(x1 - 1, y1 - 1);
        railA.cubicTo(x1 - 2, y2, x2 - 1, y1 + 5, x2 - 1, y2 + 1);
        railB.moveTo(x1 + 2, y1);
        railB.cubicTo(x1 + 2, y2, x2 + 2, y1 + 1, x2 + 2, y2 + 1);
    }
    painter->setBrush(Qt::NoBrush);
    painter->setPen(lanePen(colour.opaque, 1.3));
    painter->drawPath(railA);
    painter->setPen(lanePen(colour.opaque, 1.3));
    painter->drawPath(railB);
}

void CommitInfo::drawCircle(QPainter *painter, const CColor &colour, int cx, int cy, int r)
{
    // A 2 px quarter-colour ring at r+2 is drawn first, then the body with a 3 px opaque outline,
    // filled white for the current row.
    painter->setPen(lanePen(colour.quarter, 2.0));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(QPoint(cx, cy), r + 2, r + 2);
    painter->setPen(lanePen(colour.opaque, 3.0));
    painter->setBrush(QBrush(current ? QColor(Qt::white) : colour.opaque, Qt::SolidPattern));
    painter->drawEllipse(QPoint(cx, cy), r, r);
}

QString CommitInfo::branchLabel(const QString &fullRef)
{
    // E.g. "refs/heads/main" gives "main", but "refs/heads/origin/x" stays whole because
    // "origin/x" would read as remote.
    if (fullRef.startsWith("refs/heads/")) {
        const QString name = fullRef.mid(11);
        return name.startsWith("origin/") || name.startsWith("refs/") ? fullRef : name;
    }
    // Dropping the 13 characters of "refs/remotes/" turns "refs/remotes/origin/x" into "origin/x".
    // Other remotes' refs stay whole.
    if (fullRef.startsWith("refs/remotes/origin/"))
        return fullRef.mid(13);
    return fullRef;
}

QString CommitInfo::labelRef(const QString &label)
{
    if (label.startsWith("refs/"))
        return label;
    // branchLabel's inverse: "origin/x" gives "refs/remotes/origin/x", and any other short name a
    // local branch.
    return (label.startsWith("origin/") ? "refs/remotes/" : "refs/heads/") + label;
}

QString CommitInfo::localName(const QString &label)
{
    const QString ref = labelRef(label);
    // Empty for any ref outside refs/heads, tags included.
    return ref.startsWith("refs/heads/") ? ref.mid(11) : QString();
}

QString CommitInfo::labelText(const QString &label)
{
    const QString ref = labelRef(label);
    // E.g. "origin/x" shows "x", "refs/remotes/up/x" shows "up/x", and "refs/heads/origin/x" shows
    // "origin/x". Other refs show the label unchanged.
    if (ref.startsWith("refs/remotes/origin/"))
        return ref.mid(20);
    if (ref.startsWith("refs/remotes/"))
        return ref.mid(13);
    return ref.startsWith("refs/heads/") ? ref.mid(11) : label;
}
