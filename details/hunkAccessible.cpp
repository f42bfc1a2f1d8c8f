/*
 * Gives the diff pane and the push buttons of its button group accessible interfaces through a
 * factory that Qt consults for each object. The pane's interface lists its ordinary children first
 * and then the placed buttons in placedButtons order, so child and indexOfChild must count alike.
 * Each button's interface names the pane as its parent, closing that loop.
 */
#include "hunkAccessible.h"

#include "hunkWidget.h"

#include <QAbstractButton>
#include <QButtonGroup>

namespace {
QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (className == "HunkWidget")
        return new HunkAccessible(static_cast<HunkWidget *>(object));
    if (className != "QPushButton")
        return nullptr;
    // A button of a pane's group: it stands in the table of that pane.
    auto *button = static_cast<QAbstractButton *>(object);
    // Walks up to the nearest enclosing HunkWidget. A push button outside any pane, or in a pane
    // but not of its group, gets no interface here, leaving Qt's default.
    for (QWidget *above = button->parentWidget(); above; above = above->parentWidget())
        if (auto *pane = qobject_cast<HunkWidget *>(above))
            return button->group() == pane->buttonGroup ? new HunkButtonAccessible(button, pane) : nullptr;
    return nullptr;
}
}

void HunkAccessible::install()
{
    // The static local runs the lambda on the first call only, so every later pane skips a second
    // installFactory.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

HunkAccessible::HunkAccessible(HunkWidget *pane) : QAccessibleWidget(pane, QAccessible::Pane) {}

HunkWidget *HunkAccessible::pane() const
{
    return static_cast<HunkWidget *>(widget());
}

int HunkAccessible::childCount() const
{
    return QAccessibleWidget::childCount() + int(pane()->placedButtons().size());
}

QAccessibleInterface *HunkAccessible::child(int index) const
{
    const int own = QAccessibleWidget::childCount();
    if (index < own)
        return QAccessibleWidget::child(index);
    // Indexes past the widget's own children map onto placedButtons. For example, with 2 own
    // children and three buttons, index 4 is the third button, while index 6 reads past the list
    // and value yields a null pointer.
    return QAccessible::queryAccessibleInterface(pane()->placedButtons().value(index - own));
}

int HunkAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    const int button = int(pane()->placedButtons().indexOf(qobject_cast<QAbstractButton *>(child->object())));
    if (button >= 0)
        return QAccessibleWidget::childCount() + button;
    return QAccessibleWidget::indexOfChild(child);
}

HunkButtonAccessible::HunkButtonAccessible(QWidget *button, HunkWidget *pane)
    : QAccessibleWidget(button, QAccessible::Button), pane(pane)
{
}

QAccessibleInterface *HunkButtonAccessible::parent() const
{
    // The pane is held by QPointer; once it is gone the button reports its widget parent instead.
    if (pane)
        return QAccessible::queryAccessibleInterface(pane.data());
    return QAccessibleWidget::parent();
}

QAccessible::State HunkButtonAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget()))
        state.pressed = button->isDown();
    return state;
}

QStringList HunkButtonAccessible::actionNames() const
{
    if (!widget()->isEnabled())
        return QAccessibleWidget::actionNames();
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
}

void HunkButtonAccessible::doAction(const QString &actionName)
{
    auto *button = qobject_cast<QAbstractButton *>(widget());
    if (actionName == pressAction() && button && button->isEnabled())
        button->animateClick();
    else
        QAccessibleWidget::doAction(actionName);
}
