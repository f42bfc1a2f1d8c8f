#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

// Asks for the folder of a repository to create.
class NewRepoDialog : public QDialog {
    Q_OBJECT
public:
    NewRepoDialog();

    QLineEdit *folderEdit = nullptr;
    QPushButton *browseButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *createButton = nullptr;

signals:
    void newRepo(QString path);

private slots:
    void openFolder();
    void initRepo();
};
