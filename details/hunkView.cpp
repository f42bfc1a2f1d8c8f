#include "hunkView.h"

#include "hunkItem.h"
#include "hunkModel.h"

#include <QEvent>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// The hunk and line buttons (the table's index widgets) stand in their cells
// while those are in sight; a cell beyond the viewport's right edge (lines
// wider than the view, not scrolled to their ends) has its button at that
// edge instead, over the end of the text column. The last column stays empty.
class ButtonPlaces : public QStyledItemDelegate {
public:
    explicit ButtonPlaces(QTableView *view) : QStyledItemDelegate(view), view(view) {}
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override
    {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        // Room for the button columns right of this one.
        int after = 0;
        for (int c = index.column() + 1; c < index.model()->columnCount() - 1; ++c)
            after += view->columnWidth(c);
        const QRect cell = option.rect;
        const int shift = view->isRightToLeft() ? qMax(0, after - cell.left())
                                                : qMin(0, view->viewport()->width() - after - cell.left() - cell.width());
        editor->move(editor->x() + shift, editor->y());
    }

private:
    QTableView *view;
};

}

HunkView::HunkView(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setItemDelegate(new ButtonPlaces(this));
    // Tab leaves the table for its buttons and the next pane; the arrow keys move in it.
    setTabKeyNavigation(false);
}

// The item view makes the cell of a button that takes the focus the current
// one, which would select that row alone: the chosen lines would be lost
// before the button acts on them. The table leaves the current row as it is.
bool HunkView::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && object != this && object != viewport())
        return QAbstractScrollArea::eventFilter(object, event);
    return QTableView::eventFilter(object, event);
}

// With no current row the keys start on the first line: the table's own
// start, row 0, is a hunk header, which takes no keys.
// Moving up and down lands on the line's text, not on its number: the cell
// with the focus is the one a screen reader reads.
QModelIndex HunkView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if (!currentIndex().isValid() && model()) {
        for (int row = 0; row < model()->rowCount(); ++row) {
            const QModelIndex index = model()->index(row, 1);
            if (model()->flags(index) & Qt::ItemIsEnabled)
                return index;
        }
        return QModelIndex();
    }
    const QModelIndex next = QTableView::moveCursor(cursorAction, modifiers);
    const bool vertical = cursorAction == MoveUp || cursorAction == MoveDown || cursorAction == MovePageUp ||
                          cursorAction == MovePageDown;
    if (vertical && next.isValid() && next.column() != 1)
        return next.sibling(next.row(), 1);
    return next;
}

void HunkView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTableView::selectionChanged(selected, deselected);
    if (!marking)
        markSelection();
}

// The header row above a row: the hunk it belongs to.
static int headerOf(const QList<HunkItem *> &items, int row)
{
    while (row >= 0 && items.at(row)->type != HunkType::Title)
        --row;
    return row;
}

// What is highlighted is what an action takes: every selected line row, gaps
// and all, marked, the first as the first. An action covers one hunk, so a
// choice reaching into another hunk keeps only the hunk of the row just chosen.
void HunkView::markSelection()
{
    auto *hunks = qobject_cast<HunkModel *>(model());
    if (!hunks || !selectionModel())
        return;
    const QList<HunkItem *> &items = hunks->items;
    QList<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        if (index.column() == 0 && index.row() < items.size())
            rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty())
        return;
    const QModelIndex current = currentIndex();
    const int hunk = headerOf(items, current.isValid() && rows.contains(current.row()) ? current.row() : rows.first());
    QList<int> kept;
    QItemSelection dropped;
    for (int row : std::as_const(rows)) {
        if (headerOf(items, row) == hunk)
            kept.append(row);
        else
            dropped.select(hunks->index(row, 0), hunks->index(row, hunks->columnCount() - 1));
    }
    if (!dropped.isEmpty()) {
        marking = true;
        selectionModel()->select(dropped, QItemSelectionModel::Deselect);
        marking = false;
    }
    for (HunkItem *item : items) {
        item->firstSelected = false;
        item->selected = false;
    }
    for (int row : std::as_const(kept))
        items.at(row)->selected = true;
    items.at(kept.first())->firstSelected = true;
    if (marksChanged)
        marksChanged();
}

void HunkView::dragEnterEvent(QDragEnterEvent *event) { Q_UNUSED(event); }
void HunkView::dragMoveEvent(QDragMoveEvent *event) { Q_UNUSED(event); }
void HunkView::dropEvent(QDropEvent *event) { Q_UNUSED(event); }

void HunkView::updateGeometries()
{
    QTableView::updateGeometries();
    reportShownRows();
}

void HunkView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // The scroll moved the buttons along with the cells: back to their places.
    if (dx)
        updateEditorGeometries();
    reportShownRows();
}

// Placing a button lays the view out again, which would report once more.
void HunkView::reportShownRows()
{
    if (reporting || !shownRowsChanged)
        return;
    reporting = true;
    shownRowsChanged();
    reporting = false;
}
