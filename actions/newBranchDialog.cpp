/*
 * Asks for a new branch name and whether to push it, and emits newBranch when Create is clicked or
 * Return is pressed in the name field. Create is enabled only for a name without spaces that is
 * not in the list passed in.
 */
#include "newBranchDialog.h"

#include "fieldLabel.h"
#include "returnGuard.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

NewBranchDialog::NewBranchDialog(QStringList branchNames) : QDialog(), branches(branchNames)
{
    setWindowTitle("New Branch");
    auto *grid = new QGridLayout(this);
    nameEdit = new QLineEdit();
    nameEdit->setMinimumWidth(200);
    grid->addWidget(fieldLabel("New Branch name:", nameEdit), 0, 0);
    grid->addWidget(nameEdit, 0, 1, 1, 2);
    remoteBox = new QCheckBox("Push branch on remote");
    remoteBox->setChecked(true);
    grid->addWidget(remoteBox, 1, 0, 1, 2);
    cancelButton = new QPushButton("Cancel");
    cancelButton->setMaximumWidth(100);
    createButton = new QPushButton("Create");
    createButton->setMaximumWidth(100);
    grid->addWidget(cancelButton, 3, 1, Qt::AlignRight | Qt::AlignBottom);
    grid->addWidget(createButton, 3, 2, Qt::AlignBottom);
    connect(nameEdit, &QLineEdit::textChanged, this, &NewBranchDialog::onNewNameInserted);
    connect(cancelButton, &QAbstractButton::clicked, this, &QWidget::close);
    connect(createButton, &QAbstractButton::clicked, this, &NewBranchDialog::newBranchClicked);
    connect(createButton, &QAbstractButton::clicked, this, &QWidget::close);
    connect(nameEdit, &QLineEdit::returnPressed, this, &NewBranchDialog::onReturn);
    // Without this, Return would click a button even while "Create" is disabled.
    ReturnGuard::install(this);
}

NewBranchDialog::~NewBranchDialog() = default;

void NewBranchDialog::onReturn()
{
    // Return obeys the same rule as the button: while Create is disabled, Return does nothing.
    if (!createButton->isEnabled())
        return;
    newBranchClicked();
    close();
}

void NewBranchDialog::newBranchClicked()
{
    emit newBranch(nameEdit->text(), remoteBox->isChecked());
}

void NewBranchDialog::onNewNameInserted(QString name)
{
    // With "main" listed, "main" and "my branch" disable Create, while "feature" enables it.
    createButton->setEnabled(!name.contains(' ') && !branches.contains(name));
}
