#pragma once

#include <QDialog>

class QGridLayout;

// Placeholder for the program's preferences; it has no content yet.
class PreferenceDialog : public QDialog {
    Q_OBJECT
public:
    PreferenceDialog();

private:
    QGridLayout *grid = nullptr;
};
