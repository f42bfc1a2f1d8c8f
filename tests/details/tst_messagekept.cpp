// The commit message being written survives refreshes of the uncommitted
// changes, and every commit git refuses: the user mends the cause and commits
// the same message again.
#include "commitChanges.h"
#include "commitInfo.h"
#include "commitLayout.h"
#include "fileView.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "graphView.h"
#include "mainwindow.h"
#include "smallDisk.h"
#include "statusBar.h"
#include "testSupport.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QtTest>
#include <memory>

using namespace TestSupport;

class TstMessageKept : public QObject {
    Q_OBJECT
    WorkFolder work;

    static QString text(CommitLayout *pane) { return pane->messageEdit->toPlainText(); }
    static void script(const QString &path, const QByteArray &body)
    {
        writeFile(path, "#!/bin/sh\n" + body);
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    }
    // What the user types, by keys: several lines, quotes, markup-like text and
    // letters beyond ASCII, as a real message holds.
    static QString typeMessage(QPlainTextEdit *edit)
    {
        const QStringList lines{"My careful message", "", "Why: \"quoted\" & <b>kept</b> as typed; \u00fcber \u2014 done",
                                "  - an indented point"};
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(edit, Qt::Key_Return);
            // Letters beyond ASCII come as the text of a key event, as a keyboard layout sends them.
            for (const QChar c : lines.at(i)) {
                if (c.unicode() < 0x80)
                    QTest::keyClicks(edit, QString(c));
                else
                    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        }
        return lines.join('\n');
    }

    // A main window, made with no identity in its environment when anonymous
    // (the runner takes its environment when it is made).
    static MainWindow *openWindow(bool anonymous = false)
    {
        const QStringList identity{"GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL", "GIT_COMMITTER_NAME", "GIT_COMMITTER_EMAIL"};
        QList<QByteArray> saved;
        for (const QString &name : identity) {
            saved << qgetenv(qPrintable(name));
            if (anonymous)
                qunsetenv(qPrintable(name));
        }
        auto *window = new MainWindow();
        for (int i = 0; i < identity.size(); ++i)
            qputenv(qPrintable(identity.at(i)), saved.at(i));
        window->show();
        return window;
    }
    // Opens the repository at path, clicks its uncommitted row or leaves the
    // history as it opens, then types a message into the box.
    static bool openAndType(MainWindow *window, const QString &path, bool clicked, QString *typed)
    {
        CommitLayout *pane = window->commitLayout;
        GraphLayout *graph = window->graphLayout;
        if (!QTest::qWaitForWindowExposed(window))
            return false;
        window->gitProcess->runOpenRepo(path);
        if (!settled(window) || !graph->shownRow(0) || graph->shownRow(0)->hash != "------")
            return false;
        if (clicked) {
            const QRect cell = graph->view->visualRect(graph->view->model()->index(0, 2));
            QTest::mouseClick(graph->view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        }
        if (!waitFor([&] { return !pane->commitButton->isHidden() && text(pane) == "Uncommited changes"; }))
            return false;
        // Into the box, the header selected and typed over, as the user does.
        QTest::mouseClick(pane->messageEdit->viewport(), Qt::LeftButton);
        QTest::keyClick(pane->messageEdit, Qt::Key_A, Qt::ControlModifier);
        *typed = typeMessage(pane->messageEdit);
        return text(pane) == *typed;
    }

private slots:
    void refreshKeepsTypedMessage_data()
    {
        QTest::addColumn<QString>("before");   // what happens before the refresh
        QTest::addColumn<QString>("expected");
        QTest::newRow("header only") << "" << "Uncommited changes";
        QTest::newRow("message typed") << "type" << "Fix the parser; keep the cache";
        QTest::newRow("typed, then a commit shown") << "type,commit" << "Uncommited changes";
        QTest::newRow("typed, then committed") << "type,clear" << "Uncommited changes";
        QTest::newRow("typed, then another tab") << "type,displayClear" << "Uncommited changes";
        QTest::newRow("header emptied by a click") << "select" << "Uncommited changes";
    }

    void refreshKeepsTypedMessage()
    {
        QFETCH(QString, before);
        QFETCH(QString, expected);
        QWidget host;
        auto *pane = new CommitLayout();
        host.setLayout(pane);
        CommitChanges first, refreshed, other;
        first.description = refreshed.description = "Uncommited changes";
        other.description = "commit 1234\nAuthor: A <a@example.com>\n\n    Older work\n";
        pane->displayUncommitted(&first);
        QCOMPARE(text(pane), QString("Uncommited changes"));
        for (const QString &step : before.split(',', Qt::SkipEmptyParts)) {
            if (step == "type") {
                pane->messageEdit->selectAll(); // the first selection empties the header
                QTest::keyClicks(pane->messageEdit, "Fix the parser; keep the cache");
                QCOMPARE(text(pane), QString("Fix the parser; keep the cache"));
            } else if (step == "commit") {
                pane->displayCommit(&other);
            } else if (step == "clear") {
                pane->clear();
            } else if (step == "displayClear") {
                pane->displayClear();
            } else if (step == "select") {
                pane->messageEdit->selectAll();
            }
        }
        // A file saved or a line staged: the same changes arrive again.
        pane->displayUncommitted(&refreshed);
        QCOMPARE(text(pane), expected);
    }

    void mergeMessageReplacesHeader()
    {
        QWidget host;
        auto *pane = new CommitLayout();
        host.setLayout(pane);
        CommitChanges plain, merging;
        plain.description = "Uncommited changes";
        merging.description = "Merge branch 'topic'";
        pane->displayUncommitted(&plain);
        pane->displayUncommitted(&merging);
        QCOMPARE(text(pane), QString("Merge branch 'topic'"));
    }

    // A file saved while the message is written, nothing selected in the
    // history (as it opens): the refresh shows the file and keeps the message.
    void refreshInWindowKeepsTypedMessage()
    {
        Repo repo;
        repo.commitFile("a.txt", "a\n", "base");
        repo.write("a.txt", "edited\n");
        const std::unique_ptr<MainWindow> window(openWindow());
        QString typed;
        QVERIFY(openAndType(window.get(), repo.path(), false, &typed));
        repo.write("b.txt", "b\n");
        window->refreshShownChanges();
        QVERIFY(waitFor([&] { return window->commitLayout->files.size() == 2; }));
        QVERIFY(settled(window.get()));
        QCOMPARE(text(window->commitLayout), typed);
    }

    // Each way git refuses a commit: a hook, signing, identity, a full disk,
    // Stop. The message typed stays in the box byte for byte once the state
    // has been read again, git's reason is said and HEAD stays; mended, the
    // same message is committed and the box empties.
    void refusedCommitKeepsTypedMessage_data()
    {
        QTest::addColumn<QString>("hook");       // a hook in the git folder, or none
        QTest::addColumn<QByteArray>("body");    // what it runs
        QTest::addColumn<QStringList>("config"); // the repository's settings, name then value
        QTest::addColumn<QString>("reason");     // what the status bar says
        QTest::addColumn<bool>("clicked");       // the uncommitted row clicked first, or nothing selected as after opening
        // Hooks run at the top of the work tree; bounded, and released at the test's end.
        const QByteArray sleeps = "n=0\nwhile [ ! -e .git/release ] && [ $n -lt 15000 ]; do sleep 0.02; n=$((n+1)); done\n";
        QTest::newRow("pre-commit fails") << "hooks/pre-commit" << QByteArray("echo 'hook says no' >&2\nexit 1\n")
                                          << QStringList{} << "Commit refused: hook says no" << false;
        QTest::newRow("pre-commit prints 20,000 lines and fails")
            << "hooks/pre-commit" << QByteArray("seq 1 20000 | sed 's/^/lint: line /'\necho 'lint found faults' >&2\nexit 1\n")
            << QStringList{} << "lint found faults" << false;
        QTest::newRow("commit-msg rejects") << "hooks/commit-msg"
                                            << QByteArray("echo 'commit-msg: a ticket number is required' >&2\nexit 1\n")
                                            << QStringList{} << "Commit refused: commit-msg: a ticket number is required" << false;
        QTest::newRow("pre-commit under core.hooksPath")
            << "ci-hooks/pre-commit" << QByteArray("echo 'shared hook says no' >&2\nexit 1\n")
            << QStringList{"core.hooksPath", ".git/ci-hooks"} << "Commit refused: shared hook says no" << false;
        QTest::newRow("commit.gpgSign without a key") << "" << QByteArray() << QStringList{"commit.gpgSign", "true"}
                                                      << "gpg failed to sign the data" << false;
        QTest::newRow("no identity") << "" << QByteArray() << QStringList{"user.useConfigOnly", "true"}
                                     << "Author identity unknown" << false;
        QTest::newRow("full disk") << "" << QByteArray() << QStringList{} << "No space left on device" << false;
        QTest::newRow("Stop on a sleeping hook") << "hooks/pre-commit" << sleeps << QStringList{}
                                                 << "Stopped: pre-commit hook of repo" << false;
        QTest::newRow("pre-commit fails, its row clicked")
            << "hooks/pre-commit" << QByteArray("echo 'hook says no' >&2\nexit 1\n") << QStringList{}
            << "Commit refused: hook says no" << true;
    }

    void refusedCommitKeepsTypedMessage()
    {
        QFETCH(QString, hook);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, config);
        QFETCH(QString, reason);
        QFETCH(bool, clicked);
        const QString row = QTest::currentDataTag();
        const bool full = row == "full disk", stop = row.startsWith("Stop"),
                   anonymous = row == "no identity";

        SmallDisk disk(8);
        if (full && !disk.mounted())
            QSKIP("a small disk needs the rights to mount one");
        QTemporaryDir place;
        const QString path = (full ? disk.path() : place.path()) + "/repo";
        QDir().mkpath(path);
        Repo repo(path);
        repo.git({"init", "-q", "-b", "main"});
        if (!anonymous) {
            repo.git({"config", "user.name", "Test Author"});
            repo.git({"config", "user.email", "author@example.com"});
        }
        repo.git({"-c", "user.name=T", "-c", "user.email=t@example.com", "commit", "-q", "--allow-empty", "-m", "base"});
        for (int i = 0; i + 1 < config.size(); i += 2)
            repo.git({"config", config.at(i), config.at(i + 1)});
        if (!hook.isEmpty())
            script(path + "/.git/" + hook, body);
        // Whatever is left of a sleeping hook ends with the test; so does a signing agent.
        const auto release = qScopeGuard([&] {
            writeFile(path + "/.git/release", "");
            if (row.startsWith("commit.gpgSign"))
                run(path, {"gpgconf", "--kill", "all"}, false);
        });
        repo.write("a.txt", "a\n");
        repo.git({"add", "--", "a.txt"});
        const QString headBefore = repo.git({"rev-parse", "HEAD"});

        // The client as started by a user without any identity: none in its environment.
        const std::unique_ptr<MainWindow> window(openWindow(anonymous));
        QStringList said;
        connect(window.get(), &MainWindow::logMessage, window.get(),
                [&said](QString type, QString text) { said << type + ": " + text; });
        CommitLayout *pane = window->commitLayout;
        QString typed;
        QVERIFY(openAndType(window.get(), path, clicked, &typed));
        if (full)
            QVERIFY(disk.fill(0));
        said.clear();
        QTest::mouseClick(pane->commitButton, Qt::LeftButton);
        if (stop) {
            QVERIFY(waitFor([&] { return window->appStatusBar->stopButton->isVisible(); }));
            QTest::mouseClick(window->appStatusBar->stopButton, Qt::LeftButton);
        }
        QVERIFY(waitFor([&] { return !said.filter(reason).isEmpty(); }));
        QVERIFY(settled(window.get()));
        QVERIFY2(said.filter("warning: ").filter(reason).size() == 1, qPrintable(said.join('\n')));
        QCOMPARE(repo.git({"rev-parse", "HEAD"}), headBefore);
        // The state was read again, and the message is still the one typed.
        QVERIFY(said.contains("debug: CommitLayout::displayUncommitted"));
        QCOMPARE(text(pane), typed);
        QVERIFY(!pane->commitButton->isHidden());

        // The cause mended, Commit again: the same message is committed and the box empties.
        if (full)
            disk.empty();
        if (!hook.isEmpty())
            QFile::remove(path + "/.git/" + hook);
        if (!config.isEmpty())
            repo.git({"config", "--unset", config.first()});
        if (anonymous) {
            repo.git({"config", "user.name", "Test Author"});
            repo.git({"config", "user.email", "author@example.com"});
        }
        QTest::mouseClick(pane->commitButton, Qt::LeftButton);
        QVERIFY(waitFor([&] { return repo.git({"rev-parse", "HEAD"}) != headBefore; }));
        QVERIFY(settled(window.get()));
        QCOMPARE(repo.git({"log", "-1", "--format=%B"}), typed + "\n\n");
        QCOMPARE(text(pane), QString());
    }
};

QTEST_MAIN(TstMessageKept)
#include "tst_messagekept.moc"
