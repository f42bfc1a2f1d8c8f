/*
 * Builds a two-field form, path above URL, with Cancel and Add below. Clicking Add emits
 * newSubmodule with both texts and then closes the dialog, while Cancel only closes it.
 */
#include "newSubmoduleDialog.h"

#include "fieldLabel.h"
#include "returnGuard.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

NewSubmoduleDialog::NewSubmoduleDialog() : QDialog()
{
    setWindowTitle("Add a new submodule");
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel("New submodule info: "), 0, 0, 1, 3);
    pathEdit = new QLineEdit();
    urlEdit = new QLineEdit();
    grid->addWidget(fieldLabel("Path:", pathEdit), 1, 0);
    grid->addWidget(pathEdit, 1, 1, 1, 2);
    grid->addWidget(fieldLabel("Url:", urlEdit), 2, 0);
    grid->addWidget(urlEdit, 2, 1, 1, 2);
    cancelButton = new QPushButton("Cancel");
    cancelButton->setMaximumWidth(100);
    addButton = new QPushButton("Add");
    addButton->setMaximumWidth(100);
    grid->addWidget(cancelButton, 3, 1, Qt::AlignRight | Qt::AlignBottom);
    grid->addWidget(addButton, 3, 2, Qt::AlignBottom);
    connect(cancelButton, &QAbstractButton::clicked, this, &QWidget::close);
    // Connected before close, so on one click Qt runs this slot first and the signal fires before
    // the dialog closes.
    connect(addButton, &QAbstractButton::clicked, this, &NewSubmoduleDialog::newSubmoduleClicked);
    connect(addButton, &QAbstractButton::clicked, this, &QWidget::close);
    ReturnGuard::install(this);
}

NewSubmoduleDialog::~NewSubmoduleDialog() = default;

void NewSubmoduleDialog::newSubmoduleClicked()
{
    // The signal takes the URL first, though the form shows the path first.
    emit newSubmodule(urlEdit->text(), pathEdit->text());
}
