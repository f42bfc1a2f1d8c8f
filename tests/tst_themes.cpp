// The compiled-in theme sheets and the loader that applies the saved theme.
#include "stylesheet.h"
#include "testSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtTest>

using namespace TestSupport;

// The offscreen platform's own notice is not about the sheet.
static bool aboutTheSheet(const QString &text)
{
    // Only messages with the platform's phrase count as unrelated to the sheet.
    return !text.contains("This plugin does not support");
}

// A missing resource gives an empty string, which the size and content checks then reject.
static QString readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

static QStringList urlsOf(const QString &sheet)
{
    QStringList urls;
    // Captures the target of each url(...), with or without quotes and spaces inside the
    // parentheses; for example url( ":/img/a.png" ) gives :/img/a.png.
    QRegularExpression re(R"(url\(\s*["']?([^"')]+)["']?\s*\))");
    for (auto it = re.globalMatch(sheet); it.hasNext();)
        urls << it.next().captured(1);
    // A sheet can name one image many times, so duplicates are dropped and the counts measure
    // distinct files.
    urls.removeDuplicates();
    return urls;
}

// The background colour of the sheet's first plain QWidget rule.
static QColor backgroundOf(const QString &sheet)
{
    // Only a QWidget rule at the start of a line matches, so selectors such as QWidget:disabled or
    // a descendant QWidget are skipped; no match gives an invalid QColor.
    QRegularExpression re(R"((^|\n)QWidget\s*\{[^}]*?background-color:\s*(#[0-9A-Fa-f]{6}))");
    return QColor(re.match(sheet).captured(2));
}

// Checks StyleSheet's theme list, each compiled-in sheet with its images, and whether load applies
// the sheet named in the settings file.
class TstThemes : public QObject {
    Q_OBJECT
    QTemporaryDir work;
    QString settingsPath;

    void storeTheme(const QVariant &name)
    {
        // The file is removed first, so an invalid QVariant leaves no file and the no key row
        // starts with no stored theme.
        QFile::remove(settingsPath);
        if (name.isValid()) {
            QSettings settings(settingsPath, QSettings::NativeFormat);
            settings.setValue("apparence/stylesheet", name);
        }
    }

    static void sheetRows()
    {
        // Shared data for the per-sheet tests: one row per theme that has a sheet path, named
        // after the theme.
        QTest::addColumn<QString>("sheetPath");
        for (const auto &theme : StyleSheet::themes())
            if (!theme.second.isEmpty())
                QTest::newRow(qPrintable(theme.first)) << theme.second;
    }

private slots:
    void initTestCase()
    {
        settingsPath = work.path() + "/settings.ini";
        qputenv("QUILBERN_SETTINGS", settingsPath.toUtf8());
    }
    // Each test starts with no application sheet, so one test's sheet cannot carry over into the
    // next.
    void init() { qApp->setStyleSheet(""); }

    void themeTable()
    {
        QStringList names;
        for (const auto &theme : StyleSheet::themes())
            names << theme.first;
        QCOMPARE(names, QStringList({"Normal", "DarkStyle", "LightStyle", "Dark_Blue", "Light_Blue", "Dark_green",
                                     "Light_green", "Win11_Dark", "Win11_Light"}));
        // The first theme, Normal, has an empty path, meaning no sheet.
        QCOMPARE(StyleSheet::themes().first().second, QString());
    }

    void sheetIsCompiledInWithEveryImage_data() { sheetRows(); }
    void sheetIsCompiledInWithEveryImage()
    {
        QFETCH(QString, sheetPath);
        QVERIFY2(QFile::exists(sheetPath), qPrintable(sheetPath));
        const QString sheet = readAll(sheetPath);
        // More than 1000 characters and at least ten distinct images, so a cut-off or nearly empty
        // sheet fails.
        QVERIFY(sheet.size() > 1000);
        const QStringList urls = urlsOf(sheet);
        QVERIFY(urls.size() >= 10);
        for (const QString &url : urls) {
            // Every image must be a resource path that exists and decodes as an image.
            QVERIFY2(url.startsWith(":/"), qPrintable(url));
            QVERIFY2(QFile::exists(url), qPrintable(url + " missing"));
            QVERIFY2(!QImage(url).isNull(), qPrintable(url + " does not load as an image"));
        }
    }

    // The packaged sheets ship with their licence (Expat code, CC-BY-4.0 images) and authors.
    void packagedSheetsCarryTheirLicence_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("dark") << ":/qdarkstyle/dark/";
        QTest::newRow("light") << ":/qdarkstyle/light/";
    }
    void packagedSheetsCarryTheirLicence()
    {
        QFETCH(QString, folder);
        const QString licence = readAll(folder + "COPYRIGHT");
        QVERIFY(licence.contains("License: Expat"));
        QVERIFY(licence.contains("CC-BY-4.0"));
        QVERIFY(licence.contains("Colin Duquesnoy"));
        QVERIFY(QFile::exists(folder + "AUTHORS.rst"));
    }

    // One theme's images must not shadow another's: no image path is shared.
    void themesShareNoImagePath()
    {
        // Maps each image path to the first theme that used it; a later theme using the same path
        // fails.
        QHash<QString, QString> owner;
        for (const auto &theme : StyleSheet::themes()) {
            if (theme.second.isEmpty())
                continue;
            for (const QString &url : urlsOf(readAll(theme.second))) {
                QVERIFY2(!owner.contains(url) || owner[url] == theme.first,
                         qPrintable(url + " used by " + owner[url] + " and " + theme.first));
                owner[url] = theme.first;
            }
        }
        // Eight themes with sheets times the ten-image minimum gives the bound of more than 80
        // distinct paths.
        QVERIFY(owner.size() > 8 * 10);
    }

    // Applies the sheet to a set of the widgets the client uses and paints them:
    // Qt reports an unparsable sheet or an image it cannot read as a warning.
    void sheetParsesAndPaintsWithoutWarning_data() { sheetRows(); }
    void sheetParsesAndPaintsWithoutWarning()
    {
        QFETCH(QString, sheetPath);
        const QString sheet = readAll(sheetPath);
        // The expected colour is read from the sheet itself before the sheet is applied.
        const QColor background = backgroundOf(sheet);
        QVERIFY(background.isValid());

        // Set up before setStyleSheet, so warnings raised while applying the sheet are caught as
        // well.
        MessageCatcher caught(aboutTheSheet, false);
        qApp->setStyleSheet(sheet);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *box = new QGroupBox("Repository");
        auto *boxLayout = new QVBoxLayout(box);
        auto *check = new QCheckBox("Recursive");
        check->setChecked(true);
        boxLayout->addWidget(check);
        boxLayout->addWidget(new QRadioButton("radio"));
        boxLayout->addWidget(new QLineEdit("text"));
        auto *combo = new QComboBox();
        combo->addItems({"one", "two"});
        boxLayout->addWidget(combo);
        boxLayout->addWidget(new QSpinBox());
        boxLayout->addWidget(new QPushButton("Ok"));
        auto *tabs = new QTabBar();
        tabs->setTabsClosable(true);
        tabs->addTab("repo");
        layout->addWidget(tabs);
        layout->addWidget(box);
        auto *model = new QStandardItemModel(&window);
        auto *parentItem = new QStandardItem("branches");
        parentItem->appendRow(new QStandardItem("main"));
        model->appendRow(parentItem);
        auto *tree = new QTreeView();
        tree->setModel(model);
        layout->addWidget(tree);
        auto *table = new QTableView();
        table->setModel(model);
        layout->addWidget(table);
        auto *plain = new QWidget();
        // A plain child with no style of its own shows the QWidget rule's background; at 40 by 40,
        // pixel 20,20 lies in its middle.
        plain->setFixedSize(40, 40);
        layout->addWidget(plain);
        window.resize(400, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage shot = window.grab().toImage();
        const QImage plainShot = plain->grab().toImage();
        // The grabs above paint every widget, so warnings about unreadable images arrive before
        // this check.
        QVERIFY2(caught.texts.isEmpty(), qPrintable(caught.texts.join("\n")));
        QVERIFY(!shot.isNull());
        // When QUILBERN_BINARY_DIR is set, one screenshot per theme is saved under its tests
        // folder.
        const QString outDir = qEnvironmentVariable("QUILBERN_BINARY_DIR");
        if (!outDir.isEmpty())
            shot.save(outDir + "/tests/themewidgets_" + QString(QTest::currentDataTag()) + ".png");
        // The sheet really applied: a bare widget shows the sheet's background.
        QCOMPARE(plainShot.pixelColor(20, 20).name(), background.name());
    }

    void loadAppliesTheSavedTheme_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("sheetPath");
        QTest::newRow("dark") << QVariant("DarkStyle") << ":/qdarkstyle/dark/darkstyle.qss";
        QTest::newRow("light") << QVariant("LightStyle") << ":/qdarkstyle/light/lightstyle.qss";
        QTest::newRow("dark blue") << QVariant("Dark_Blue") << ":/material/dark_blue/dark_blue.qss";
        QTest::newRow("light green") << QVariant("Light_green") << ":/material/light_green/light_green.qss";
        QTest::newRow("win11 light") << QVariant("Win11_Light") << ":/qtwin11/light/qtwin11_light.qss";
        QTest::newRow("normal") << QVariant("Normal") << "";
        QTest::newRow("wrong case") << QVariant("darkstyle") << "";
        QTest::newRow("wrong case green") << QVariant("Dark_Green") << "";
        QTest::newRow("padded") << QVariant(" DarkStyle") << "";
        QTest::newRow("empty") << QVariant("") << "";
        QTest::newRow("no key") << QVariant() << "";
    }
    void loadAppliesTheSavedTheme()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, sheetPath);
        storeTheme(stored);
        // A sheet left from before must give way to the saved choice.
        qApp->setStyleSheet("QWidget { background-color: #123456; }");
        MessageCatcher caught(aboutTheSheet, false);
        StyleSheet loader;
        loader.load();
        QVERIFY2(caught.texts.isEmpty(), qPrintable(caught.texts.join("\n")));
        // Names must match exactly: wrong case or a leading blank gives an empty path, while name
        // still holds the stored text; with no key, the invalid QVariant gives an empty name.
        QCOMPARE(loader.name, stored.toString());
        QCOMPARE(loader.path, sheetPath);
        // An empty path must clear the earlier sheet rather than keep it.
        QCOMPARE(qApp->styleSheet(), sheetPath.isEmpty() ? QString() : readAll(sheetPath));
    }

    void listedThemeWithoutSheetWarns()
    {
        qApp->setStyleSheet("");
        StyleSheet loader;
        // A listed resource path with no file behind it must give exactly one warning and leave
        // the application sheet empty.
        loader.path = ":/qdarkstyle/dark/missing.qss";
        MessageCatcher caught(aboutTheSheet, false);
        loader.apply();
        QCOMPARE(caught.texts, QStringList("[warning] Unable to set stylesheet, file not found\n"));
        QCOMPARE(qApp->styleSheet(), QString());
    }
};

QTEST_MAIN(TstThemes)
#include "tst_themes.moc"
