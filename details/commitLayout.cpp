#include "commitLayout.h"

#include <QTimer>

#include "commitChanges.h"
#include "detailsCache.h"
#include "fileItem.h"
#include "fileModel.h"
#include "fileView.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "hunkWidget.h"
#include "mainwindow.h"
#include "shownText.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QPushButton>

CommitLayout::CommitLayout() : QGridLayout()
{
    commitButton = new QPushButton("Commit");
    messageEdit = new QPlainTextEdit();
    messageEdit->setMaximumWidth(400);
    // Tab goes on to the Commit button: a message has no use for tab characters.
    messageEdit->setTabChangesFocus(true);
    messageEdit->setAccessibleName("Commit message");
    operationLabel = new QLabel();
    operationLabel->setTextFormat(Qt::PlainText);
    operationLabel->setWordWrap(true);
    operationLabel->setMaximumWidth(400);
    operationLabel->hide();

    filesView = new FileView(nullptr);
    filesModel = new FileModel(filesView);
    filesView->setModel(filesModel);
    // Both trees show with the pane: a show() before they have a parent maps windows of their own.
    connect(filesView, &FileView::clickedFile, this, &CommitLayout::updateDetails);

    stagedView = new FileView(nullptr);
    stagedModel = new FileModel(stagedView);
    stagedView->setModel(stagedModel);
    stagedView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A reader tells the trees apart by their names alone.
    stagedView->setAccessibleName("Staged files");
    filesView->setAccessibleName("Changed files");
    connect(stagedView, &FileView::clickedFile, this, &CommitLayout::updateStagedDetails);
    connect(stagedView, &FileView::fileSelected, filesView, &FileView::unselectFiles);
    connect(filesView, &FileView::fileSelected, stagedView, &FileView::unselectFiles);
    // Each tree takes drops from the other one only.
    stagedView->setDropSource(filesView);
    filesView->setDropSource(stagedView);

    hunkWidget = new HunkWidget(nullptr);
    // Coming into the box by keys empties the header as a click does.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now == messageEdit)
            clearDescription();
    });

    auto *inner = new QGridLayout();
    inner->addWidget(messageEdit, 0, 0, 1, 1);
    inner->addWidget(commitButton, 1, 0, 1, 1);
    inner->addWidget(operationLabel, 2, 0, 1, 1);
    addLayout(inner, 0, 0, 2, 1);
    addWidget(stagedView, 0, 1, 1, 1);
    addWidget(filesView, 1, 1, 1, 1);
    addWidget(hunkWidget, 0, 2, 2, 1);
}

CommitLayout::~CommitLayout()
{
    // Widgets never placed on a host widget have no parent to free them.
    const QList<QWidget *> parts = {messageEdit, commitButton, operationLabel, stagedView, filesView, hunkWidget};
    for (QWidget *part : parts)
        if (!part->parentWidget())
            delete part;
}

void CommitLayout::setGitProcess(GitProcess *process)
{
    gitProcess = process;
    hunkWidget->setGitProcess(process);
    if (process) {
        connect(stagedView, &FileView::runDropFiles, process, &GitProcess::runStageFiles);
        connect(filesView, &FileView::runDropFiles, process, &GitProcess::runUnstageFiles);
    }
}

void CommitLayout::showHeldUncommitted()
{
    QTimer::singleShot(100, this, [this] {
        if (!heldUncommitted)
            return;
        if (filesView->busy() || stagedView->busy()) {
            showHeldUncommitted();
            return;
        }
        displayUncommitted(heldUncommitted);
    });
}

void CommitLayout::displayCommit(CommitChanges *c)
{
    if (!c)
        return;
    heldUncommitted = nullptr;
    heldRecord.reset();
    filesView->uncommitted = false;
    stagedView->uncommitted = false;
    shownRecord = DetailsCache::hold(c);
    changes = c;
    commitButton->hide();
    operationLabel->hide();
    stagedView->hide();
    filesView->setAccessibleName("Changed files");
    // A header's bytes that are not UTF-8 (an old Latin-1 author) show as the history row shows them.
    showDescription(ShownText::bytes(c->description));

    files.clear();
    for (FileChanges *record : c->files) {
        // Cut git's prefix once: the cached record keeps the cut name.
        if (!record->prefixCut) {
            if (record->filename.startsWith("a/") || record->filename.startsWith("b/"))
                record->filename.remove(0, 2);
            record->prefixCut = true;
        }
        files.append(record);
    }
    filesModel->setFilesData(files);
    hunkWidget->addDiff("commit", QString());
}

// Slices of about this many characters, cut after a line feed.
static const int descriptionSlice = 200000;

static int sliceEnd(const QString &text, int from)
{
    if (text.size() - from <= descriptionSlice)
        return int(text.size());
    const int feed = int(text.lastIndexOf('\n', from + descriptionSlice));
    return feed >= from ? feed + 1 : from + descriptionSlice;
}

void CommitLayout::showDescription(const QString &text)
{
    const int round = ++descriptionRound;
    const int end = sliceEnd(text, 0);
    messageEdit->setPlainText(text.left(end));
    if (end < text.size())
        appendDescription(text, end, round);
}

void CommitLayout::appendDescription(const QString &text, int from, int round)
{
    QTimer::singleShot(0, this, [this, text, from, round] {
        if (round != descriptionRound)
            return;
        const int end = sliceEnd(text, from);
        QTextCursor cursor(messageEdit->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text.mid(from, end - from));
        if (end < text.size()) {
            appendDescription(text, end, round);
        } else {
            // The message as shown, not as typed: nothing to undo.
            messageEdit->document()->clearUndoRedoStacks();
            messageEdit->document()->setModified(false);
        }
    });
}

void CommitLayout::reselect(FileView *view, FileModel *model)
{
    if (view->selectedFiles.size() != 1)
        return;
    const QString &path = view->selectedFiles.first();
    for (int row = 0; row < model->rowCount(); ++row) {
        auto *item = dynamic_cast<FileItem *>(model->item(row));
        if (item && item->path == path)
            view->restoreSelection(model->index(row, 0));
    }
}

void CommitLayout::displayUncommitted(CommitChanges *c)
{
    if (!c)
        return;
    // c lives through this call whatever the pane lets go of on the way.
    const std::shared_ptr<CommitChanges> record = DetailsCache::hold(c);
    // A refresh never pulls the rows from under a press or a drag: it is shown
    // when the drag has ended (unless something newer is shown first).
    if (filesView->busy() || stagedView->busy()) {
        const bool waiting = heldUncommitted != nullptr;
        heldUncommitted = c;
        heldRecord = record;
        if (!waiting)
            showHeldUncommitted();
        return;
    }
    heldUncommitted = nullptr;
    heldRecord.reset();
    // A refresh (a file saved, the window active again) never takes the pane
    // from the commit the history highlights.
    if (MainWindow *w = MainWindow::instance(); w && w->graphLayout && !w->graphLayout->mayShowDetails("------"))
        return;
    reportMessage("debug", "CommitLayout::displayUncommitted");
    // A refresh of the uncommitted changes (a file saved, a line staged) keeps
    // the message being written; only a header is replaced.
    const QString typed = messageEdit->toPlainText();
    const bool writing = changes && filesView->uncommitted && !typed.isEmpty() && typed != changes->description;
    changes = c;
    shownRecord = record;
    if (!writing) {
        ++descriptionRound;
        messageEdit->setPlainText(c->description);
        // Only what the user types counts as edited (see runCommit).
        messageEdit->document()->setModified(false);
        // The user is about to write in the box: no header to type after.
        if (messageEdit->hasFocus())
            clearDescription();
    }
    // A note may name an author of the repository: no word of it wider than the label.
    const QString note = ShownText::words(c->note, operationLabel->fontMetrics(), 360);
    operationLabel->setText(note);
    operationLabel->setToolTip(note == ShownText::of(c->note) ? QString() : ShownText::tooltip(ShownText::of(c->note), true));
    operationLabel->setVisible(!c->note.isEmpty());
    commitButton->show();
    stagedView->show();
    filesView->setAccessibleName("Unstaged files");
    filesView->uncommitted = true;
    stagedView->uncommitted = true;

    files.clear();
    stagedFiles.clear();
    for (FileChanges *record : c->files)
        (record->staged ? stagedFiles : files).append(record);
    filesModel->setFilesData(files, [this] { reselect(filesView, filesModel); });
    stagedModel->setFilesData(stagedFiles, [this] { reselect(stagedView, stagedModel); });

    commitButton->disconnect(SIGNAL(clicked()));
    commitButton->disconnect(SIGNAL(clicked(bool)));
    if (!descriptionConnection)
        descriptionConnection = connect(messageEdit, &QPlainTextEdit::selectionChanged, this,
                                        &CommitLayout::clearDescription);
    connect(commitButton, &QPushButton::clicked, this, &CommitLayout::runCommit);
    filesView->show();

    auto show = [this](const QList<FileChanges *> &records, const QString &path, const QString &mode) {
        bool found = false;
        for (FileChanges *record : records)
            if (record->filename == path)
                found = true;
        if (!found) {
            hunkWidget->clear();
            return;
        }
        for (FileChanges *record : records)
            if (record->filename == path)
                hunkWidget->addDiff(mode, record->diffText(), record->filename, record->movedFrom);
    };
    if (filesView->selectedFiles.size() == 1)
        show(files, filesView->selectedFiles.first(), "uncommitted-unstaged");
    else if (stagedView->selectedFiles.size() == 1)
        show(stagedFiles, stagedView->selectedFiles.first(), "uncommitted-staged");
    else
        hunkWidget->clear();
}

void CommitLayout::showDiff(const QString &path, bool staged)
{
    if (path.isEmpty()) {
        hunkWidget->addDiff("commit", QString());
        return;
    }
    if (!changes) {
        hunkWidget->clear();
        return;
    }
    // The exact name: "a.c" must never show "a.cpp" or "data.c".
    FileChanges *match = nullptr;
    for (FileChanges *record : changes->files)
        if (record->filename == path && record->staged == staged)
            match = record;
    hunkWidget->clear();
    if (!match)
        return;
    if (stagedView->isHidden())
        hunkWidget->addDiff("commit", match->diffText(), match->filename, match->movedFrom);
    else
        hunkWidget->addDiff(staged ? "uncommitted-staged" : "uncommitted-unstaged", match->diffText(), match->filename,
                            match->movedFrom);
}

void CommitLayout::updateDetails(QString path)
{
    showDiff(path, false);
}

void CommitLayout::updateStagedDetails(QString path)
{
    showDiff(path, true);
}

void CommitLayout::clearDescription()
{
    if (messageEdit->toPlainText() == "Uncommited changes")
        messageEdit->clear();
}

void CommitLayout::runCommit()
{
    reportMessage("git", "CommitLayout::runCommit");
    const QString text = messageEdit->toPlainText();
    // The header is the pane's own text, not a message: git would record it.
    // A message git prepared (a merge's, a stopped rebase's) is one to commit.
    const bool header = text == "Uncommited changes" && !messageEdit->document()->isModified();
    if (text.trimmed().isEmpty() || header) {
        reportMessage("warning", "Commit refused: write a commit message first");
        return;
    }
    if (gitProcess)
        gitProcess->runCommit(text);
}

void CommitLayout::clear()
{
    ++descriptionRound;
    messageEdit->clear();
    hunkWidget->clear();
}

void CommitLayout::displayClear()
{
    heldUncommitted = nullptr;
    commitButton->hide();
    operationLabel->hide();
    stagedView->hide();
    filesView->setAccessibleName("Changed files");
    ++descriptionRound;
    messageEdit->document()->clear();
    files.clear();
    filesModel->setFilesData(files);
    // Nothing shown: no diff of a file that may no longer exist stays on screen.
    hunkWidget->addDiff("commit", QString());
    changes = nullptr;
    shownRecord.reset();
    heldRecord.reset();
}
