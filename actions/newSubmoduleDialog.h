#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// Asks for the path and URL of a new submodule.
class NewSubmoduleDialog : public QDialog {
    Q_OBJECT
public:
    NewSubmoduleDialog();
    ~NewSubmoduleDialog() override;

    QLineEdit *pathEdit = nullptr;
    QLineEdit *urlEdit = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *addButton = nullptr;

signals:
    void newSubmodule(QString url, QString path);

public slots:
    void newSubmoduleClicked();
};
