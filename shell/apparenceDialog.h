#pragma once

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QGridLayout;
class QSpinBox;

// Lets the user pick the theme and three sizes; the theme applies at the next start.
class ApparenceDialog : public QDialog {
    Q_OBJECT
public:
    ApparenceDialog();

    void load();
    void save();
    void accept() override;

    QComboBox *themeCombo = nullptr;
    QSpinBox *iconSizeSpin = nullptr;
    QSpinBox *graphSizeSpin = nullptr;
    QComboBox *graphTypeCombo = nullptr;
    QSpinBox *textDiffSizeSpin = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

private:
    QGridLayout *grid = nullptr;
};
