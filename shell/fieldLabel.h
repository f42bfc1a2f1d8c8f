#pragma once

#include <QString>

class QLabel;
class QWidget;

// A label that names its field: a screen reader reads the label's text as
// the field's name. Nothing drawn changes.
QLabel *fieldLabel(const QString &text, QWidget *field);
