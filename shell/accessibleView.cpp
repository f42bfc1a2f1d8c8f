/*
 * Wraps Qt's accessibility interface for widgets whose class names were registered with install,
 * and adds a single focus action. The first install registers factory with QAccessible. Qt then
 * asks factory for each object. factory sets makingOwn, asks Qt again, and wraps the interface it
 * gets back. During that nested query factory returns nullptr, so Qt builds its default interface.
 * Every other method forwards to that inner interface.
 */
#include "accessibleView.h"

#include <QAccessible>
#include <QSet>

namespace {
QSet<QString> &wrappedClasses()
{
    // The names are shared by install and factory; they are added but never removed.
    static QSet<QString> names;
    return names;
}

// Set while Qt's own interface is made: the factory then stands aside.
bool makingOwn = false;

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    // Returning nullptr lets Qt fall back to its other factories and to its built-in interfaces.
    if (makingOwn || !object || !object->isWidgetType() || !wrappedClasses().contains(className))
        return nullptr;
    // Qt's interface for the view, as it would give it without this factory.
    makingOwn = true;
    QAccessibleInterface *own = QAccessible::queryAccessibleInterface(object);
    makingOwn = false;
    if (!own)
        return nullptr;
    // The cast holds because isWidgetType was checked above.
    return new AccessibleView(own, static_cast<QWidget *>(object));
}
}

void AccessibleView::install(const QString &className)
{
    // The static's initialiser runs only on the first call, so the factory is installed once;
    // later calls only add names.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    wrappedClasses().insert(className);
}

AccessibleView::AccessibleView(QAccessibleInterface *own, QWidget *view) : own(own), view(view) {}

AccessibleView::~AccessibleView()
{
    // Qt's interface is this one's own: it goes with it.
    if (const QAccessible::Id id = QAccessible::uniqueId(own))
        QAccessible::deleteAccessibleInterface(id);
}

bool AccessibleView::isValid() const { return own->isValid(); }
QObject *AccessibleView::object() const { return own->object(); }
QWindow *AccessibleView::window() const { return own->window(); }

QList<QPair<QAccessibleInterface *, QAccessible::Relation>> AccessibleView::relations(
    QAccessible::Relation match) const
{
    return own->relations(match);
}

QAccessibleInterface *AccessibleView::focusChild() const { return own->focusChild(); }
QAccessibleInterface *AccessibleView::childAt(int x, int y) const { return own->childAt(x, y); }
QAccessibleInterface *AccessibleView::parent() const { return own->parent(); }
QAccessibleInterface *AccessibleView::child(int index) const { return own->child(index); }
int AccessibleView::childCount() const { return own->childCount(); }
int AccessibleView::indexOfChild(const QAccessibleInterface *child) const { return own->indexOfChild(child); }
QString AccessibleView::text(QAccessible::Text t) const { return own->text(t); }
void AccessibleView::setText(QAccessible::Text t, const QString &text) { own->setText(t, text); }
QRect AccessibleView::rect() const { return own->rect(); }
QAccessible::Role AccessibleView::role() const { return own->role(); }
QAccessible::State AccessibleView::state() const { return own->state(); }

void *AccessibleView::interface_cast(QAccessible::InterfaceType type)
{
    // Action requests are answered by this object. All other interface types, such as table or
    // selection, come from Qt's interface.
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return own->interface_cast(type);
}

QStringList AccessibleView::actionNames() const
{
    // view is a QPointer and becomes null once its widget is destroyed. A widget with Qt::NoFocus
    // offers no action.
    if (!view || view->focusPolicy() == Qt::NoFocus)
        return {};
    return {setFocusAction()};
}

void AccessibleView::doAction(const QString &actionName)
{
    // The checks are repeated because the widget may have changed since the actions were listed. A
    // disabled widget is not given the focus.
    if (actionName == setFocusAction() && view && view->focusPolicy() != Qt::NoFocus && view->isEnabled())
        view->setFocus(Qt::OtherFocusReason);
}

QStringList AccessibleView::keyBindingsForAction(const QString &actionName) const
{
    Q_UNUSED(actionName);
    // The focus action has no key binding.
    return {};
}
