/*
 * Creates a QLabel with the text and makes field its buddy.
 */
#include "fieldLabel.h"

#include <QLabel>

QLabel *fieldLabel(const QString &text, QWidget *field)
{
    auto *label = new QLabel(text);
    label->setBuddy(field);
    return label;
}
