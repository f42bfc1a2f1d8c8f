/*
 * Titles the dialog and gives it a grid with minimum heights for rows 0 and 3.
 */
#include "preferenceDialog.h"

#include <QGridLayout>

PreferenceDialog::PreferenceDialog() : QDialog(nullptr)
{
    setWindowTitle("Preferences");
    grid = new QGridLayout();
    grid->setRowMinimumHeight(0, 100);
    grid->setRowMinimumHeight(3, 70);
    setLayout(grid);
}
