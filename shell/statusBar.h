#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

// Shows each message for five seconds in the colour of its level.
class StatusBar : public QStatusBar {
    Q_OBJECT
public:
    StatusBar();
    ~StatusBar() override;

    QLabel *messageLabel = nullptr;
    QProgressBar *progressBar = nullptr;
    QTimer *clearTimer = nullptr;

public slots:
    void displayMessage(QString type, QString text);
    void messageInfo(QString text);
    void messageWarning(QString text);
    void messageCritical(QString text);
    void messageDebug(QString text);
    void messageGit(QString text);
    void timeout();
    void actionPercent(int percent);

private:
    void showMessage(Qt::GlobalColor colour, const QString &text);
};
