#pragma once

#include <QList>
#include <QModelIndex>
#include <QString>
#include <QWidget>

#include "diffRows.h"

class GitProcess;
class HunkItem;
class HunkModel;
class HunkView;
class QAbstractButton;
class QButtonGroup;
class QLabel;
class QThread;

// The diff pane: the file name above a table of hunk headers and coloured
// lines, each numbered on its own side. In the uncommitted modes hunk headers
// carry buttons; a discard asks first.
class HunkWidget : public QWidget {
    Q_OBJECT
public:
    explicit HunkWidget(QWidget *parent = nullptr);
    ~HunkWidget() override;

    void setGitProcess(GitProcess *process);
    // mode: "commit", "uncommitted-unstaged" or "uncommitted-staged".
    // file: the path the actions name; when empty it is read from the diff's "---"/"+++" lines.
    // from: where a renamed or copied file came from, for its label.
    void addDiff(QString mode, QString diff, QString file = QString(), QString from = QString());
    void clear();
    // A big diff is read on a worker: until its rows are in, the table is empty.
    bool isLoading() const { return loading; }
    // No worker of the pane is reading or freeing rows.
    bool isIdle() const { return workers.isEmpty(); }

    GitProcess *gitProcess = nullptr;
    HunkModel *model = nullptr;
    QList<HunkItem *> items;
    QLabel *fileLabel = nullptr;
    QString mode;
    // The path the hunk and line actions act on.
    QString filePath;
    // The path a renamed or copied file came from; empty otherwise.
    QString movedFrom;
    QButtonGroup *buttonGroup = nullptr;
    HunkView *view = nullptr;

public slots:
    // Runs a hunk or line button: stage, unstage or discard the marked rows.
    void onBtnClicked(int id);
    // Puts line buttons on the first marked row, replacing earlier ones.
    void onClicked(QModelIndex index);

public:
    // The hunk and line buttons placed now, in table order: the pane's
    // children for a screen reader, after its label and table.
    QList<QAbstractButton *> placedButtons() const;

private:
    using RawHunk = DiffRows::Hunk;
    QList<RawHunk> hunks;

    // Buttons stand only on the rows in sight and a page either side: a file
    // of thousands of hunks would otherwise carry thousands of widgets. The
    // hunks placedFirst..placedLast have theirs; lineRow (the first marked
    // row) carries the line buttons when linePlaced.
    int placedFirst = 0;
    int placedLast = -1;
    int lineRow = -1;
    QString linePlace;
    bool linePlaced = false;
    void nameFile();
    void placeButtons();
    void placeHunkButtons(int h);
    void placeLineButtons();
    void removeButtons(int row);
    void showLineButtons();
    void orderButtons();
    void keepFocusInTable(const QWidget *leaving);
    void shownRows(int *first, int *last) const;

    // Each addDiff and clear counts one up: a diff read for an earlier one is dropped.
    int generation = 0;
    bool loading = false;
    QList<QThread *> workers;
    void showRows(DiffRows &parsed, const QString &file);
    void showFileLabel();
    void dropRows(QList<HunkItem *> rows);

    int hunkOfRow(int row) const;
    QAbstractButton *addButton(int row, int column, const QString &name, const QString &tip, const QString &icon);
    // What a reader hears of a button: what it does to which lines of which file.
    void nameButton(QAbstractButton *button, const QString &verb, const QString &what, int fromRow, int toRow,
                    bool markedOnly);
    QList<HunkItem *> setModel(HunkModel *next);
    void setColumnWidths();
    void fitColumns(int widestLine, int widestNumber);
};
