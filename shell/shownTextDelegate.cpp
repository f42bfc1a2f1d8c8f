/*
 * Shows string cells through ShownText::of while the model keeps the raw text. When that shown
 * text is wider than its cell and the model gives no tooltip of its own, the whole text appears as
 * a tooltip.
 */
#include "shownTextDelegate.h"

#include "shownText.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

QString ShownTextDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    if (value.typeId() == QMetaType::QString)
        return ShownText::of(value.toString());
    return QStyledItemDelegate::displayText(value, locale);
}

bool ShownTextDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && !index.data(Qt::ToolTipRole).isValid()) {
        const QString shown = displayText(index.data(Qt::DisplayRole), option.locale);
        // The room for text is the cell's width less the decoration's width; text exactly that
        // wide counts as fitting and gets no tooltip.
        if (option.fontMetrics.horizontalAdvance(shown) > option.rect.width() - option.decorationSize.width()) {
            QToolTip::showText(event->globalPos(), ShownText::tooltip(shown, true), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
