/*
 * Draws a plain single-line label whose text is cut in the middle to fit the current width.
 * sizeHint asks for at most widest pixels; minimumSizeHint asks for no width. naming fits a name
 * after a question once, at creation, and keeps the question's length in keptStart so that
 * shownLine cuts only what follows it. Without a tooltip of its own, event shows the whole text
 * whenever the drawn line differs.
 */
#include "elidedLabel.h"

#include "shownText.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

ElidedLabel::ElidedLabel(const QString &text) : QLabel(text)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

ElidedLabel *ElidedLabel::naming(const QString &question, const QString &name)
{
    auto *label = new ElidedLabel();
    const QFontMetrics metrics = label->fontMetrics();
    // The name gets widest minus the question's width: a 200-pixel question leaves 360 pixels.
    const QString fitted = ShownText::fitted(name, metrics, widest - metrics.horizontalAdvance(question));
    label->setText(question + fitted);
    label->keptStart = question.size();
    // The tooltip is set only when fitting changed the shown name.
    if (fitted != ShownText::of(name))
        label->setToolTip(ShownText::tooltip(ShownText::of(name), true));
    return label;
}

QSize ElidedLabel::sizeHint() const
{
    const QSize whole = QLabel::sizeHint();
    return QSize(qMin(whole.width(), widest), whole.height());
}

QSize ElidedLabel::minimumSizeHint() const
{
    // A width of 0 lets a layout shrink the label as far as it needs.
    return QSize(0, QLabel::minimumSizeHint().height());
}

QString ElidedLabel::shownLine() const
{
    const QString start = text().left(keptStart);
    // When the kept start alone is wider than the label, room goes negative and is clamped to 0.
    const int room = contentsRect().width() - fontMetrics().horizontalAdvance(start);
    return start + fontMetrics().elidedText(text().mid(keptStart), Qt::ElideMiddle, qMax(room, 0));
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The painter starts in the application's direction, not the label's.
    painter.setLayoutDirection(layoutDirection());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), int(alignment()), shownLine());
}

bool ElidedLabel::event(QEvent *event)
{
    // A tooltip of its own says the whole text, unless the line says it already.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (shownLine() != text())
            QToolTip::showText(help->globalPos(), ShownText::tooltip(text(), true), this);
        else
            QToolTip::hideText();
        // The tooltip event is consumed whether a tip is shown or hidden.
        return true;
    }
    return QLabel::event(event);
}
