/*
 * Serves the history table: five columns over a list of CommitInfo rows, where the graph cell
 * shows one of the row's precomputed frame images and the label cell shows a pixmap of branch and
 * tag boxes. data() picks the content by role and column, and labelPixmap caches label pixmaps by
 * font and names in a hash that all models share. The caller drives animate with the visible row
 * edges, and each tick moves at most one row's frame while walkOf decides which rows step and
 * which jump to their end frame. hasPending and canMove let the caller skip ticks that would
 * change nothing. removeAnimatedBranch rebuilds a row's frames from its element strings so the
 * matching parts play backward.
 */
#include "graphModel.h"

#include "mainwindow.h"
#include "shownText.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QSet>

// Models alive: the shared label pixmaps go with the last one, before the
// application that painted them.
static int liveModels = 0;

GraphModel::GraphModel(QObject *parent) : QAbstractTableModel(parent)
{
    // The count lets the destructor tell when the last model goes.
    ++liveModels;
    reportMessage("debug", "GraphModel::new");
    // One Color per laneColorTable entry, owned by the model and freed with qDeleteAll in the
    // destructor.
    for (const LaneColorEntry &e : laneColorTable)
        colors.append(new Color(e.opaque, e.half, e.quarter));
}

GraphModel::~GraphModel()
{
    if (--liveModels == 0)
        labelPixmaps().clear();
    qDeleteAll(colors);
}

void GraphModel::populateData(QList<CommitInfo *> newRows)
{
    // A row that leaves is recorded once, even across several calls. For example, rows {A,B,C}
    // with newRows {B,D} add A and C to leftRows. Nothing is deleted here.
    const QSet<CommitInfo *> kept(newRows.begin(), newRows.end());
    for (CommitInfo *row : std::as_const(rows)) {
        if (!kept.contains(row) && !leftRows.contains(row))
            leftRows.append(row);
    }
    rows = newRows;
}

void GraphModel::reload(QList<CommitInfo *> newRows)
{
    beginResetModel();
    populateData(newRows);
    endResetModel();
}

int GraphModel::rowCount(const QModelIndex &) const
{
    return rows.size();
}

int GraphModel::columnCount(const QModelIndex &) const
{
    // The five columns are graph, hash, description, author and date, in the order headerData
    // names them.
    return 5;
}

// The HEAD row, as its bold subject shows it.
static bool headShown(const CommitInfo *row)
{
    // Any element whose text contains "current" marks the row.
    return row->elements.join(" ").contains("current");
}

// "HEAD, branch main, remote branch origin/main, tag v1.0".
static QString spokenLabels(const CommitInfo *row)
{
    QStringList spoken;
    if (headShown(row))
        spoken << "HEAD";
    for (const QString &label : row->branches) {
        if (CommitInfo::isRemoteLabel(label)) {
            QString ref = CommitInfo::labelRef(label);
            // Stripping the 13 characters of "refs/remotes/" turns "refs/remotes/origin/main" into
            // "origin/main". A remote label without that ref prefix is spoken as the raw label.
            spoken << "remote branch " + ShownText::of(ref.startsWith("refs/remotes/") ? ref.mid(13) : label);
        } else {
            spoken << "branch " + ShownText::of(CommitInfo::labelText(label));
        }
    }
    for (const QString &tag : row->tags)
        spoken << "tag " + ShownText::of(tag);
    return spoken.join(", ");
}

QVariant GraphModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    CommitInfo *row = rowAt(index.row());
    // rowAt gives null for an index past the rows, so a stale index yields an empty value.
    if (!row)
        return QVariant();
    const int column = index.column();
    switch (role) {
    case Qt::DecorationRole:
        if (column == 0) {
            // A frame index of -1, or one beyond the row's frames, shows no picture.
            if (row->frame < 0 || row->frame >= row->frames().size())
                return QVariant();
            return framePixmap(row->frames().at(row->frame));
        }
        if (column == 2)
            return labelPixmap(index.row());
        return QVariant();
    case Qt::DisplayRole:
        switch (column) {
        case 1: return row->hash;
        case 2: return ShownText::of(row->description);
        case 3: return ShownText::of(row->author);
        case 4: return row->date;
        default: return QVariant();
        }
    case Qt::FontRole:
        if (column == 2 && headShown(row)) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return QVariant();
    case Qt::AccessibleTextRole:
        // The labels are drawn only: a reader hears them before the subject.
        if (column == 2) {
            const QString labels = spokenLabels(row);
            const QString subject = ShownText::of(row->description);
            // This gives, for example, "branch main: Fix crash", or the subject alone when the row
            // has no labels.
            return labels.isEmpty() ? subject : labels + ": " + subject;
        }
        return QVariant();
    case Qt::AccessibleDescriptionRole:
        // The graph cell, where the keys start, draws no text: it tells the labels.
        if (column == 0)
            return spokenLabels(row);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant GraphModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const names[] = {"Graph", "commit", "description", "author", "date"};
    // Only horizontal display headers for sections 0 to 4 are named.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section > 4)
        return QVariant();
    return QString(names[section]);
}

// Frames and labels no row shows any more are let go now and then.
static const int keptPixmaps = 4096;

QPixmap GraphModel::framePixmap(const QImage &frame) const
{
    // The key is the image's cacheKey, so the same frame image always maps back to the pixmap made
    // for it the first time.
    auto it = framePixmaps.constFind(frame.cacheKey());
    if (it != framePixmaps.cend())
        return *it;
    // At 4096 entries the whole cache is dropped, not one entry, so each frame is converted again
    // on its next paint.
    if (framePixmaps.size() >= keptPixmaps)
        framePixmaps.clear();
    return framePixmaps[frame.cacheKey()] = QPixmap::fromImage(frame);
}

// Shared by every model: the table gets a new model with each history laid
// out, and a label it has painted before must come back as the same pixmap.
QHash<QString, QPixmap> &GraphModel::labelPixmaps()
{
    static QHash<QString, QPixmap> labels;
    return labels;
}

QPixmap GraphModel::labelPixmap(int row) const
{
    const CommitInfo *info = rowAt(row);
    // A label shows the names alone, in the application's font: rows of the same names share it.
    const QString key = QFont().key() + '\0' +
                        (info ? info->branches.join('\n') + '\0' + info->tags.join('\n') : QString());
    QHash<QString, QPixmap> &labels = labelPixmaps();
    auto it = labels.constFind(key);
    if (it != labels.cend())
        return *it;
    if (labels.size() >= keptPixmaps)
        labels.clear();
    // The canvas starts fully transparent. The result is cropped to the width the labels took,
    // plus 2 pixels.
    QPixmap canvas(200, 40);
    canvas.fill(QColor(255, 255, 255, 0));
    const int width = drawBranchTag(&canvas, unsigned(row));
    return labels[key] = canvas.copy(0, 0, width + 2, 40);
}

int GraphModel::drawBranchTag(QPixmap *canvas, unsigned row) const
{
    CommitInfo *info = rowAt(int(row));
    if (!info || !canvas)
        return 0;
    QPainter painter(canvas);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Every label uses the first colour's opaque shade for its border and icon box.
    Color *colour = colors.first();
    unsigned x = 0;
    const unsigned shown = unsigned(canvas->width());
    for (const QString &name : std::as_const(info->branches))
        x += unsigned(x < shown ? drawBranch(&painter, colour, x, name) : branchWidth(name));
    for (const QString &name : std::as_const(info->tags))
        x += unsigned(x < shown ? drawTag(&painter, colour, x, name) : tagWidth(name));
    painter.end();
    return int(x);
}

static QPixmap loadIcon(const QString &workPath, const QString &builtIn)
{
    // workPath is read relative to the working folder; a null result falls back to the built-in
    // resource.
    QPixmap icon(workPath);
    if (icon.isNull())
        icon = QPixmap(builtIn);
    return icon;
}

QPixmap GraphModel::branchIcon()
{
    static const QPixmap icon = loadIcon("../../icons/branch_info.png", ":/graphLabels/branch_info.svg");
    return icon;
}

QPixmap GraphModel::tagIcon()
{
    static const QPixmap icon = loadIcon("../../icons/tag_info.png", ":/graphLabels/tag_info.svg");
    return icon;
}

int GraphModel::drawLabel(QPainter *painter, Color *color, unsigned x, const QString &text, int extra,
                          const QBrush &boxBrush, const QPixmap &icon) const
{
    const QFont font;
    painter->setFont(font);
    const QString shown = ShownText::of(text);
    // extra is 5 for branches and 4 for tags, as drawBranch and drawTag pass it.
    const int w = QFontMetrics(font).boundingRect(shown).width() + extra;
    const QPen pen(QBrush(color->opaque), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    const int left = int(x) + 1;
    painter->setPen(pen);
    painter->setBrush(boxBrush);
    // The box is w+20 wide from y 7 to 31, and a 22-pixel filled square at its left holds the
    // 20x20 icon. The text starts at x+25 on baseline 23.
    painter->drawRect(left, 7, w + 20, 24);
    painter->setPen(pen);
    painter->setBrush(QBrush(color->opaque, Qt::SolidPattern));
    painter->drawRect(left, 7, 22, 24);
    if (!icon.isNull())
        painter->drawPixmap(QRect(int(x) + 2, 9, 20, 20), icon, QRect(0, 0, 20, 20));
    painter->setPen(QPen(QBrush(Qt::black), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawText(QPoint(int(x) + 25, 23), shown);
    // The advance is w+24. labelWidth computes the same text width + extra + 24, so measured and
    // drawn labels move x by equal amounts.
    return w + 24;
}

int GraphModel::labelWidth(const QString &text, int extra) const
{
    const QFont font;
    // Cached widths hold only for the font they were measured in, so a change of default font
    // empties the cache.
    if (font != textWidthsFont) {
        textWidths.clear();
        textWidthsFont = font;
    }
    auto it = textWidths.constFind(text);
    if (it == textWidths.constEnd())
        it = textWidths.insert(text, QFontMetrics(font).boundingRect(ShownText::of(text)).width());
    return it.value() + extra + 24;
}

int GraphModel::branchWidth(const QString &name) const
{
    // This measures labelText(name), the same text drawBranch draws.
    return labelWidth(CommitInfo::labelText(name), 5);
}

int GraphModel::tagWidth(const QString &name) const
{
    return labelWidth(name, 4);
}

int GraphModel::drawBranch(QPainter *painter, Color *color, unsigned x, QString name) const
{
    // A remote branch is drawn gray, by its ref: a local name with "origin" in it stays white.
    const bool remote = CommitInfo::isRemoteLabel(name);
    return drawLabel(painter, color, x, CommitInfo::labelText(name), 5, remote ? QBrush(Qt::gray) : QBrush(Qt::white),
                     branchIcon());
}

int GraphModel::drawTag(QPainter *painter, Color *color, unsigned x, QString name) const
{
    return drawLabel(painter, color, x, name, 4, QBrush(Qt::white), tagIcon());
}

void GraphModel::animate(int first, int last)
{
    // -1 for both edges means no row is visible, and the tick does nothing.
    if (first == -1 && last == -1)
        return;
    const int count = rows.size();
    const int lastFrame = CommitInfo::frameCount - 1;
    bool stepFree = true;
    // One frame step per tick; a row at the end of its play is finished and
    // the walk goes on, so the next pending row can take the step.
    auto step = [&](CommitInfo *row) {
        // A backward row counts down to 0 and any other row counts up to lastFrame. A row already
        // at its end is marked done without using the tick's single step.
        if (!row->animation || !stepFree)
            return;
        if (row->backward) {
            if (row->frame > 0) {
                --row->frame;
                stepFree = false;
            } else {
                row->animation = false;
            }
        } else {
            if (row->frame < lastFrame) {
                ++row->frame;
                stepFree = false;
            } else {
                row->animation = false;
            }
        }
    };

    const Walk walk = walkOf(first, last);
    if (forward) {
        // Rows below the visible part show their end frame at once.
        for (int r = count - 1; r >= walk.finishFrom; --r) {
            CommitInfo *row = rows.at(r);
            row->frame = row->backward ? 0 : lastFrame;
            row->animation = false;
        }
        // The trace names only the row whose shown frame moves: an idle
        // tick writes nothing.
        for (int r = walk.stepTo; r >= walk.stepFrom; --r) {
            CommitInfo *row = rows.at(r);
            const int shown = row->frame;
            step(row);
            if (row->frame != shown)
                reportMessage("debug", row->hash + " " + QString::number(r));
        }
    } else {
        // In this order no trace is written, and the finish range is not applied.
        for (int r = walk.stepFrom; r <= walk.stepTo; ++r)
            step(rows.at(r));
    }
}

GraphModel::Walk GraphModel::walkOf(int first, int last) const
{
    const int count = rows.size();
    Walk walk;
    // A negative first edge starts the walk at row 0.
    walk.stepFrom = qMax(first, 0);
    if (forward) {
        // No row at the bottom edge: every row is on screen, and the row at
        // the stand-in index would otherwise wait at frame 0 for good.
        const bool allShown = last < 0;
        // Small or missing edges widen to 10. With last -1 and 30 rows, stepTo is 9 and finishFrom
        // is 10, so every row moves. With last 20, stepTo is 19 and finishFrom is 21, so row 20
        // waits.
        if (last <= 4)
            last = 10;
        walk.stepTo = qMin(last - 1, count - 1);
        walk.finishFrom = allShown ? last : last + 1;
    } else {
        // With no row at the bottom edge (a short history) the walk runs to
        // the last row, so renewed rows still finish their backward play.
        walk.stepTo = (last < 0 || last >= count) ? count - 1 : last;
        // A backward walk finishes no row early.
        walk.finishFrom = count;
    }
    return walk;
}

bool GraphModel::hasPending() const
{
    for (const CommitInfo *row : rows)
        if (row->animation)
            return true;
    return false;
}

bool GraphModel::canMove(int first, int last) const
{
    if (first == -1 && last == -1)
        return false;
    const Walk walk = walkOf(first, last);
    for (int r = 0; r < rows.size(); ++r) {
        const bool walked = r >= walk.stepFrom && r <= walk.stepTo;
        // The forward bottom-edge row lies in neither range, so its pending animation alone gives
        // false.
        if (rows.at(r)->animation && (walked || r >= walk.finishFrom))
            return true;
    }
    return false;
}

void GraphModel::removeAnimatedBranch(CommitInfo *row, int lane, QString mode)
{
    reportMessage("debug", "GraphModel::removeAnimatedBranch");
    if (!row)
        return;
    // After row->clear(), the row is reset to idle at frame 0 before its parts are rebuilt.
    row->clear();
    row->animation = false;
    row->frame = 0;

    QStringList order;
    QString circle;
    // The walk runs from the last element to the first. Only the first circle met is kept, and it
    // is appended after all other parts.
    for (int i = row->elements.size() - 1; i >= 0; --i) {
        const QString &e = row->elements.at(i);
        if (e.contains("circle")) {
            if (circle.isEmpty())
                circle = e;
        } else {
            order.append(e);
        }
    }
    if (!circle.isEmpty())
        order.append(circle);
    // Any part at all sets the row to play backward from its last frame.
    if (!order.isEmpty()) {
        row->frame = CommitInfo::frameCount - 1;
        row->animation = true;
        row->backward = true;
    }

    // A field equals L only when it is a number.
    auto fieldIs = [](const QStringList &fields, int index, int value) {
        const QString f = fields.value(index);
        return f != "-" && !f.isEmpty() && f.toInt() == value;
    };

    int current = lane;
    for (const QString &e : std::as_const(order)) {
        // Fields are dot-separated: field 1 is the colour, and fields 2 to 4 are lane numbers or
        // "-".
        const QStringList f = e.split('.');
        bool animated = false;
        if (e.contains("line")) {
            if (mode == "rm-only-top") {
                // In "rm-only-top", a line whose field 4 is the current lane stays still; other
                // lines animate when field 2 is the current lane.
                if (fieldIs(f, 4, current))
                    animated = false;
                else
                    animated = fieldIs(f, 2, current);
            } else if (mode == "rm-line") {
                if (fieldIs(f, 4, current)) {
                    animated = true;
                } else if (fieldIs(f, 2, current)) {
                    // Following the line moves the lane. With lane 2, "line.c.2.3.-" animates and
                    // later parts are matched against lane 3.
                    animated = true;
                    current = f.value(3).toInt();
                }
            }
        } else if (mode == "rm-line") {
            // Outside "rm-line", non-line parts never animate.
            animated = fieldIs(f, 2, current);
        }

        const QString colour = f.value(1);
        auto draw = [&](int frame) {
            // A non-circle part with no "-" in field 2 or field 4 is added to no frame.
            if (e.contains("circle"))
                row->addCircle(colour, frame, f.value(2).toInt());
            else if (f.value(4) == "-")
                row->addTopLine(colour, frame, f.value(2).toInt(), f.value(3).toInt());
            else if (f.value(2) == "-")
                row->addBottomLine(colour, frame, f.value(3).toInt(), f.value(4).toInt());
        };
        if (animated) {
            // An animated part is added to every frame, and a still part once with frame -1.
            for (int i = 0; i < CommitInfo::frameCount; ++i)
                draw(i);
        } else {
            draw(-1);
        }
    }
}

void GraphModel::drawAnimatedBranch(CommitInfo *row, int lane, QString mode)
{
    Q_UNUSED(row);
    Q_UNUSED(lane);
    Q_UNUSED(mode);
    // Only writes a debug line; the row is left unchanged.
    reportMessage("debug", "GraphModel::drawAnimatedBranch");
}
