#include "commitInfo.h"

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
    makeFrames();
}

CommitInfo::~CommitInfo()
{
    releaseFrames();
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

CColor CommitInfo::getCColor(QString name)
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
    const LaneColorEntry &e = laneColorTable[row];
    return CColor(e.opaque, e.half, e.quarter);
}

// Drawing of the frames comes with the lane graph; for now only the strings.
void CommitInfo::add(ElemType type, QString colour, int a, int b)
{
    switch (type) {
    case Circle:
        elements.append(QString(current ? "circle-current." : "circle.") + colour + "." + QString::number(a));
        break;
    case TopLine:
        elements.append("line." + colour + "." + QString::number(a) + "." + QString::number(b) + ".-");
        break;
    case BottomLine:
        elements.append("line." + colour + ".-." + QString::number(a) + "." + QString::number(b));
        break;
    }
}

void CommitInfo::shift(int from, int delta, QString mode)
{
    Q_UNUSED(from);
    Q_UNUSED(delta);
    Q_UNUSED(mode);
}
