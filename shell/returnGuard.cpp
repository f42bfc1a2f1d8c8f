/*
 * Installs one filter, parented to the dialog, on the dialog and on each push button it holds now,
 * after clearing their default flags. The filter swallows Return and Enter presses, so they click
 * nothing.
 */
#include "returnGuard.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

ReturnGuard::ReturnGuard(QObject *parent) : QObject(parent) {}

ReturnGuard *ReturnGuard::install(QDialog *dialog)
{
    auto *guard = new ReturnGuard(dialog);
    dialog->installEventFilter(guard);
    const auto buttons = dialog->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->installEventFilter(guard);
    }
    return guard;
}

bool ReturnGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Both keys are eaten; every other event goes on as usual.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QObject::eventFilter(watched, event);
}
