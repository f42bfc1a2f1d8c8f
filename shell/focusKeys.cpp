/*
 * Installs an event filter, owned by the window, that handles key presses that reach the window
 * itself. Return or Enter without modifiers clicks the focused button if it is enabled and
 * visible. Ctrl+Tab and Ctrl+Shift+Tab are resent to the focused widget as Tab and Shift+Tab.
 */
#include "focusKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

FocusKeys::FocusKeys(QObject *parent) : QObject(parent) {}

FocusKeys *FocusKeys::install(QWidget *window)
{
    auto *keys = new FocusKeys(window);
    window->installEventFilter(keys);
    return keys;
}

// The window sees a key press that the part with the focus left unused.
bool FocusKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    QWidget *focused = QApplication::focusWidget();
    auto *window = qobject_cast<QWidget *>(watched);
    // Key presses are left alone when the focus is in another window, or when nothing has the
    // focus.
    if (!focused || !window || focused->window() != window)
        return QObject::eventFilter(watched, event);
    // The keypad flag is dropped, so the keypad's Enter counts as unmodified.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
        auto *button = qobject_cast<QAbstractButton *>(focused);
        if (button && button->isEnabled() && button->isVisible()) {
            button->click();
            return true;
        }
    }
    if (mods & Qt::ControlModifier && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
        // Ctrl+Shift+Tab arrives either as Backtab or as Tab with Shift; both mean going back.
        const bool back = key->key() == Qt::Key_Backtab || mods & Qt::ShiftModifier;
        QKeyEvent tab(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab,
                      back ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(focused, &tab);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
