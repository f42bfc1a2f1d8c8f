/*
 * Collects a clone's folder, URL, branch and recursive flag. On Clone it emits clone with them and
 * closes; the dialog is deleted on close. Test runs "git ls-remote --heads -- <url>" in
 * testProcess without blocking. Both a finish and a failed start lead to testDone, which reports
 * the result and emits testFinished. A non-empty testedUrl marks a test under way and makes
 * testDone act once per test. The destructor stops a running test.
 */
#include "cloneRepoDialog.h"

#include "fieldLabel.h"
#include "folderDialog.h"
#include "gitProcess.h"
#include "mainwindow.h"

#include <QGridLayout>
#include <QLabel>

namespace {
// No button may answer Return: the URL field's Return only ends its editing.
QPushButton *plainButton(const QString &text, int maxWidth)
{
    auto *button = new QPushButton(text);
    button->setAutoDefault(false);
    button->setDefault(false);
    // A maxWidth of 0 leaves the width unlimited.
    if (maxWidth > 0)
        button->setMaximumWidth(maxWidth);
    return button;
}
}

CloneRepoDialog::CloneRepoDialog() : QDialog(nullptr)
{
    setWindowTitle("Clone repository");
    // Both Cancel and Clone call close, so either one destroys the dialog and lets the destructor
    // end a running test.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *grid = new QGridLayout();
    setLayout(grid);
    auto *label = new QLabel("In order to clone a new repository, <br>you need to select a repository url and the "
                             "folder location on your computer.<br>"
                             "You can select the branch to align or not<br>"
                             "You can also test the connexion to the repo.");
    label->setTextFormat(Qt::RichText);
    grid->addWidget(label, 0, 0, 3, 3, Qt::AlignTop);
    grid->setRowMinimumHeight(0, 100);

    folderEdit = new QLineEdit();
    folderEdit->setMinimumWidth(150);
    branchCombo = new QComboBox();
    branchCombo->setMinimumWidth(150);
    recursiveCheck = new QCheckBox("Recursive");
    testButton = plainButton("Test", 0);
    urlEdit = new QLineEdit();
    urlEdit->setMinimumWidth(150);
    browseButton = plainButton("Browse", 0);
    cancelButton = plainButton("Cancel", 100);
    cloneButton = plainButton("Clone", 100);

    grid->addWidget(fieldLabel("Set folder:", folderEdit), 2, 0);
    grid->addWidget(folderEdit, 2, 1);
    grid->addWidget(browseButton, 2, 2);
    grid->addWidget(fieldLabel("Set Url:", urlEdit), 3, 0);
    grid->addWidget(urlEdit, 3, 1);
    grid->addWidget(testButton, 3, 2);
    grid->addWidget(fieldLabel("Branch:", branchCombo), 4, 0);
    grid->addWidget(branchCombo, 4, 1);
    grid->addWidget(recursiveCheck, 5, 1);
    grid->addWidget(cancelButton, 6, 1, Qt::AlignRight | Qt::AlignBottom);
    grid->addWidget(cloneButton, 6, 2, Qt::AlignBottom);
    grid->setRowMinimumHeight(6, 70);

    // The test's git takes its environment from GitProcess::childEnvironment.
    testProcess.setProcessEnvironment(GitProcess::childEnvironment());
    // Any finish counts as a run, whatever the exit code. Success is judged from stderr in
    // testDone.
    connect(&testProcess, &QProcess::finished, this, [this]() { testDone(false); });
    connect(&testProcess, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a failed start calls testDone here, because no finished signal follows it.
        if (error == QProcess::FailedToStart)
            testDone(true);
    });

    connect(browseButton, &QAbstractButton::clicked, this, &CloneRepoDialog::openFolder);
    connect(cancelButton, &QAbstractButton::clicked, this, &QWidget::close);
    connect(cloneButton, &QAbstractButton::clicked, this, &CloneRepoDialog::cloneRepo);
    connect(testButton, &QAbstractButton::clicked, this, &CloneRepoDialog::testRepository);
    connect(urlEdit, &QLineEdit::editingFinished, this, &CloneRepoDialog::updateBranches);
}

CloneRepoDialog::~CloneRepoDialog()
{
    // Signals are disconnected first, so that killing git cannot call testDone on a dialog being
    // destroyed.
    testProcess.disconnect(this);
    if (testProcess.state() != QProcess::NotRunning) {
        testProcess.kill();
        // The wait is at most 1000 ms.
        testProcess.waitForFinished(1000);
    }
}

void CloneRepoDialog::openFolder()
{
    const QString folder = chooseFolder(this, tr("Select folder"));
    // An empty result means the user cancelled, and the field keeps its text.
    if (!folder.isEmpty())
        folderEdit->setText(folder);
}

void CloneRepoDialog::cloneRepo()
{
    // The texts are sent as typed, untrimmed. The branch is empty when the combo has no items.
    emit clone(urlEdit->text(), folderEdit->text(), branchCombo->currentText(), recursiveCheck->isChecked());
    close();
}

void CloneRepoDialog::updateBranches()
{
    reportMessage("info", "update branches");
}

void CloneRepoDialog::testRepository()
{
    // Surrounding spaces are dropped before the checks and before git sees the URL.
    const QString url = urlEdit->text().trimmed();
    if (url.isEmpty()) {
        reportMessage("warning", "No url to test");
        return;
    }
    // A URL such as "-x" is refused here, in addition to the "--" that precedes it in git's
    // arguments.
    if (url.startsWith('-')) {
        reportMessage("warning", "Test refused: the url must not begin with \"-\"");
        return;
    }
    // Only one test runs at a time. A second request while one runs is ignored, and the button is
    // disabled meanwhile.
    if (testProcess.state() != QProcess::NotRunning)
        return;
    // testDone relies on this value, so it is set before git starts.
    testedUrl = url;
    testButton->setEnabled(false);
    testProcess.start("git", {"ls-remote", "--heads", "--", url});
    // Closing stdin means git reads end-of-file if it asks for input.
    testProcess.closeWriteChannel();
}

void CloneRepoDialog::testDone(bool failedToStart)
{
    // An empty testedUrl means this test was already reported.
    if (testedUrl.isEmpty())
        return;
    QString errors = QString::fromUtf8(testProcess.readAllStandardError()).trimmed();
    // After a failed start stderr holds nothing, so Qt's error text is reported instead.
    if (failedToStart)
        errors = testProcess.errorString();
    // The exit code is not consulted: any "fatal:" in stderr, for example from an unreachable
    // host, counts as a failure.
    const bool ok = !failedToStart && !errors.contains("fatal:");
    // The URL goes through hideCredentials before it appears in a message. It is cleared next, so
    // a late second call returns early.
    const QString url = GitProcess::hideCredentials(testedUrl);
    testedUrl.clear();
    testButton->setEnabled(true);
    if (ok)
        reportMessage("info", "Connection to " + url + " works");
    else
        reportMessage("warning", "Connection to " + url + " failed: " + GitProcess::hideCredentials(errors).replace('\n', ' '));
    emit testFinished(ok);
}
