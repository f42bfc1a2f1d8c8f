#include "commitInfo.h"

#include <QPainterPath>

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

CommitInfo::CommitInfo()
{
    ++liveRows;
    makeFrames();
}

CommitInfo::~CommitInfo()
{
    releaseFrames();
    --liveRows;
}

void CommitInfo::makeFrames()
{
    for (int i = 0; i < frameCount; ++i) {
        auto *pixmap = new QPixmap(frameWidth, frameHeight);
        pixmap->fill(QColor(255, 255, 255, 0));
        auto *painter = new QPainter(pixmap);
        painter->setRenderHint(QPainter::Antialiasing, true);
        pixmaps.append(pixmap);
        painters.append(painter);
    }
}

void CommitInfo::releaseFrames()
{
    // A painter is ended before its pixmap goes.
    for (QPainter *painter : painters) {
        painter->end();
        delete painter;
    }
    qDeleteAll(pixmaps);
    painters.clear();
    pixmaps.clear();
}

void CommitInfo::clear()
{
    releaseFrames();
    makeFrames();
    backward = false;
    framesDrawn = false;
}

static int numberField(const QStringList &fields, int index)
{
    return fields.value(index).toInt();
}

int CommitInfo::getType(QString elem) const
{
    if (!elements.contains(elem))
        return 0;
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
    for (const QString &elem : elements) {
        if (elem.contains("circle"))
            return elem.split('.').value(1);
    }
    return QString();
}

static int colourRow(const QString &name)
{
    int row = 6; // gray
    if (!name.contains('#')) {
        for (int i = 0; i < 13; ++i) {
            if (name.contains(QLatin1String(laneColorTable[i].name))) {
                row = i;
                break;
            }
        }
    }
    return row;
}

CColor CommitInfo::getCColor(QString name)
{
    // Parsed once per table row: every element is drawn into six frames.
    static const QList<CColor> records = [] {
        QList<CColor> list;
        for (const LaneColorEntry &e : laneColorTable)
            list.append(CColor(e.opaque, e.half, e.quarter));
        return list;
    }();
    return records.at(colourRow(name));
}

void CommitInfo::add(ElemType type, QString colour, int a, int b)
{
    if (b == -1)
        b = a;
    // An added element grows in: the row plays forward from now on.
    if (type == Circle || type == TopLine || type == BottomLine)
        backward = false;
    switch (type) {
    case Circle:
        elements.append(QString(current ? "circle-current." : "circle.") + colour + "." + QString::number(a));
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
    const CColor c = getCColor(colour);
    const int x = laneX(lane);
    if (frame == -1) {
        for (int i = 0; i < frameCount; ++i)
            drawCircle(painters[i], c, x, 21, 5);
    } else if (frame == 2) {
        drawCircle(painters[2], c, x, 21, 3);
    } else if (frame >= 3 && frame <= 5) {
        drawCircle(painters[frame], c, x, 21, 5);
    }
}

void CommitInfo::addTopLine(QString colour, int frame, int a, int b)
{
    const CColor c = getCColor(colour);
    if (frame == -1) {
        for (int i = 0; i < frameCount; ++i)
            drawLine(painters[i], c, laneX(a), 6, laneX(b), 20);
        return;
    }
    int top;
    switch (frame) {
    case 2: top = 20; break;
    case 3: top = 15; break;
    case 4:
    case 5: top = 6; break;
    default: return;
    }
    drawLine(painters[frame], c, laneX(a), top, laneX(b), 20);
}

void CommitInfo::addBottomLine(QString colour, int frame, int a, int b)
{
    const CColor c = getCColor(colour);
    if (frame == -1) {
        for (int i = 0; i < frameCount; ++i)
            drawLine(painters[i], c, laneX(a), 21, laneX(b), 36);
        return;
    }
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
    drawLine(painters[frame], c, laneX(a), top, laneX(b), 36);
}

void CommitInfo::shiftCircle(QString colour, int frame, int fromLane, int toLane)
{
    if (frame < 0 || frame >= frameCount)
        return;
    const int d = 15 * (toLane - fromLane);
    int offset = 0;
    if (frame == 2)
        offset = int(0.33 * d);
    else if (frame == 3)
        offset = int(0.66 * d);
    else if (frame >= 4)
        offset = d;
    drawCircle(painters[frame], getCColor(colour), laneX(fromLane) + offset, 21, 5);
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
    const CColor c = getCColor(colour);
    int xUpper, xLower;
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
    drawLine(painters[frame], c, xUpper, 6, xLower, 20);
}

void CommitInfo::shiftBottomLine(QString colour, int frame, int oldUpper, int oldLower, int newUpper, int newLower)
{
    if (frame < 0 || frame >= frameCount)
        return;
    const CColor c = getCColor(colour);
    int xUpper, xLower;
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
    drawLine(painters[frame], c, xUpper, 21, xLower, 36);
}

static QPen lanePen(const QColor &colour, qreal width)
{
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

void CommitInfo::drawLine(QPainter *painter, const CColor &colour, int x1, int y1, int x2, int y2)
{
    framesDrawn = true;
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
    framesDrawn = true;
    painter->setPen(lanePen(colour.quarter, 2.0));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(QPoint(cx, cy), r + 2, r + 2);
    painter->setPen(lanePen(colour.opaque, 3.0));
    painter->setBrush(QBrush(current ? QColor(Qt::white) : colour.opaque, Qt::SolidPattern));
    painter->drawEllipse(QPoint(cx, cy), r, r);
}
