#include "statusBar.h"

#include "shownText.h"

#include <QPainter>
#include <QSizePolicy>

#include <cmath>

namespace {

// One line of text cut with "…" to the room it is given: however long the
// message, the label asks for no width, so it never widens the window.
class OneLineLabel : public QLabel {
public:
    explicit OneLineLabel(const QString &text) : QLabel(text)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setTextFormat(Qt::PlainText);
        setWordWrap(false);
    }
    QSize sizeHint() const override { return QSize(0, fontMetrics().height() + 2); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(StatusBar::readableOn(palette().color(foregroundRole()), ground()));
        const QRect room = contentsRect();
        // No bar holds more than a couple of thousand characters: the rest is not measured.
        const QString line = text().left(2000);
        painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(line, Qt::ElideRight, room.width()));
    }

private:
    // What the text is drawn on: the label itself is clear, so the first
    // widget behind it with an opaque ground (the bar's, under a theme).
    QColor ground() const
    {
        for (const QWidget *w = this; w; w = w->parentWidget()) {
            const QColor colour = w->palette().color(QPalette::Window);
            if (colour.alpha() == 255)
                return colour;
        }
        return palette().color(QPalette::Window);
    }
};

double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

}

StatusBar::StatusBar() : QStatusBar(nullptr)
{
    messageLabel = new OneLineLabel("main infos");
    progressBar = new QProgressBar();
    progressBar->setAccessibleName("Progress of the git command");
    clearTimer = new QTimer();
    clearTimer->setInterval(5000);
    clearTimer->setTimerType(Qt::PreciseTimer);
    connect(clearTimer, &QTimer::timeout, this, &StatusBar::timeout);
    addWidget(messageLabel, 600);
    addWidget(progressBar, 200);
    progressBar->hide();
    waitLabel = new QLabel();
    waitLabel->setTextFormat(Qt::PlainText);
    stopButton = new QToolButton();
    stopButton->setText(tr("Stop"));
    stopButton->setToolTip(tr("Stop the git command the client waits for"));
    connect(stopButton, &QToolButton::clicked, this, &StatusBar::stopRequested);
    addPermanentWidget(waitLabel);
    addPermanentWidget(stopButton);
    waitLabel->hide();
    stopButton->hide();
    shownText = messageLabel->text();
    // Shown with the window that takes it: a show() without a parent maps a window of its own.
}

StatusBar::~StatusBar()
{
    delete clearTimer;
}

int StatusBar::levelRank(const QString &type)
{
    if (type == "critical")
        return 3;
    if (type == "warning")
        return 2;
    if (type == "info")
        return 1;
    return 0;
}

bool StatusBar::isTrace(const QString &type)
{
    return type == "git" || type == "debug";
}

void StatusBar::displayMessage(QString type, QString text)
{
    // Traces of the git layer and the views come by the dozen a second (every
    // animation tick writes one): they go to the log file only, never over a
    // message the user has to read.
    if (isTrace(type))
        return;
    if (type == "info")
        messageInfo(text);
    else if (type == "warning")
        messageWarning(text);
    else if (type == "critical")
        messageCritical(text);
}

void StatusBar::showMessage(Qt::GlobalColor colour, const QString &text, int rank)
{
    // A warning or an error still inside its time is not pushed out by a trace.
    const bool held = clearTimer->isActive() && shownRank >= levelRank("warning");
    if (held && rank < shownRank)
        return;
    shownRank = rank;
    QPalette palette = messageLabel->palette();
    palette.setColor(messageLabel->foregroundRole(), colour);
    messageLabel->setPalette(palette);
    shownText = text;
    const QString shown = ShownText::lines(excerpt(text));
    messageLabel->setToolTip(ShownText::tooltip(shown));
    // Line breaks become blanks: the bar has one line; the log keeps the text as it is.
    QString line = shown;
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\t'), QLatin1Char(' '));
    messageLabel->setText(line);
    clearTimer->start();
}

QString StatusBar::excerpt(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString shown;
    bool cut = false;
    for (int i = 0; i < lines.size(); ++i) {
        if (i == excerptLines || shown.size() >= excerptChars) {
            cut = true;
            break;
        }
        const QString line = lines.at(i).left(excerptChars - shown.size());
        cut = line.size() < lines.at(i).size();
        shown += (i ? "\n" : "") + line;
        if (cut)
            break;
    }
    if (cut)
        shown += QString::fromUtf8("\n… the rest is in the log file \"logfile\"");
    return shown;
}

double StatusBar::contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor StatusBar::readableOn(const QColor &colour, const QColor &ground)
{
    if (contrast(colour, ground) >= minContrast)
        return colour;
    // The level's colour taken toward white on a dark ground (black on a light
    // one) just as far as it needs: a warning stays a magenta, readable.
    const QColor target = contrast(Qt::white, ground) >= contrast(Qt::black, ground) ? QColor(Qt::white)
                                                                                      : QColor(Qt::black);
    auto mixed = [&](double t) {
        return QColor::fromRgbF(float(colour.redF() + t * (target.redF() - colour.redF())),
                                float(colour.greenF() + t * (target.greenF() - colour.greenF())),
                                float(colour.blueF() + t * (target.blueF() - colour.blueF())));
    };
    // A little beyond the bound: the colour is drawn rounded to 8 bits a channel.
    const double aim = minContrast + 0.15;
    double low = 0, high = 1;
    for (int i = 0; i < 16; ++i) {
        const double t = (low + high) / 2;
        (contrast(mixed(t), ground) >= aim ? high : low) = t;
    }
    return mixed(high);
}

void StatusBar::messageInfo(QString text) { showMessage(Qt::darkBlue, text, levelRank("info")); }
void StatusBar::messageWarning(QString text) { showMessage(Qt::darkMagenta, text, levelRank("warning")); }
void StatusBar::messageCritical(QString text) { showMessage(Qt::darkRed, text, levelRank("critical")); }
void StatusBar::messageDebug(QString text) { showMessage(Qt::darkGreen, text, levelRank("debug")); }
void StatusBar::messageGit(QString text) { showMessage(Qt::black, text, levelRank("git")); }

void StatusBar::timeout()
{
    clearTimer->stop();
    shownText.clear();
    shownRank = 0;
    messageLabel->setText("");
    messageLabel->setToolTip("");
}

void StatusBar::showWait(const QString &text, bool stoppable)
{
    waitLabel->setText(text);
    waitLabel->setVisible(!text.isEmpty());
    stopButton->setVisible(!text.isEmpty() && stoppable);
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
