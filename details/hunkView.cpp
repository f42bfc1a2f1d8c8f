#include "hunkView.h"

#include "hunkItem.h"
#include "hunkModel.h"

#include <QMouseEvent>
#include <algorithm>

HunkView::HunkView(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
}

void HunkView::mousePressEvent(QMouseEvent *event)
{
    QTableView::mousePressEvent(event);
    auto *hunks = qobject_cast<HunkModel *>(model());
    if (!hunks || !selectionModel())
        return;
    QList<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        if (index.column() == 0)
            rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty())
        return;
    for (int i = 1; i < rows.size(); ++i)
        if (rows.at(i) != rows.at(i - 1) + 1)
            return;
    for (int r = 0; r < hunks->items.size(); ++r) {
        hunks->items.at(r)->firstSelected = false;
        hunks->items.at(r)->selected = rows.contains(r);
    }
    if (rows.first() < hunks->items.size())
        hunks->items.at(rows.first())->firstSelected = true;
}

void HunkView::dragEnterEvent(QDragEnterEvent *event) { Q_UNUSED(event); }
void HunkView::dragMoveEvent(QDragMoveEvent *event) { Q_UNUSED(event); }
void HunkView::dropEvent(QDropEvent *event) { Q_UNUSED(event); }
