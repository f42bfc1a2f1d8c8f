#include "graphView.h"

#include <QHeaderView>

GraphView::GraphView(QWidget *parent) : QTableView(parent)
{
    verticalHeader()->hide();
}
