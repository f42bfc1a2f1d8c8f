/*
 * Asks to confirm removing the one tag named at construction, with a "remove on remote" box that
 * starts checked. Clicking Remove emits removeTag with that name and the box's state before the
 * dialog closes; Cancel only closes it.
 */
#include "removeTagDialog2.h"

#include "elidedLabel.h"
#include "returnGuard.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

RemoveTagDialog2::RemoveTagDialog2(QString name) : QDialog(), tagName(name)
{
    setWindowTitle("Remove Tag");
    auto *grid = new QGridLayout(this);
    grid->addWidget(ElidedLabel::naming("Are you sure to remove the tag: ", tagName), 0, 0);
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
    connect(removeButton, &QAbstractButton::clicked, this, &RemoveTagDialog2::removeTagClicked);
    connect(removeButton, &QAbstractButton::clicked, this, &QWidget::close);
    ReturnGuard::install(this);
}

RemoveTagDialog2::~RemoveTagDialog2() = default;

void RemoveTagDialog2::removeTagClicked()
{
    // The name comes from construction, not from any field, so the dialog cannot remove a tag
    // other than the one it was opened for.
    emit removeTag(tagName, remoteBox->isChecked());
}
