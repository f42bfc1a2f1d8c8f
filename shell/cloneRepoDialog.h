#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

// Asks for the URL, target folder, branch and submodule choice of a clone.
class CloneRepoDialog : public QDialog {
    Q_OBJECT
public:
    CloneRepoDialog();
    ~CloneRepoDialog() override;

    QLineEdit *folderEdit = nullptr;
    QComboBox *branchCombo = nullptr;
    QCheckBox *recursiveCheck = nullptr;
    QPushButton *testButton = nullptr;
    QLineEdit *urlEdit = nullptr;
    QPushButton *browseButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *cloneButton = nullptr;
    // The connection test; not running when no test is under way.
    QProcess testProcess;

signals:
    void clone(QString url, QString path, QString branch, bool recursive);
    // The connection test has ended: ok when the URL answered.
    void testFinished(bool ok);

private slots:
    void openFolder();
    void cloneRepo();
    void testRepository();
    void updateBranches();

private:
    void testDone(bool failedToStart);
    QString testedUrl;
};
