#pragma once

#include <QTableView>

#include <functional>

// The diff table: whole-row selection; the selected line rows are the marked
// ones, all of them, within one hunk. It takes no drops.
class HunkView : public QTableView {
    Q_OBJECT
public:
    explicit HunkView(QWidget *parent = nullptr);

    // Called whenever the rows in sight may have changed: a scroll, a resize,
    // a new model. The pane puts its buttons on those rows only.
    std::function<void()> shownRowsChanged;
    // Called when the marks changed with the selection (a click, keys).
    std::function<void()> marksChanged;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void markSelection();
    bool marking = false;
    bool reporting = false;
    void reportShownRows();
};
