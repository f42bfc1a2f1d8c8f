// The compiled-in theme sheets and the loader that applies the saved theme.
#include "hunkModel.h"
#include "hunkView.h"
#include "hunkWidget.h"
#include "statusBar.h"
#include "stylesheet.h"
#include "testSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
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
#include <cmath>

using namespace TestSupport;

// The offscreen platform's own notice is not about the sheet.
static bool aboutTheSheet(const QString &text)
{
    return !text.contains("This plugin does not support");
}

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
    QRegularExpression re(R"(url\(\s*["']?([^"')]+)["']?\s*\))");
    for (auto it = re.globalMatch(sheet); it.hasNext();)
        urls << it.next().captured(1);
    urls.removeDuplicates();
    return urls;
}

// The background colour of the sheet's first plain QWidget rule.
static QColor backgroundOf(const QString &sheet)
{
    QRegularExpression re(R"((^|\n)QWidget\s*\{[^}]*?background-color:\s*(#[0-9A-Fa-f]{6}))");
    return QColor(re.match(sheet).captured(2));
}

static double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

static double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The commonest colour of a rectangle of the shot, with how often each occurs.
static QRgb groundOf(const QImage &shot, const QRect &rect, QHash<QRgb, int> *counts)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++(*counts)[shot.pixel(x, y) | 0xff000000];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts->cbegin(); it != counts->cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    return ground;
}

// Contrast between a cell's ground (its commonest colour along the middle
// row band) and the pixel of its text that stands out most from it.
static double textContrast(const QImage &shot, const QRect &cell)
{
    QHash<QRgb, int> counts;
    const QRgb ground = groundOf(shot, cell, &counts);
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = qMax(best, contrast(QColor(it.key()), QColor(ground)));
    return best;
}

// Contrast between a button's own ground (its commonest colour) and the pixel
// of its middle, where the sign is drawn, that stands out most from it.
static double signContrast(const QImage &shot, const QRect &button)
{
    QHash<QRgb, int> counts;
    const QRgb ground = groundOf(shot, button, &counts);
    QRect middle(0, 0, 8, 8);
    middle.moveCenter(button.center());
    double best = 1;
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x)
            best = qMax(best, contrast(QColor(shot.pixel(x, y)), QColor(ground)));
    return best;
}

class TstThemes : public QObject {
    Q_OBJECT
    QTemporaryDir work;
    QString settingsPath;

    void storeTheme(const QVariant &name)
    {
        QFile::remove(settingsPath);
        if (name.isValid()) {
            QSettings settings(settingsPath, QSettings::NativeFormat);
            settings.setValue("apparence/stylesheet", name);
        }
    }

    static void sheetRows()
    {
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
    void init() { qApp->setStyleSheet(""); }

    void themeTable()
    {
        QStringList names;
        for (const auto &theme : StyleSheet::themes())
            names << theme.first;
        QCOMPARE(names, QStringList({"Normal", "DarkStyle", "LightStyle", "Dark_Blue", "Light_Blue", "Dark_green",
                                     "Light_green", "Win11_Dark", "Win11_Light"}));
        QCOMPARE(StyleSheet::themes().first().second, QString());
    }

    void sheetIsCompiledInWithEveryImage_data() { sheetRows(); }
    void sheetIsCompiledInWithEveryImage()
    {
        QFETCH(QString, sheetPath);
        QVERIFY2(QFile::exists(sheetPath), qPrintable(sheetPath));
        const QString sheet = readAll(sheetPath);
        QVERIFY(sheet.size() > 1000);
        const QStringList urls = urlsOf(sheet);
        QVERIFY(urls.size() >= 10);
        for (const QString &url : urls) {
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
        QVERIFY(owner.size() > 8 * 10);
    }

    // Applies the sheet to a set of the widgets the client uses and paints them:
    // Qt reports an unparsable sheet or an image it cannot read as a warning.
    void sheetParsesAndPaintsWithoutWarning_data() { sheetRows(); }
    void sheetParsesAndPaintsWithoutWarning()
    {
        QFETCH(QString, sheetPath);
        const QString sheet = readAll(sheetPath);
        const QColor background = backgroundOf(sheet);
        QVERIFY(background.isValid());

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
        plain->setFixedSize(40, 40);
        layout->addWidget(plain);
        window.resize(400, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage shot = window.grab().toImage();
        const QImage plainShot = plain->grab().toImage();
        QVERIFY2(caught.texts.isEmpty(), qPrintable(caught.texts.join("\n")));
        QVERIFY(!shot.isNull());
        const QString outDir = qEnvironmentVariable("QUILBERN_BINARY_DIR");
        if (!outDir.isEmpty())
            shot.save(outDir + "/tests/themewidgets_" + QString(QTest::currentDataTag()) + ".png");
        // The sheet really applied: a bare widget shows the sheet's background.
        QCOMPARE(plainShot.pixelColor(20, 20).name(), background.name());
    }

    // Diff rows keep readable text under every theme: in the painted table the
    // text of context, added and removed lines and of their line numbers stands
    // out from its row's ground by a contrast ratio of at least 4.5 (WCAG).
    void diffColoursAreReadable_data() { sheetRows(); }
    void diffColoursAreReadable()
    {
        QFETCH(QString, sheetPath);
        qApp->setStyleSheet(readAll(sheetPath));
        HunkWidget w;
        w.resize(700, 300);
        w.addDiff("commit", "--- a/f\n+++ b/f\n@@ -120,3 +120,3 @@\n context line 8888\n-removed line 8888\n"
                            "+added line 8888\n context\n");
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QImage shot = w.view->viewport()->grab().toImage();
        const QStringList kinds{"", "context", "removed", "added"};
        for (int row = 1; row <= 3; ++row) {
            for (int column = 0; column <= 1; ++column) {
                const QRect cell = w.view->visualRect(w.model->index(row, column)).intersected(shot.rect());
                QVERIFY(cell.width() > 10);
                const double ratio = textContrast(shot, cell);
                QVERIFY2(ratio >= 4.5, qPrintable(QString("%1 %2: %3").arg(kinds.at(row), column ? "text" : "number")
                                                      .arg(ratio, 0, 'f', 2)));
            }
        }
    }

    // Every hunk and line button of the diff view shows its sign under every
    // theme: painted in the table, the sign stands out from the button's own
    // ground by a contrast ratio of at least 3.
    void diffButtonsShowTheirSigns_data() { sheetRows(); }
    void diffButtonsShowTheirSigns()
    {
        QFETCH(QString, sheetPath);
        qApp->setStyleSheet(readAll(sheetPath));
        for (const QString mode : {"uncommitted-unstaged", "uncommitted-staged"}) {
            HunkWidget w;
            w.resize(700, 300);
            w.addDiff(mode, "--- a/f\n+++ b/f\n@@ -120,3 +120,3 @@\n context line\n-removed line\n+added line\n"
                            " context\n");
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // A chosen line: its line buttons stand beside the hunk's.
            QTest::mouseClick(w.view->viewport(), Qt::LeftButton, {},
                              w.view->visualRect(w.model->index(3, 1)).center());
            QCoreApplication::processEvents();
            QList<QAbstractButton *> buttons;
            for (QAbstractButton *b : w.buttonGroup->buttons())
                if (b->isVisible())
                    buttons << b;
            QCOMPARE(buttons.size(), mode.contains("-staged") ? 2 : 4);
            const QImage shot = w.view->viewport()->grab().toImage();
            for (QAbstractButton *b : buttons) {
                const QRect r = b->geometry().intersected(shot.rect());
                QVERIFY2(r.width() >= 10 && r.height() >= 10, qPrintable(b->objectName()));
                const double ratio = signContrast(shot, r);
                QVERIFY2(ratio >= 3, qPrintable(QString("%1: %2").arg(b->objectName()).arg(ratio, 0, 'f', 2)));
            }
        }
    }

    // Every level's message in the status bar stays readable under every
    // theme: in the painted bar of a window, the text stands out from the
    // bar's ground by a contrast ratio of at least 4.5 (WCAG).
    void statusLevelsAreReadable_data()
    {
        QTest::addColumn<QString>("sheetPath");
        QTest::addColumn<QString>("slot");
        for (const auto &theme : StyleSheet::themes())
            for (const char *slot : {"messageInfo", "messageWarning", "messageCritical", "messageDebug", "messageGit"})
                QTest::newRow(qPrintable(theme.first + " " + slot)) << theme.second << QString(slot);
    }
    void statusLevelsAreReadable()
    {
        QFETCH(QString, sheetPath);
        QFETCH(QString, slot);
        qApp->setStyleSheet(sheetPath.isEmpty() ? QString() : readAll(sheetPath));
        QMainWindow window;
        window.setCentralWidget(new QWidget());
        auto *bar = new StatusBar();
        window.setStatusBar(bar);
        window.resize(600, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(QMetaObject::invokeMethod(bar, slot.toLatin1().constData(),
                                          Q_ARG(QString, "Warning: HHHH llll 8888 MMMM")));
        const QImage shot = window.grab().toImage();
        const QRect label(bar->messageLabel->mapTo(&window, QPoint(0, 0)), bar->messageLabel->size());
        QVERIFY(label.width() > 100);
        const double ratio = textContrast(shot, label.intersected(shot.rect()));
        QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio, 'f', 2)));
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
        QCOMPARE(loader.name, stored.toString());
        QCOMPARE(loader.path, sheetPath);
        QCOMPARE(qApp->styleSheet(), sheetPath.isEmpty() ? QString() : readAll(sheetPath));
    }

    void listedThemeWithoutSheetWarns()
    {
        qApp->setStyleSheet("");
        StyleSheet loader;
        loader.path = ":/qdarkstyle/dark/missing.qss";
        MessageCatcher caught(aboutTheSheet, false);
        loader.apply();
        QCOMPARE(caught.texts, QStringList("[warning] Unable to set stylesheet, file not found\n"));
        QCOMPARE(qApp->styleSheet(), QString());
    }
};

QTEST_MAIN(TstThemes)
#include "tst_themes.moc"
