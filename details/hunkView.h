#pragma once

#include <QTableView>

// The diff table: whole-row selection; the selected line rows are the marked
// ones, all of them, within one hunk. It takes no drops.
class HunkView : public QTableView {
    Q_OBJECT
public:
    explicit HunkView(QWidget *parent = nullptr);

protected:
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void markSelection();
    bool marking = false;
};
