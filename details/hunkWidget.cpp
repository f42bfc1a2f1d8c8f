#include "hunkWidget.h"

#include "byteText.h"
#include "elidedLabel.h"
#include "hunkAccessible.h"
#include "hunkItem.h"
#include "hunkModel.h"
#include "hunkView.h"
#include "gitProcess.h"
#include "linePatch.h"
#include "lossQuestion.h"
#include "mainwindow.h"
#include "shownText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QFont>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QCoreApplication>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <memory>

// The buttons bring their own light ground and room: a theme's button colours
// (dark in the dark themes) would hide the dark signs, and its padding would
// leave the narrow button columns no room for them.
static const char *buttonSheet =
    "QPushButton { background-color: #eef1f4; border: 1px solid #8a99a6; border-radius: 2px;"
    " padding: 0px; margin: 1px; min-width: 0px; min-height: 0px; }"
    "QPushButton:hover { background-color: #d5dde4; border-color: #5d8198; }"
    "QPushButton:pressed { background-color: #b9c6d1; }"
    // A line row is as high as the sign: no room above or below it.
    "QPushButton[line=\"true\"] { margin: 0px 1px; border-top: none; border-bottom: none; border-radius: 0px; }";

HunkWidget::HunkWidget(QWidget *parent) : QWidget(parent)
{
    buttonGroup = new QButtonGroup();
    mode = "commit";
    // Code reads left to right in a mirrored window too: lines, numbers and
    // buttons keep their places and their order.
    setLayoutDirection(Qt::LeftToRight);

    view = new HunkView();
    model = new HunkModel(this);
    view->setModel(model);

    setColumnWidths();
    view->setColumnWidth(1, 400);
    view->horizontalHeader()->hide();
    QFont font("Source Code Pro");
    font.setPointSize(8);
    view->setFont(font);
    view->setShowGrid(false);
    // Long lines are never cut: the table scrolls sideways instead.
    view->setTextElideMode(Qt::ElideNone);
    view->setWordWrap(false);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Compact rows: the header's own minimum would make every line 17 pixels high.
    view->verticalHeader()->setMinimumSectionSize(8);
    view->verticalHeader()->setDefaultSectionSize(8);

    view->viewport()->setStyleSheet(buttonSheet);
    view->shownRowsChanged = [this] { placeButtons(); };
    // Lines chosen by keys get their buttons as clicked ones do.
    view->marksChanged = [this] { showLineButtons(); };

    HunkAccessible::install();
    auto *grid = new QGridLayout(this);
    fileLabel = new ElidedLabel();
    grid->addWidget(fileLabel);
    grid->addWidget(view);

    connect(buttonGroup, &QButtonGroup::idClicked, this, &HunkWidget::onBtnClicked);
    connect(view, &QAbstractItemView::clicked, this, &HunkWidget::onClicked);

    addDiff("commit", QString());
}

HunkWidget::~HunkWidget()
{
    // The table is hidden and freed after this: it places or removes no more buttons.
    view->shownRowsChanged = nullptr;
    view->marksChanged = nullptr;
    // A worker reads or frees rows of its own: it ends first.
    for (QThread *worker : std::as_const(workers)) {
        worker->wait();
        delete worker;
    }
    delete buttonGroup;
}

// Narrow number and button columns; the header's minimum keeps them readable.
void HunkWidget::setColumnWidths()
{
    view->setColumnWidth(0, 5);
    view->setColumnWidth(2, 10);
    view->setColumnWidth(3, 10);
}

void HunkWidget::setGitProcess(GitProcess *process)
{
    gitProcess = process;
}

// The old model goes; its rows are the caller's to free. The view's index
// widgets go with the model change.
QList<HunkItem *> HunkWidget::setModel(HunkModel *next)
{
    HunkModel *old = model;
    model = next;
    keepFocusInTable(view->viewport());
    // The view lets go of the old model's buttons.
    placedFirst = 0;
    placedLast = -1;
    lineRow = -1;
    linePlaced = false;
    view->setModel(next);
    // A new model gives the header new sections of the default size.
    const int textWidth = view->columnWidth(1);
    setColumnWidths();
    view->setColumnWidth(1, textWidth);
    if (!old)
        return {};
    QList<HunkItem *> rows;
    rows.swap(old->items);
    old->deleteLater();
    return rows;
}

// Diffs of at least this many characters (some three thousand lines) are read
// on a worker: the window goes on meanwhile.
static const qsizetype readInWorkerChars = 128 * 1024;
// Row lists at least this long are freed on a worker.
static const qsizetype freeInWorkerRows = 20000;

void HunkWidget::addDiff(QString newMode, QString diff, QString file, QString from)
{
    ++generation;
    loading = false;
    mode = newMode;
    filePath.clear();
    movedFrom = from;
    // The label names this diff's file or none: never the one shown before.
    fileLabel->clear();
    nameFile();
    hunks.clear();
    const QFont font = HunkModel::rowFont(HunkType::Normal);
    if (diff.size() < readInWorkerChars) {
        DiffRows parsed;
        parsed.read(diff, font);
        showRows(parsed, file);
        return;
    }
    // Meanwhile nothing of the diff before stays to be acted on.
    items.clear();
    // Its rows are freed first, on the worker: their memory serves the new ones.
    const QList<HunkItem *> old = setModel(new HunkModel(this));
    if (!file.isEmpty()) {
        filePath = file;
        showFileLabel();
    }
    nameFile();
    loading = true;
    auto parsed = std::make_shared<DiffRows>();
    const int wanted = generation;
    QThread *worker = QThread::create([old, parsed, diff, font] {
        qDeleteAll(old);
        parsed->read(diff, font);
    });
    workers.append(worker);
    connect(worker, &QThread::finished, this, [this, worker, parsed, wanted, file] {
        workers.removeOne(worker);
        worker->deleteLater();
        if (wanted != generation) {
            dropRows(parsed->take());
            return;
        }
        loading = false;
        showRows(*parsed, file);
    });
    worker->start();
}

void HunkWidget::showRows(DiffRows &parsed, const QString &file)
{
    if (!parsed.filePath.isEmpty())
        filePath = parsed.filePath;
    if (!file.isEmpty())
        filePath = file;
    if (!filePath.isEmpty())
        showFileLabel();
    nameFile();
    hunks = parsed.hunks;
    items = parsed.take();
    auto *next = new HunkModel(this);
    next->populateData(items);
    // Every row 10 pixels high: as the default it costs nothing per row.
    view->verticalHeader()->setDefaultSectionSize(10);
    dropRows(setModel(next));

    fitColumns(parsed.widestLine, parsed.widestNumber);

    // A row resized while the header paints looks up its place, going over
    // every row above it: for all hunk rows at once, the header waits.
    QHeaderView *rowHeader = view->verticalHeader();
    const bool painting = rowHeader->updatesEnabled();
    rowHeader->setUpdatesEnabled(false);
    for (int row : std::as_const(parsed.headerRows))
        view->setRowHeight(row, 30);
    rowHeader->setUpdatesEnabled(painting);
    placeButtons();
}

// Freeing a hundred thousand rows takes a while: a big list goes on a worker.
void HunkWidget::dropRows(QList<HunkItem *> rows)
{
    if (rows.size() < freeInWorkerRows) {
        qDeleteAll(rows);
        return;
    }
    QThread *worker = QThread::create([rows] { qDeleteAll(rows); });
    workers.append(worker);
    connect(worker, &QThread::finished, this, [this, worker] {
        workers.removeOne(worker);
        worker->deleteLater();
    });
    worker->start();
}

// The rows in sight, with a page above and below, so that a scroll by a page
// finds its buttons in place.
void HunkWidget::shownRows(int *first, int *last) const
{
    const QHeaderView *rows = view->verticalHeader();
    const int page = qMax(1, view->viewport()->height());
    const int offset = rows->offset();
    *first = rows->logicalIndexAt(qMax(0, offset - page) - offset);
    *last = rows->logicalIndexAt(2 * page);
    if (*first < 0)
        *first = 0;
    if (*last < 0)
        *last = model->rowCount() - 1;
}

void HunkWidget::placeButtons()
{
    if (!model)
        return;
    int firstRow = 0;
    int lastRow = -1;
    if (mode.contains("uncommitted") && model->rowCount() > 0)
        shownRows(&firstRow, &lastRow);
    const auto above = [](const RawHunk &h, int row) { return h.headerRow < row; };
    const int first = int(std::lower_bound(hunks.cbegin(), hunks.cend(), firstRow, above) - hunks.cbegin());
    const int last = int(std::lower_bound(hunks.cbegin(), hunks.cend(), lastRow + 1, above) - hunks.cbegin()) - 1;
    for (int h = placedFirst; h <= placedLast; ++h)
        if (h < first || h > last)
            removeButtons(hunks.at(h).headerRow);
    for (int h = first; h <= last; ++h)
        if (h < placedFirst || h > placedLast)
            placeHunkButtons(h);
    placedFirst = first;
    placedLast = last;

    const bool lineShown = lineRow >= firstRow && lineRow <= lastRow;
    if (linePlaced && !lineShown) {
        removeButtons(lineRow);
        linePlaced = false;
    } else if (!linePlaced && lineShown) {
        placeLineButtons();
        linePlaced = true;
    }
    orderButtons();
}

// Tab goes from the table to the buttons of the rows in sight, top to bottom,
// and on to the next pane; buttons out of sight take no focus.
void HunkWidget::orderButtons()
{
    const int top = view->rowAt(0);
    int bottom = view->rowAt(view->viewport()->height() - 1);
    if (bottom < 0)
        bottom = model->rowCount() - 1;
    QList<int> rows;
    for (int h = placedFirst; h <= placedLast; ++h)
        rows.append(hunks.at(h).headerRow);
    if (linePlaced)
        rows.append(lineRow);
    std::sort(rows.begin(), rows.end());
    QWidget *before = view;
    for (int row : std::as_const(rows)) {
        for (int c = 2; c <= 3; ++c) {
            QWidget *button = view->indexWidget(model->index(row, c));
            if (!button)
                continue;
            const bool inSight = top >= 0 && row >= top && row <= bottom;
            button->setFocusPolicy(inSight ? Qt::TabFocus : Qt::NoFocus);
            if (!inSight)
                continue;
            QWidget::setTabOrder(before, button);
            before = button;
        }
    }
}

// A button that goes while it has the focus leaves it to the table, not to
// whatever follows in the window.
void HunkWidget::keepFocusInTable(const QWidget *leaving)
{
    const QWidget *focused = QApplication::focusWidget();
    if (focused && leaving && (focused == leaving || leaving->isAncestorOf(focused)))
        view->setFocus(Qt::OtherFocusReason);
}

void HunkWidget::placeHunkButtons(int h)
{
    const HunkItem *header = items.at(hunks.at(h).headerRow);
    const QString place = QString::number(header->lineNo + 1) + ";" + QString::number(header->count);
    const QString what = "hunk " + QString::number(h + 1);
    int end = header->row + 1;
    while (end < items.size() && items.at(end)->type != HunkType::Title)
        ++end;
    if (mode.contains("-staged")) {
        nameButton(addButton(header->row, 2, "minusBlock;" + place, "Unstage Hunk", ":/iconMinus.png"), "Unstage",
                   what, header->row + 1, end, false);
    } else {
        nameButton(addButton(header->row, 2, "discardBlock;" + place, "Discard Hunk", ":/iconRemove.png"),
                   "Discard", what, header->row + 1, end, false);
        nameButton(addButton(header->row, 3, "plusBlock;" + place, "Stage Hunk", ":/iconPlus.png"), "Stage", what,
                   header->row + 1, end, false);
    }
}

void HunkWidget::placeLineButtons()
{
    if (mode.contains("-staged")) {
        nameButton(addButton(lineRow, 2, "minus;" + linePlace, "Unstage", ":/iconMinus.png"), "Unstage", QString(),
                   lineRow, int(items.size()), true);
    } else {
        nameButton(addButton(lineRow, 2, "discard;" + linePlace, "Discard", ":/iconRemove.png"), "Discard",
                   QString(), lineRow, int(items.size()), true);
        nameButton(addButton(lineRow, 3, "plus;" + linePlace, "Stage", ":/iconPlus.png"), "Stage", QString(), lineRow,
                   int(items.size()), true);
    }
}

// "Stage hunk 2 of README.md (lines 3–5)", "Discard lines 7–8 of README.md";
// the description counts the lines it changes.
void HunkWidget::nameButton(QAbstractButton *button, const QString &verb, const QString &what, int fromRow,
                            int toRow, bool markedOnly)
{
    int first = -1, last = -1, added = 0, removed = 0, kept = 0;
    for (int r = fromRow; r < toRow && r < items.size(); ++r) {
        const HunkItem *row = items.at(r);
        if (row->type == HunkType::Title || row->type == HunkType::Notice) {
            if (markedOnly)
                continue;
            break;
        }
        if (markedOnly && !row->selected)
            continue;
        if (first < 0)
            first = row->lineNo;
        last = row->lineNo;
        if (row->type == HunkType::Added)
            ++added;
        else if (row->type == HunkType::Removed)
            ++removed;
        else
            ++kept;
    }
    const QString file = filePath.isEmpty() ? QString("the file") : ShownText::of(filePath);
    const QString lines = what.isEmpty() ? HunkModel::linesText(qMin(first, last), qMax(first, last))
                                         : HunkModel::hunkLines(items, fromRow - 1);
    if (what.isEmpty())
        button->setAccessibleName(verb + " " + lines + " of " + file);
    else
        button->setAccessibleName(verb + " " + what + " of " + file + " (" + lines + ")");
    QStringList counts;
    counts << QString::number(added) + " added" << QString::number(removed) + " removed";
    if (kept)
        counts << QString::number(kept) + " unchanged";
    const QString whose = what.isEmpty() ? QString("Chosen lines") : what.at(0).toUpper() + what.mid(1);
    button->setAccessibleDescription(whose + ": " + counts.join(", "));
}

void HunkWidget::removeButtons(int row)
{
    for (int c = 2; c <= 3; ++c)
        if (QWidget *button = view->indexWidget(model->index(row, c))) {
            keepFocusInTable(button);
            // The table deletes it later: until then it is neither seen nor one of the group.
            button->hide();
            if (auto *pushButton = qobject_cast<QAbstractButton *>(button))
                buttonGroup->removeButton(pushButton);
            view->setIndexWidget(model->index(row, c), nullptr);
        }
}

// Numbers and lines show whole, the text column scrolled sideways by the pixel.
void HunkWidget::fitColumns(int widestLine, int widestNumber)
{
    // The item painter's text margin, on either side.
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 2;
    if (widestNumber > 0)
        view->setColumnWidth(0, qMax(view->columnWidth(0), widestNumber + margin));
    const int textWidth = qMax(view->width() - 150, widestLine > 0 ? widestLine + margin : 0);
    if (textWidth > 0)
        view->setColumnWidth(1, textWidth);
}

// One icon object per picture for the run: a button paints a scaled copy
// that is kept by the icon's pixmap, and new icons for every diff shown (every
// refresh) would pile those up. Dropped with the application, before the
// platform that holds pixmaps goes.
static QIcon buttonIcon(const QString &file)
{
    static QHash<QString, QIcon> icons;
    static const bool cleared = [] {
        qAddPostRoutine([] { icons.clear(); });
        return true;
    }();
    Q_UNUSED(cleared);
    auto it = icons.constFind(file);
    if (it == icons.cend())
        it = icons.insert(file, QIcon(file));
    return *it;
}

QAbstractButton *HunkWidget::addButton(int row, int column, const QString &name, const QString &tip,
                           const QString &icon)
{
    auto *button = new QPushButton();
    button->setObjectName(name);
    button->setFlat(true);
    button->setToolTip(tip);
    button->setIcon(buttonIcon(icon));
    button->setIconSize(QSize(10, 10));
    // Tab reaches the buttons in sight (see orderButtons); a click leaves the
    // focus where it is.
    button->setFocusPolicy(Qt::NoFocus);
    // The row tells a hunk button its hunk.
    button->setProperty("row", row);
    button->setProperty("column", column);
    button->setProperty("line", !name.contains("Block"));
    buttonGroup->addButton(button);
    view->setIndexWidget(model->index(row, column), button);
    return button;
}

// The pane and its table are named after the file they show.
void HunkWidget::nameFile()
{
    const QString shown = filePath.isEmpty() ? QString() : ShownText::of(filePath);
    const QString moved = movedFrom.isEmpty() ? QString() : " (moved from " + ShownText::of(movedFrom) + ")";
    setAccessibleName(shown.isEmpty() ? QString("Diff") : "Diff of " + shown + moved);
    view->setAccessibleName(shown.isEmpty() ? QString("Diff lines") : "Lines of " + shown);
}

QList<QAbstractButton *> HunkWidget::placedButtons() const
{
    QList<QAbstractButton *> buttons = buttonGroup->buttons();
    std::sort(buttons.begin(), buttons.end(), [](const QAbstractButton *a, const QAbstractButton *b) {
        const int rowA = a->property("row").toInt(), rowB = b->property("row").toInt();
        return rowA != rowB ? rowA < rowB : a->property("column").toInt() < b->property("column").toInt();
    });
    return buttons;
}

// A moved file's label says where it came from, as git status does ("old -> new").
void HunkWidget::showFileLabel()
{
    const QString shown = ShownText::of(filePath);
    fileLabel->setText(movedFrom.isEmpty() ? shown : ShownText::of(movedFrom) + " -> " + shown);
}

void HunkWidget::clear()
{
    ++generation;
    loading = false;
    fileLabel->setText(QString());
    filePath.clear();
    movedFrom.clear();
    nameFile();
    items.clear();
    hunks.clear();
    dropRows(setModel(new HunkModel(this)));
}

int HunkWidget::hunkOfRow(int row) const
{
    for (int h = int(hunks.size()) - 1; h >= 0; --h)
        if (hunks.at(h).headerRow < row)
            return h;
    return -1;
}

void HunkWidget::onBtnClicked(int id)
{
    QAbstractButton *button = buttonGroup->button(id);
    if (!button)
        return;
    const QStringList parts = button->objectName().split(';');
    const QString action = parts.value(0);

    if (action.contains("Block")) {
        // The hunk is the one whose header carries this button.
        int headerRow = -1;
        bool known = false;
        const int row = button->property("row").toInt(&known);
        if (known && row >= 0 && row < items.size() && items.at(row)->type == HunkType::Title)
            headerRow = row;
        if (headerRow < 0) {
            bool ok = false;
            const int start = parts.value(1).toInt(&ok);
            for (const RawHunk &h : hunks)
                if (ok && headerRow < 0 && items.value(h.headerRow) && items.at(h.headerRow)->lineNo + 1 == start)
                    headerRow = h.headerRow;
        }
        for (HunkItem *item : items) {
            item->selected = false;
            item->firstSelected = false;
        }
        for (int r = headerRow + 1; headerRow >= 0 && r < items.size(); ++r) {
            if (items.at(r)->type == HunkType::Title)
                break;
            items.at(r)->selected = true;
            items.at(r)->firstSelected = r == headerRow + 1;
        }
    }

    // The marked rows of one hunk: the first marked row names it.
    int first = -1;
    for (int r = 0; r < items.size() && first < 0; ++r)
        if (items.at(r)->firstSelected && items.at(r)->type != HunkType::Title)
            first = r;
    for (int r = 0; r < items.size() && first < 0; ++r)
        if (items.at(r)->selected && items.at(r)->type != HunkType::Title)
            first = r;
    const int h = first < 0 ? -1 : hunkOfRow(first);
    if (h < 0)
        return;
    const RawHunk &hunk = hunks.at(h);
    QList<bool> chosen;
    for (int row : hunk.tableRows)
        chosen.append(row >= 0 && items.at(row)->selected);

    LinePatch::Mode patchMode;
    if (action.contains("plus"))
        patchMode = LinePatch::Stage;
    else if (action.contains("minus"))
        patchMode = LinePatch::Unstage;
    else if (action.contains("discard"))
        patchMode = LinePatch::Discard;
    else
        return;

    const QString file = filePath;
    if (hunk.header.startsWith("@@@")) {
        reportMessage("warning", "Nothing done for " + file +
                                     ": the file is in conflict; resolve it, then stage the whole file");
        return;
    }
    QString error;
    const QStringList lines = LinePatch::build(hunk.header, hunk.rows, chosen, patchMode, &error);
    if (lines.isEmpty()) {
        reportMessage("warning", "Nothing done for " + file + ": " + error);
        return;
    }
    if (!gitProcess)
        return;
    // The hunk goes along: git must still show it when the patch is applied.
    const QStringList shown = QStringList{hunk.header} + hunk.rows;
    if (patchMode == LinePatch::Stage) {
        gitProcess->runStageLines(file, lines, shown);
    } else if (patchMode == LinePatch::Unstage) {
        gitProcess->runUnstageLines(file, lines, shown);
    } else {
        // The edits live only in the work file: gone for good once discarded.
        QStringList lost;
        for (int i = 0; i < hunk.rows.size(); ++i)
            if (chosen.at(i) && (hunk.rows.at(i).startsWith('+') || hunk.rows.at(i).startsWith('-')))
                lost.append(ByteText::readable(hunk.rows.at(i)));
        const int all = int(lost.size());
        if (lost.size() > 12) {
            lost = lost.mid(0, 10);
            lost.append(QString("(%1 more)").arg(all - 10));
        }
        for (QString &line : lost)
            if (line.size() > 100)
                line = line.left(99) + QChar(0x2026);
        const QString what = action.contains("Block") ? "this hunk" : "the chosen lines";
        const QString text = QString("Discard %1 of %2?\n\nThe work file loses %3 changed line%4; "
                                     "this cannot be undone:\n\n%5")
                                 .arg(what, ShownText::fitted(file, fontMetrics(), 360))
                                 .arg(all)
                                 .arg(all == 1 ? "" : "s")
                                 .arg(lost.join('\n'));
        QPointer<GitProcess> git = gitProcess;
        QMessageBox *box = LossQuestion::ask(this, "Discard", "&Discard", text, [git, file, lines, shown] {
            if (git)
                git->runDiscardLines(file, lines, shown);
        });
        // A name cut to fit the question is whole in its details.
        if (ShownText::fitted(file, fontMetrics(), 360) != ShownText::of(file))
            box->setDetailedText(ShownText::of(file));
    }
}

void HunkWidget::onClicked(QModelIndex index)
{
    Q_UNUSED(index);
    showLineButtons();
}

void HunkWidget::showLineButtons()
{
    // Line buttons stand on line rows only: the hunk buttons stay.
    if (linePlaced)
        removeButtons(lineRow);
    lineRow = -1;
    linePlaced = false;
    if (!mode.contains("uncommitted"))
        return;
    int first = -1;
    int marked = 0;
    for (int r = 0; r < items.size(); ++r) {
        if (items.at(r)->selected)
            ++marked;
        if (items.at(r)->firstSelected && first < 0)
            first = r;
    }
    if (first < 0)
        return;
    lineRow = first;
    linePlace = QString::number(items.at(first)->lineNo) + ";" + QString::number(marked);
    placeButtons();
}
