#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

// Confirms the removal of the tag chosen in the side tree.
class RemoveTagDialog2 : public QDialog {
    Q_OBJECT
public:
    explicit RemoveTagDialog2(QString tagName);
    ~RemoveTagDialog2() override;

    QString tagName;
    QCheckBox *remoteBox = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *removeButton = nullptr;

signals:
    void removeTag(QString tagName, bool remote);

public slots:
    void removeTagClicked();
};
