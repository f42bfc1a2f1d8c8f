#pragma once

#include <QObject>

class QWidget;

// Keys that keep a keyboard user moving through a window: Ctrl+Tab and
// Ctrl+Shift+Tab go on to the next and the previous part as Tab and
// Shift+Tab do, and Return and Enter press the button that has the focus, as
// Space does. Parts that use these keys themselves see them first.
class FocusKeys : public QObject {
    Q_OBJECT
public:
    // Watches the window; owned by it.
    static FocusKeys *install(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FocusKeys(QObject *parent);
};
