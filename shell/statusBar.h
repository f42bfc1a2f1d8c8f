#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

// Shows each message meant for the user for five seconds in the colour of its
// level; traces are left to the log file. A warning or an error keeps its time
// against messages of a lower level. The text is shown on one line, cut to the
// bar's width; its first lines are the tooltip, the log file has it whole.
class StatusBar : public QStatusBar {
    Q_OBJECT
public:
    StatusBar();
    ~StatusBar() override;

    QLabel *messageLabel = nullptr;
    QProgressBar *progressBar = nullptr;
    QTimer *clearTimer = nullptr;
    // What an action of the user waits for, kept until it runs; and the
    // button that stops the command it waits for.
    QLabel *waitLabel = nullptr;
    QToolButton *stopButton = nullptr;

    // The whole text of the message shown (the label holds it cut to fit).
    QString fullText() const { return shownText; }
    // What the bar and its tooltip show of a text: its first lines, and a note
    // when the rest is left to the log file (a hook may print 20,000 lines).
    static QString excerpt(const QString &text);
    static const int excerptLines = 12;
    static const int excerptChars = 2000;
    // Rank of a level: a held message gives way only to one of the same or a higher rank.
    static int levelRank(const QString &type);
    // "git" and "debug": the log file's, not the bar's.
    static bool isTrace(const QString &type);
    // A level's colour as the bar draws it on ground: itself, or moved toward
    // white or black until its contrast ratio (WCAG) reaches minContrast.
    static QColor readableOn(const QColor &colour, const QColor &ground);
    static double contrast(const QColor &a, const QColor &b);
    static constexpr double minContrast = 4.5;

signals:
    // The user pressed Stop.
    void stopRequested();

public slots:
    // An empty text takes the note away.
    void showWait(const QString &text, bool stoppable);
    void displayMessage(QString type, QString text);
    void messageInfo(QString text);
    void messageWarning(QString text);
    void messageCritical(QString text);
    void messageDebug(QString text);
    void messageGit(QString text);
    void timeout();
    void actionPercent(int percent);

private:
    void showMessage(Qt::GlobalColor colour, const QString &text, int rank);
    QString shownText;
    int shownRank = 0;
};
