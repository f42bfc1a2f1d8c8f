#pragma once

#include <QStyledItemDelegate>

// Draws a view's texts as ShownText shows them, the model keeping the names
// themselves; a name wider than its cell shows whole in a tooltip.
class ShownTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &locale) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
};
