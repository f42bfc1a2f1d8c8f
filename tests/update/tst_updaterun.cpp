// The update run against a real HTTP server with packages made by real zippers.
#include "testSupport.h"
#include "updateFixture.h"
#include "updatePaths.h"
#include "updateManager.h"
#include "updateTestServer.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

using namespace TestSupport;
using namespace UpdateFixture;

// One instance runs every test function in turn, so root, work and server are shared by all of
// them; whatever a test leaves in the update folder is undone in cleanup.
class TstUpdateRun : public QObject {
    Q_OBJECT
    QTemporaryDir root;
    QString work; // the client's working directory, inside root
    // The process's folder before initTestCase, restored by cleanupTestCase.
    QString startDir;
    // One server for all tests: its requests list and disconnected count keep growing, so each
    // test compares them with a count taken just before its own run.
    UpdateTestServer server;

    // Serves the package and fills the manager's offer.
    void serve(UpdateManager &manager, const QByteArray &package, const QString &expected = QString(),
               UpdateTestServer::Reply reply = UpdateTestServer::Reply())
    {
        // The reply arrives by value, so a caller's pacing settings (pieces, delays, withLength,
        // never) reach the server unchanged and only the body is replaced.
        reply.body = package;
        server.set("/files/update.zip", reply);
        manager.downloadUrl = server.url("/files/update.zip");
        // isNull, not isEmpty, picks the default: an empty QString("") is passed on as the
        // expectation, which the "empty MD5" row depends on.
        manager.expectedMd5 = expected.isNull() ? md5(package) : expected;
    }
    // No download of the client's is left in the working folder.
    static bool noDownloadLeft() { return QDir().entryList({"quilbern-download-*"}, QDir::Files | QDir::Hidden).isEmpty(); }
    // Collects the first argument of each recorded emission, in emission order, as text; both
    // spies used here carry their text as the first argument.
    static QStringList texts(const QSignalSpy &spy)
    {
        QStringList all;
        for (const QList<QVariant> &args : spy)
            all << args.first().toString();
        return all;
    }

private slots:
    void initTestCase()
    {
        // work lies inside root so all the client writes goes with the temporary folder, and the
        // process moves into it because the tests give the manager relative names such as "update"
        // and check files by relative names.
        work = root.path() + "/app";
        QDir().mkpath(work);
        startDir = QDir::currentPath();
        QDir::setCurrent(work);
        qputenv("QUILBERN_SETTINGS", (work + "/settings.ini").toUtf8());
        // Static settings shared by every manager: no pause between steps keeps runs fast, and
        // timeoutAbortsDownload lowers the timeout briefly and sets it back to this same 20000.
        UpdateManager::stepPauseMs = 0;
        UpdateManager::downloadTimeoutMs = 20000;
    }
    void cleanupTestCase() { QDir::setCurrent(startDir); }
    // Runs after every test function and every data row: it clears the update folder and any
    // update.zip, then checks that the run left the process in work and no download file behind,
    // so each row starts alike.
    void cleanup()
    {
        QDir(work + "/update").removeRecursively();
        QFile::remove(work + "/update.zip");
        QCOMPARE(QDir::currentPath(), work);
        QVERIFY(noDownloadLeft());
    }

    void happyPath()
    {
        UpdateManager manager;
        // An earlier update folder carrying the own-mark; stale.txt being gone at the end shows
        // the folder was emptied before unpacking, not merged into.
        writeFile("update/stale.txt", "from an earlier update");
        writeFile("update/" + UpdatePaths::ownMark, "");
        const QByteArray package = zipOf({{"update.json", "sealed"}, {"docs/a.txt", "hello"}, {"bin/tool", "tool"}});
        serve(manager, package);
        QSignalSpy info(&manager, &UpdateManager::displayInfo);
        QSignalSpy button(&manager, &UpdateManager::updateButton);
        manager.update();

        // Only the first and last texts are fixed; the middle steps are only checked for presence,
        // since download percentages may appear between them.
        const QStringList shown = texts(info);
        QCOMPARE(shown.first(), QString("(1/4) Download"));
        QVERIFY(shown.contains("(2/4) Check integrity"));
        QVERIFY(shown.contains("(3/4) Prepare changes"));
        QCOMPARE(shown.last(), QString("(4/4) Restart the app is needed"));
        // Exactly two button emissions: one while the run works, one offering the restart.
        QCOMPARE(texts(button), QStringList({"Wait...", "Restart now"}));
        QVERIFY(manager.restartPending);
        // The download had a name of the client's own, and is gone.
        QVERIFY2(manager.downloadFileName.startsWith("quilbern-download-"), qPrintable(manager.downloadFileName));
        QVERIFY(!QFile::exists(manager.downloadFileName));
        QVERIFY(manager.isOwnUpdateFolder("update"));
        QCOMPARE(readFile("update/docs/a.txt"), QByteArray("hello"));
        QCOMPARE(readFile("update/bin/tool"), QByteArray("tool"));
        QCOMPARE(readFile("update/update.json"), QByteArray("sealed"));
        QVERIFY(!QFile::exists("update/stale.txt"));
    }

    void progress_data()
    {
        QTest::addColumn<bool>("withLength");
        QTest::newRow("with Content-Length") << true;
        QTest::newRow("without Content-Length") << false;
    }

    void progress()
    {
        QFETCH(bool, withLength);
        UpdateManager manager;
        QMap<QString, QByteArray> files;
        // Stored, random content: the package stays large and its size known.
        QByteArray big(200000, Qt::Uninitialized);
        for (int i = 0; i < big.size(); ++i)
            big[i] = char((i * 7919 + (i >> 5)) & 0xff);
        files["big.bin"] = big;
        UpdateTestServer::Reply reply;
        reply.withLength = withLength;
        // Seven pieces 40 ms apart give the client several chances to report progress before the
        // download ends.
        reply.pieces = 7;
        reply.pieceDelayMs = 40;
        serve(manager, zipOf(files, {"-0"}), QString(), reply);
        QSignalSpy info(&manager, &UpdateManager::displayInfo);
        manager.update();
        QCOMPARE(texts(info).last(), QString("(4/4) Restart the app is needed"));

        QList<int> percents;
        // Only percentage texts of the download step count: "(1/4) Download - 40%" yields 40.
        const QRegularExpression pattern(R"(^\(1/4\) Download - (\d+)%$)");
        for (const QString &text : texts(info)) {
            const QRegularExpressionMatch m = pattern.match(text);
            if (m.hasMatch())
                percents << m.captured(1).toInt();
        }
        // Without a Content-Length the total is unknown, so no percentage may be shown at all.
        if (!withLength) {
            QVERIFY(percents.isEmpty());
            return;
        }
        QVERIFY2(percents.size() >= 2, qPrintable(texts(info).join(" | ")));
        // Starting from 0, each value must be at least 10 above the last and at most 100: 10, 30,
        // 100 passes, 10, 15 fails, which bounds how often progress is shown.
        int last = 0;
        for (int p : percents) {
            QVERIFY2(p >= last + 10 && p <= 100, qPrintable(texts(info).join(" | ")));
            last = p;
        }
    }

    void stopsBeforeUnpacking_data()
    {
        QTest::addColumn<QString>("path");       // on the test server; a full URL when it has "://"
        QTest::addColumn<QString>("expectedMd5"); // "!" for the package's true MD5, "UPPER" for it in capitals
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("requested");
        // Capitals fail like any other mismatch, so the check compares the MD5 text case by case.
        QTest::newRow("uppercase MD5") << "/files/update.zip" << "UPPER" << "Error: different MD5 checksum" << true;
        QTest::newRow("other MD5") << "/files/update.zip" << "0123456789abcdef0123456789abcdef"
                                   << "Error: different MD5 checksum" << true;
        QTest::newRow("empty MD5") << "/files/update.zip" << "" << "Error: different MD5 checksum" << true;
        // A missing file is still requested once; whatever the 404 reply carries fails only at the
        // integrity check.
        QTest::newRow("404") << "/files/missing.zip" << "!" << "Error: different MD5 checksum" << true;
        // Rows with requested false must be refused before the server sees a request: a URL with
        // no file name, a scheme other than http or https, or a name that is one of the app's own
        // files or holds "..", an encoded slash or a query.
        QTest::newRow("URL ending in /") << "/files/" << "!" << "Failed to open file for writing" << false;
        QTest::newRow("file URL") << "file:///etc/passwd.zip" << "!"
                                  << "Download failed: only http and https addresses are fetched" << false;
        QTest::newRow("qrc URL") << "qrc:/appIcon.png" << "!"
                                 << "Download failed: only http and https addresses are fetched" << false;
        QTest::newRow("data URL") << "data:application/zip,PK" << "!"
                                  << "Download failed: only http and https addresses are fetched" << false;
        QTest::newRow("version file name") << "/files/version.bin" << "!"
                                           << "Download failed: the package name is not acceptable" << false;
        QTest::newRow("settings name") << "/settings.ini" << "!"
                                       << "Download failed: the package name is not acceptable" << false;
        QTest::newRow("log name") << "/logfile" << "!" << "Download failed: the package name is not acceptable" << false;
        QTest::newRow("program name") << "/Quilbern" << "!" << "Download failed: the package name is not acceptable"
                                      << false;
        QTest::newRow("updater name") << "/updater.exe" << "!"
                                      << "Download failed: the package name is not acceptable" << false;
        QTest::newRow("dot dot") << "/files/.." << "!" << "Download failed: the package name is not acceptable" << false;
        QTest::newRow("encoded slash") << "/files/..%2Fescape.zip" << "!"
                                       << "Download failed: the package name is not acceptable" << false;
        QTest::newRow("query") << "/files/update.zip?x=1" << "!"
                               << "Download failed: the package name is not acceptable" << false;
    }

    void stopsBeforeUnpacking()
    {
        QFETCH(QString, path);
        QFETCH(QString, expectedMd5);
        QFETCH(QString, message);
        QFETCH(bool, requested);
        // The app's own files exist before the run, so a download that took one of their names
        // would show up as an overwrite.
        writeFile("version.bin", "kept");
        writeFile("settings.ini", "");
        writeFile("logfile", "kept");
        UpdateManager manager;
        const QByteArray package = zipOf({{"update.json", "sealed"}});
        serve(manager, package,
              expectedMd5 == "!" ? md5(package) : expectedMd5 == "UPPER" ? md5(package).toUpper() : expectedMd5);
        // A colon marks a full URL; it also catches "qrc:/" and "data:", which have no "://",
        // while the server paths in the rows have none.
        manager.downloadUrl = path.contains(":") ? path : server.url(path);
        // The server is shared, so the count is taken right before this run.
        const int before = server.requests.size();
        QSignalSpy info(&manager, &UpdateManager::displayInfo);
        QSignalSpy button(&manager, &UpdateManager::updateButton);
        manager.update();

        QCOMPARE(texts(info).last(), message);
        // After a failure the button returns to its offer instead of a restart.
        QCOMPARE(texts(button), QStringList({"Wait...", "Update now"}));
        QVERIFY(!manager.restartPending);
        QCOMPARE(server.requests.size(), before + (requested ? 1 : 0));
        QVERIFY(!QDir("update").exists());
        QCOMPARE(readFile("version.bin"), QByteArray("kept"));
        QCOMPARE(readFile("logfile"), QByteArray("kept"));
    }

    void badPackagesFailCleanly_data()
    {
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<QString>("outside"); // a path that must not appear, relative to root

        // An absolute entry name pointing into root beside app, so an escape would show up at
        // "absolute.txt".
        const QString absolute = root.path() + "/absolute.txt";
        QTest::newRow("parent") << zipWithNames({"ok.txt", "../escaped.txt"}) << "app/escaped.txt";
        QTest::newRow("deep parent") << zipWithNames({"a/b/../../../escaped.txt"}) << "app/escaped.txt";
        QTest::newRow("parent folder entry") << zipWithNames({"../evil/"}) << "app/evil";
        QTest::newRow("absolute") << zipWithNames({"ok.txt", absolute}) << "absolute.txt";
        QTest::newRow("backslash parent") << zipWithNames({"..\\escaped.txt"}) << "app/escaped.txt";
        QTest::newRow("backslash root") << zipWithNames({"\\escaped.txt"}) << "app/escaped.txt";
        // A drive-letter name must not be written even inside the update folder, so that is where
        // its absence is checked.
        QTest::newRow("drive letter") << zipWithNames({"C:escaped.txt"}) << "app/update/C:escaped.txt";
        // "app/update" marks rows with no escaping name: only the update folder's absence is
        // checked, and no refusal message is required.
        QTest::newRow("not a zip") << QByteArray("this is no archive") << "app/update";

        // A stored entry with one byte changed: the CRC no longer matches.
        QByteArray damaged = zipOf({{"first.txt", "fine"}, {"second.txt", QByteArray(3000, 'q')}}, {"-0"});
        // The entry is stored, so its 3000 'q' bytes appear as one run and the byte at its middle,
        // at + 1500, is changed.
        const int at = damaged.indexOf(QByteArray(3000, 'q'));
        damaged[at + 1500] = 'Q';
        QTest::newRow("CRC error") << damaged << "app/update";
        QByteArray truncated = zipOf({{"a.txt", QByteArray(5000, 'a')}, {"b.txt", "b"}});
        // Cutting 30 bytes removes the end of the archive, where its central directory and end
        // record sit.
        truncated.chop(30);
        QTest::newRow("truncated") << truncated << "app/update";
        // Both size fields of a stored entry lowered: it holds more than it declares.
        QByteArray understated = zipOf({{"big.txt", QByteArray(9000, 'b')}}, {"-0"});
        // Each header is the first match of its signature, there being one entry; the local
        // header's field sits at offset 22, the central directory's at 24, so the signature's last
        // byte picks the offset.
        for (const QByteArray &signature : {QByteArray("PK\x03\x04"), QByteArray("PK\x01\x02")}) {
            const int header = understated.indexOf(signature);
            const int sizeAt = header + (signature.endsWith('\x04') ? 22 : 24);
            understated.replace(sizeAt, 4, QByteArray("\x10\x00\x00\x00", 4));
        }
        QTest::newRow("entry larger than declared") << understated << "app/update";
    }

    void badPackagesFailCleanly()
    {
        QFETCH(QByteArray, package);
        QFETCH(QString, outside);
        UpdateManager manager;
        serve(manager, package);
        QSignalSpy info(&manager, &UpdateManager::displayInfo);
        QSignalSpy button(&manager, &UpdateManager::updateButton);
        QStringList logged;
        {
            MessageCatcher caught({}, false);
            manager.update();
            logged = caught.texts;
        }

        QCOMPARE(texts(info).last(), QString("Error: the update package cannot be unpacked"));
        // An entry name that leads out is refused as such, before anything is written.
        if (outside != "app/update")
            QVERIFY(logged.join('\n').contains("Refused entry outside the update folder:"));
        QVERIFY(!texts(button).contains("Restart now"));
        QCOMPARE(texts(button).last(), QString("Update now"));
        QVERIFY(!manager.restartPending);
        // outside is relative to root: "app/escaped.txt" lies in work itself, one level above the
        // update folder.
        QVERIFY(!QFileInfo::exists(root.path() + "/" + outside));
        // A failed unpack leaves no update folder at all, not a partial one.
        QVERIFY(!QDir("update").exists());
        QCOMPARE(QDir::currentPath(), work);
    }

    void bigDownloadStaysInBounds_data()
    {
        QTest::addColumn<bool>("withLength");
        QTest::newRow("with Content-Length") << true;
        QTest::newRow("without Content-Length") << false;
    }

    // A paced 64 MiB package goes to its file as it arrives: the reply never
    // holds a large part of it, and the MD5 taken on the way is the file's.
    void bigDownloadStaysInBounds()
    {
        QFETCH(bool, withLength);
        // 64 MiB from a fixed recurrence, so every run serves the same bytes.
        QByteArray package(64 * 1024 * 1024, Qt::Uninitialized);
        quint32 x = 12345;
        for (qsizetype i = 0; i < package.size(); ++i) {
            x = x * 1664525u + 1013904223u;
            package[i] = char(x >> 24);
        }
        UpdateManager manager;
        UpdateTestServer::Reply reply;
        reply.withLength = withLength;
        // 128 pieces of 512 KiB each, 10 ms apart, spread the download over more than a second.
        reply.pieces = 128;
        reply.pieceDelayMs = 10;
        serve(manager, package, QString(), reply);
        // The bytes the reply holds, sampled all through the download.
        qint64 peak = 0;
        int samples = 0;
        QTimer sampler;
        // Every 2 ms the timer looks at each reply that is a child of the manager's network
        // manager and keeps the largest count of unread bytes; before the network manager exists
        // there is nothing to look at.
        connect(&sampler, &QTimer::timeout, this, [&] {
            if (!manager.networkManager)
                return;
            for (QNetworkReply *r : manager.networkManager->findChildren<QNetworkReply *>()) {
                peak = qMax(peak, r->bytesAvailable());
                ++samples;
            }
        });
        sampler.start(2);
        // download() is called alone, not update(), so the downloaded file stays for the checks
        // below.
        QCOMPARE(manager.download(), 0);
        sampler.stop();
        // A reply must have been seen, or a peak of 0 would pass without measuring anything.
        QVERIFY(samples > 0);
        // Half the package is 32 MiB: a reply that kept the whole body unread would exceed it.
        QVERIFY2(peak < package.size() / 2,
                 qPrintable(QString("the reply held %1 bytes at once").arg(peak)));
        QCOMPARE(QFileInfo(manager.downloadFileName).size(), package.size());
        QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(readFile(manager.downloadFileName),
                                                             QCryptographicHash::Md5).toHex()),
                 md5(package));
        QCOMPARE(manager.verify(), 0);
        QFile::remove(manager.downloadFileName);
        // With the file gone and an MD5 of other bytes expected, verify() must report -1.
        manager.expectedMd5 = md5(package + "x");
        QCOMPARE(manager.verify(), -1);
    }

    // A package from a server that sends as fast as the loopback goes: the
    // client holds a bounded part of it, whatever its size, and every byte
    // lands in the file as sent.
    void fullSpeedDownloadStaysInBounds()
    {
        ServedPackage package(128 * 1024 * 1024);
        QVERIFY2(!package.url.isEmpty(), "the package server did not start");
        UpdateManager manager;
        manager.downloadUrl = package.url;
        manager.expectedMd5 = package.md5;
        // VmRSS is read before and VmHWM, the peak, after; the growth must stay under 32 * 1024
        // KiB, a quarter of the 128 MiB package.
        const qint64 before = residentKiB("VmRSS");
        QVERIFY(before > 0 && resetPeakResident());
        QCOMPARE(manager.download(), 0);
        const qint64 peak = residentKiB("VmHWM");
        QVERIFY2(peak - before < 32 * 1024,
                 qPrintable(QString("resident %1 MiB before, %2 MiB at the peak").arg(before / 1024).arg(peak / 1024)));
        QCOMPARE(QFileInfo(manager.downloadFileName).size(), package.size);
        QFile file(manager.downloadFileName);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCryptographicHash sum(QCryptographicHash::Md5);
        // The file is hashed by reading from the device rather than loading all 128 MiB into
        // memory.
        QVERIFY(sum.addData(&file));
        QCOMPARE(QString::fromLatin1(sum.result().toHex()), package.md5);
        QCOMPARE(manager.verify(), 0);
        QFile::remove(manager.downloadFileName);
    }

    void timeoutAbortsDownload()
    {
        UpdateManager manager;
        UpdateTestServer::Reply silent;
        silent.never = true;
        // With never set no reply comes, so only the client's timeout can end the download.
        serve(manager, QByteArray(), QString(), silent);
        UpdateManager::downloadTimeoutMs = 300;
        const int closedBefore = server.disconnected;
        QSignalSpy info(&manager, &UpdateManager::displayInfo);
        manager.update();
        // Restored before any check, so a failing QCOMPARE, which returns at once, cannot leave
        // the 300 ms timeout for later tests.
        UpdateManager::downloadTimeoutMs = 20000;
        QCOMPARE(texts(info).last(), QString("Download failed: Timeout"));
        // The abort must also close the connection, seen as the server's disconnect count passing
        // its earlier value.
        QVERIFY(waitFor([&] { return server.disconnected > closedBefore; }));
    }

    void secondPressWhileRunningDoesNothing()
    {
        UpdateManager manager;
        UpdateTestServer::Reply slow;
        slow.pieces = 4;
        slow.pieceDelayMs = 50;
        // 4 pieces 50 ms apart keep the first run busy for about 200 ms.
        serve(manager, zipOf({{"a.txt", QByteArray(20000, 'a')}}, {"-0"}), QString(), slow);
        const int before = server.requests.size();
        QSignalSpy info(&manager, &UpdateManager::displayInfo);
        // The second press fires 20 ms in, while the first update() still waits for the slow
        // reply; it may neither start a second download nor show the first step again.
        QTimer::singleShot(20, &manager, [&manager] { manager.update(); });
        manager.update();
        QCOMPARE(texts(info).count("(1/4) Download"), 1);
        QCOMPARE(server.requests.size(), before + 1);
        QVERIFY(manager.restartPending);
        QCOMPARE(readFile("update/a.txt"), QByteArray(20000, 'a'));
    }

    void removalKeepsLinkTargets()
    {
        UpdateManager manager;
        // A file outside the update folder that the links below point to; it must survive the
        // removal.
        writeFile(root.path() + "/target/precious.txt", "keep me");
        writeFile("update/sub/file.txt", "x");
        writeFile("update/.hidden", "x");
        // Links to a folder at two depths and one to a file: removal must delete the links
        // themselves, not follow them into root/target.
        QVERIFY(QFile::link(root.path() + "/target", work + "/update/link"));
        QVERIFY(QFile::link(root.path() + "/target", work + "/update/sub/deeper"));
        QVERIFY(QFile::link(root.path() + "/target/precious.txt", work + "/update/filelink"));
        QVERIFY(manager.removeDirRecursively("update"));
        // exists() follows links, so isSymLink is checked too, to be sure no link named update
        // remains either.
        QVERIFY(!QFileInfo("update").exists() && !QFileInfo("update").isSymLink());
        QCOMPARE(readFile(root.path() + "/target/precious.txt"), QByteArray("keep me"));

        // The folder itself given as a link: only the link goes.
        QVERIFY(QFile::link(root.path() + "/target", work + "/update"));
        QVERIFY(manager.removeDirRecursively("update"));
        QVERIFY(!QFileInfo("update").isSymLink());
        QCOMPARE(readFile(root.path() + "/target/precious.txt"), QByteArray("keep me"));
        // Nothing is left to remove, and the call reports false.
        QVERIFY(!manager.removeDirRecursively("update"));
    }

    void folderEntries()
    {
        UpdateManager manager;
        // Folder entry before its file, and a file whose folders have no entries.
        QTemporaryDir dir;
        // Python's zipfile writes "./" as entries too: "./dot.txt" must land as update/dot.txt and
        // the "./" folder entry must resolve to the update folder itself.
        writeFile(dir.path() + "/p.zip", zipByPython("z.writestr(zipfile.ZipInfo('./'), b'')\n"
                                                     "z.writestr(zipfile.ZipInfo('docs/'), b'')\n"
                                                     "z.writestr('docs/a.txt', b'A')\n"
                                                     "z.writestr('x/y/z/deep.txt', b'D')\n"
                                                     "z.writestr('./dot.txt', b'.')"));
        // 1 means success; the target is given with a trailing slash.
        QCOMPARE(manager.decompressZipFile(dir.path() + "/p.zip", "update/"), 1);
        QCOMPARE(readFile("update/docs/a.txt"), QByteArray("A"));
        QCOMPARE(readFile("update/x/y/z/deep.txt"), QByteArray("D"));
        QCOMPARE(readFile("update/dot.txt"), QByteArray("."));
        // none.zip was never written, so the missing archive gives 0.
        QCOMPARE(manager.decompressZipFile(dir.path() + "/none.zip", "update/"), 0);
    }
};

QTEST_MAIN(TstUpdateRun)
#include "tst_updaterun.moc"
