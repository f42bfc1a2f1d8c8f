#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QPointer>
#include <QWidget>

// Qt's own accessibility interface of an item view (its rows, cells and
// selection as a screen reader reads them) with the focus action added: Qt's
// has no action interface, so a reader's "grab focus" on the file trees or
// the history fails. Everything else is passed to Qt's interface unchanged.
class AccessibleView : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Makes every widget of these classes (by class name) get this interface.
    static void install(const QString &className);

    AccessibleView(QAccessibleInterface *own, QWidget *view);
    ~AccessibleView() override;

    bool isValid() const override;
    QObject *object() const override;
    QWindow *window() const override;
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(
        QAccessible::Relation match = QAccessible::AllRelations) const override;
    QAccessibleInterface *focusChild() const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString &text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    QAccessibleInterface *own;
    QPointer<QWidget> view;
};
