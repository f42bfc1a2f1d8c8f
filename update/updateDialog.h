#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QPushButton;
class UpdateManager;

// Offers the server's version (or says the installed one is current) and
// carries the update run's progress in its status line and action button.
class UpdateDialog : public QDialog {
    Q_OBJECT
public:
    // manager: the update object to ask; the main window's one when null.
    explicit UpdateDialog(bool mandatory = false, UpdateManager *manager = nullptr);

    QPushButton *notYetButton = nullptr;
    QPushButton *updateNowButton = nullptr;
    QLabel *titleLabel = nullptr;
    QLabel *textLabel = nullptr;
    QLabel *infoLabel = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
    bool mandatory = false;

    void displayInfo(QString text);
    void updateButton(QString text);
    void onNotYetButtonClicked();
    void onUpdateNowButtonClicked();

signals:
    void exit();
    void update();
    void notYet();
};
