#pragma once

#include <QString>
#include <functional>

class QMessageBox;
class QObject;

// The question asked before work that lives only in the work tree is dropped
// (Reset, Clean, Discard): it says what is lost; Cancel is the default and the
// escape button, so a stray Return loses nothing.
class LossQuestion {
public:
    // Shows the question; action runs only when the user presses button, and
    // only while context lives. The box frees itself when closed.
    static QMessageBox *ask(QObject *context, const QString &title, const QString &button, const QString &text,
                            const std::function<void()> &action);
};
