/*
 * Asks before a destructive step with a warning box whose Cancel is both the default and the
 * escape button; the action runs only when the named destructive button closed it.
 */
#include "lossQuestion.h"

#include <QMessageBox>
#include <QPushButton>

QMessageBox *LossQuestion::ask(QObject *context, const QString &title, const QString &button, const QString &text,
                               const std::function<void()> &action)
{
    auto *box = new QMessageBox(QMessageBox::Warning, title, text);
    // The text names what a stranger may have named: never read as markup.
    box->setTextFormat(Qt::PlainText);
    QPushButton *go = box->addButton(button, QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Tied to context, so once that object is gone the action is never called.
    QObject::connect(box, &QMessageBox::finished, context, [box, go, action] {
        if (box->clickedButton() == go)
            action();
    });
    box->show();
    return box;
}
