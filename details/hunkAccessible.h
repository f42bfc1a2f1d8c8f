#pragma once

#include <QAccessibleWidget>
#include <QPointer>

class HunkWidget;

// The diff pane as a screen reader finds it: its label and table, then the
// hunk and line buttons in table order. The buttons stand in the table's
// cells, which Qt's table interface does not list: without this a reader
// never reaches them.
class HunkAccessible : public QAccessibleWidget {
public:
    // Makes every diff pane and its buttons get these interfaces.
    static void install();

    explicit HunkAccessible(HunkWidget *pane);
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

private:
    HunkWidget *pane() const;
};

// A hunk or line button: a push button whose parent, for a reader, is the
// diff pane that lists it.
class HunkButtonAccessible : public QAccessibleWidget {
public:
    HunkButtonAccessible(QWidget *button, HunkWidget *pane);
    QAccessibleInterface *parent() const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    QPointer<HunkWidget> pane;
};
