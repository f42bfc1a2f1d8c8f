// The repository tab bar: selecting, closing and moving tabs, and the badges.
#include "commitLayout.h"
#include "contextMenu.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "graphView.h"
#include "mainwindow.h"
#include "newTagDialog.h"
#include "repoTab.h"
#include "sideLeftLayout.h"
#include "tabsFixture.h"
#include "testSupport.h"

#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QWheelEvent>
#include <QtTest>

using namespace TestSupport;

class TstRepoTab : public QObject {
    Q_OBJECT
    QTemporaryDir work;
    QString startDir;
    QStringList repoPaths; // alpha, beta, gamma

    void openAll(Window &w, const QStringList &names)
    {
        for (const QString &name : names)
            w->gitProcess->runOpenRepo(work.path() + "/" + name);
        QVERIFY(w.idle());
        QCOMPARE(w->repoTab->count(), names.size());
    }

    static QStringList tabTexts(RepoTab *tabs)
    {
        QStringList texts;
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
        return texts;
    }

    static QImage badge(RepoTab *tabs, int index)
    {
        return tabs->tabIcon(index).pixmap(20, 20).toImage();
    }

    // No badge: the icon is there, of the badge's size, and fully clear.
    static bool blankBadge(RepoTab *tabs, int index)
    {
        if (tabs->tabIcon(index).isNull())
            return false;
        const QImage image = badge(tabs, index);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() != 0)
                    return false;
        return image.size() == QSize(20, 20);
    }

    static int whitePixels(const QImage &image)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == QColor(Qt::white))
                    ++n;
        return n;
    }

private slots:
    void initTestCase()
    {
        isolateGit();
        startDir = QDir::currentPath();
        QDir::setCurrent(work.path());
        qputenv("QUILBERN_SETTINGS", (work.path() + "/settings.ini").toUtf8());
        for (const QString &name : {"alpha", "beta", "gamma"})
            repoPaths << TabsFixture::makeRepo(work.path(), name, 2);
    }
    void cleanupTestCase() { QDir::setCurrent(startDir); }

    void closeTab_data()
    {
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("closed");
        QTest::addColumn<QString>("expectedCurrent"); // "" when no tab is left
        QTest::addColumn<QStringList>("remaining");

        const QStringList three{"alpha", "beta", "gamma"};
        QTest::newRow("position 2 selects position 1") << three << 2 << 2 << "beta" << QStringList{"alpha", "beta"};
        QTest::newRow("position 0 selects the tab sliding in")
            << three << 0 << 0 << "beta" << QStringList{"beta", "gamma"};
        QTest::newRow("position 0 while another is selected keeps that one")
            << three << 2 << 0 << "gamma" << QStringList{"beta", "gamma"};
        QTest::newRow("middle position selects the one before") << three << 1 << 1 << "alpha"
                                                                << QStringList{"alpha", "gamma"};
        QTest::newRow("the only tab clears everything") << QStringList{"beta"} << 0 << 0 << "" << QStringList{};
    }

    void closeTab()
    {
        QFETCH(QStringList, opened);
        QFETCH(int, selected);
        QFETCH(int, closed);
        QFETCH(QString, expectedCurrent);
        QFETCH(QStringList, remaining);

        Window w(true);
        openAll(w, opened);
        w->repoTab->selectRepo(selected);
        const QString closedPath = work.path() + "/" + opened.at(closed);
        QCOMPARE(w->gitProcess->workDir, work.path() + "/" + opened.at(selected));

        emit w->repoTab->tabCloseRequested(closed);
        QVERIFY(w.idle());

        QCOMPARE(tabTexts(w->repoTab), remaining);
        // Records stay in step with the tab positions.
        for (int i = 0; i < remaining.size(); ++i) {
            QVERIFY(w->repoTab->repoAt(i));
            QCOMPARE(w->repoTab->repoAt(i)->name, remaining.at(i));
        }
        QVERIFY(!w->graphLayout->histories.contains(closedPath));
        if (expectedCurrent.isEmpty()) {
            QCOMPARE(w->repoTab->currentIndex(), -1);
            QCOMPARE(w->gitProcess->workDir, QString());
            QCOMPARE(w->graphLayout->currentRepo, QString());
            QCOMPARE(w->windowTitle(), QString("Quilbern"));
        } else {
            const QString path = work.path() + "/" + expectedCurrent;
            QCOMPARE(w->repoTab->tabText(w->repoTab->currentIndex()), expectedCurrent);
            QCOMPARE(w->gitProcess->workDir, path);
            QCOMPARE(w->graphLayout->currentRepo, path);
            QCOMPARE(w->windowTitle(), "Quilbern - " + expectedCurrent);
        }
    }

    void clickAfterCloseShowsTheClickedRepository()
    {
        Window w(true);
        openAll(w, {"alpha", "beta", "gamma"});
        emit w->repoTab->tabCloseRequested(0);
        emit w->repoTab->tabBarClicked(1);
        QCOMPARE(w->windowTitle(), QString("Quilbern - gamma"));
        QCOMPARE(w->gitProcess->workDir, repoPaths[2]);
        QCOMPARE(w->graphLayout->currentRepo, repoPaths[2]);
        QCOMPARE(w->repoTab->repoAt(0)->path, repoPaths[1]);
        QCOMPARE(w->repoTab->repoAt(1)->path, repoPaths[2]);
    }

    void draggedTabKeepsRecordsInStep()
    {
        Window w(true);
        openAll(w, {"alpha", "beta", "gamma"});
        w->repoTab->moveTab(0, 1); // as a drag does: emits tabMoved(0, 1)
        QCOMPARE(tabTexts(w->repoTab), (QStringList{"beta", "alpha", "gamma"}));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(w->repoTab->repoAt(i)->name, w->repoTab->tabText(i));
        emit w->repoTab->tabBarClicked(0);
        QCOMPARE(w->windowTitle(), QString("Quilbern - beta"));
        QCOMPARE(w->gitProcess->workDir, repoPaths[1]);
        emit w->repoTab->tabBarClicked(1);
        QCOMPARE(w->gitProcess->workDir, repoPaths[0]);
        emit w->repoTab->tabCloseRequested(1); // closes alpha, not the record that had index 1 before the drag
        QCOMPARE(tabTexts(w->repoTab), (QStringList{"beta", "gamma"}));
        QCOMPARE(w->repoTab->repoAt(1)->name, QString("gamma"));
    }

    // The bar's current tab changed by keys, by the wheel or by a drag, not
    // by a click: the window follows it as a click would. After each change
    // the title, history, side tree, details and a tag made from a history
    // row's menu belong to the tab the bar shows, and that tab is saved.
    void keysWheelAndDragSelectAsAClickDoes()
    {
        Window w(true);
        openAll(w, {"alpha", "beta", "gamma"});
        RepoTab *tabs = w->repoTab;
        emit tabs->tabBarClicked(0);
        auto wheel = [&](int delta) {
            const QPointF at = tabs->tabRect(tabs->currentIndex()).center();
            QWheelEvent event(at, tabs->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(tabs, &event);
        };
        const QList<std::function<void()>> changes{
            [&] { QTest::keyClick(tabs, Qt::Key_Right); },
            [&] { wheel(-120); },
            [&] { QTest::keyClick(tabs, Qt::Key_Left); },
            [&] { wheel(120); },
            [&] { tabs->moveTab(0, 2); }, // the shown tab dragged past the others
            [&] { QTest::keyClick(tabs, Qt::Key_Left); },
        };
        const QList<QStringList> bars{{"alpha", "beta", "gamma"}, {"alpha", "beta", "gamma"},
                                      {"alpha", "beta", "gamma"}, {"alpha", "beta", "gamma"},
                                      {"beta", "gamma", "alpha"}, {"beta", "gamma", "alpha"}};
        const QStringList expected{"beta", "gamma", "beta", "alpha", "alpha", "gamma"};
        for (int step = 0; step < changes.size(); ++step) {
            changes.at(step)();
            QVERIFY(w.idle());
            const QString name = expected.at(step);
            const QString path = work.path() + "/" + name;
            QCOMPARE(tabTexts(tabs), bars.at(step));
            QCOMPARE(tabs->tabText(tabs->currentIndex()), name);
            for (int i = 0; i < tabs->count(); ++i)
                QCOMPARE(tabs->repoAt(i)->name, tabs->tabText(i));
            QCOMPARE(w->windowTitle(), "Quilbern - " + name);
            QCOMPARE(w->graphLayout->currentRepo, path);
            QCOMPARE(w->sideLeftLayout->shownRepo, path);
            QCOMPARE(w->gitProcess->workDir, path);

            // The oldest commit of the shown history: its details, then a tag from its menu.
            GraphView *view = w->graphLayout->view;
            const int last = view->model()->rowCount() - 1;
            QVERIFY(last >= 1);
            view->selectRow(last);
            QVERIFY(w.idle());
            QVERIFY2(w->commitLayout->messageEdit->toPlainText().contains(name + " commit 0"),
                     qPrintable(w->commitLayout->messageEdit->toPlainText()));
            w->graphLayout->showContextMenu(view->visualRect(view->model()->index(last, 1)).center());
            auto *menu = shown<ContextMenu>();
            QVERIFY(menu);
            QMenu *tagMenu = nullptr;
            for (QAction *a : menu->actions())
                if (a->menu() && a->text() == "Tag")
                    tagMenu = a->menu();
            QVERIFY(tagMenu);
            emit tagMenu->triggered(actionNamed(tagMenu, "New Tag"));
            auto *dialog = shown<NewTagDialog>();
            QVERIFY(dialog);
            const QString tag = "step" + QString::number(step);
            dialog->nameEdit->setText(tag);
            QTest::keyClick(dialog->nameEdit, Qt::Key_Return);
            menu->close();
            QVERIFY(w.idle());
            for (const QString &repo : repoPaths)
                QCOMPARE(run(repo, {"tag", "-l", tag}).trimmed(), repo == path ? tag : QString());
            QCOMPARE(run(path, {"rev-list", "-n", "1", tag}), run(path, {"rev-list", "--max-parents=0", "HEAD"}));
        }
        w->saveSettings();
        QSettings saved(work.path() + "/settings.ini", QSettings::NativeFormat);
        QCOMPARE(saved.value("tabs/selected_tab").toString(), QString::number(tabs->currentIndex()));
        QCOMPARE(saved.value("tabs/tab_" + QString::number(tabs->currentIndex()) + "_name").toString(), QString("gamma"));
    }

    void interactiveOpenSelectsItsNewTab()
    {
        Window w(true);
        openAll(w, {"alpha", "beta"});
        emit w->repoTab->tabBarClicked(0);
        QCOMPARE(w->windowTitle(), QString("Quilbern - alpha"));
        w->gitProcess->runOpenRepo(repoPaths[2], false);
        QVERIFY(w.idle());
        QCOMPARE(w->repoTab->currentIndex(), 2);
        QCOMPARE(w->repoTab->getSelectedRepo(), 2);
        QCOMPARE(w->gitProcess->workDir, repoPaths[2]);
        QCOMPARE(w->graphLayout->currentRepo, repoPaths[2]);
        QCOMPARE(w->windowTitle(), QString("Quilbern - gamma"));
    }

    // Opening a repository that is open already brings its tab to the front,
    // and the whole window follows it, as after a click on that tab.
    void reopeningSelectsAsAClickDoes()
    {
        Window w(true);
        openAll(w, {"alpha", "beta"});
        emit w->repoTab->tabBarClicked(1);
        QVERIFY(w.idle());
        w->repoTab->addFetchedChanges(repoPaths[0]);
        w->gitProcess->runOpenRepo(repoPaths[0], false);
        QVERIFY(w.idle());
        QCOMPARE(w->repoTab->count(), 2);
        QCOMPARE(w->repoTab->currentIndex(), 0);
        QCOMPARE(w->repoTab->getSelectedRepo(), 0);
        QCOMPARE(w->repoTab->repoAt(0)->fetchedCount, 0);
        QCOMPARE(w->windowTitle(), QString("Quilbern - alpha"));
        QCOMPARE(w->graphLayout->currentRepo, repoPaths[0]);
        QCOMPARE(w->sideLeftLayout->shownRepo, repoPaths[0]);
        QCOMPARE(w->gitProcess->workDir, repoPaths[0]);
    }

    void clickOnEmptyPartForgetsTheSelection()
    {
        Window w(true);
        openAll(w, {"alpha"});
        emit w->repoTab->tabBarClicked(-1);
        QCOMPARE(w->repoTab->getSelectedRepo(), -1);
        const QString title = w->windowTitle();
        w->repoTab->newTab(repoPaths[1], "beta");
        QCOMPARE(w->repoTab->currentIndex(), 1);
        QCOMPARE(w->repoTab->getSelectedRepo(), -1);
        QCOMPARE(w->windowTitle(), title);
    }

    void badgePixels_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("uncommitted");
        QTest::addColumn<int>("background"); // Qt::GlobalColor, or -1 for no badge
        QTest::addColumn<bool>("text");
        QTest::newRow("nothing") << 0 << false << -1 << false;
        QTest::newRow("three fetched") << 3 << false << int(Qt::darkBlue) << true;
        QTest::newRow("four fetched") << 4 << false << int(Qt::darkBlue) << true;
        QTest::newRow("uncommitted only") << 0 << true << int(Qt::gray) << false;
        QTest::newRow("uncommitted with a count") << 2 << true << int(Qt::gray) << true;
    }

    void badgePixels()
    {
        QFETCH(int, count);
        QFETCH(bool, uncommitted);
        QFETCH(int, background);
        QFETCH(bool, text);
        RepoTab tabs;
        tabs.addTab("x");
        tabs.setIcon(0, count, uncommitted);
        if (background == -1) {
            QVERIFY(blankBadge(&tabs, 0));
            return;
        }
        const QImage image = badge(&tabs, 0);
        QCOMPARE(image.size(), QSize(20, 20));
        // The text starts at x 5: the left column is background only.
        for (int y = 0; y < 20; ++y)
            QCOMPARE(image.pixelColor(0, y), QColor(Qt::GlobalColor(background)));
        QCOMPARE(whitePixels(image) > 10, text);
    }

    void badgeThreeAndPlusDiffer()
    {
        RepoTab tabs;
        for (int i = 0; i < 3; ++i)
            tabs.addTab("x");
        tabs.setIcon(0, 3, false);
        tabs.setIcon(1, 4, false);
        tabs.setIcon(2, 17, false);
        QVERIFY(badge(&tabs, 0) != badge(&tabs, 1));
        QCOMPARE(badge(&tabs, 1), badge(&tabs, 2)); // everything above 3 is "+"
    }

    // Every refresh sets the mark again: the tab keeps the icon it has (the
    // bar keeps a scaled copy per icon picture, new ones would pile up).
    void repeatedMarkKeepsTheIcon()
    {
        RepoTab tabs;
        tabs.addTab("x");
        tabs.addTab("y");
        tabs.setIcon(0, 0, true);
        const qint64 marked = tabs.tabIcon(0).cacheKey();
        for (int i = 0; i < 3; ++i)
            tabs.setIcon(0, 0, true);
        QCOMPARE(tabs.tabIcon(0).cacheKey(), marked);
        tabs.setIcon(1, 0, true);
        QCOMPARE(tabs.tabIcon(1).cacheKey(), marked);
        tabs.setIcon(0, 2, true);
        QVERIFY(tabs.tabIcon(0).cacheKey() != marked);
    }

    void fetchedCountAndUncommittedMark()
    {
        Window w(true);
        openAll(w, {"alpha", "beta"});
        emit w->repoTab->tabBarClicked(1);
        for (int i = 0; i < 4; ++i)
            w->repoTab->addFetchedChanges(repoPaths[0]);
        QCOMPARE(w->repoTab->repoAt(0)->fetchedCount, 4);
        QCOMPARE(w.matching("addFetchedChanges: " + repoPaths[0] + " 4").size(), 1);
        QCOMPARE(badge(w->repoTab, 0).pixelColor(0, 0), QColor(Qt::darkBlue));
        QVERIFY(blankBadge(w->repoTab, 1));

        w->repoTab->setUncommitedChanges(repoPaths[0], true);
        QCOMPARE(badge(w->repoTab, 0).pixelColor(0, 0), QColor(Qt::gray));
        QVERIFY(whitePixels(badge(w->repoTab, 0)) > 10);

        emit w->repoTab->tabBarClicked(0);
        QCOMPARE(w->repoTab->repoAt(0)->fetchedCount, 0);
        QCOMPARE(badge(w->repoTab, 0).pixelColor(0, 0), QColor(Qt::gray));
        QCOMPARE(whitePixels(badge(w->repoTab, 0)), 0);
        w->repoTab->setUncommitedChanges(repoPaths[0], false);
        QVERIFY(blankBadge(w->repoTab, 0));
    }

    // The badge coming and going moves no tab and no close button: a click
    // aimed at one tab's close button never lands on another's.
    void badgesKeepTheTabsInPlace()
    {
        Window w(true);
        openAll(w, {"alpha", "beta", "gamma"});
        RepoTab *tabs = w->repoTab;
        auto places = [tabs]() {
            // Across the bar: the selected tab's button may sit a pixel higher.
            QList<QPair<int, int>> spans;
            for (int i = 0; i < tabs->count(); ++i) {
                spans << qMakePair(tabs->tabRect(i).x(), tabs->tabRect(i).width());
                if (QWidget *close = tabs->tabButton(i, QTabBar::RightSide))
                    spans << qMakePair(close->x(), close->width());
            }
            return spans;
        };
        const auto before = places();
        const QList<std::function<void()>> changes = {
            [&] { tabs->setUncommitedChanges(repoPaths[0], true); },
            [&] { tabs->addFetchedChanges(repoPaths[1]); },
            [&] { for (int i = 0; i < 4; ++i) tabs->addFetchedChanges(repoPaths[2]); },
            [&] { tabs->setUncommitedChanges(repoPaths[0], false); },
            [&] { emit tabs->tabBarClicked(1); },
            [&] { emit tabs->tabBarClicked(2); },
        };
        for (const auto &change : changes) {
            change();
            QCoreApplication::processEvents();
            QCOMPARE(places(), before);
        }
    }

    void unknownPositionsChangeNothing()
    {
        Window w(true);
        openAll(w, {"alpha"});
        emit w->repoTab->tabBarClicked(0);
        w->repoTab->removeRepo(5);
        w->repoTab->selectRepo(7);
        QCOMPARE(w->repoTab->count(), 1);
        QCOMPARE(w->repoTab->getSelectedRepo(), 7);
        QCOMPARE(w->gitProcess->workDir, repoPaths[0]);
        QCOMPARE(w->windowTitle(), QString("Quilbern - alpha"));
    }
};

QTEST_MAIN(TstRepoTab)
#include "tst_repotab.moc"
