#include "statusBar.h"

StatusBar::StatusBar() : QStatusBar(nullptr)
{
    messageLabel = new QLabel("main infos");
    progressBar = new QProgressBar();
    clearTimer = new QTimer();
    clearTimer->setInterval(5000);
    connect(clearTimer, &QTimer::timeout, this, &StatusBar::timeout);
    addWidget(messageLabel, 600);
    addWidget(progressBar, 200);
    progressBar->hide();
    show();
}

StatusBar::~StatusBar()
{
    delete clearTimer;
}

void StatusBar::displayMessage(QString type, QString text)
{
    if (type == "info")
        messageInfo(text);
    else if (type == "warning")
        messageWarning(text);
    else if (type == "critical")
        messageCritical(text);
    else if (type == "debug")
        messageDebug(text);
    else if (type == "git")
        messageGit(text);
}

void StatusBar::showMessage(Qt::GlobalColor colour, const QString &text)
{
    QPalette palette = messageLabel->palette();
    palette.setColor(messageLabel->foregroundRole(), colour);
    messageLabel->setPalette(palette);
    messageLabel->setText(text);
    clearTimer->start();
}

void StatusBar::messageInfo(QString text) { showMessage(Qt::darkBlue, text); }
void StatusBar::messageWarning(QString text) { showMessage(Qt::darkMagenta, text); }
void StatusBar::messageCritical(QString text) { showMessage(Qt::darkRed, text); }
void StatusBar::messageDebug(QString text) { showMessage(Qt::darkGreen, text); }
void StatusBar::messageGit(QString text) { showMessage(Qt::black, text); }

void StatusBar::timeout()
{
    clearTimer->stop();
    messageLabel->setText("");
}

void StatusBar::actionPercent(int percent)
{
    if (progressBar->isHidden()) {
        progressBar->show();
        progressBar->setMaximum(100);
    }
    progressBar->setValue(percent);
    if (percent == 100)
        progressBar->hide();
}
