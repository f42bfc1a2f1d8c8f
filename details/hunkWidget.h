#pragma once

#include <QList>
#include <QModelIndex>
#include <QString>
#include <QWidget>

class GitProcess;
class HunkItem;
class HunkModel;
class HunkView;
class QButtonGroup;
class QLabel;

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
    void addDiff(QString mode, QString diff, QString file = QString());
    void clear();

    GitProcess *gitProcess = nullptr;
    HunkModel *model = nullptr;
    QList<HunkItem *> items;
    QLabel *fileLabel = nullptr;
    QString mode;
    // The path the hunk and line actions act on.
    QString filePath;
    QButtonGroup *buttonGroup = nullptr;
    HunkView *view = nullptr;

public slots:
    // Runs a hunk or line button: stage, unstage or discard the marked rows.
    void onBtnClicked(int id);
    // Puts line buttons on the first marked row, replacing earlier ones.
    void onClicked(QModelIndex index);

private:
    // A hunk as git printed it: the table drops its header text and the
    // no-newline markers, and a patch needs both.
    struct RawHunk {
        QString header;
        int headerRow = 0;
        QStringList rows;
        QList<int> tableRows; // table row of each raw row, -1 for a marker
    };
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
    void placeButtons();
    void placeHunkButtons(const RawHunk &hunk);
    void placeLineButtons();
    void removeButtons(int row);
    void shownRows(int *first, int *last) const;

    int hunkOfRow(int row) const;
    void addButton(int row, int column, const QString &name, const QString &tip, const QString &icon);
    void setModel(HunkModel *next);
    void setColumnWidths();
    void fitColumns();
};
