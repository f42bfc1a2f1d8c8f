// The main window hub, the log file and the status bar.
#include "gitProcess.h"
#include "logSystem.h"
#include "mainwindow.h"
#include "repoTab.h"
#include "statusBar.h"
#include "testSupport.h"

#include <QDir>
#include <QGroupBox>
#include <QRegularExpression>
#include <QTreeView>
#include <QtTest>

using namespace TestSupport;

class TstMainWindow : public QObject {
    Q_OBJECT
    QTemporaryDir work;
    QString startDir;

private slots:
    void initTestCase()
    {
        isolateGit();
        startDir = QDir::currentPath();
        QDir::setCurrent(work.path());
        qputenv("QUILBERN_SETTINGS", (work.path() + "/settings.ini").toUtf8());
    }
    void cleanupTestCase() { QDir::setCurrent(startDir); }

    void logLineFormat()
    {
        const QDateTime when(QDate(2024, 3, 2), QTime(14, 3, 9));
        QCOMPARE(LogSystem::formatLine("info", "new Repo", when), QString("[02.03.2024 14:03:09] [info] new Repo\n"));
        // Line breaks inside a text are escaped: one message, one line.
        QCOMPARE(LogSystem::formatLine("git", "a\nb", when), QString("[02.03.2024 14:03:09] [git] a\\nb\n"));
        QCOMPARE(LogSystem::formatLine("info", "note\r\n[01.01.2026 10:00:00] [warning] forged", when),
                 QString("[02.03.2024 14:03:09] [info] note\\r\\n[01.01.2026 10:00:00] [warning] forged\n"));
        QCOMPARE(LogSystem::formatLine("info", QString("a") + QChar(0x2028) + "b", when),
                 QString("[02.03.2024 14:03:09] [info] a\\u2028b\n"));
    }

    void logFileEmptiedAtStartThenAppends()
    {
        writeFile("logfile", "old run\n");
        LogSystem log;
        QCOMPARE(readFile("logfile"), QByteArray());
        log.logMessage("info", QString::fromUtf8("first é"));
        log.logMessage("Info", "any level is written");
        const QStringList lines = QString::fromUtf8(readFile("logfile")).split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY(QRegularExpression(R"(^\[\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\] \[info\] first é$)")
                    .match(lines[0])
                    .hasMatch());
        QVERIFY(lines[1].endsWith("] [Info] any level is written"));
        QCOMPARE(lines[2], QString());
    }

    void statusBarColours_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<int>("colour");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<bool>("shown"); // by the report channel; traces are the log file's
        QTest::newRow("info") << "info" << int(Qt::darkBlue) << "messageInfo" << true;
        QTest::newRow("warning") << "warning" << int(Qt::darkMagenta) << "messageWarning" << true;
        QTest::newRow("critical") << "critical" << int(Qt::darkRed) << "messageCritical" << true;
        QTest::newRow("debug") << "debug" << int(Qt::darkGreen) << "messageDebug" << false;
        QTest::newRow("git") << "git" << int(Qt::black) << "messageGit" << false;
    }

    void statusBarColours()
    {
        QFETCH(QString, level);
        QFETCH(int, colour);
        QFETCH(QString, slot);
        QFETCH(bool, shown);
        StatusBar bar;
        QCOMPARE(bar.messageLabel->text(), QString("main infos"));
        bar.displayMessage(level, "hello " + level);
        QCOMPARE(bar.messageLabel->text(), shown ? "hello " + level : QString("main infos"));
        QCOMPARE(bar.clearTimer->isActive(), shown);
        QVERIFY(QMetaObject::invokeMethod(&bar, slot.toLatin1().constData(), Q_ARG(QString, "hello " + level)));
        QCOMPARE(bar.messageLabel->text(), "hello " + level);
        QCOMPARE(bar.messageLabel->palette().color(bar.messageLabel->foregroundRole()),
                 QColor(Qt::GlobalColor(colour)));
        QVERIFY(bar.clearTimer->isActive());
        QCOMPARE(bar.clearTimer->interval(), 5000);
    }

    void statusBarIgnoresOtherLevelsAndClears()
    {
        StatusBar bar;
        bar.displayMessage("info", "kept");
        bar.displayMessage("error", "not shown");
        bar.displayMessage("Info", "not shown either");
        bar.displayMessage("debug", "a trace, not shown");
        QCOMPARE(bar.messageLabel->text(), QString("kept"));
        bar.timeout();
        QCOMPARE(bar.messageLabel->text(), QString());
        QVERIFY(!bar.clearTimer->isActive());
    }

    void progressBar()
    {
        StatusBar bar;
        QVERIFY(bar.progressBar->isHidden());
        bar.actionPercent(40);
        QVERIFY(!bar.progressBar->isHidden());
        QCOMPARE(bar.progressBar->value(), 40);
        bar.actionPercent(100);
        QVERIFY(bar.progressBar->isHidden());
        StatusBar fresh;
        fresh.actionPercent(100);
        QVERIFY(fresh.progressBar->isHidden());
    }

    void mainWindowBuilds()
    {
        QVERIFY(!MainWindow::instance());
        {
            MainWindow window;
            QCOMPARE(MainWindow::instance(), &window);
            QCOMPARE(window.windowTitle(), QString("Quilbern"));
            QVERIFY(window.gitProcess);
            QVERIFY(window.repoTab);
            QVERIFY(window.isMaximized() || window.windowState() & Qt::WindowMaximized);
            QCOMPARE(window.statusBar(), window.appStatusBar);
            QCOMPARE(window.settingsPath, work.path() + "/settings.ini");
            auto boxes = window.findChildren<QGroupBox *>();
            QStringList titles;
            for (auto *b : boxes)
                titles << b->title();
            titles.sort();
            QCOMPARE(titles, QStringList({"", "Graph", "Repository"}));
            for (auto *b : boxes) {
                if (b->title() == "Repository")
                    QCOMPARE(b->maximumWidth(), 300);
                if (b->title().isEmpty()) {
                    QCOMPARE(b->minimumHeight(), 450);
                    QCOMPARE(b->maximumHeight(), 550);
                }
            }
            // The report channel reaches both receivers.
            emit window.logMessage("warning", "through the channel");
            QCOMPARE(window.appStatusBar->messageLabel->text(), QString("through the channel"));
            QVERIFY(QString::fromUtf8(readFile("logfile")).contains("] [warning] through the channel\n"));
            emit window.logProgress(30);
            QCOMPARE(window.appStatusBar->progressBar->value(), 30);
            emit window.repoTab->changeTitle("Quilbern - repo");
            QCOMPARE(window.windowTitle(), QString("Quilbern - repo"));
        }
        QVERIFY(!MainWindow::instance());
    }

    // Parts of the window shown before they had a parent each mapped a stray
    // window of their own at start-up (and paid for it).
    void onlyTheMainWindowIsMapped()
    {
        struct WindowShows : QObject {
            QStringList shown;
            bool eventFilter(QObject *o, QEvent *e) override
            {
                auto *w = qobject_cast<QWidget *>(o);
                if (w && e->type() == QEvent::Show && w->isWindow())
                    shown << w->metaObject()->className();
                return false;
            }
        } shows;
        qApp->installEventFilter(&shows);
        {
            MainWindow window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            qApp->removeEventFilter(&shows);
            QCOMPARE(shows.shown, QStringList{"MainWindow"});
            QVERIFY(window.appStatusBar->isVisible());
            for (QAbstractItemView *view : window.findChildren<QAbstractItemView *>())
                if (qobject_cast<QTreeView *>(view))
                    QVERIFY2(view->isVisible(), view->metaObject()->className());
        }
    }
};

QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
