/*
 * Declares a QTableView subclass that overrides how the cursor moves on Home and End.
 */
#pragma once

#include <QTableView>

// The history table widget.
class GraphView : public QTableView {
    Q_OBJECT
public:
    explicit GraphView(QWidget *parent = nullptr);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
};
