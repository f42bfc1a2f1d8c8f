#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

// Confirms the removal of the branch chosen in the side tree.
class RemoveBranchDialog2 : public QDialog {
    Q_OBJECT
public:
    explicit RemoveBranchDialog2(QString branchName);
    ~RemoveBranchDialog2() override;

    QString branchName;
    QCheckBox *remoteBox = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *removeButton = nullptr;

signals:
    void removeBranch(QString branchName, bool remote);

public slots:
    void removeBranchClicked();
};
