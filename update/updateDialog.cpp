/*
 * Builds the update prompt (icon, title, text, an info line and two buttons) and, in the
 * constructor, asks an update manager for the installed and offered versions to choose between an
 * offer and a nothing-to-do view. Button clicks leave as signals, and displayInfo and updateButton
 * take progress texts back into the info line and the update button.
 */
#include "updateDialog.h"

#include "mainwindow.h"
#include "updateManager.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

UpdateDialog::UpdateDialog(bool mandatory, UpdateManager *manager) : QDialog(nullptr), mandatory(mandatory)
{
    setWindowTitle("Update");
    auto *grid = new QGridLayout(this);
    setMinimumWidth(400);
    setMaximumWidth(400);
    setMaximumHeight(100);

    titleLabel = new QLabel("There is a new version available.", this);
    titleLabel->setStyleSheet("font-weight: bold");
    titleLabel->setAlignment(Qt::AlignLeft);

    textLabel = new QLabel("A new version of Quilbern is available.<br>Would you like to download and install it now?",
                           this);
    textLabel->setTextFormat(Qt::RichText);

    // Plain text, so progress and error texts passed to displayInfo are shown as written, never as
    // markup.
    infoLabel = new QLabel("-", this);
    infoLabel->setTextFormat(Qt::PlainText);
    infoLabel->setStyleSheet("font-style: italic; color: grey");

    auto *iconLabel = new QLabel(this);
    iconLabel->setPixmap(
        QPixmap(":/appIcon.png").scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    iconLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    grid->addWidget(iconLabel, 0, 0);
    grid->addWidget(titleLabel, 0, 1, Qt::AlignLeft);
    grid->addWidget(textLabel, 1, 0, 1, 2);
    grid->addWidget(infoLabel, 2, 0, 1, 2);
    grid->setColumnStretch(0, 5);
    grid->setColumnStretch(1, 80);

    buttonBox = new QDialogButtonBox(this);
    // Created without a parent; addButton places them in the button box, which owns them from then
    // on.
    notYetButton = new QPushButton(mandatory ? "Exit" : "Not yet");
    updateNowButton = new QPushButton("Update now");
    buttonBox->addButton(notYetButton, QDialogButtonBox::ActionRole);
    buttonBox->addButton(updateNowButton, QDialogButtonBox::ActionRole);
    connect(notYetButton, &QPushButton::clicked, this, &UpdateDialog::onNotYetButtonClicked);
    connect(updateNowButton, &QPushButton::clicked, this, &UpdateDialog::onUpdateNowButtonClicked);
    grid->setRowStretch(3, 1);
    grid->addWidget(buttonBox, 4, 0, 1, grid->columnCount());

    // With no manager passed or found, both versions stay 0; 0 < 0 fails, so the dialog shows
    // "Software is up-to-date" and "Version 0".
    if (!manager && MainWindow::instance())
        manager = MainWindow::instance()->updateManager;
    int installed = 0;
    int offered = 0;
    if (manager) {
        // Asked before the versions are read, so they reflect this query.
        manager->getNewRemoteVersion();
        installed = manager->localVersion;
        offered = manager->remoteVersion;
    }

    if (installed < offered) {
        // Installed 3 and offered 4 show "Version 3 -> Version 4".
        infoLabel->setText("Version " + QString::number(installed) + " -> Version " + QString::number(offered));
        // Declining here only closes the dialog, so the user is told up front.
        if (mandatory)
            textLabel->setText(textLabel->text() + "<br>This update is mandatory.");
    } else {
        updateNowButton->setEnabled(false);
        notYetButton->setText("Cancel");
        titleLabel->setText("No new version available");
        // Without a server nothing was asked: "up-to-date" would be a guess.
        if (manager && manager->updateHost.isEmpty())
            textLabel->setText("No update server is configured.");
        else
            textLabel->setText("Software is up-to-date.");
        infoLabel->setText("Version " + QString::number(installed));
    }
}

void UpdateDialog::onNotYetButtonClicked()
{
    // A mandatory dialog closes and then asks to exit; otherwise notYet is emitted before the
    // dialog closes.
    if (mandatory) {
        close();
        emit exit();
    } else {
        emit notYet();
        close();
    }
}

void UpdateDialog::onUpdateNowButtonClicked()
{
    emit update();
}

void UpdateDialog::displayInfo(QString text)
{
    infoLabel->setText(text);
    // The same text also goes to the log as an info message.
    reportMessage("info", text);
}

void UpdateDialog::updateButton(QString text)
{
    updateNowButton->setText(text);
    // Any text containing "Wait" disables the button, as "Wait..." does during a run; "Restart
    // now" and "Update now" enable it again.
    updateNowButton->setEnabled(!text.contains("Wait"));
}
