#pragma once

#include <QTableView>

// The diff table: whole-row selection; a press marks the selected line rows.
// It takes no drops.
class HunkView : public QTableView {
    Q_OBJECT
public:
    explicit HunkView(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
