// When the system refuses the folder watch (every inotify watch of the user
// taken by other programs), the client says so once and looks for outside
// changes at the interval it names.
#include "commitInfo.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "mainwindow.h"
#include "testSupport.h"

#include <QRegularExpression>
#include <QtTest>

using namespace TestSupport;

class TstWatchRefused : public QObject {
    Q_OBJECT
    WorkFolder work;

    static QList<CommitInfo *> rows(Window &fx, const QString &path)
    {
        return fx.window->graphLayout->histories.value(path);
    }
    static bool open(Window &fx, const QString &path)
    {
        fx.git()->runOpenRepo(path);
        return fx.settled() && fx.git()->workDir == path;
    }

private slots:
    void initTestCase() { isolateGit(); }

    void refusedWatchIsSaidOnceAndPolled()
    {
        Repo repo, other;
        repo.commitFile("a.txt", "1\n", "one");
        other.commitFile("b.txt", "1\n", "one");
        Window fx;
        // As the system answers when no inotify watch is left.
        fx.window->graphLayout->addWatch = [](const QString &) { return false; };
        QVERIFY(open(fx, repo.path()));
        const QStringList said = fx.matching("cannot be watched");
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().startsWith("warning: "), qPrintable(said.first()));
        const QRegularExpressionMatch every = QRegularExpression("every (\\d+) s").match(said.first());
        QVERIFY2(every.hasMatch(), qPrintable(said.first()));
        const int intervalMs = every.captured(1).toInt() * 1000;
        QVERIFY(intervalMs > 0);

        // A commit and then a new file made in a terminal show by the interval said.
        repo.commitFile("a.txt", "2\n", "two");
        QTRY_VERIFY_WITH_TIMEOUT(!rows(fx, repo.path()).isEmpty() && rows(fx, repo.path()).first()->hash == repo.head(),
                                 intervalMs + 3000);
        repo.write("new.txt", "new\n");
        QTRY_VERIFY_WITH_TIMEOUT(!rows(fx, repo.path()).isEmpty() && rows(fx, repo.path()).first()->hash == "------",
                                 intervalMs + 3000);

        // Another repository refused too: nothing said again.
        QVERIFY(open(fx, other.path()));
        QCOMPARE(fx.matching("cannot be watched").size(), 1);
    }
};

QTEST_MAIN(TstWatchRefused)
#include "tst_watchrefused.moc"
