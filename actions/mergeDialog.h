#pragma once

#include <QDialog>
#include <QStringList>

class GitProcess;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// Prepares a merge of a remote branch into the current branch (HEAD).
class MergeDialog : public QDialog {
    Q_OBJECT
public:
    MergeDialog(QStringList branches, QString current, QString selected);
    ~MergeDialog() override;

    QComboBox *sourceList = nullptr;
    QComboBox *targetList = nullptr;
    QRadioButton *theirsButton = nullptr;
    QRadioButton *noneButton = nullptr;
    QRadioButton *ourButton = nullptr;
    QCheckBox *noCommitBox = nullptr;
    QPlainTextEdit *messageEdit = nullptr;
    QLabel *infoLabel = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *mergeButton = nullptr;

    // 0 none, 1 ours, 2 theirs.
    int strategy() const;
    // The merge goes into HEAD, whatever row the menu was opened on: git is
    // asked which branch that is, and "Merge" waits for the answer.
    void readHead(GitProcess *git, const QString &repo);
    // Names the branch merged into (HEAD's, or "HEAD (detached)").
    void setTarget(const QString &target);

signals:
    void merge(QString branchName, int strategy, bool noCommit, QString desc);

public slots:
    void onNoCommit(int state);
    void onMerge();
    void onBranchChanged();

private:
    void fillSources(const QString &target, const QString &selected);
    QStringList sources;
};
