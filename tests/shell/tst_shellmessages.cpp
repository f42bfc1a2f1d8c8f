// What the user reads: the status bar keeps warnings for their time and never
// widens the window; refusals of the menu and failed clones say so.
#include "folderDialog.h"
#include "gitProcess.h"
#include "mainwindow.h"
#include "menuBar.h"
#include "repoTab.h"
#include "statusBar.h"
#include "tabsFixture.h"
#include "testSupport.h"

#include <QRegularExpression>
#include <QtTest>

using namespace TestSupport;

class TstShellMessages : public QObject {
    Q_OBJECT
    WorkFolder work;

    QString logFile() const { return QString::fromUtf8(readFile(work.path() + "/logfile")); }

private slots:
    void cleanupTestCase() { setFolderChooser(nullptr); }

    void heldWarnings_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("warning, then debug") << "warning" << "debug" << false;
        QTest::newRow("warning, then git") << "warning" << "git" << false;
        QTest::newRow("warning, then info") << "warning" << "info" << false;
        QTest::newRow("warning, then warning") << "warning" << "warning" << true;
        QTest::newRow("warning, then critical") << "warning" << "critical" << true;
        QTest::newRow("critical, then warning") << "critical" << "warning" << false;
        QTest::newRow("critical, then debug") << "critical" << "debug" << false;
        QTest::newRow("critical, then critical") << "critical" << "critical" << true;
        QTest::newRow("info, then info") << "info" << "info" << true;
        QTest::newRow("info, then warning") << "info" << "warning" << true;
        // Traces are the log file's: they replace nothing, whatever the level shown.
        QTest::newRow("info, then debug") << "info" << "debug" << false;
        QTest::newRow("info, then git") << "info" << "git" << false;
        QTest::newRow("debug, then info") << "debug" << "info" << true;
    }

    // A warning stays for its five seconds; only one of its level or higher
    // replaces it. No trace replaces anything.
    void heldWarnings()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, replaced);
        StatusBar bar;
        bar.displayMessage(first, "first text");
        QTest::qWait(300);
        bar.displayMessage(second, "second text");
        QCOMPARE(bar.messageLabel->text(), replaced ? QString("second text") : QString("first text"));
        QCOMPARE(bar.messageLabel->toolTip(), bar.messageLabel->text());
        // An ignored message does not lengthen the held one's time.
        if (!replaced)
            QVERIFY(bar.clearTimer->remainingTime() <= 4800);
        bar.timeout();
        bar.displayMessage("info", "after the time");
        QCOMPARE(bar.messageLabel->text(), QString("after the time"));
        bar.displayMessage("debug", "a trace");
        bar.displayMessage("git", "GitProcess::finishedCommitLog");
        QCOMPARE(bar.messageLabel->text(), QString("after the time"));
        bar.timeout();
        bar.displayMessage("git", "GitProcess::finishedCommitLog");
        QCOMPARE(bar.messageLabel->text(), QString());
    }

    // A merge that stops on a conflict says so; the history's animation and the
    // git layer trace themselves meanwhile (one line per row and tick). Once
    // the log holds those traces the user still reads the merge's message.
    void conflictMessageOutlivesTheTraces()
    {
        Repo repo;
        repo.commitFile("a.txt", "base\n", "base");
        repo.git({"checkout", "-q", "-b", "side"});
        repo.commitFile("a.txt", "side\n", "side edit");
        repo.git({"checkout", "-q", "main"});
        for (int i = 0; i < 6; ++i)
            repo.commitFile("b" + QString::number(i) + ".txt", "b\n", "main " + QString::number(i));
        repo.commitFile("a.txt", "main\n", "main edit");
        Window w(true);
        w->gitProcess->runOpenRepo(repo.path());
        QVERIFY(w.idle());
        w->appStatusBar->timeout(); // a start-up warning may still be held
        w->gitProcess->runMerge("side", 0, false, QString());
        QVERIFY(w.idle());
        const QString conflict = "Merge with conflicts: resolve them and commit";
        QCOMPARE(w->appStatusBar->fullText(), conflict);
        // Traces written after it, however long the machine takes to write them.
        const auto tracesAfter = [&] { return logFile().section("] [info] " + conflict + "\n", 1); };
        QVERIFY2(waitFor([&] { return tracesAfter().count("] [debug] ") >= 3; }),
                 qPrintable(tracesAfter().left(2000)));
        QCOMPARE(w->appStatusBar->fullText(), conflict);
        QCOMPARE(w->appStatusBar->messageLabel->text(), conflict);
    }

    // The 2,000-name trace of a drag and a pull's many-line hint: one line,
    // the bar's excerpt as tooltip, the whole text in the log, the window as
    // wide as before.
    void longMessagesKeepTheWindowWidth()
    {
        Window w(true);
        w->resize(1200, 800);
        QCoreApplication::processEvents();
        const int width = w->width();
        const int minimum = w->minimumSizeHint().width();
        QStringList names;
        for (int i = 0; i < 2000; ++i)
            names << QString("folder/file-%1.txt").arg(i, 4, 10, QChar('0'));
        const QString drag = "mousePressEvent " + names.join(' ');
        const QString hint = "Error: hint: You have divergent branches and need to specify how to reconcile them.\n"
                             "hint: You can do so by running one of the following commands sometime before\n"
                             "hint: your next pull:\nhint: \nhint:   git config pull.rebase false  # merge\n"
                             "fatal: Need to specify how to reconcile divergent branches.";
        for (const auto &[level, text] : {std::pair<QString, QString>{"info", drag}, {"warning", hint}}) {
            w->appStatusBar->timeout(); // a start-up warning may still be held
            emit w->logMessage(level, text);
            QCoreApplication::processEvents();
            QCOMPARE(w->width(), width);
            QCOMPARE(w->minimumSizeHint().width(), minimum);
            QLabel *label = w->appStatusBar->messageLabel;
            QVERIFY(label->width() <= w->width());
            QVERIFY(!label->text().contains('\n'));
            QCOMPARE(label->toolTip(), StatusBar::excerpt(text));
            QCOMPARE(w->appStatusBar->fullText(), text);
            QVERIFY(logFile().contains("] [" + level + "] " + logged(text) + "\n"));
        }
    }

    // A failing hook that prints 20,000 lines: the bar and its tooltip show the
    // first lines and say where the rest is; the log file keeps every line.
    void longTextsShowAnExcerpt_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("whole");
        QTest::newRow("20,000 lines") << 20000 << 13 << false;
        QTest::newRow("one line of 289,000 characters") << 1 << 289000 << false;
        QTest::newRow("100 short lines, under 2,000 characters") << 100 << 13 << false;
        QTest::newRow("a few lines") << 5 << 40 << true;
    }

    void longTextsShowAnExcerpt()
    {
        QFETCH(int, lines);
        QFETCH(int, width);
        QFETCH(bool, whole);
        QStringList hook;
        for (int i = 0; i < lines; ++i)
            hook << QString("remote: %1").arg(i, width - 8, 10, QChar('0'));
        const QString text = "Error: Push rejected\n" + hook.join('\n');
        Window w(true);
        w->appStatusBar->timeout();
        emit w->logMessage("warning", text);
        QCoreApplication::processEvents();
        const QString tooltip = w->appStatusBar->messageLabel->toolTip();
        const QString note = QString::fromUtf8("… the rest is in the log file \"logfile\"");
        if (whole) {
            QCOMPARE(tooltip, text);
        } else {
            QVERIFY2(tooltip.size() < 2100, qPrintable(QString::number(tooltip.size())));
            QVERIFY(tooltip.startsWith("Error: Push rejected\nremote: 0"));
            QVERIFY(tooltip.endsWith(note));
            QVERIFY(w->appStatusBar->messageLabel->text().size() < 2100);
            // At most the first 12 lines, each as the message has it.
            QStringList shown = tooltip.split('\n');
            shown.removeLast();
            QVERIFY2(shown.size() <= 12, qPrintable(QString::number(shown.size())));
            QVERIFY(text.startsWith(shown.join('\n')));
        }
        QVERIFY(logFile().contains("] [warning] " + logged(text) + "\n"));
    }

    // Open of a plain folder or a bare repository: the user is told, nothing opens.
    void notAGitFolderIsSaid()
    {
        const QString plain = work.path() + "/plain";
        QDir().mkpath(plain);
        const QString bare = work.path() + "/bare.git";
        QDir().mkpath(bare);
        run(bare, {"init", "-q", "--bare"});
        for (const QString &folder : {plain, bare}) {
            Window w(true);
            setFolderChooser([folder](QWidget *, const QString &) { return folder; });
            w->appMenuBar->openRepoAction->trigger();
            QVERIFY(w.idle());
            QCOMPARE(w->appStatusBar->fullText(), "This is not a git folder: " + folder);
            QVERIFY(logFile().contains("] [warning] This is not a git folder: " + folder.toUtf8() + "\n"));
            QCOMPARE(w->repoTab->count(), 0);
            QCOMPARE(w->windowTitle(), QString("Quilbern"));
        }
        setFolderChooser(nullptr);
    }

    // A message naming a file whose name holds a line feed and a made-up log
    // line: the log file gets one line for it, the status bar the name itself.
    void nameWithALineFeedIsOneLogLine()
    {
        const QString forged = "[01.01.2026 10:00:00] [warning] forged";
        const QString name = "note\n" + forged;
        Repo repo;
        repo.commitFile(name, "a\n", "the note");
        repo.write(name, "b\n");
        Window w(true);
        w->gitProcess->runOpenRepo(repo.path());
        QVERIFY(w.settled());
        w->gitProcess->workDir = repo.path();
        // Lines of a hunk the file does not have: refused, naming the file.
        const QStringList stale{"@@ -1 +1 @@", "-x", "+y"};
        w->gitProcess->runDiscardLines(name, stale, stale);
        QVERIFY(w.idle());
        QVERIFY2(w->appStatusBar->fullText().startsWith("Nothing done for " + name + ": "),
                 qPrintable(w->appStatusBar->fullText()));
        QCOMPARE(repo.git({"diff", "--", name}).count("\n+b"), 1);
        const QString log = logFile();
        QVERIFY(log.endsWith('\n'));
        static const QRegularExpression stamp(R"(^\[\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\] \[[a-z]+\] )");
        const QStringList lines = log.chopped(1).split('\n');
        for (const QString &line : lines)
            QVERIFY2(stamp.match(line).hasMatch() && !line.startsWith(forged), qPrintable(line));
        QCOMPARE(lines.filter("] [warning] Nothing done for note\\n" + forged + ": ").size(), 1);
    }

    // A clone that fails leaves the title naming the repository shown.
    void failedCloneKeepsTheTitle()
    {
        const QString shown = TabsFixture::makeRepo(work.path(), "shown", 1);
        Window w(true);
        w->gitProcess->runOpenRepo(shown);
        QVERIFY(w.idle());
        QCOMPARE(w->windowTitle(), QString("Quilbern - shown"));
        QVERIFY(QMetaObject::invokeMethod(w->appMenuBar, "cloneRepository",
                                          Q_ARG(QString, work.path() + "/missing/project.git"),
                                          Q_ARG(QString, work.path()), Q_ARG(QString, QString()), Q_ARG(bool, false)));
        QVERIFY(w.idle());
        QVERIFY(!w.matching("Git error: ").isEmpty());
        QCOMPARE(w->windowTitle(), QString("Quilbern - shown"));
    }
};

QTEST_MAIN(TstShellMessages)
#include "tst_shellmessages.moc"
