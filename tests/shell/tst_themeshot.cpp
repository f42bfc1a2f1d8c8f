// The main window painted with the saved theme.
#include "mainwindow.h"
#include "stylesheet.h"
#include "testSupport.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

using namespace TestSupport;

// Share of the picture's pixels that have exactly this colour.
static double shareOf(const QImage &image, const QColor &colour)
{
    // The pixel is OR-ed with an opaque alpha so only RGB is compared against colour.rgb(), which
    // is already opaque.
    const QRgb wanted = colour.rgb();
    qint64 hits = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            hits += (image.pixel(x, y) | 0xff000000) == wanted;
    // The product is widened to qint64 before dividing. For example, 480000 matching pixels in an
    // 800×1000 grab give 0.6.
    return double(hits) / (qint64(image.width()) * image.height());
}

static QColor sheetBackground(const QString &sheetPath)
{
    QFile file(sheetPath);
    // A missing or unreadable sheet yields an invalid QColor, which everySheetPaintsTheWindow then
    // rejects through isValid().
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QColor();
    // The pattern takes the first six-digit hex background-color inside a QWidget block that
    // starts a line. The lazy [^}]*? keeps the match inside that one block.
    QRegularExpression re(R"((^|\n)QWidget\s*\{[^}]*?background-color:\s*(#[0-9A-Fa-f]{6}))");
    return QColor(re.match(QString::fromUtf8(file.readAll())).captured(2));
}

static void saveShot(const QImage &shot, const QString &name)
{
    // Screenshots are written only when this variable is set; otherwise the picture is dropped.
    const QString dir = qEnvironmentVariable("QUILBERN_BINARY_DIR");
    if (!dir.isEmpty())
        shot.save(dir + "/tests/themeshot_" + name + ".png");
}

class TstThemeShot : public QObject {
    Q_OBJECT
    QTemporaryDir work;
    QString startDir;
    QString settingsPath;
    MainWindow *window = nullptr;

    QImage shoot()
    {
        // Pending repaints after a sheet change are run first, so the grab shows the new colours.
        QApplication::processEvents();
        return window->grab().toImage();
    }

private slots:
    void initTestCase()
    {
        isolateGit();
        startDir = QDir::currentPath();
        QDir::setCurrent(work.path());
        settingsPath = work.path() + "/settings.ini";
        // The variable and the ini file must exist before MainWindow is constructed, so that it
        // starts from this file.
        qputenv("QUILBERN_SETTINGS", settingsPath.toUtf8());
        {
            // The inner scope destroys QSettings, which writes the value to disk before the window
            // reads it.
            QSettings settings(settingsPath, QSettings::NativeFormat);
            settings.setValue("apparence/stylesheet", "DarkStyle");
        }
        window = new MainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    void cleanupTestCase()
    {
        delete window;
        QDir::setCurrent(startDir);
    }

    void startsWithTheSavedDarkSheet()
    {
        QVERIFY(window->appStyleSheet);
        QCOMPARE(window->appStyleSheet->name, QString("DarkStyle"));
        QVERIFY(!qApp->styleSheet().isEmpty());
        const QImage shot = shoot();
        saveShot(shot, "DarkStyle");
        QVERIFY(shot.width() > 300 && shot.height() > 300);
        // The dark sheet's background must cover more than 40% of the grabbed pixels.
        QVERIFY2(shareOf(shot, QColor("#19232D")) > 0.4, qPrintable(QString::number(shareOf(shot, QColor("#19232D")))));
    }

    void everySheetPaintsTheWindow_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("sheetPath");
        // Themes with an empty sheet path are skipped because there is no sheet to read a
        // background from.
        for (const auto &theme : StyleSheet::themes())
            if (!theme.second.isEmpty())
                QTest::newRow(qPrintable(theme.first)) << theme.first << theme.second;
    }
    void everySheetPaintsTheWindow()
    {
        QFETCH(QString, theme);
        QFETCH(QString, sheetPath);
        const QColor background = sheetBackground(sheetPath);
        QVERIFY(background.isValid());
        {
            QSettings settings(settingsPath, QSettings::NativeFormat);
            settings.setValue("apparence/stylesheet", theme);
        }
        // The same window is reused for every row; load() reads the theme just written and
        // restyles the application in place.
        StyleSheet loader;
        loader.load();
        const QImage shot = shoot();
        saveShot(shot, theme);
        // Views and fields take the sheet's second colour; the window's own is still the largest part.
        QVERIFY2(shareOf(shot, background) > 0.2, qPrintable(QString::number(shareOf(shot, background))));
    }

    void wrongCaseLeavesThePlatformStyle()
    {
        // The temporary QSettings is destroyed at the end of the statement, so the value is saved
        // before load() runs.
        QSettings(settingsPath, QSettings::NativeFormat).setValue("apparence/stylesheet", "DarkStyle");
        StyleSheet().load();
        QVERIFY(shareOf(shoot(), QColor("#19232D")) > 0.4);
        // The name differs only in case; the checks below expect it to match no theme, leaving no
        // path and no application sheet.
        QSettings(settingsPath, QSettings::NativeFormat).setValue("apparence/stylesheet", "darkstyle");
        StyleSheet loader;
        loader.load();
        QCOMPARE(loader.path, QString());
        QCOMPARE(qApp->styleSheet(), QString());
        QVERIFY(shareOf(shoot(), QColor("#19232D")) < 0.01);
    }
};

QTEST_MAIN(TstThemeShot)
#include "tst_themeshot.moc"
