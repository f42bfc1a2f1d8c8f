#include "hunkWidget.h"

#include "hunkItem.h"
#include "hunkModel.h"
#include "hunkView.h"

#include <QButtonGroup>
#include <QFont>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>

HunkWidget::HunkWidget(QWidget *parent) : QWidget(parent)
{
    buttonGroup = new QButtonGroup();
    mode = "commit";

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
    // Compact rows: the header's own minimum would make every line 17 pixels high.
    view->verticalHeader()->setMinimumSectionSize(8);
    view->verticalHeader()->setDefaultSectionSize(8);

    auto *grid = new QGridLayout(this);
    fileLabel = new QLabel();
    grid->addWidget(fileLabel);
    grid->addWidget(view);

    connect(buttonGroup, &QButtonGroup::idClicked, this, &HunkWidget::onBtnClicked);
    connect(view, &QAbstractItemView::clicked, this, &HunkWidget::onClicked);

    addDiff("commit", QString());
}

HunkWidget::~HunkWidget()
{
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

// The old model goes, and with it its rows; the view's index widgets go with
// the model change.
void HunkWidget::setModel(HunkModel *next)
{
    HunkModel *old = model;
    model = next;
    view->setModel(next);
    // A new model gives the header new sections of the default size.
    const int textWidth = view->columnWidth(1);
    setColumnWidths();
    view->setColumnWidth(1, textWidth);
    if (old) {
        const QList<HunkItem *> rows = old->items;
        old->items.clear();
        old->deleteLater();
        qDeleteAll(rows);
    }
}

void HunkWidget::addDiff(QString newMode, QString diff)
{
    mode = newMode;
    const QStringList lines = diff.split('\n');
    QList<HunkItem *> rows;
    QList<HunkItem *> headers;
    HunkItem *header = nullptr;
    bool inHunks = false;
    int counter = 0;

    for (const QString &line : lines) {
        if (!inHunks) {
            if (line.startsWith("--"))
                fileLabel->setText(QString(line).remove("--- a/"));
            else if (line.startsWith("++"))
                fileLabel->setText(QString(line).remove("+++ b/"));
        }
        if (!inHunks && line.startsWith("@@"))
            inHunks = true;
        if (!inHunks)
            continue;

        if (line.startsWith("@@")) {
            // "@@ -a,b +c,d @@": the new-side start c, read with its sign.
            const QString range = line.split(' ').value(2).section(',', 0, 0);
            bool ok = false;
            const int start = range.toInt(&ok);
            counter = (ok ? qAbs(start) : 0) - 1;
            header = new HunkItem(HunkType::Title, counter, "Modification ");
            header->row = rows.size();
            headers.append(header);
            rows.append(header);
        } else if (line.startsWith('-')) {
            if (header)
                ++header->count;
            rows.append(new HunkItem(HunkType::Removed, counter + 1, line));
        } else if (line.startsWith('+')) {
            if (header)
                ++header->count;
            ++counter;
            rows.append(new HunkItem(HunkType::Added, counter, line));
        } else if (!line.isEmpty() && !line.contains("No newline at end of file")) {
            if (header)
                ++header->count;
            ++counter;
            rows.append(new HunkItem(HunkType::Normal, counter, line));
        }
    }

    items = rows;
    auto *next = new HunkModel(this);
    next->populateData(rows);
    // Every row 10 pixels high: as the default it costs nothing per row.
    view->verticalHeader()->setDefaultSectionSize(10);
    setModel(next);

    const int textWidth = view->width() - 150;
    if (textWidth > 0)
        view->setColumnWidth(1, textWidth);

    for (HunkItem *h : headers) {
        view->setRowHeight(h->row, 30);
        if (!mode.contains("uncommitted"))
            continue;
        const QString place = QString::number(h->lineNo + 1) + ";" + QString::number(h->count);
        if (mode.contains("-staged")) {
            addButton(h->row, 2, "minusBlock;" + place, "Unstage Hunk", ":/iconMinus.png");
        } else {
            addButton(h->row, 2, "discardBlock;" + place, "Discard Hunk", ":/iconRemove.png");
            addButton(h->row, 3, "plusBlock;" + place, "Stage Hunk", ":/iconPlus.png");
        }
    }
}

void HunkWidget::addButton(int row, int column, const QString &name, const QString &tip,
                           const QString &icon)
{
    auto *button = new QPushButton();
    button->setObjectName(name);
    button->setFlat(true);
    button->setToolTip(tip);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(10, 10));
    buttonGroup->addButton(button);
    view->setIndexWidget(model->index(row, column), button);
}

void HunkWidget::clear()
{
    fileLabel->setText(QString());
    items.clear();
    setModel(new HunkModel(this));
}

void HunkWidget::onBtnClicked(int id)
{
    Q_UNUSED(id);
}

void HunkWidget::onClicked(QModelIndex index)
{
    Q_UNUSED(index);
}
