/*
 * Shows a theme combo, filled from StyleSheet::themes, and four other inputs in a grid. load fills
 * them from the settings file under the "apparence/" keys when the dialog is built. accept saves
 * them before closing; Cancel writes nothing.
 */
#include "apparenceDialog.h"

#include "fieldLabel.h"
#include "mainwindow.h"
#include "returnGuard.h"
#include "stylesheet.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QSettings>
#include <QSpinBox>

ApparenceDialog::ApparenceDialog() : QDialog(nullptr)
{
    setWindowTitle("Apparence");
    grid = new QGridLayout();

    themeCombo = new QComboBox();
    // The stored theme is this shown text, and load looks it up with findText.
    for (const auto &theme : StyleSheet::themes())
        themeCombo->addItem(theme.first);
    themeCombo->setMinimumWidth(200);

    iconSizeSpin = new QSpinBox();
    graphSizeSpin = new QSpinBox();
    graphTypeCombo = new QComboBox();
    textDiffSizeSpin = new QSpinBox();

    grid->addWidget(fieldLabel("Theme:", themeCombo), 1, 0);
    grid->addWidget(themeCombo, 1, 1, Qt::AlignLeft);
    grid->addWidget(fieldLabel("Icon size:", iconSizeSpin), 2, 0);
    grid->addWidget(iconSizeSpin, 2, 1);
    grid->addWidget(fieldLabel("Graph view size:", graphSizeSpin), 3, 0);
    grid->addWidget(graphSizeSpin, 3, 1);
    grid->addWidget(fieldLabel("Type of graph:", graphTypeCombo), 4, 0);
    grid->addWidget(graphTypeCombo, 4, 1);
    grid->addWidget(fieldLabel("Text diff size:", textDiffSizeSpin), 5, 0);
    grid->addWidget(textDiffSizeSpin, 5, 1);

    // load needs the widgets created above.
    load();

    // Restore Defaults is shown but has no effect.
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel
                                     | QDialogButtonBox::RestoreDefaults);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &ApparenceDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &ApparenceDialog::reject);
    // Rows 1 to 5 are used, so rowCount gives 6. The buttons go on row 6 and span every column
    // (-1).
    grid->addWidget(buttonBox, grid->rowCount(), 0, 1, -1);
    setLayout(grid);

    // Return in a field must not press Ok.
    ReturnGuard::install(this);
}

void ApparenceDialog::load()
{
    QSettings settings(StyleSheet::settingsFile(), QSettings::NativeFormat);
    if (settings.contains("apparence/stylesheet"))
        themeCombo->setCurrentIndex(themeCombo->findText(settings.value("apparence/stylesheet").toString()));
    if (settings.contains("apparence/size_icon"))
        iconSizeSpin->setValue(settings.value("apparence/size_icon").toInt());
    if (settings.contains("apparence/graph_size"))
        graphSizeSpin->setValue(settings.value("apparence/graph_size").toInt());
    if (settings.contains("apparence/text_diff_size"))
        textDiffSizeSpin->setValue(settings.value("apparence/text_diff_size").toInt());
    if (settings.contains("apparence/graph_type"))
        graphTypeCombo->setCurrentIndex(graphTypeCombo->findText(settings.value("apparence/graph_type").toString()));
}

void ApparenceDialog::save()
{
    // When mayWriteSettings refuses, nothing is written, and accept still closes the dialog.
    if (!mayWriteSettings(StyleSheet::settingsFile(), "The appearance"))
        return;
    QSettings settings(StyleSheet::settingsFile(), QSettings::NativeFormat);
    settings.setValue("apparence/stylesheet", themeCombo->currentText());
    // The spin values are stored as their text, for example "24", which load reads back with
    // toInt.
    settings.setValue("apparence/size_icon", iconSizeSpin->text());
    settings.setValue("apparence/graph_size", graphSizeSpin->text());
    settings.setValue("apparence/graph_type", graphTypeCombo->currentText());
    settings.setValue("apparence/text_diff_size", textDiffSizeSpin->text());
    // A write problem is only reported as a warning; the dialog closes anyway.
    const QString problem = settingsWriteFailure(settings);
    if (!problem.isEmpty())
        reportMessage("warning", QString("The appearance not saved: the settings file %1 could not be written (%2)")
                                     .arg(StyleSheet::settingsFile(), problem));
}

void ApparenceDialog::accept()
{
    // The accept is logged at debug level before saving.
    reportMessage("debug", "ApparenceDialog::accept");
    save();
    QDialog::accept();
}
