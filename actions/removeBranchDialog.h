/*
 * Declares a dialog that offers a list of branch names and emits the one chosen for removal,
 * together with whether to remove it on the remote as well.
 */
#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QPushButton;

// Asks which local branch to remove, and whether on "origin" too.
class RemoveBranchDialog : public QDialog {
    Q_OBJECT
public:
    explicit RemoveBranchDialog(QStringList branches);
    ~RemoveBranchDialog() override;

    QStringList branches;
    QComboBox *branchList = nullptr;
    QCheckBox *remoteBox = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *removeButton = nullptr;

signals:
    void removeBranch(QString branchName, bool remote);

public slots:
    void removeBranchClicked();
};
