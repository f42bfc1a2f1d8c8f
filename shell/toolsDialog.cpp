/*
 * Builds the empty, parentless tools dialog with a grid that keeps minimum heights for rows 0 and
 * 3.
 */
#include "toolsDialog.h"

#include <QGridLayout>

ToolsDialog::ToolsDialog() : QDialog(nullptr)
{
    setWindowTitle("Tools");
    grid = new QGridLayout();
    grid->setRowMinimumHeight(0, 100);
    grid->setRowMinimumHeight(3, 70);
    setLayout(grid);
}
