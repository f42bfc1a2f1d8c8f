#include "graphView.h"

#include "accessibleView.h"

#include <QHeaderView>

GraphView::GraphView(QWidget *parent) : QTableView(parent)
{
    verticalHeader()->hide();
    // The lanes are drawn for a graph column at the table's left, and the
    // animation repaints that strip: a mirrored window keeps the table as drawn.
    setLayoutDirection(Qt::LeftToRight);
    // One highlighted row: the one the details pane shows.
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the table for the next pane; the arrow keys move in it.
    setTabKeyNavigation(false);
    // A reader can put the focus on the table.
    AccessibleView::install("GraphView");
    setAccessibleName("History");
}

// Home and End go to the first and the last row, not to a row's first and last cell.
QModelIndex GraphView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if (cursorAction == MoveHome || cursorAction == MoveEnd)
        modifiers |= Qt::ControlModifier;
    return QTableView::moveCursor(cursorAction, modifiers);
}
