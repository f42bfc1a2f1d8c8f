/*
 * Lets the user pick a branch to merge, a strategy and a commit message, then emits merge with the
 * choice. The source list comes from the branches passed in, minus the target's origin copy. The
 * target list holds a single entry: first the given current name, later the branch git reports for
 * HEAD through readHead and setTarget. Every change of either list rewrites the message, and the
 * Merge button emits before it closes the dialog.
 */
#include "mergeDialog.h"

#include "gitProcess.h"
#include "mainwindow.h"
#include "returnGuard.h"
#include "shownText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

MergeDialog::MergeDialog(QStringList branches, QString current, QString selected) : QDialog()
{
    setWindowTitle("Merge");
    auto *grid = new QGridLayout(this);

    auto *branchBox = new QGroupBox("Branches:");
    auto *branchGrid = new QGridLayout(branchBox);
    sourceList = new QComboBox();
    sourceList->setMinimumWidth(200);
    // However long a name, the lists keep the dialog on the screen.
    sourceList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    sources = branches;
    fillSources(current, selected);
    // The box's title and the arrow say what the lists are to a sighted user
    // only. A list's name is its chosen entry to a reader: its description
    // tells what it is for.
    sourceList->setAccessibleName("Branch to merge");
    sourceList->setAccessibleDescription("Branch to merge");
    auto *arrow = new QLabel(">");
    arrow->setMaximumWidth(30);
    targetList = new QComboBox();
    targetList->setMinimumWidth(200);
    targetList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The list shows a fitted text but keeps the full name as data; currentData is what the
    // message and merge use.
    targetList->addItem(ShownText::fitted(current, targetList->fontMetrics()), current);
    targetList->setAccessibleName("Into branch");
    targetList->setAccessibleDescription("Into branch");
    branchGrid->addWidget(sourceList, 0, 0, Qt::AlignLeft);
    branchGrid->addWidget(arrow, 0, 1, Qt::AlignCenter);
    branchGrid->addWidget(targetList, 0, 2, Qt::AlignRight);
    grid->addWidget(branchBox, 0, 0, 1, 3);

    auto *strategyBox = new QGroupBox("Strategy:");
    auto *strategyGrid = new QGridLayout(strategyBox);
    theirsButton = new QRadioButton("Theirs");
    noneButton = new QRadioButton("None");
    ourButton = new QRadioButton("Our");
    // None starts checked, so strategy() starts at 0.
    noneButton->setChecked(true);
    strategyGrid->addWidget(theirsButton, 0, 0, Qt::AlignCenter);
    strategyGrid->addWidget(noneButton, 0, 1, Qt::AlignCenter);
    strategyGrid->addWidget(ourButton, 0, 2, Qt::AlignCenter);
    grid->addWidget(strategyBox, 1, 0, 1, 3);

    auto *commitBox = new QGroupBox("Commit:");
    auto *commitGrid = new QGridLayout(commitBox);
    noCommitBox = new QCheckBox("no commit");
    messageEdit = new QPlainTextEdit();
    messageEdit->setAccessibleName("Merge message");
    messageEdit->setMaximumHeight(100);
    commitGrid->addWidget(noCommitBox, 0, 0, 1, 3);
    commitGrid->addWidget(messageEdit, 1, 0, 1, 3);
    connect(noCommitBox, &QCheckBox::stateChanged, this, &MergeDialog::onNoCommit);
    grid->addWidget(commitBox, 2, 0, 1, 3);

    auto *infoBox = new QGroupBox("Info:");
    auto *infoGrid = new QGridLayout(infoBox);
    infoLabel = new QLabel();
    infoGrid->addWidget(infoLabel, 0, 0, Qt::AlignBottom);
    grid->addWidget(infoBox, 3, 0, 1, 3);

    cancelButton = new QPushButton("Cancel");
    cancelButton->setMaximumWidth(100);
    mergeButton = new QPushButton("Merge");
    mergeButton->setMaximumWidth(100);
    grid->addWidget(cancelButton, 4, 1, Qt::AlignRight | Qt::AlignBottom);
    grid->addWidget(mergeButton, 4, 2, Qt::AlignBottom);
    connect(cancelButton, &QAbstractButton::clicked, this, &QWidget::close);
    connect(mergeButton, &QAbstractButton::clicked, this, &MergeDialog::onMerge);
    // Connected after onMerge, so merge is emitted before the close.
    connect(mergeButton, &QAbstractButton::clicked, this, &QWidget::close);

    connect(sourceList, &QComboBox::currentIndexChanged, this, &MergeDialog::onBranchChanged);
    connect(targetList, &QComboBox::currentIndexChanged, this, &MergeDialog::onBranchChanged);
    // Called once by hand because the lists were filled before these connections existed.
    onBranchChanged();
    // A merge needs a click: Return in a list merges nothing.
    ReturnGuard::install(this);
}

MergeDialog::~MergeDialog() = default;

void MergeDialog::fillSources(const QString &target, const QString &selected)
{
    // Blocks currentIndexChanged while the list is cleared and refilled, so onBranchChanged never
    // runs on a half-built list.
    const QSignalBlocker quiet(sourceList);
    sourceList->clear();
    // The target's own copy on origin is no source.
    QStringList shown;
    // A target of "main" drops "origin/main" and keeps "origin/dev".
    for (const QString &b : std::as_const(sources))
        if (b != "origin/" + target)
            shown << b;
    ShownText::addNames(sourceList, shown);
    const int preselected = sourceList->findData(selected);
    // Without a match, no preselection is made.
    if (preselected >= 0)
        sourceList->setCurrentIndex(preselected);
}

void MergeDialog::setTarget(const QString &target)
{
    // The current source is passed as selected, so a new target keeps the user's pick unless it is
    // the target's own origin copy.
    fillSources(target, sourceList->currentData().toString());
    {
        const QSignalBlocker quiet(targetList);
        targetList->clear();
        targetList->addItem(ShownText::fitted(target, targetList->fontMetrics()), target);
    }
    onBranchChanged();
    // Re-enables the button that readHead disabled.
    mergeButton->setEnabled(true);
}

void MergeDialog::readHead(GitProcess *git, const QString &repo)
{
    if (!git)
        return;
    mergeButton->setEnabled(false);
    auto *request = new Request();
    request->path = repo;
    request->name = "MergeTarget";
    request->readOnly = true;
    // Exit 1 without a word: HEAD names no branch.
    request->commands = {{"symbolic-ref", "-q", "--short", "HEAD"}};
    // The dialog may be closed and deleted before git answers; the guard makes the callback do
    // nothing then.
    QPointer<MergeDialog> self(this);
    request->done = [self](Request *r) {
        if (!self)
            return;
        // -1 stands for a missing exit code and falls to the warning branch; any outcome other
        // than the two below reports the error and leaves Merge disabled.
        const int code = r->exitCodes.value(0, -1);
        // Code 0: the first output line, for example "main", becomes the target.
        if (code == 0)
            self->setTarget(r->outputs.stdoutLines(0).value(0).trimmed());
        else if (code == 1 && r->stderrs.value(0).trimmed().isEmpty())
            self->setTarget("HEAD (detached)");
        else
            reportMessage("warning", "Merge: the current branch could not be read: "
                                         + QString::fromUtf8(r->stderrs.value(0)).trimmed());
    };
    git->addRequest(request);
}

int MergeDialog::strategy() const
{
    int value = 0;
    // The checks run in order and the last checked one wins; the buttons share a group box, so at
    // most one is checked.
    if (ourButton->isChecked())
        value = 1;
    if (theirsButton->isChecked())
        value = 2;
    return value;
}

void MergeDialog::onBranchChanged()
{
    // Source "origin/dev" and target "main" give "Merge remote-tracking branch 'origin/dev' into
    // main".
    messageEdit->setPlainText("Merge remote-tracking branch '" + sourceList->currentData().toString() + "' into " +
                              targetList->currentData().toString());
}

void MergeDialog::onNoCommit(int state)
{
    // State 0 is Qt::Unchecked, so the message is editable only while a commit will be made.
    messageEdit->setEnabled(state == 0);
}

void MergeDialog::onMerge()
{
    // The message is sent as typed, even when no commit is asked and the field is greyed.
    emit merge(sourceList->currentData().toString(), strategy(), noCommitBox->isChecked(), messageEdit->toPlainText());
}
