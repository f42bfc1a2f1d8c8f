// The About box with the installed version, and the empty Preferences and Tools dialogs.
#include "aboutDialog.h"
#include "mainwindow.h"
#include "preferenceDialog.h"
#include "testSupport.h"
#include "toolsDialog.h"
#include "updateManager.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QtTest>
#include <memory>

using namespace TestSupport;

// Builds the whole label text the About box must show, ending in the version; tests compare full
// strings, so wording changes to the dialog have to be made here as well.
static QString aboutText(int version)
{
    return "Quilbern<br>The project will be stored locally only.<br>If remote repository is preferred, please "
           "create one on the server and use the 'Clone' function<br>Version number: "
           + QString::number(version);
}

class TstInfoDialogs : public QObject {
    Q_OBJECT
    QTemporaryDir work;
    QString startDir;

private slots:
    void initTestCase()
    {
        isolateGit();
        // The start folder is remembered so cleanupTestCase can return to it; the tests then run
        // from the empty temporary folder, with settings redirected into it.
        startDir = QDir::currentPath();
        QDir::setCurrent(work.path());
        qputenv("QUILBERN_SETTINGS", (work.path() + "/settings.ini").toUtf8());
    }
    void cleanupTestCase() { QDir::setCurrent(startDir); }

    void emptyPlaceholders_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("title");
        QTest::newRow("preferences") << "preferences" << "Preferences";
        QTest::newRow("tools") << "tools" << "Tools";
    }
    // Both dialogs must be empty placeholders: a grid with no items, minimum heights on rows 0 and
    // 3, and no child widgets at all.
    void emptyPlaceholders()
    {
        QFETCH(QString, which);
        QFETCH(QString, title);
        std::unique_ptr<QDialog> dialog;
        if (which == "preferences")
            dialog.reset(new PreferenceDialog());
        else
            dialog.reset(new ToolsDialog());
        QCOMPARE(dialog->windowTitle(), title);
        QCOMPARE(dialog->parent(), nullptr);
        auto *grid = qobject_cast<QGridLayout *>(dialog->layout());
        QVERIFY(grid);
        QCOMPARE(grid->count(), 0);
        QCOMPARE(grid->rowMinimumHeight(0), 100);
        QCOMPARE(grid->rowMinimumHeight(3), 70);
        QVERIFY(dialog->findChildren<QWidget *>().isEmpty());
    }

    void aboutWithoutWindowShowsZero()
    {
        // No MainWindow exists in this test, so the version shown is 0.
        AboutDialog about;
        QCOMPARE(about.windowTitle(), QString("About"));
        QCOMPARE(about.aboutLabel->text(), aboutText(0));
        auto *grid = qobject_cast<QGridLayout *>(about.layout());
        QVERIFY(grid);
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(grid->indexOf(about.aboutLabel), &row, &column, &rowSpan, &columnSpan);
        // The label starts at the top-left cell and spans three rows and three columns.
        QCOMPARE(QList<int>({row, column, rowSpan, columnSpan}), QList<int>({0, 0, 3, 3}));
        QCOMPARE(grid->itemAt(grid->indexOf(about.aboutLabel))->alignment(), Qt::AlignTop);
        QCOMPARE(grid->rowMinimumHeight(0), 100);
        QCOMPARE(grid->rowMinimumHeight(3), 70);
    }

    // The version comes from the main window's update client, read when the box opens.
    void aboutShowsTheInstalledVersion()
    {
        MainWindow window;
        QVERIFY(window.updateManager);
        AboutDialog first;
        first.show();
        // No version file in this installation.
        QCOMPARE(first.aboutLabel->text(), aboutText(0));
        // The version is changed on the window's update client; only the box created after this
        // shows 7.
        window.updateManager->localVersion = 7;
        AboutDialog second;
        second.show();
        QCOMPARE(second.aboutLabel->text(), aboutText(7));
        // Both boxes are open at once, neither bound to the window.
        QVERIFY(first.isVisible() && second.isVisible());
        // A null parent means closing or deleting the window does not take the box with it.
        QCOMPARE(first.parent(), nullptr);
    }
};

QTEST_MAIN(TstInfoDialogs)
#include "tst_infodialogs.moc"
