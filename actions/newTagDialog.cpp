/*
 * Builds a single tag-name field with Cancel and Create below. Both a Create click and Return in
 * the field emit newTag with the typed text and then close the dialog; Cancel only closes it.
 */
#include "newTagDialog.h"

#include "fieldLabel.h"
#include "returnGuard.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

NewTagDialog::NewTagDialog() : QDialog()
{
    setWindowTitle("New Tag");
    auto *grid = new QGridLayout(this);
    nameEdit = new QLineEdit();
    nameEdit->setMinimumWidth(200);
    grid->addWidget(fieldLabel("New Tag:", nameEdit), 0, 0);
    grid->addWidget(nameEdit, 0, 1, 1, 2);
    cancelButton = new QPushButton("Cancel");
    cancelButton->setMaximumWidth(100);
    createButton = new QPushButton("Create");
    createButton->setMaximumWidth(100);
    grid->addWidget(cancelButton, 3, 1, Qt::AlignRight | Qt::AlignBottom);
    grid->addWidget(createButton, 3, 2, Qt::AlignBottom);
    connect(cancelButton, &QAbstractButton::clicked, this, &QWidget::close);
    // Emitting is connected ahead of close here, and likewise for Return below, so newTag goes out
    // before the window closes.
    connect(createButton, &QAbstractButton::clicked, this, &NewTagDialog::newTagClicked);
    connect(createButton, &QAbstractButton::clicked, this, &QWidget::close);
    connect(nameEdit, &QLineEdit::returnPressed, this, &NewTagDialog::newTagClicked);
    connect(nameEdit, &QLineEdit::returnPressed, this, &QWidget::close);
    // Return acts only through the name field's own binding.
    ReturnGuard::install(this);
}

NewTagDialog::~NewTagDialog() = default;

void NewTagDialog::newTagClicked()
{
    // The text is sent as typed, untrimmed.
    emit newTag(nameEdit->text());
}
