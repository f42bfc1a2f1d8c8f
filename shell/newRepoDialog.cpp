/*
 * Lets the user choose a folder, typed or picked with Browse, and emits newRepo with it when
 * Create is clicked or Return is pressed in the field; the dialog then closes itself. An empty
 * field only gives a warning and leaves the dialog open for another try. Because of
 * WA_DeleteOnClose, closing by Create, Cancel or the window frees the dialog, so a pointer kept to
 * it is not valid afterwards.
 */
#include "newRepoDialog.h"

#include "fieldLabel.h"
#include "folderDialog.h"
#include "mainwindow.h"

#include <QGridLayout>
#include <QLabel>

namespace {
// Return belongs to the folder field alone; a default button would create twice.
QPushButton *plainButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setMaximumWidth(100);
    return button;
}
}

NewRepoDialog::NewRepoDialog() : QDialog(nullptr)
{
    setWindowTitle("New repository");
    setAttribute(Qt::WA_DeleteOnClose);

    auto *grid = new QGridLayout();
    setLayout(grid);
    auto *label = new QLabel("In order to create a new repository, you need to select a name and the folder "
                             "location on your computer.<br>"
                             "The project will be stored locally only.<br>"
                             "If remote repository is preferred, please create one on the server and use the "
                             "'Clone' function");
    label->setTextFormat(Qt::RichText);
    grid->addWidget(label, 0, 0, 3, 3, Qt::AlignTop);
    grid->setRowMinimumHeight(0, 100);

    folderEdit = new QLineEdit();
    folderEdit->setMinimumWidth(200);
    browseButton = new QPushButton("Browse");
    browseButton->setAutoDefault(false);
    // The label is tied to the field it names, so its mnemonic or accessibility points at the
    // folder edit.
    grid->addWidget(fieldLabel("Select folder:", folderEdit), 2, 0);
    grid->addWidget(folderEdit, 2, 1);
    grid->addWidget(browseButton, 2, 2);

    cancelButton = plainButton("Cancel");
    createButton = plainButton("Create");
    grid->addWidget(cancelButton, 3, 1, Qt::AlignRight | Qt::AlignBottom);
    grid->addWidget(createButton, 3, 2, Qt::AlignBottom);
    grid->setRowMinimumHeight(3, 70);

    connect(browseButton, &QAbstractButton::clicked, this, &NewRepoDialog::openFolder);
    connect(cancelButton, &QAbstractButton::clicked, this, &QWidget::close);
    connect(createButton, &QAbstractButton::clicked, this, &NewRepoDialog::initRepo);
    // Create and Return in the field go through the same check, so both refuse an empty folder the
    // same way.
    connect(folderEdit, &QLineEdit::returnPressed, this, &NewRepoDialog::initRepo);
}

void NewRepoDialog::openFolder()
{
    const QString folder = chooseFolder(this, tr("Open Repository"));
    // Cancelling keeps what the field held.
    if (!folder.isEmpty())
        folderEdit->setText(folder);
}

void NewRepoDialog::initRepo()
{
    // Only emptiness is checked: a folder of spaces, or one that does not exist, is emitted as
    // typed.
    if (folderEdit->text().isEmpty()) {
        reportMessage("warning", "Error on new repo initialisation");
        return;
    }
    // The field's text goes out unchanged; whoever receives newRepo decides what to make of it.
    emit newRepo(folderEdit->text());
    // Emitting before closing matters: close() schedules deletion, and the text is read from
    // folderEdit first.
    close();
}
