#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLineEdit;
class QPushButton;

// Asks for the name of a new branch at HEAD and whether to push it.
class NewBranchDialog : public QDialog {
    Q_OBJECT
public:
    explicit NewBranchDialog(QStringList branches);
    ~NewBranchDialog() override;

    QStringList branches;
    QLineEdit *nameEdit = nullptr;
    QCheckBox *remoteBox = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *createButton = nullptr;

signals:
    void newBranch(QString name, bool remote);

public slots:
    void newBranchClicked();
    void onNewNameInserted(QString name);

private:
    void onReturn();
};
