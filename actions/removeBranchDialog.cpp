/*
 * Lists the given branch names in a combo box above a "remove on remote" box that starts checked.
 * Clicking Remove emits removeBranch with the chosen branch and the box's state, then closes the
 * dialog; Cancel only closes it.
 */
#include "removeBranchDialog.h"

#include "fieldLabel.h"
#include "returnGuard.h"
#include "shownText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

RemoveBranchDialog::RemoveBranchDialog(QStringList branchNames) : QDialog(), branches(branchNames)
{
    setWindowTitle("Remove Branch");
    auto *grid = new QGridLayout(this);
    branchList = new QComboBox();
    branchList->setMinimumWidth(200);
    ShownText::addNames(branchList, branches);
    grid->addWidget(fieldLabel("Remove branch:", branchList), 0, 0);
    grid->addWidget(branchList, 0, 1, 1, 2);
    remoteBox = new QCheckBox("Remove on remote also");
    remoteBox->setChecked(true);
    grid->addWidget(remoteBox, 1, 0, 1, 2);
    cancelButton = new QPushButton("Cancel");
    cancelButton->setMaximumWidth(100);
    removeButton = new QPushButton("Remove");
    removeButton->setMaximumWidth(100);
    grid->addWidget(cancelButton, 3, 1, Qt::AlignRight | Qt::AlignBottom);
    grid->addWidget(removeButton, 3, 2, Qt::AlignBottom);
    connect(cancelButton, &QAbstractButton::clicked, this, &QWidget::close);
    // Connected before close, so the signal fires before the dialog shuts.
    connect(removeButton, &QAbstractButton::clicked, this, &RemoveBranchDialog::removeBranchClicked);
    connect(removeButton, &QAbstractButton::clicked, this, &QWidget::close);
    // A removal needs a click: Return removes nothing.
    ReturnGuard::install(this);
}

RemoveBranchDialog::~RemoveBranchDialog() = default;

void RemoveBranchDialog::removeBranchClicked()
{
    // Takes the current entry's item data rather than its shown text. With no entries, currentData
    // is an invalid QVariant, so the branch name arrives empty.
    emit removeBranch(branchList->currentData().toString(), remoteBox->isChecked());
}
