#pragma once

#include <QFont>
#include <QHash>

#include <QAbstractTableModel>
#include <QList>
#include <QPixmap>

#include "commitInfo.h"

// The history table's model: five columns over one repository's rows. The
// graph cell is one of the row's pre-drawn frames; labels are painted per request.
class GraphModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GraphModel(QObject *parent = nullptr);
    ~GraphModel() override;

    void populateData(QList<CommitInfo *> rows);
    // populateData framed by a model reset, so that views learn the new row count.
    void reload(QList<CommitInfo *> rows);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    int drawBranchTag(QPixmap *canvas, unsigned row) const;
    int drawBranch(QPainter *painter, Color *color, unsigned x, QString name) const;
    int drawTag(QPainter *painter, Color *color, unsigned x, QString name) const;

    void removeAnimatedBranch(CommitInfo *row, int lane, QString mode);
    void drawAnimatedBranch(CommitInfo *row, int lane, QString mode);

    // The row at a table row, or null for a row the model does not hold.
    CommitInfo *rowAt(int row) const { return row >= 0 && row < rows.size() ? rows.at(row) : nullptr; }

    // The label icons: "../../icons/..." from the working folder when present,
    // otherwise the client's own pictures; read once.
    static QPixmap branchIcon();
    static QPixmap tagIcon();

    QList<Color *> colors;
    // Walk order of the tick: bottom-up with a trace line per row, or top-down.
    // Each row steps in its own direction (CommitInfo::backward).
    bool forward = true;
    QList<CommitInfo *> rows;
    // Rows that left the model through populateData; the history view frees
    // those no history holds any more once the table has been reloaded.
    QList<CommitInfo *> leftRows;

    // Some row's frames are still to play.
    bool hasPending() const;
    // A tick with these edges would change some row: the row at the bottom
    // edge and rows outside the walk wait, and ticking for them is idle work.
    bool canMove(int firstVisibleRow, int lastVisibleRow) const;

public slots:
    void animate(int firstVisibleRow, int lastVisibleRow);

private:
    // The rows a tick with these edges steps (stepFrom to stepTo, in its walk
    // order) and the first of those it finishes at once (forward only).
    struct Walk {
        int stepFrom = 0;
        int stepTo = -1;
        int finishFrom = 0;
    };
    Walk walkOf(int first, int last) const;
    QPixmap labelPixmap(int row) const;
    // The pixmaps handed to the view, made once each: the view's icons keep
    // scaled copies keyed by the pixmap, so a new pixmap for every paint would
    // pile up with every repaint (every refresh of the uncommitted changes).
    mutable QHash<qint64, QPixmap> framePixmaps;
public:
    // The label pixmaps of all models, by font and names.
    static QHash<QString, QPixmap> &labelPixmaps();
private:
    QPixmap framePixmap(const QImage &frame) const;
    int drawLabel(QPainter *painter, Color *color, unsigned x, const QString &text, int extra,
                  const QBrush &boxBrush, const QPixmap &icon) const;
    // The width drawBranch or drawTag would take, without drawing: labels past
    // the canvas only push the text (a row may carry thousands).
    int branchWidth(const QString &name) const;
    int tagWidth(const QString &name) const;
    int labelWidth(const QString &text, int extra) const;
    mutable QHash<QString, int> textWidths;
    mutable QFont textWidthsFont;
};
