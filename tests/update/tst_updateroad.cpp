// The whole update road: the real client's update run against a real HTTP
// server on 127.0.0.1, then the real updater in the same working folder,
// with the program in a folder of its own.
#include "testSupport.h"
#include "updateFixture.h"
#include "updateManager.h"
#include "updatePaths.h"
#include "updateTestServer.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

using namespace TestSupport;
using namespace UpdateFixture;

// root/prog holds the updater, its settings and a stand-in client; root/work
// is the working folder with the user's files; root/outside is beside both.
struct Road {
    QTemporaryDir root;
    QString prog = root.path() + "/prog";
    QString work = root.path() + "/work";
    QString outside = root.path() + "/outside";
    QString started = root.path() + "/started.txt";
    // Output of the last updater run; attacks checks it for the refusal message.
    QByteArray updaterOutput;

    Road()
    {
        installProgram(prog, started);
        // Points QUILBERN_SETTINGS at the settings in prog, so the client code running in this
        // test process reads that file.
        qputenv("QUILBERN_SETTINGS", (prog + "/settings.ini").toUtf8());
        writeFile(work + "/keep.txt", "the user's notes");
        writeFile(work + "/.gitconfig", "[user]\n\tname = me\n");
        writeFile(work + "/cache/c.txt", "cached");
        writeFile(work + "/plugins/x.dll", "old plugin");
        writeFile(outside + "/sentinel.txt", "untouched");
        writeFile(outside + "/sub/s.txt", "untouched");
        // UpdateManager works with paths relative to the current folder, such as "version.bin" and
        // "update", so work is made current.
        QDir::setCurrent(work);
    }
    // The current folder is moved out before root's temporary folder is deleted, so the process
    // does not stay inside a removed folder.
    ~Road() { QDir::setCurrent(QDir::tempPath()); }

    int runUpdater() { return UpdateFixture::runUpdater(prog + "/updater", work, &updaterOutput); }

    // Paths below root whose entries differ from before.
    QStringList changedSince(const QMap<QString, QByteArray> &before) const
    {
        const QMap<QString, QByteArray> after = snapshot(root.path());
        QStringList changed;
        for (auto it = before.begin(); it != before.end(); ++it)
            if (after.value(it.key()) != it.value())
                changed << it.key();
        for (auto it = after.begin(); it != after.end(); ++it)
            if (!before.contains(it.key()))
                changed << it.key();
        changed.sort();
        return changed;
    }
};

class TstUpdateRoad : public QObject {
    Q_OBJECT
    UpdateTestServer server;

    // The first argument of each displayInfo emission, in emission order; the tests look at the
    // last one.
    static QStringList texts(const QSignalSpy &spy)
    {
        QStringList all;
        for (const QList<QVariant> &args : spy)
            all << args.first().toString();
        return all;
    }
    // Always a version 3 manifest under the name update.json, plus the given files.
    static QByteArray package(const QJsonArray &entries, QMap<QString, QByteArray> files = {})
    {
        files["update.json"] = manifest(3, entries);
        return zipOf(files);
    }

private slots:
    void initTestCase()
    {
        // These statics are shared by every UpdateManager: no pause between steps, and a 20 s
        // download limit.
        UpdateManager::stepPauseMs = 0;
        UpdateManager::downloadTimeoutMs = 20000;
    }

    void attacks_data()
    {
        // The package is served under this last path part, so a name such as keep.txt checks that
        // the download is not saved over the user's file of that name.
        QTest::addColumn<QString>("name");        // last part of the package address
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<bool>("trueMd5");
        QTest::addColumn<QString>("setup");       // "foreign", "link" or ""
        QTest::addColumn<QString>("message");     // the client's last status text
        // For a value other than 0, the version.bin check at the end also applies.
        QTest::addColumn<int>("updaterExit");     // -1: the updater is not run
        QTest::addColumn<QStringList>("changed"); // below root, besides version.bin and started.txt

        const QString restart = "(4/4) Restart the app is needed";
        const QByteArray fresh = package({entry("new.txt", "new.txt", md5("new"), "anyway")}, {{"new.txt", "new"}});
        QTest::newRow("server names a user file") << "keep.txt" << fresh << true << "" << restart << 0
                                                  << QStringList{"work/new.txt"};
        QTest::newRow("server names a dot-file") << ".gitconfig" << fresh << true << "" << restart << 0
                                                 << QStringList{"work/new.txt"};
        // A wrong MD5 must stop before the updater step and leave nothing behind, not even the
        // downloaded file.
        QTest::newRow("wrong MD5, existing name") << "keep.txt" << fresh << false << ""
                                                  << "Error: different MD5 checksum" << -1 << QStringList();
        QTest::newRow("wrong MD5, dot-file") << ".gitconfig" << fresh << false << ""
                                             << "Error: different MD5 checksum" << -1 << QStringList();
        QTest::newRow("a foreign update folder")
            << "update.zip" << fresh << true << "foreign"
            << "Error: a folder \"update\" that the client did not make is in the way; it is kept" << 2
            << QStringList();
        // An empty path with remove_folder still removes work/cache, which is why the changed list
        // holds both the folder and its file.
        QTest::newRow("empty-path remove_folder")
            << "update.zip" << package({entry("", "cache", "", "remove_folder")}) << true << "" << restart << 0
            << QStringList{"work/cache", "work/cache/c.txt"};
        // work/linkdir is a link to outside, and all five entries go through it. With the link
        // setup, the updater output must contain the refusal.
        QTest::newRow("install_path through a link")
            << "update.zip"
            << package({entry("evil.txt", "linkdir/evil.txt", md5("evil"), "anyway"),
                        entry("evil.txt", "linkdir", md5("evil"), "if-not-exist"),
                        entry("x/sentinel.txt", "linkdir", "", "remove"),
                        entry("", "linkdir/sub", "", "remove_folder"),
                        entry("", "linkdir", "", "remove_folder")},
                       {{"evil.txt", "evil"}})
            << true << "link" << restart << 0 << QStringList();
        QTest::newRow("an oversized package")
            << "update.zip" << zipByPython("z.writestr('zeros.bin', bytes(8 << 20))") << true << ""
            << "Error: the update package cannot be unpacked" << -1 << QStringList();
        // Without a manifest, the client still unpacks and asks for a restart, but the updater
        // then refuses with exit 2. The update folder, with its ownMark file and a.txt, is left as
        // it is.
        QTest::newRow("a package without a manifest")
            << "update.zip" << zipOf({{"a.txt", "a"}}) << true << "" << restart << 2
            << QStringList{"work/update", "work/update/" + UpdatePaths::ownMark, "work/update/a.txt"};
    }

    // Whatever the server sends, nothing of the user's is lost or planted,
    // nothing outside the working folder changes, and a clear message says why.
    void attacks()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, package);
        QFETCH(bool, trueMd5);
        QFETCH(QString, setup);
        QFETCH(QString, message);
        QFETCH(int, updaterExit);
        QFETCH(QStringList, changed);
        Road road;
        if (setup == "foreign") {
            writeFile(road.work + "/update/notes.txt", "the user's own folder");
            writeFile(road.work + "/update/.hidden", "hidden");
        } else if (setup == "link") {
            QVERIFY(QFile::link(road.outside, road.work + "/linkdir"));
        }
        UpdateManager manager;
        // Read relative to work, the current folder set by Road.
        const QByteArray version = readFile("version.bin");
        const auto before = snapshot(road.root.path());
        server.set("/files/" + name, package);
        manager.downloadUrl = server.url("/files/" + name);
        // For the wrong-MD5 rows, the expected checksum belongs to other text, so the download
        // cannot match.
        manager.expectedMd5 = trueMd5 ? md5(package) : md5("something else");
        // The unpack limit is lowered only around update() and set back to 512 MiB afterwards,
        // since the static would otherwise carry over to the next test.
        UpdateManager::maxUnpackedBytes = 1 << 20;
        QSignalSpy info(&manager, &UpdateManager::displayInfo);
        manager.update();
        UpdateManager::maxUnpackedBytes = qint64(512) << 20;
        QCOMPARE(texts(info).last(), message);
        // A restart is pending exactly when the last message is the "(4/4)" step.
        QCOMPARE(manager.restartPending, message.startsWith("(4/4)"));

        if (updaterExit != -1) {
            QCOMPARE(road.runUpdater(), updaterExit);
            if (updaterExit == 0) {
                QVERIFY(waitFor([&] { return QFile::exists(road.started); }));
                QVERIFY(readFile("version.bin") != version);
            } else {
                QVERIFY(road.updaterOutput.contains("Nothing installed, nothing removed"));
            }
        }
        // started.txt and version.bin change on every successful run, so they are taken out before
        // the comparison.
        QStringList changes = road.changedSince(before);
        changes.removeAll("started.txt");
        changes.removeAll("work/version.bin");
        if (setup == "link")
            QVERIFY2(road.updaterOutput.contains("refused install path outside the working folder"),
                     road.updaterOutput.constData());
        QCOMPARE(changes, changed);
        // When the updater is not run, or it refuses, the installed version must be unchanged.
        if (updaterExit != 0)
            QCOMPARE(readFile("version.bin"), version);
    }

    void oversizedReplyIgnored_data()
    {
        QTest::addColumn<bool>("withLength");
        QTest::newRow("with Content-Length") << true;
        QTest::newRow("without Content-Length") << false;
    }

    // A huge update-check reply is cut off, and the log gets a short line.
    void oversizedReplyIgnored()
    {
        QFETCH(bool, withLength);
        Road road;
        {
            QSettings settings(road.prog + "/settings.ini", QSettings::IniFormat);
            settings.setValue("update/host", "127.0.0.1");
            settings.setValue("update/port", server.port());
        }
        UpdateTestServer::Reply reply;
        // A well-formed offer is placed both before and after an 8 MiB string.
        const QByteArray offer = "{\"file\":{\"version\":9,\"level\":2,\"random_factor\":100,\"path\":\"x\"}}";
        reply.body = "{\"files\":[" + offer + ",\"" + QByteArray(8 << 20, 'x') + "\"," + offer + "]}";
        reply.withLength = withLength;
        // The body is sent in 64 pieces, with or without a Content-Length header, so both ways of
        // learning the size are covered.
        reply.pieces = 64;
        server.set("/versions", reply);

        QStringList logged;
        UpdateManager manager;
        {
            MessageCatcher caught({}, false);
            manager.getNewRemoteVersion();
            logged = caught.texts;
        }
        // Neither offer is taken, not even the one before the cut, so the version and level stay
        // 0.
        QCOMPARE(manager.remoteVersion, 0);
        QCOMPARE(manager.level, 0);
        const QString all = logged.join('\n');
        QVERIFY2(all.contains("The update server's reply is larger than 65536 bytes: ignored"), qPrintable(all.left(2000)));
        // The log stays short, so the huge body is not copied into it.
        QVERIFY2(all.size() < 4000, qPrintable(QString::number(all.size())));
    }

    // The honest road: files land under the working folder as the manifest
    // says; the program's folder gets nothing; the client starts again.
    void honestRoad()
    {
        Road road;
        {
            QSettings settings(road.prog + "/settings.ini", QSettings::IniFormat);
            settings.setValue("update/host", "127.0.0.1");
            settings.setValue("update/port", server.port());
        }
        const QByteArray zip = package(
            {entry("bin/tool", "bin/tool", md5("tool v3"), "anyway"),
             entry("docs/readme.txt", "bin", md5("read me"), "anyway"),
             entry("data/a.cfg", "conf", md5("a"), "if-not-exist"),
             entry("old/x.dll", "plugins", "", "remove"),
             entry("", "cache", "", "remove_folder")},
            {{"bin/tool", "tool v3"}, {"docs/readme.txt", "read me"}, {"data/a.cfg", "a"}});
        server.set("/files/quilbern-3.zip", zip);
        // The versions reply points at the served zip and gives its true MD5, so
        // getNewRemoteVersion finds version 3 and update() can verify the download.
        server.set("/versions", QString("{\"files\":[{\"file\":{\"platform\":\"linux\",\"version\":3,\"level\":1,"
                                        "\"path\":\"%1\",\"random_factor\":100,\"md5\":\"%2\"}}]}")
                                    .arg(server.url("/files/quilbern-3.zip"), md5(zip))
                                    .toUtf8());
        UpdateManager manager;
        manager.getNewRemoteVersion();
        QCOMPARE(manager.remoteVersion, 3);
        // The program folder is snapshotted before update(), so it can be checked to get nothing
        // from the whole run.
        const auto programBefore = snapshot(road.prog);
        QSignalSpy info(&manager, &UpdateManager::displayInfo);
        manager.update();
        QCOMPARE(texts(info).last(), QString("(4/4) Restart the app is needed"));
        // The folder that update() unpacked carries the client's own mark, which the updater needs
        // before it will use it.
        QVERIFY(manager.isOwnUpdateFolder("update"));

        QCOMPARE(road.runUpdater(), 0);
        QCOMPARE(readFile(road.work + "/bin/tool"), QByteArray("tool v3"));
        QCOMPARE(readFile(road.work + "/readme.txt"), QByteArray("read me"));
        QCOMPARE(readFile(road.work + "/conf/a.cfg"), QByteArray("a"));
        QVERIFY(!QFileInfo::exists(road.work + "/plugins/x.dll"));
        QVERIFY(!QFileInfo::exists(road.work + "/cache"));
        QCOMPARE(readFile(road.work + "/keep.txt"), QByteArray("the user's notes"));
        QCOMPARE(snapshot(road.prog), programBefore);
        QVERIFY(!QFileInfo::exists(road.work + "/update"));
        // No download file is left in work, hidden ones included.
        QVERIFY(QDir(road.work).entryList({"quilbern-download-*"}, QDir::Files | QDir::Hidden).isEmpty());
        QCOMPARE(AES256CBC::decrypt(QString::fromUtf8(readFile(road.work + "/version.bin")), key, iv),
                 QString("{\"forget_version\":3,\"version\":3}"));
        QVERIFY(waitFor([&] { return QFile::exists(road.started); }));
        // The client is restarted, and started.txt holds the working folder rather than prog.
        QCOMPARE(QString::fromUtf8(readFile(road.started)).trimmed(), road.work);
    }
};

QTEST_MAIN(TstUpdateRoad)
#include "tst_updateroad.moc"
