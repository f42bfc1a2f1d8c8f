#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// Asks for the name of a tag to create on the clicked commit.
class NewTagDialog : public QDialog {
    Q_OBJECT
public:
    NewTagDialog();
    ~NewTagDialog() override;

    QLineEdit *nameEdit = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *createButton = nullptr;

signals:
    void newTag(QString path);

public slots:
    void newTagClicked();
};
