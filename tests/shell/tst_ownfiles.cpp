// The client's own files when they cannot be read or written: a settings file
// it cannot read is said and never written over, a log file it cannot write is
// said once in the status bar. Root reads and writes every file whatever its
// mode, so the client runs here as the user "nobody" (this very program, as a
// child started through setpriv); a folder in the way is tried in-process too.
#include "apparenceDialog.h"
#include "gitProcess.h"
#include "mainwindow.h"
#include "statusBar.h"
#include "testSupport.h"

#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

const char *childRole = "QUILBERN_OWNFILES_CHILD";

// The child: starts the client in its working folder, says what the status bar
// showed once the start was over, sends two more messages and ends it.
int childRun(int argc, char **argv)
{
    QApplication app(argc, argv);
    MessageCatcher caught({}, false);
    auto *window = new MainWindow();
    waitFor([window] { return window->gitProcess->isIdle(); });
    QCoreApplication::processEvents();
    const QString shown = window->appStatusBar->fullText();
    reportMessage("warning", "a later warning");
    reportMessage("info", "a later message");
    delete window;
    QTextStream out(stdout);
    out << "STATUS " << shown << "\n";
    for (const QString &text : std::as_const(caught.texts))
        out << "SAID " << text << "\n";
    return 0;
}

}

class TstOwnFiles : public QObject {
    Q_OBJECT

    QTemporaryDir root;
    uid_t uid = 0;
    gid_t gid = 0;

    // A folder below root that the child's user owns (or only may enter).
    QString folder(const QString &name, bool childOwns, mode_t mode = 0755) const
    {
        const QString path = root.path() + "/" + name;
        QDir().mkpath(path);
        if (childOwns && ::chown(path.toLocal8Bit().constData(), uid, gid) != 0)
            qWarning("chown failed");
        ::chmod(path.toLocal8Bit().constData(), mode);
        return path;
    }
    void own(const QString &path, mode_t mode) const
    {
        if (::geteuid() == 0 && ::chown(path.toLocal8Bit().constData(), uid, gid) != 0)
            qWarning("chown failed");
        ::chmod(path.toLocal8Bit().constData(), mode);
    }
    static mode_t modeOf(const QString &path)
    {
        struct stat st;
        return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
    }

    // Runs the client part as "nobody" (or as ourselves when we are not root).
    QStringList runChild(const QString &work, const QString &settings)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(childRole, "1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QUILBERN_SETTINGS", settings);
        env.insert("HOME", folder("home", true));
        env.insert("XDG_RUNTIME_DIR", folder("runtime", true, 0700));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(work);
        const QString self = QCoreApplication::applicationFilePath();
        if (::geteuid() == 0)
            child.start("setpriv", {"--reuid=" + QString::number(uid), "--regid=" + QString::number(gid),
                                    "--clear-groups", "--", self});
        else
            child.start(self, QStringList());
        if (!child.waitForFinished(60000) || child.exitCode() != 0) {
            qWarning().noquote() << child.readAllStandardError();
            return {"child failed"};
        }
        return QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    static QString statusShown(const QStringList &out)
    {
        for (const QString &line : out)
            if (line.startsWith("STATUS "))
                return line.mid(7);
        return QString();
    }
    static int saidCount(const QStringList &out, const QString &level, const QString &part)
    {
        int n = 0;
        for (const QString &line : out)
            if (line.startsWith("SAID ") && line.contains("\"" + level + "\"") && line.contains(part))
                ++n;
        return n;
    }

private slots:
    void initTestCase()
    {
        if (::geteuid() == 0) {
            const passwd *nobody = ::getpwnam("nobody");
            QVERIFY(nobody);
            uid = nobody->pw_uid;
            gid = nobody->pw_gid;
            QCOMPARE(QProcess::execute("setpriv", {"--version"}), 0);
        } else {
            uid = ::geteuid();
            gid = ::getegid();
        }
        // The child's user must reach the folders below.
        ::chmod(root.path().toLocal8Bit().constData(), 0755);
    }

    void unreadableSettingsKept_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("no access (000)") << 0000;
        QTest::newRow("write only (200)") << 0200;
    }

    // The user's file stays as it is, byte for byte and mode for mode, and the
    // client says at warning level that it could not read it.
    void unreadableSettingsKept()
    {
        QFETCH(int, mode);
        const QString conf = folder(QString("conf%1").arg(mode), true, 0777);
        const QString work = folder(QString("work%1").arg(mode), true, 0777);
        const QString settings = conf + "/settings.ini";
        {
            QSettings s(settings, QSettings::IniFormat);
            s.setValue("last_repositories/lastRepo_0_Name", "kept");
            s.setValue("last_repositories/lastRepo_0_Path", "/home/user/kept");
            s.setValue("tabs/tab_0_path", "/home/user/kept");
            s.setValue("apparence/stylesheet", "darkstyle");
        }
        const QByteArray before = readFile(settings);
        QVERIFY(before.contains("kept"));
        own(settings, mode_t(mode));

        const QStringList out = runChild(work, settings);
        QCOMPARE(readFile(settings), before);
        QCOMPARE(modeOf(settings), mode_t(mode));
        QCOMPARE(saidCount(out, "warning", "The settings file " + settings + " could not be read"), 1);
        QCOMPARE(saidCount(out, "warning", "not saved: the settings file " + settings + " could not be read"), 1);
        QVERIFY2(statusShown(out).contains("could not be read"), qPrintable(out.join('\n')));
        // The log file is the client's as usual.
        QVERIFY(QString::fromUtf8(readFile(work + "/logfile")).contains("[warning] The settings file"));
    }

    // A working folder the client may not write in: the status bar says once
    // that messages are not being written to the log file.
    void unwritableLogSaidOnce()
    {
        const QString conf = folder("conf-log", true, 0777);
        const QString work = folder("readonly-work", false, 0755);
        const QString settings = conf + "/settings.ini";
        const QStringList out = runChild(work, settings);
        const QString said = "Messages are not being written to the log file " + work + "/logfile";
        QVERIFY2(statusShown(out).startsWith(said), qPrintable(out.join('\n')));
        QCOMPARE(saidCount(out, "warning", said), 1);
        QVERIFY(!QFileInfo::exists(work + "/logfile"));
        // The rest of the client works: its settings are written.
        QVERIFY(QSettings(settings, QSettings::IniFormat).contains("tabs/selected_tab"));
    }

    // Whoever runs the test: a folder where the settings file or the log file
    // should be cannot be read or written by anyone.
    void folderInTheWay()
    {
        WorkFolder work;
        QVERIFY(QDir().mkpath(work.path() + "/logfile"));
        const QString settings = work.path() + "/settings.ini";
        QVERIFY(QDir().mkpath(settings));
        MessageCatcher caught({}, false);
        {
            Window w;
            const QString said = "Messages are not being written to the log file " + work.path() + "/logfile";
            QVERIFY2(w->appStatusBar->fullText().startsWith(said), qPrintable(w->appStatusBar->fullText()));
            QVERIFY(w->settingsUnreadable);
            ApparenceDialog dialog;
            dialog.save();
            QVERIFY(caught.contains("The appearance not saved: the settings file " + settings + " could not be read"));
            reportMessage("warning", "a later warning");
            QCOMPARE(caught.texts.filter("not being written to the log file").size(), 1);
        }
        QVERIFY(caught.contains("The settings file " + settings + " could not be read"));
        QVERIFY(QFileInfo(settings).isDir());
        QVERIFY(QFileInfo(work.path() + "/logfile").isDir());
    }

    // A log file whose disk is full (a device that takes nothing): said once
    // in the status bar, however many messages follow.
    void fullLogDiskSaidOnce()
    {
        WorkFolder work;
        QVERIFY(QFile::link("/dev/full", work.path() + "/logfile"));
        MessageCatcher caught({}, false);
        Window w;
        const QString said = "Messages are not being written to the log file " + work.path() + "/logfile";
        for (int i = 0; i < 20; ++i)
            reportMessage("info", QString("message %1").arg(i));
        QCOMPARE(caught.texts.filter(said).size(), 1);
        QVERIFY(caught.contains("No space left on device"));
        reportMessage("warning", "a later warning");
        QCOMPARE(caught.texts.filter(said).size(), 1);
    }

    // A settings file that cannot be written at quit: a message box says so
    // before the window goes, and the window goes once it has been read.
    void unwritableSettingsSaidAtQuit()
    {
        WorkFolder work;
        // Its folder is a file: nothing can be written there.
        writeFile(work.path() + "/conf", "a file\n");
        const QString settings = work.path() + "/conf/settings.ini";
        qputenv("QUILBERN_SETTINGS", settings.toUtf8());
        MessageCatcher caught({}, false);
        Window w;
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window));
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());
        auto *box = w->findChild<QMessageBox *>();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QVERIFY2(box->text().contains("could not be saved") && box->text().contains(settings), qPrintable(box->text()));
        QVERIFY(caught.contains("could not be written"));
        box->button(QMessageBox::Ok)->click();
        QVERIFY(waitFor([&] { return !w->isVisible(); }));
        QVERIFY(!QFileInfo::exists(settings));
    }

    // The disk of the working folder full (a small tmpfs, root only): the log
    // keeps whole lines and says once that it is not written; at quit the
    // settings file stays whole and the user is told this run's are not saved.
    void fullWorkingDisk()
    {
        if (::geteuid() != 0)
            QSKIP("mounting a tmpfs needs root");
        const QString disk = root.path() + "/full-disk";
        QVERIFY(QDir().mkpath(disk));
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", disk}) != 0)
            QSKIP("no tmpfs can be mounted here");
        auto unmount = qScopeGuard([&] { QProcess::execute("umount", {disk}); });
        Repo repo;
        repo.commitFile("a.txt", "a\n", "first");
        const QString settings = disk + "/settings.ini";
        {
            QSettings s(settings, QSettings::IniFormat);
            s.setValue("apparence/stylesheet", "darkstyle");
        }
        const QByteArray before = readFile(settings);
        {
            const QString previous = QDir::currentPath();
            QDir::setCurrent(disk);
            auto back = qScopeGuard([&] { QDir::setCurrent(previous); });
            qputenv("QUILBERN_SETTINGS", settings.toUtf8());
            MessageCatcher caught({}, false);
            Window w;
            w->show();
            w.git()->runOpenRepo(repo.path());
            QVERIFY(w.idle());
            // Filled to the last byte.
            QFile filler(disk + "/filler");
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
            filler.close();
            // More than the free part of the log file's last page holds.
            for (int i = 0; i < 20; ++i)
                reportMessage("info", QString("message %1 of a full disk ").arg(i) + QString(400, 'm'));
            const QString said = "Messages are not being written to the log file " + disk + "/logfile";
            QCOMPARE(caught.texts.filter(said).size(), 1);
            QVERIFY(caught.contains(said + ": No space left on device"));
            const QByteArray log = readFile(disk + "/logfile");
            QVERIFY(log.isEmpty() || log.endsWith('\n'));
            QVERIFY(!w->close());
            auto *box = w->findChild<QMessageBox *>();
            QVERIFY(box && box->isVisible());
            QVERIFY2(box->text().contains("could not be saved"), qPrintable(box->text()));
            box->button(QMessageBox::Ok)->click();
            QVERIFY(waitFor([&] { return !w->isVisible(); }));
        }
        QCOMPARE(readFile(settings), before);
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(childRole))
        return childRun(argc, argv);
    QApplication app(argc, argv);
    TstOwnFiles test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ownfiles.moc"
