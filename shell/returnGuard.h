#pragma once

#include <QObject>

class QDialog;

// Keeps Return and Enter from clicking a dialog's push buttons. In a QDialog
// every QPushButton is autoDefault and a button box makes its first accept
// button the default when shown, so Return would accept a dialog from any
// field. Fields that bind Return themselves (QLineEdit::returnPressed) still
// see the key first.
class ReturnGuard : public QObject {
    Q_OBJECT
public:
    // Guards the dialog and every push button it holds now; owned by the dialog.
    static ReturnGuard *install(QDialog *dialog);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ReturnGuard(QObject *parent);
};
