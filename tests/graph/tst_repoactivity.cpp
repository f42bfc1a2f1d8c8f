// Activity files: one time-stamped line per repository and period with changes.
#include "repoActivity.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Each test runs inside the temporary folder `work`, so the relative path "activity" used by
// RepoActivity and by these checks points there.
class TstRepoActivity : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    QString startDir;

    // A missing or unreadable file reads as an empty array, so comparing a file that was never
    // written gives an empty result instead of failing.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        // Kept so that cleanupTestCase can return to the starting folder after init has moved into
        // `work`.
        startDir = QDir::currentPath();
        QVERIFY(work.isValid());
    }

    void init()
    {
        // Removed before every test so that each test's `mkdir("activity")` succeeds and no lines
        // are left over from an earlier test.
        QDir(work.path() + "/activity").removeRecursively();
        QDir::setCurrent(work.path());
    }

    void cleanupTestCase() { QDir::setCurrent(startDir); }

    void timerRunsEveryTenMinutes()
    {
        RepoActivity activity;
        QVERIFY(activity.timer->isActive());
        // 600000 ms is 10 minutes.
        QCOMPARE(activity.timer->interval(), 600000);
        activity.onTimeout();
        // The timer is still running after a timeout, so it repeats instead of firing once.
        QVERIFY(activity.timer->isActive());
    }

    void withoutFolderNothingIsWritten()
    {
        RepoActivity activity;
        activity.addRepo("/home/u/demo");
        activity.onActivity("/home/u/demo");
        activity.onTimeout();
        QVERIFY(!QDir("activity").exists());
        // No other file or folder is created in `work` when the folder is missing.
        QCOMPARE(QDir(work.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        // The pending change is cleared even though nothing could be written.
        QCOMPARE(activity.activity.value("/home/u/demo"), false);
    }

    void onePeriodOneLine()
    {
        QVERIFY(QDir().mkdir("activity"));
        RepoActivity activity;
        activity.addRepo("/home/u/demo");
        activity.addRepo("/home/u/quiet");
        for (int i = 0; i < 5; ++i)
            activity.onActivity("/home/u/demo");
        // One second is taken off because the stamp is written with whole seconds only.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        activity.onTimeout();
        const QByteArray text = read("activity/demo_activity.csv");
        // The file must hold exactly one line: a bracketed "dd.MM.yyyy hh:mm:ss" stamp and nothing
        // after it.
        const QRegularExpression line("^\\[(\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d)\\]\\n$");
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(text));
        QVERIFY2(m.hasMatch(), text.constData());
        const QDateTime stamp = QDateTime::fromString(m.captured(1), "dd.MM.yyyy hh:mm:ss");
        QVERIFY(stamp >= before.addSecs(-1) && stamp <= QDateTime::currentDateTime().addSecs(1));
        QVERIFY(!QFile::exists("activity/quiet_activity.csv"));

        // A period without changes adds nothing; the next one with changes appends.
        activity.onTimeout();
        QCOMPARE(read("activity/demo_activity.csv"), text);
        activity.onActivity("/home/u/demo");
        activity.onTimeout();
        QCOMPARE(read("activity/demo_activity.csv").count('\n'), 2);
        QVERIFY(read("activity/demo_activity.csv").startsWith(text));
    }

    void namesAndRegistration()
    {
        QVERIFY(QDir().mkdir("activity"));
        RepoActivity activity;
        // Two repositories with one name share a file; a trailing "/" gives an empty name.
        activity.addRepo("/a/demo");
        activity.addRepo("/b/demo");
        activity.addRepo("/c/trailing/");
        activity.onActivity("/a/demo");
        activity.onActivity("/b/demo");
        activity.onActivity("/c/trailing/");
        // Unknown paths are ignored, also after removal and for a different case.
        activity.onActivity("/a/Demo");
        activity.onActivity("/d/other");
        activity.onTimeout();
        // Two lines, one each for /a/demo and /b/demo, which share "demo".
        QCOMPARE(read("activity/demo_activity.csv").count('\n'), 2);
        QCOMPARE(read("activity/_activity.csv").count('\n'), 1);
        QVERIFY(!QFile::exists("activity/other_activity.csv"));
        QVERIFY(!QFile::exists("activity/Demo_activity.csv"));

        activity.removeRepo("/a/demo");
        activity.onActivity("/a/demo");
        // After removal, activity on that path does not add it back to the map.
        QVERIFY(!activity.activity.contains("/a/demo"));
        // Laying a repository out again drops a change not yet written.
        activity.onActivity("/b/demo");
        activity.addRepo("/b/demo");
        activity.onTimeout();
        // Still two lines: only the first write counts, because /b/demo's change was dropped when
        // it was added again.
        QCOMPARE(read("activity/demo_activity.csv").count('\n'), 2);
        activity.removeRepo("/never/seen");
        // Two entries remain, /b/demo and /c/trailing/; removing an unknown path changes nothing.
        QCOMPARE(activity.activity.size(), 2);
    }
};

QTEST_MAIN(TstRepoActivity)
#include "tst_repoactivity.moc"
