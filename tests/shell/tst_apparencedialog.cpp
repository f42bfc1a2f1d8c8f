// The appearance dialog: its fields, the five "apparence/" keys, and keys that must not accept it.
#include "apparenceDialog.h"
#include "testSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QtTest>

using namespace TestSupport;

// Each test runs against a settings file in a temporary folder, which the dialog is pointed at
// through the QUILBERN_SETTINGS environment variable; the variable is set once and the file is
// deleted before every test, so a test that expects no stored keys cannot see those of another.
class TstApparenceDialog : public QObject {
    Q_OBJECT
    QTemporaryDir work;
    // Path of the settings file the dialog is pointed at; unwritableFileIsSaid redirects the
    // variable elsewhere and sets it back to this path when it ends.
    QString settingsPath;

    // Collects every stored key as text; an empty map is how the tests prove that nothing was
    // written.
    QMap<QString, QString> storedKeys()
    {
        QSettings settings(settingsPath, QSettings::NativeFormat);
        QMap<QString, QString> keys;
        for (const QString &key : settings.allKeys())
            keys[key] = settings.value(key).toString();
        return keys;
    }

    // Replaces the file with exactly the given keys; deleting it first keeps keys from an earlier
    // data row out of the next one.
    void store(const QMap<QString, QString> &keys)
    {
        QFile::remove(settingsPath);
        QSettings settings(settingsPath, QSettings::NativeFormat);
        // The values reach the file when settings is destroyed at the end of the method, before
        // the test builds a dialog that reads them.
        for (auto it = keys.begin(); it != keys.end(); ++it)
            settings.setValue(it.key(), it.value());
    }

    // Returns the text of the QLabel in column 0 of a row, or an empty string when the cell is
    // empty or holds another widget, so a missing label fails the comparison rather than
    // dereferencing null.
    static QString labelAt(QGridLayout *grid, int row)
    {
        QLayoutItem *item = grid->itemAtPosition(row, 0);
        auto *label = item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
        return label ? label->text() : QString();
    }

private slots:
    void initTestCase()
    {
        settingsPath = work.path() + "/settings.ini";
        qputenv("QUILBERN_SETTINGS", settingsPath.toUtf8());
    }
    // Runs before each test function and each data row, so every case starts with no settings
    // file.
    void init() { QFile::remove(settingsPath); }

    void layout()
    {
        ApparenceDialog dialog;
        QCOMPARE(dialog.windowTitle(), QString("Apparence"));
        QCOMPARE(dialog.parent(), nullptr);
        QStringList names;
        for (int i = 0; i < dialog.themeCombo->count(); ++i)
            names << dialog.themeCombo->itemText(i);
        QCOMPARE(names, QStringList({"Normal", "DarkStyle", "LightStyle", "Dark_Blue", "Light_Blue", "Dark_green",
                                     "Light_green", "Win11_Dark", "Win11_Light"}));
        QCOMPARE(dialog.themeCombo->minimumWidth(), 200);
        QCOMPARE(dialog.graphTypeCombo->count(), 0);
        for (QSpinBox *spin : {dialog.iconSizeSpin, dialog.graphSizeSpin, dialog.textDiffSizeSpin}) {
            QCOMPARE(spin->minimum(), 0);
            QCOMPARE(spin->maximum(), 99);
        }

        auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
        QVERIFY(grid);
        // Row 0 is left empty; the fields start at row 1.
        QCOMPARE(grid->itemAtPosition(0, 0), nullptr);
        QCOMPARE(labelAt(grid, 1), QString("Theme:"));
        QCOMPARE(labelAt(grid, 2), QString("Icon size:"));
        QCOMPARE(labelAt(grid, 3), QString("Graph view size:"));
        QCOMPARE(labelAt(grid, 4), QString("Type of graph:"));
        QCOMPARE(labelAt(grid, 5), QString("Text diff size:"));
        QCOMPARE(grid->itemAtPosition(1, 1)->widget(), dialog.themeCombo);
        QCOMPARE(grid->itemAtPosition(1, 1)->alignment(), Qt::AlignLeft);
        QCOMPARE(grid->itemAtPosition(2, 1)->widget(), dialog.iconSizeSpin);
        QCOMPARE(grid->itemAtPosition(3, 1)->widget(), dialog.graphSizeSpin);
        QCOMPARE(grid->itemAtPosition(4, 1)->widget(), dialog.graphTypeCombo);
        QCOMPARE(grid->itemAtPosition(5, 1)->widget(), dialog.textDiffSizeSpin);
        // The button box spans both columns of row 6, so both cells report the same widget.
        QCOMPARE(grid->itemAtPosition(6, 0)->widget(), dialog.buttonBox);
        QCOMPARE(grid->itemAtPosition(6, 1)->widget(), dialog.buttonBox);
        QCOMPARE(dialog.buttonBox->standardButtons(),
                 QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults);
    }

    // Each row gives the keys stored before the dialog opens, the theme the combo should show, and
    // the whole set of keys expected after Ok.
    void okSavesWhatWasLoaded_data()
    {
        using Keys = QMap<QString, QString>;
        QTest::addColumn<Keys>("stored");
        QTest::addColumn<QString>("shownTheme");
        QTest::addColumn<Keys>("saved");
        const Keys full{{"apparence/stylesheet", "Dark_green"},
                        {"apparence/size_icon", "12"},
                        {"apparence/graph_size", "30"},
                        {"apparence/graph_type", ""},
                        {"apparence/text_diff_size", "9"}};
        QTest::newRow("round trip") << full << "Dark_green" << full;
        // With nothing stored the combo shows its first entry, Normal, and the spin boxes their
        // minimum 0; Ok still writes all five keys.
        QTest::newRow("no settings") << Keys() << "Normal"
                                     << Keys{{"apparence/stylesheet", "Normal"},
                                             {"apparence/size_icon", "0"},
                                             {"apparence/graph_size", "0"},
                                             {"apparence/graph_type", ""},
                                             {"apparence/text_diff_size", "0"}};
        // darkstyle differs in case from DarkStyle, so the combo shows no text and an empty theme
        // is saved; 150 ends at the maximum 99, -4 at the minimum 0, x at 0, and lanes is saved as
        // empty, as the graph type combo has no entries.
        QTest::newRow("wrong case and out of range")
            << Keys{{"apparence/stylesheet", "darkstyle"},
                    {"apparence/size_icon", "150"},
                    {"apparence/graph_size", "-4"},
                    {"apparence/graph_type", "lanes"},
                    {"apparence/text_diff_size", "x"}}
            << ""
            << Keys{{"apparence/stylesheet", ""},
                    {"apparence/size_icon", "99"},
                    {"apparence/graph_size", "0"},
                    {"apparence/graph_type", ""},
                    {"apparence/text_diff_size", "0"}};
        // Keys outside apparence/ stay as they were, and Ok adds the four missing apparence keys
        // with their empty-field values.
        QTest::newRow("other keys kept") << Keys{{"tabs/selected_tab", "2"}, {"apparence/stylesheet", "Win11_Light"}}
                                         << "Win11_Light"
                                         << Keys{{"tabs/selected_tab", "2"},
                                                 {"apparence/stylesheet", "Win11_Light"},
                                                 {"apparence/size_icon", "0"},
                                                 {"apparence/graph_size", "0"},
                                                 {"apparence/graph_type", ""},
                                                 {"apparence/text_diff_size", "0"}};
    }
    void okSavesWhatWasLoaded()
    {
        using Keys = QMap<QString, QString>;
        QFETCH(Keys, stored);
        QFETCH(QString, shownTheme);
        QFETCH(Keys, saved);
        store(stored);
        ApparenceDialog dialog;
        QCOMPARE(dialog.themeCombo->currentText(), shownTheme);
        dialog.show();
        // ignoreMessage both silences the debug line that accept prints and requires it: the test
        // fails if the line never comes.
        QTest::ignoreMessage(QtDebugMsg, "[debug] ApparenceDialog::accept");
        dialog.buttonBox->button(QDialogButtonBox::Ok)->click();
        // Ok hides the dialog with the Accepted result before the file is read back.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(storedKeys(), saved);
    }

    // Cancel, closing the window and Restore Defaults each leave the file empty; only Ok writes,
    // and a dialog built afterwards loads the written values.
    void choiceIsWrittenOnOkOnly()
    {
        {
            ApparenceDialog dialog;
            dialog.show();
            dialog.themeCombo->setCurrentText("DarkStyle");
            dialog.iconSizeSpin->setValue(24);
            dialog.buttonBox->button(QDialogButtonBox::Cancel)->click();
            QVERIFY(!dialog.isVisible());
            QVERIFY(storedKeys().isEmpty());
        }
        {
            ApparenceDialog dialog;
            dialog.show();
            dialog.themeCombo->setCurrentText("DarkStyle");
            dialog.close();
            QVERIFY(storedKeys().isEmpty());
        }
        ApparenceDialog dialog;
        dialog.show();
        dialog.themeCombo->setCurrentText("DarkStyle");
        dialog.iconSizeSpin->setValue(24);
        // Restore Defaults keeps the dialog open and, as checked below, leaves both edited fields
        // and the file as they were.
        dialog.buttonBox->button(QDialogButtonBox::RestoreDefaults)->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.themeCombo->currentText(), QString("DarkStyle"));
        QCOMPARE(dialog.iconSizeSpin->value(), 24);
        QVERIFY(storedKeys().isEmpty());
        dialog.buttonBox->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(storedKeys().value("apparence/stylesheet"), QString("DarkStyle"));
        // The look changes at the next start only.
        QCOMPARE(qApp->styleSheet(), QString());
        QCOMPARE(storedKeys().value("apparence/size_icon"), QString("24"));
        // A new dialog shows the saved choice again.
        ApparenceDialog again;
        QCOMPARE(again.themeCombo->currentText(), QString("DarkStyle"));
        QCOMPARE(again.iconSizeSpin->value(), 24);
    }

    // A settings file that cannot be written (its folder is a file, as on a
    // disk that refuses it) is said, not lost without a word.
    void unwritableFileIsSaid()
    {
        // The settings file is placed under conf, which is then written as a plain file, so no
        // folder can be made to hold settings.ini.
        const QString path = work.path() + "/conf/settings.ini";
        writeFile(work.path() + "/conf", "a file\n");
        qputenv("QUILBERN_SETTINGS", path.toUtf8());
        // The guard deletes that file and restores the usual path when the test leaves, even when
        // a check fails midway, so later tests use the normal file again.
        auto back = qScopeGuard([&] {
            QFile::remove(work.path() + "/conf");
            qputenv("QUILBERN_SETTINGS", settingsPath.toUtf8());
        });
        ApparenceDialog dialog;
        dialog.show();
        dialog.themeCombo->setCurrentText("DarkStyle");
        QTest::ignoreMessage(QtDebugMsg, "[debug] ApparenceDialog::accept");
        // The failure is reported as a debug message with a [warning] prefix naming the full path;
        // both expected messages must appear for the test to pass.
        QTest::ignoreMessage(QtDebugMsg, qPrintable("[warning] The appearance not saved: the settings file " + path
                                                    + " could not be written (the disk may be full, or the file not writable)"));
        dialog.buttonBox->button(QDialogButtonBox::Ok)->click();
        // The dialog closes even though the save failed, and no file is left at the path.
        QVERIFY(!dialog.isVisible());
        QVERIFY(!QFileInfo::exists(path));
    }

    // Return or Enter anywhere must neither accept nor cancel the dialog.
    void returnPressesNoButton_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("key");
        // Seven focus targets times two keys give fourteen rows; "dialog" matches no branch in the
        // test, so the key goes to the dialog itself.
        for (const char *target : {"theme", "icon size", "text diff size", "Ok", "Cancel", "Restore", "dialog"}) {
            QTest::newRow(qPrintable(QString(target) + " Return")) << target << int(Qt::Key_Return);
            QTest::newRow(qPrintable(QString(target) + " Enter")) << target << int(Qt::Key_Enter);
        }
    }
    void returnPressesNoButton()
    {
        QFETCH(QString, target);
        QFETCH(int, key);
        ApparenceDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // With the theme changed, an accepted dialog would write a key, so the empty file checked
        // at the end also shows nothing was saved.
        dialog.themeCombo->setCurrentText("LightStyle");
        QWidget *widget = &dialog;
        if (target == "theme")
            widget = dialog.themeCombo;
        else if (target == "icon size")
            widget = dialog.iconSizeSpin;
        else if (target == "text diff size")
            widget = dialog.textDiffSizeSpin;
        else if (target == "Ok")
            widget = dialog.buttonBox->button(QDialogButtonBox::Ok);
        else if (target == "Cancel")
            widget = dialog.buttonBox->button(QDialogButtonBox::Cancel);
        else if (target == "Restore")
            widget = dialog.buttonBox->button(QDialogButtonBox::RestoreDefaults);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key(key));
        QVERIFY(dialog.isVisible());
        // A dialog never closed keeps result 0; together with the visibility check this shows
        // neither Ok nor Cancel fired.
        QCOMPARE(dialog.result(), 0);
        QVERIFY(storedKeys().isEmpty());
    }

    // The keyboard still works: Space presses the focused button, Escape cancels.
    void keyboardStillReachesButtons()
    {
        ApparenceDialog dialog;
        dialog.show();
        dialog.themeCombo->setCurrentText("Light_Blue");
        // Space on the focused Ok button clicks it, which saves the theme and closes the dialog.
        QTest::keyClick(dialog.buttonBox->button(QDialogButtonBox::Ok), Qt::Key_Space);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(storedKeys().value("apparence/stylesheet"), QString("Light_Blue"));

        // The first dialog's file is deleted so the empty map below can show that Escape writes
        // nothing.
        QFile::remove(settingsPath);
        ApparenceDialog second;
        second.show();
        // Escape pressed inside a spin box still reaches the dialog and rejects it.
        QTest::keyClick(second.iconSizeSpin, Qt::Key_Escape);
        QVERIFY(!second.isVisible());
        QCOMPARE(second.result(), int(QDialog::Rejected));
        QVERIFY(storedKeys().isEmpty());
    }
};

QTEST_MAIN(TstApparenceDialog)
#include "tst_apparencedialog.moc"
