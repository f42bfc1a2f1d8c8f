// Version file, update check against a real HTTP server, and the update dialog.
#include "aes256cbc.h"
#include "testSupport.h"
#include "updateDialog.h"
#include "updateManager.h"
#include "updateTestServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

using namespace TestSupport;

static const QString key = "0123456789ABCDEF0123456789abcdef";
static const QString iv = "fedcba9876543210";

class TstUpdateManager : public QObject {
    Q_OBJECT
    QTemporaryDir work;
    QString startDir;
    UpdateTestServer server;

    void writeSettings(const QString &host, const QString &useKey = key, const QString &useIv = iv, int port = 0)
    {
        QFile::remove(work.path() + "/settings.ini");
        QSettings settings(work.path() + "/settings.ini", QSettings::IniFormat);
        if (!host.isEmpty())
            settings.setValue("update/host", host);
        settings.setValue("update/port", port ? port : server.port());
        if (!useKey.isEmpty())
            settings.setValue("update/key", useKey);
        if (!useIv.isEmpty())
            settings.setValue("update/iv", useIv);
    }
    static void writeVersionFile(const QString &plain, const QString &useKey = key)
    {
        writeFile("version.bin", AES256CBC::encrypt(plain, useKey, iv).toUtf8());
    }
    static QString readVersionFile() { return AES256CBC::decrypt(QString::fromUtf8(readFile("version.bin")), key, iv); }
    void offer(int version, int level, int randomFactor, const QString &extra = QString())
    {
        const QString file = QString("{\"file\":{\"platform\":\"linux\",\"version\":%1,\"level\":%2,\"path\":\"%3\",\"random_factor\":%4,\"md5\":\"0123456789abcdef0123456789abcdef\"}}")
                                 .arg(version).arg(level).arg(server.url("/pkg.zip")).arg(randomFactor);
        server.set("/versions", ("{\"files\":[" + (extra.isEmpty() ? QString() : extra + ",") + file + "]}").toUtf8());
    }
    static QList<UpdateDialog *> dialogs() { return topLevels<UpdateDialog>(); }

private slots:
    void initTestCase()
    {
        startDir = QDir::currentPath();
        QDir::setCurrent(work.path());
        qputenv("QUILBERN_SETTINGS", (work.path() + "/settings.ini").toUtf8());
        UpdateManager::queryTimeoutMs = 5000;
    }
    void cleanupTestCase() { QDir::setCurrent(startDir); }
    void cleanup()
    {
        qDeleteAll(dialogs());
        QFile::remove("version.bin");
    }

    void versionFile_data()
    {
        QTest::addColumn<QString>("content"); // plain text; "-" for no file
        QTest::addColumn<QString>("fileKey");
        QTest::addColumn<QString>("settingsKey");
        QTest::addColumn<int>("local");
        QTest::addColumn<int>("forget");
        QTest::addColumn<QString>("after"); // plain text afterwards; "-" for no file, "same" untouched
        QTest::newRow("no file") << "-" << key << key << 0 << 0 << "{\"forget_version\":0,\"version\":0}";
        QTest::newRow("both") << "{\"forget_version\":4,\"version\":3}" << key << key << 3 << 4 << "same";
        QTest::newRow("no forget_version") << "{\"version\":5}" << key << key << 5 << 0 << "same";
        QTest::newRow("only forget_version") << "{\"forget_version\":4}" << key << key << 0 << 0 << "same";
        QTest::newRow("fractional") << "{\"forget_version\":1,\"version\":3.5}" << key << key << 0 << 1 << "same";
        QTest::newRow("written with another key") << "{\"forget_version\":4,\"version\":3}"
                                                  << "0123456789ABCDEF0123456789abcdeX" << key << 0 << 0 << "same";
        QTest::newRow("no key configured, no file") << "-" << key << QString() << 0 << 0 << "-";
        QTest::newRow("no key configured, file") << "{\"forget_version\":4,\"version\":3}" << key << QString() << 0
                                                 << 0 << "same";
        QTest::newRow("short key configured") << "{\"forget_version\":4,\"version\":3}" << key << "short" << 0 << 0
                                              << "same";
    }

    void versionFile()
    {
        QFETCH(QString, content);
        QFETCH(QString, fileKey);
        QFETCH(QString, settingsKey);
        QFETCH(int, local);
        QFETCH(int, forget);
        QFETCH(QString, after);
        writeSettings(QString(), settingsKey);
        if (content != "-")
            writeVersionFile(content, fileKey);
        const QByteArray before = readFile("version.bin");

        UpdateManager manager;
        QCOMPARE(manager.localVersion, local);
        QCOMPARE(manager.forgetVersion, forget);
        QCOMPARE(manager.hasCipherKey(), settingsKey == key);
        // "Not yet" must not touch a file it cannot write properly.
        manager.remoteVersion = 9;
        if (!manager.hasCipherKey())
            manager.notYetButton();

        if (after == "-")
            QVERIFY(!QFile::exists("version.bin"));
        else if (after == "same")
            QCOMPARE(readFile("version.bin"), before);
        else
            QCOMPARE(readVersionFile(), after);
    }

    void notYetIsRememberedAtNextStart()
    {
        writeSettings(QString());
        writeVersionFile("{\"forget_version\":0,\"version\":3}");
        {
            UpdateManager manager;
            manager.remoteVersion = 5;
            manager.notYetButton();
            QCOMPARE(manager.forgetVersion, 0); // takes effect at the next start
        }
        QCOMPARE(readVersionFile(), QString("{\"forget_version\":5,\"version\":3}"));
        UpdateManager next;
        QCOMPARE(next.localVersion, 3);
        QCOMPARE(next.forgetVersion, 5);
    }

    void checkDecision_data()
    {
        QTest::addColumn<int>("local");
        QTest::addColumn<int>("forget");
        QTest::addColumn<int>("remote");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("randomFactor");
        QTest::addColumn<QString>("expected"); // none, suggestion, request
        QTest::newRow("suggestion") << 3 << 0 << 5 << 1 << 99 << "suggestion";
        QTest::newRow("level 0 suggestion") << 3 << 0 << 5 << 0 << 100 << "suggestion";
        QTest::newRow("random factor 0") << 3 << 0 << 5 << 1 << 0 << "none";
        QTest::newRow("same version") << 5 << 0 << 5 << 1 << 99 << "none";
        QTest::newRow("older offered") << 6 << 0 << 5 << 2 << 99 << "none";
        QTest::newRow("declined") << 3 << 7 << 7 << 1 << 99 << "none";
        QTest::newRow("newer than declined") << 3 << 7 << 8 << 1 << 99 << "suggestion";
        QTest::newRow("mandatory") << 3 << 0 << 5 << 2 << 99 << "request";
        QTest::newRow("mandatory though declined") << 3 << 9 << 5 << 2 << 99 << "request";
        QTest::newRow("mandatory random factor 0") << 3 << 0 << 5 << 2 << 0 << "none";
        QTest::newRow("level 3") << 3 << 0 << 5 << 3 << 99 << "none";
    }

    void checkDecision()
    {
        QFETCH(int, local);
        QFETCH(int, forget);
        QFETCH(int, remote);
        QFETCH(int, level);
        QFETCH(int, randomFactor);
        QFETCH(QString, expected);
        writeSettings("127.0.0.1");
        writeVersionFile(QString("{\"forget_version\":%1,\"version\":%2}").arg(forget).arg(local));
        offer(remote, level, randomFactor);

        UpdateManager manager;
        QCOMPARE(manager.localVersion, local);
        manager.restartPending = true;
        const int before = server.requests.size();
        manager.checkForUpdate();
        QCOMPARE(manager.remoteVersion, remote);
        QCOMPARE(manager.level, level);
        QCOMPARE(manager.randomFactor, randomFactor);
        QCOMPARE(manager.downloadUrl, server.url("/pkg.zip"));
        QCOMPARE(manager.expectedMd5, QString("0123456789abcdef0123456789abcdef"));

        const QList<UpdateDialog *> shown = dialogs();
        if (expected == "none") {
            QVERIFY(shown.isEmpty());
            QCOMPARE(server.requests.size(), before + 1);
            QVERIFY(manager.restartPending);
            return;
        }
        QCOMPARE(shown.size(), 1);
        UpdateDialog *dialog = shown.first();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->mandatory, expected == "request");
        // The dialog asked the server again while it was built.
        QCOMPARE(server.requests.size(), before + 2);
        QCOMPARE(server.requests.last(), QString("/versions"));
        QVERIFY(!manager.restartPending);
        QCOMPARE(dialog->infoLabel->text(), QString("Version %1 -> Version %2").arg(local).arg(remote));
        QCOMPARE(dialog->notYetButton->text(), QString(expected == "request" ? "Exit" : "Not yet"));
        QVERIFY(dialog->updateNowButton->isEnabled());

        // Declining: a suggestion records the version, a request only closes.
        dialog->notYetButton->click();
        QVERIFY(!dialog->isVisible());
        if (expected == "suggestion")
            QCOMPARE(readVersionFile(), QString("{\"forget_version\":%1,\"version\":%2}").arg(remote).arg(local));
        else
            QCOMPARE(readVersionFile(), QString("{\"forget_version\":%1,\"version\":%2}").arg(forget).arg(local));
    }

    void serverReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("remote");
        QTest::addColumn<QString>("url");
        QTest::newRow("last entry wins")
            << QByteArray("{\"files\":[{\"file\":{\"version\":4,\"path\":\"http://a/one.zip\"}},{\"file\":{\"platform\":\"x\",\"version\":6,\"path\":\"http://a/two.zip\"}}]}")
            << 6 << "http://a/two.zip";
        QTest::newRow("entry without version")
            << QByteArray("{\"files\":[{\"file\":{\"level\":1,\"path\":\"http://a/one.zip\"}}]}") << 0 << "http://a/one.zip";
        QTest::newRow("empty files") << QByteArray("{\"files\":[]}") << 2 << "http://old/x.zip";
        QTest::newRow("not an object") << QByteArray("[1,2,3]") << 2 << "http://old/x.zip";
        QTest::newRow("error page") << QByteArray("<html>oops</html>") << 2 << "http://old/x.zip";
        QTest::newRow("wrong types")
            << QByteArray("{\"files\":[{\"file\":{\"version\":\"7\",\"path\":5,\"md5\":null}}]}") << 0 << "";
    }

    void serverReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, remote);
        QFETCH(QString, url);
        writeSettings("127.0.0.1");
        server.set("/versions", body);
        UpdateManager manager;
        manager.remoteVersion = 2;
        manager.downloadUrl = "http://old/x.zip";
        manager.getNewRemoteVersion();
        QCOMPARE(manager.remoteVersion, remote);
        QCOMPARE(manager.downloadUrl, url);
    }

    // A reply over the cap is dropped while it arrives, not after all of it.
    void largeReplyCutOffWhileArriving_data()
    {
        QTest::addColumn<bool>("withLength");
        QTest::newRow("with Content-Length") << true;
        QTest::newRow("without Content-Length") << false;
    }
    void largeReplyCutOffWhileArriving()
    {
        QFETCH(bool, withLength);
        writeSettings("127.0.0.1");
        const QByteArray offer = "{\"file\":{\"version\":9,\"level\":2,\"random_factor\":100,\"path\":\"x\"}}";
        UpdateTestServer::Reply reply;
        reply.body = "{\"files\":[" + offer + ",\"" + QByteArray(1 << 20, 'x') + "\"," + offer + "]}";
        reply.withLength = withLength;
        reply.pieces = 32;
        reply.pieceDelayMs = 100;
        server.set("/versions", reply);
        const int sentBefore = server.piecesSent;
        UpdateManager manager;
        MessageCatcher caught({}, false);
        manager.getNewRemoteVersion();
        const int sent = server.piecesSent - sentBefore;
        QVERIFY2(sent < reply.pieces, qPrintable(QString::number(sent) + " pieces sent before giving up"));
        QCOMPARE(manager.remoteVersion, 0);
        QVERIFY(caught.contains("The update server's reply is larger than 65536 bytes: ignored"));
    }

    void credentialsNeverLogged()
    {
        writeSettings("127.0.0.1");
        const QString url = "http://updates:s3cr3t@127.0.0.1:" + QString::number(server.port()) + "/pkg.zip";
        server.set("/versions", ("{\"files\":[{\"file\":{\"version\":9,\"path\":\"" + url + "\"}}]}").toUtf8());
        UpdateManager manager;
        QStringList logged;
        {
            MessageCatcher caught({}, false);
            manager.getNewRemoteVersion();
            manager.downloadFileName = "pkg.zip";
            manager.download();
            logged = caught.texts;
        }
        QCOMPARE(manager.downloadUrl, url);
        QVERIFY(logged.join('\n').contains("127.0.0.1"));
        QVERIFY2(!logged.join('\n').contains("s3cr3t"), qPrintable(logged.join('\n')));
        QFile::remove("pkg.zip");
    }

    void noHostNoQuery()
    {
        writeSettings(QString());
        offer(5, 1, 99);
        const int before = server.requests.size();
        UpdateManager manager;
        manager.checkForUpdate();
        QCOMPARE(server.requests.size(), before);
        QVERIFY(manager.networkManager == nullptr);
        QVERIFY(dialogs().isEmpty());
    }

    void refusedConnectionReturnsAtOnce()
    {
        quint16 closedPort;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            closedPort = probe.serverPort();
        }
        writeSettings("127.0.0.1", key, iv, closedPort);
        UpdateManager::queryTimeoutMs = 15000;
        UpdateManager manager;
        QElapsedTimer clock;
        clock.start();
        manager.checkForUpdate();
        UpdateManager::queryTimeoutMs = 5000;
        QVERIFY2(clock.elapsed() < 15000, "waited for the limit instead of the refusal");
        QCOMPARE(manager.remoteVersion, 0);
        QVERIFY(dialogs().isEmpty());
    }

    void silentServerTimesOut()
    {
        UpdateTestServer::Reply silent;
        silent.never = true;
        server.set("/versions", silent);
        writeSettings("127.0.0.1");
        UpdateManager::queryTimeoutMs = 200;
        UpdateManager manager;
        manager.remoteVersion = 4;
        manager.getNewRemoteVersion();
        UpdateManager::queryTimeoutMs = 5000;
        QCOMPARE(manager.remoteVersion, 4);
        // The abandoned request is closed, not left open.
        QVERIFY(waitFor([&] { return server.disconnected > 0; }));
    }

    void upToDateDialog()
    {
        writeSettings("127.0.0.1");
        writeVersionFile("{\"forget_version\":0,\"version\":5}");
        offer(5, 1, 99);
        UpdateManager manager;
        UpdateDialog dialog(false, &manager);
        QCOMPARE(dialog.windowTitle(), QString("Update"));
        QCOMPARE(dialog.titleLabel->text(), QString("No new version available"));
        QCOMPARE(dialog.textLabel->text(), QString("Software is up-to-date."));
        QCOMPARE(dialog.infoLabel->text(), QString("Version 5"));
        QCOMPARE(dialog.notYetButton->text(), QString("Cancel"));
        QVERIFY(!dialog.updateNowButton->isEnabled());
    }

    void noServerIsNotUpToDate()
    {
        writeSettings(QString());
        writeVersionFile("{\"forget_version\":0,\"version\":5}");
        UpdateManager manager;
        UpdateDialog dialog(false, &manager);
        QCOMPARE(dialog.textLabel->text(), QString("No update server is configured."));
        QVERIFY(!dialog.updateNowButton->isEnabled());
    }

    void dialogButtonAndStatus()
    {
        writeSettings(QString());
        UpdateManager manager;
        manager.localVersion = 3;
        manager.remoteVersion = 5;
        UpdateDialog dialog(false, &manager);
        QCOMPARE(dialog.infoLabel->text(), QString("Version 3 -> Version 5"));
        QCOMPARE(dialog.titleLabel->text(), QString("There is a new version available."));
        QSignalSpy updates(&dialog, &UpdateDialog::update);
        dialog.updateNowButton->click();
        QCOMPARE(updates.size(), 1);

        dialog.updateButton("Wait...");
        QVERIFY(!dialog.updateNowButton->isEnabled());
        QCOMPARE(dialog.updateNowButton->text(), QString("Wait..."));
        dialog.updateNowButton->click();
        QCOMPARE(updates.size(), 1);
        dialog.updateButton("Restart now");
        QVERIFY(dialog.updateNowButton->isEnabled());
        dialog.displayInfo("(1/4) Download");
        QCOMPARE(dialog.infoLabel->text(), QString("(1/4) Download"));

        UpdateDialog request(true, &manager);
        QSignalSpy exits(&request, &UpdateDialog::exit);
        QSignalSpy notYet(&request, &UpdateDialog::notYet);
        request.show();
        QCOMPARE(request.notYetButton->text(), QString("Exit"));
        request.notYetButton->click();
        QCOMPARE(exits.size(), 1);
        QCOMPARE(notYet.size(), 0);
        QVERIFY(!request.isVisible());
    }
};

QTEST_MAIN(TstUpdateManager)
#include "tst_updatemanager.moc"
