// The real updater binary, run in a temporary program folder beside a stand-in client.
#include "aes256cbc.h"
#include "testSupport.h"
#include "updateFixture.h"
#include "updateManager.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QtTest>

using namespace TestSupport;
using namespace UpdateFixture;

// A program folder "app" holding the updater, its settings and a stand-in
// client, beside a folder "outside" that no update may touch.
struct Install {
    QTemporaryDir root;
    QString app = root.path() + "/app";
    QString outside = root.path() + "/outside";
    QString started = root.path() + "/started.txt";

    // Builds the program folder with installProgram, passing withClient so a test can leave out
    // the client beside the updater. It then writes outside/sentinel.txt and app/keep.txt. The
    // hostile tests later require both files to be exactly as written here.
    Install(bool withClient = true)
    {
        installProgram(app, started, withClient);
        writeFile(outside + "/sentinel.txt", "untouched");
        writeFile(app + "/keep.txt", "program file");
    }

    // Zips the files with the zip program and unpacks them with the client's own code.
    void unpack(QMap<QString, QByteArray> files, const QByteArray &manifest) const
    {
        // files is taken by value, so adding the manifest does not change the caller's map. The
        // manifest always sits at the top of the archive as update.json, whatever other names the
        // map holds.
        files["update.json"] = manifest;
        QTemporaryDir stage;
        for (auto it = files.begin(); it != files.end(); ++it)
            writeFile(stage.path() + "/" + it.key(), it.value());
        int code = -1;
        // The archive is made from inside the stage folder with ".", so its member names are
        // relative to the stage, such as "data/a.cfg". A nonzero exit from zip fails the test
        // before anything is unpacked.
        run(stage.path(), {"zip", "-q", "-r", "pkg.zip", "."}, false, &code);
        QCOMPARE(code, 0);
        // decompressZipFile is given the relative target "update/", so the current folder is
        // switched to app for the call and put back afterwards. Without the switch, the package
        // would be unpacked wherever the test process happens to run.
        QString previous = QDir::currentPath();
        QDir::setCurrent(app);
        UpdateManager manager;
        QCOMPARE(manager.decompressZipFile(stage.path() + "/pkg.zip", "update/"), 1);
        QDir::setCurrent(previous);
        // The archive is also left beside the unpacked folder as update.zip, so a test can check
        // that the updater removes both after a successful run.
        QFile::copy(stage.path() + "/pkg.zip", app + "/update.zip");
    }

    // These forward to the fixture so that the static _data functions, which have no Install
    // object, can build manifests as Install::seal and Install::manifest.
    static QByteArray seal(const QJsonObject &object) { return UpdateFixture::seal(object); }
    static QByteArray manifest(int version, const QJsonArray &entries) { return UpdateFixture::manifest(version, entries); }

    // Runs app/updater with app as its working folder and returns its exit code. The tests expect
    // 0 after an install, 1 when there is no update folder, and 2 when the manifest is unusable.
    // The process output lands in the mutable output field, which is why this const method can
    // fill it.
    int runUpdater(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment()) const
    {
        return UpdateFixture::runUpdater(app + "/updater", app, &output, env);
    }

    // version.bin decrypted by the openssl command line.
    QString versionByOpenssl() const
    {
        // version.bin holds base64 in the URL alphabet. It is mapped back to '+' and '/', then
        // padded with '=' to a multiple of four characters. For example, 43 characters get one '='
        // and 42 get two. This lets the openssl command line, with -a -A reading one base64 line,
        // decrypt it independently of the client's own AES code.
        QString text = QString::fromUtf8(readFile(app + "/version.bin"));
        text.replace('-', '+').replace('_', '/');
        while (text.size() % 4)
            text.append('=');
        int code = -1;
        // openssl takes the key and IV as hex, so the UTF-8 bytes of key and iv are hex-encoded
        // first. The text goes in on stdin with a trailing newline.
        const QString plain = run(app, {"openssl", "enc", "-d", "-aes-256-cbc", "-K",
                                        QString::fromLatin1(key.toUtf8().toHex()), "-iv",
                                        QString::fromLatin1(iv.toUtf8().toHex()), "-a", "-A"},
                                  false, &code, text.toUtf8() + "\n");
        // A failed decryption returns a fixed text instead of partial output, so the QCOMPARE that
        // follows shows a readable mismatch.
        return code == 0 ? plain : "openssl failed";
    }

    bool outsideUntouched() const
    {
        // Compares the full listing, hidden entries included, against exactly one name. Any
        // planted file, even a dot-file, makes this false, as does any change to the sentinel's
        // text.
        return QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                   == QStringList{"sentinel.txt"}
            && readFile(outside + "/sentinel.txt") == "untouched";
    }

    // Output of the most recent updater run; each runUpdater call fills it again.
    mutable QByteArray output;
};

class TstUpdater : public QObject {
    Q_OBJECT
private slots:
    // With the variable unset, the updater reads the settings beside the program. Only tests that
    // insert QUILBERN_SETTINGS into the environment they pass change that.
    void initTestCase() { qunsetenv("QUILBERN_SETTINGS"); }

    // One manifest exercises every install type plus the edge cases. The entries run in order, and
    // each one's effect is checked below.
    void installsEveryType()
    {
        Install in;
        writeFile(in.app + "/conf2/b.cfg", "user settings");
        writeFile(in.app + "/plugins/x.dll", "old plugin");
        writeFile(in.app + "/plugins/y.dll", "other plugin");
        writeFile(in.app + "/lib/core.dll", "old core");
        writeFile(in.app + "/keep.dll", "old keep");
        // The cache folder holds nested files and a link leading to outside. The remove_folder
        // entry must delete the link itself without emptying outside.
        writeFile(in.app + "/cache/a/b.txt", "cached");
        writeFile(in.app + "/cache/c.txt", "cached");
        QVERIFY(QFile::link(in.outside, in.app + "/cache/link"));
        // A folder holding a dot-file; the test expects remove_folder to fail on it and to report
        // the failure.
        writeFile(in.app + "/hidden/.secret", "hidden");
        writeFile(in.app + "/hidden/v.txt", "visible");
        writeFile(in.app + "/version.bin", "old");

        // The package carries .meta, a dot-file, to show that hidden members are unpacked too; see
        // the check right after unpack.
        const QMap<QString, QByteArray> files = {
            {"bin/tool.dll", "new tool"}, {"readme.txt", "read me"},  {"data/a.cfg", "a"},
            {"data/b.cfg", "b"},          {"lib/core.dll", "new core"}, {"keep.dll", "new keep"},
            {"bad.dll", "bad"},           {"case.dll", "case"},       {".meta", "hidden in the package"}};
        // The lib/core.dll remove entry comes directly before the entry that installs it again.
        // The final content, "new core", therefore depends on this order. bad.dll declares the MD5
        // of other text, and "Anyway" differs from "anyway" only in case.
        const QJsonArray entries = {
            entry("bin/tool.dll", "bin/tool.dll", md5("new tool"), "anyway"),
            entry("readme.txt", "bin", md5("read me"), "anyway"),
            entry("data/a.cfg", "conf", md5("a"), "if-not-exist"),
            entry("data/b.cfg", "conf2", md5("b"), "if-not-exist"),
            entry("old/x.dll", "plugins", "", "remove"),
            entry("lib/core.dll", "lib", md5("new core"), "remove"),
            entry("lib/core.dll", "lib/core.dll", md5("new core"), "anyway"),
            entry("keep.dll", "keep.dll", md5("new keep"), "anyway"),
            entry("bad.dll", "bad.dll", md5("something else"), "anyway"),
            entry("cache", "cache", "", "remove_folder"),
            entry("hidden", "hidden", "", "remove_folder"),
            entry("case.dll", "case.dll", md5("case"), "Anyway"),
        };
        in.unpack(files, Install::manifest(7, entries));
        QVERIFY(QFile::exists(in.app + "/update/.meta"));

        // Exit code 0 even though bad.dll and the hidden folder fail: a failing entry does not
        // stop the run.
        QCOMPARE(in.runUpdater(), 0);
        QCOMPARE(readFile(in.app + "/bin/tool.dll"), QByteArray("new tool"));
        // The readme.txt entry names install_path "bin", yet the test expects the file at the top
        // of the program folder and not under bin.
        QCOMPARE(readFile(in.app + "/readme.txt"), QByteArray("read me"));
        QCOMPARE(readFile(in.app + "/conf/a.cfg"), QByteArray("a"));
        // if-not-exist treats install_path as a folder. conf/a.cfg is created, but conf2/b.cfg
        // already existed, so the user's text stays.
        QCOMPARE(readFile(in.app + "/conf2/b.cfg"), QByteArray("user settings"));
        // remove joins the file name of path ("old/x.dll" gives "x.dll") with install_path
        // "plugins". Only that file goes; y.dll beside it stays.
        QVERIFY(!QFile::exists(in.app + "/plugins/x.dll"));
        QVERIFY(QFile::exists(in.app + "/plugins/y.dll"));
        QCOMPARE(readFile(in.app + "/lib/core.dll"), QByteArray("new core"));
        // keep.dll already existed, and the test expects its old content to stay even though the
        // declared MD5 matches the packaged "new keep".
        QCOMPARE(readFile(in.app + "/keep.dll"), QByteArray("old keep"));
        QVERIFY(!QFile::exists(in.app + "/bad.dll"));
        // A mismatch is reported with the MD5 of the content actually packaged, here md5("bad"),
        // and the file is not installed.
        QVERIFY(in.output.contains("md5 Error: " + md5("bad").toUtf8()));
        // cache is gone together with its link, while outsideUntouched shows that the link's
        // target was not followed.
        QVERIFY(!QFileInfo::exists(in.app + "/cache"));
        QVERIFY(in.outsideUntouched());
        QCOMPARE(readFile(in.app + "/hidden/.secret"), QByteArray("hidden"));
        QVERIFY(in.output.contains("error removing folder: "));
        // The type is matched case-sensitively: "Anyway" installs nothing.
        QVERIFY(!QFile::exists(in.app + "/case.dll"));

        // version.bin is rewritten with both fields set to the manifest's version, 7.
        QCOMPARE(in.versionByOpenssl(), QString("{\"forget_version\":7,\"version\":7}"));
        QVERIFY(!QFileInfo::exists(in.app + "/update"));
        QVERIFY(!QFileInfo::exists(in.app + "/update.zip"));
        QVERIFY(waitFor([&] { return QFile::exists(in.started); }));
        QCOMPARE(QString::fromUtf8(readFile(in.started)).trimmed(), in.app);
    }

    void hostileEntries_data()
    {
        // Each row holds one entry that would write, copy or delete outside the program folder, or
        // delete the program folder itself.
        QTest::addColumn<QJsonObject>("hostile");
        // "@" stands for the absolute path of the folder "outside".
        QTest::newRow("anyway to parent") << entry("evil.txt", "../outside/evil.txt", md5("evil"), "anyway");
        QTest::newRow("anyway absolute") << entry("evil.txt", "@/evil.txt", md5("evil"), "anyway");
        QTest::newRow("if-not-exist to parent") << entry("evil.txt", "../outside", md5("evil"), "if-not-exist");
        QTest::newRow("if-not-exist climbing") << entry("evil.txt", "sub/../../outside", md5("evil"), "if-not-exist");
        // The same climb as the parent rows, written with a backslash separator.
        QTest::newRow("if-not-exist backslash") << entry("evil.txt", "..\\outside", md5("evil"), "if-not-exist");
        QTest::newRow("if-not-exist absolute") << entry("evil.txt", "@", md5("evil"), "if-not-exist");
        QTest::newRow("remove in parent") << entry("x/sentinel.txt", "../outside", "", "remove");
        QTest::newRow("remove absolute") << entry("x/sentinel.txt", "@", "", "remove");
        // Here path itself climbs out of the update folder, not install_path.
        QTest::newRow("remove named by path") << entry("../outside/sentinel.txt", "", md5("untouched"), "remove");
        QTest::newRow("remove_folder parent") << entry("x", "../outside", "", "remove_folder");
        QTest::newRow("remove_folder absolute") << entry("x", "@", "", "remove_folder");
        // An empty install_path, "." and "sub/.." all name the program folder itself, which
        // remove_folder must never delete.
        QTest::newRow("remove_folder program folder") << entry("x", "", "", "remove_folder");
        QTest::newRow("remove_folder dot") << entry("x", ".", "", "remove_folder");
        QTest::newRow("remove_folder climbing to program folder") << entry("x", "sub/..", "", "remove_folder");
        // From app/update, "../../" reaches root, so this source is outside/sentinel.txt. Copying
        // it into the program as stolen/x must be refused.
        QTest::newRow("source outside update") << entry("../../outside/sentinel.txt", "stolen/x", md5("untouched"),
                                                        "anyway");
        QTest::newRow("source absolute") << entry("@/sentinel.txt", "stolen/x", md5("untouched"), "anyway");
    }

    void hostileEntries()
    {
        QFETCH(QJsonObject, hostile);
        Install in;
        // The data function cannot know the temporary path, so "@" is replaced here in both path
        // and install_path. hostile is this row's local copy, so the edit does not leak into other
        // rows.
        for (const QString &member : {QString("path"), QString("install_path")})
            hostile[member] = hostile[member].toString().replace("@", in.outside);
        in.unpack({{"evil.txt", "evil"}}, Install::manifest(3, {hostile}));

        // The hostile entry is skipped rather than failing the run: the exit is 0 and the client
        // still starts.
        QCOMPARE(in.runUpdater(), 0);
        QVERIFY(in.outsideUntouched());
        QCOMPARE(readFile(in.app + "/keep.txt"), QByteArray("program file"));
        // The updater binary surviving shows that no remove_folder row deleted the program folder.
        QVERIFY(QFile::exists(in.app + "/updater"));
        QVERIFY(!QFileInfo::exists(in.app + "/stolen"));
        QVERIFY(!QFileInfo::exists(in.app + "/sentinel.txt"));
        QVERIFY(waitFor([&] { return QFile::exists(in.started); }));
    }

    // A link in the program folder to a sibling whose name begins with the
    // program folder's name ("app" and "app-old") leads out of it all the same.
    void siblingNamedLikeTheFolderUntouched_data()
    {
        QTest::addColumn<QJsonObject>("hostile");
        QTest::newRow("remove_folder") << entry("x", "old/data", "", "remove_folder");
        QTest::newRow("remove") << entry("x/d.txt", "old/data", "", "remove");
        QTest::newRow("anyway") << entry("evil.txt", "old/data/d.txt", md5("evil"), "anyway");
        QTest::newRow("if-not-exist") << entry("evil.txt", "old/data/new", md5("evil"), "if-not-exist");
    }
    void siblingNamedLikeTheFolderUntouched()
    {
        QFETCH(QJsonObject, hostile);
        Install in;
        const QString sibling = in.app + "-old";
        writeFile(sibling + "/data/d.txt", "kept");
        // app/old is a link to app-old. That sibling's absolute path begins with the characters of
        // app's path, yet it lies outside app, so each entry routed through old/ must be refused.
        QVERIFY(QFile::link(sibling, in.app + "/old"));
        in.unpack({{"evil.txt", "evil"}}, Install::manifest(3, {hostile}));

        QCOMPARE(in.runUpdater(), 0);
        // Exactly d.txt, with hidden entries listed, so nothing was added and nothing removed
        // there.
        QCOMPARE(QDir(sibling + "/data").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"d.txt"});
        QCOMPARE(readFile(sibling + "/data/d.txt"), QByteArray("kept"));
        QVERIFY(waitFor([&] { return QFile::exists(in.started); }));
    }

    // Removing old program files stays, but never the user's settings, the
    // client's own files or the updater: each such entry is skipped and named.
    // The settings file is the one beside the program, or the one that
    // QUILBERN_SETTINGS names (the one beside the program is kept then too).
    void ownFilesNeverRemoved_data()
    {
        QTest::addColumn<QJsonObject>("hostile");
        // kept is a path below the program folder that must still be a file with its old content
        // afterwards. said is text the output must contain.
        QTest::addColumn<QString>("kept"); // below the program folder
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("settings"); // QUILBERN_SETTINGS below the program folder, or none
        QTest::newRow("settings") << entry("old/settings.ini", "", "", "remove") << "settings.ini"
                                  << "it would remove the settings file" << QString();
        // app/link points at app itself, so link/settings.ini is the settings file under another
        // name.
        QTest::newRow("settings by a link") << entry("old/settings.ini", "link", "", "remove") << "settings.ini"
                                            << "it would remove the settings file" << QString();
        QTest::newRow("settings named by QUILBERN_SETTINGS")
            << entry("old/mine.ini", "conf", "", "remove") << "conf/mine.ini" << "it would remove the settings file"
            << "conf/mine.ini";
        QTest::newRow("settings beside, QUILBERN_SETTINGS elsewhere")
            << entry("old/settings.ini", "", "", "remove") << "settings.ini" << "it would remove the settings file"
            << "conf/mine.ini";
        QTest::newRow("version file") << entry("old/version.bin", "", "", "remove") << "version.bin"
                                      << "it would remove version.bin" << QString();
        QTest::newRow("log file") << entry("old/logfile", "", "", "remove") << "logfile" << "it would remove logfile"
                                  << QString();
        QTest::newRow("updater") << entry("old/updater", "", "", "remove") << "updater" << "it would remove the updater"
                                 << QString();
        // A remove_folder on activity and a remove of a file inside it must both be refused.
        QTest::newRow("activity folder") << entry("x", "activity", "", "remove_folder") << "activity/repo_activity.csv"
                                         << "it would remove activity/" << QString();
        QTest::newRow("activity file") << entry("x/repo_activity.csv", "activity", "", "remove")
                                       << "activity/repo_activity.csv" << "it would remove activity/" << QString();
    }
    void ownFilesNeverRemoved()
    {
        QFETCH(QJsonObject, hostile);
        QFETCH(QString, kept);
        QFETCH(QString, said);
        QFETCH(QString, settings);
        Install in;
        // A link from the program folder to itself, used by the "settings by a link" row.
        QVERIFY(QFile::link(in.app, in.app + "/link"));
        writeFile(in.app + "/logfile", "the log");
        writeFile(in.app + "/version.bin", "old");
        writeFile(in.app + "/activity/repo_activity.csv", "2024-01-01 10:00\n");
        writeFile(in.app + "/plugins/old.dll", "old plugin");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!settings.isEmpty()) {
            // The relocated settings file is a copy of settings.ini, so the key and iv the updater
            // needs stay the same.
            writeFile(in.app + "/" + settings, readFile(in.app + "/settings.ini"));
            env.insert("QUILBERN_SETTINGS", in.app + "/" + settings);
        }
        // Read before the update runs, so the later comparison shows the protected file was not
        // rewritten.
        const QByteArray before = readFile(in.app + "/" + kept);
        // Entry 1, removing plugins/old.dll, is legitimate and must still happen. The hostile row
        // is always entry 2, which is why the output must name "skipped entry 2".
        in.unpack({{"a.txt", "a"}}, Install::manifest(3, {entry("x/old.dll", "plugins", "", "remove"), hostile}));

        QCOMPARE(in.runUpdater(env), 0);
        QVERIFY(!QFile::exists(in.app + "/plugins/old.dll"));
        QVERIFY(QFileInfo(in.app + "/" + kept).isFile());
        if (kept != "version.bin") // rewritten at the end of every run
            QCOMPARE(readFile(in.app + "/" + kept), before);
        QVERIFY2(in.output.contains(("skipped entry 2 (" + hostile.value("install_type").toString()).toUtf8()),
                 in.output.constData());
        QVERIFY2(in.output.contains(said.toUtf8()), in.output.constData());
        // version.bin carries version 3, so the run completed despite the skipped entry.
        QCOMPARE(in.versionByOpenssl(), QString("{\"forget_version\":3,\"version\":3}"));
        QVERIFY(waitFor([&] { return QFile::exists(in.started); }));
    }

    void unusableManifestRemovesNothing_data()
    {
        // For "-" the test builds a user's folder by hand instead of unpacking a package.
        QTest::addColumn<QByteArray>("manifest"); // "-" for none in the package
        QTest::newRow("no manifest") << QByteArray("-");
        QTest::newRow("not encrypted") << QByteArray("{\"version\":9,\"files\":[]}");
        QTest::newRow("garbage") << QByteArray("@@@@ garbage @@@@");
        QTest::newRow("no version") << Install::seal(QJsonObject{{"delay", 0}, {"files", QJsonArray()}});
        QTest::newRow("version 0") << Install::seal(QJsonObject{{"version", 0}, {"files", QJsonArray()}});
        QTest::newRow("no files") << Install::seal(QJsonObject{{"version", 9}});
        // Encrypted with a key string that differs from key, so decryption with the installed key
        // fails.
        QTest::newRow("other key") << AES256CBC::encrypt("{\"version\":9}", "0123456789ABCDEF0123456789abcdeX", iv)
                                          .toUtf8();
    }

    // An "update" folder without a usable manifest is not an unpacked update:
    // it may be anything of the user's.
    void unusableManifestRemovesNothing()
    {
        QFETCH(QByteArray, manifest);
        Install in;
        // An already installed version 4, encrypted like the real file, so it can be checked to
        // stay byte for byte.
        const QByteArray installed = AES256CBC::encrypt("{\"forget_version\":4,\"version\":4}", key, iv).toUtf8();
        writeFile(in.app + "/version.bin", installed);
        // An update folder with a dot-file and an update.zip that the client never made; none of
        // it may be removed.
        if (manifest == "-") {
            writeFile(in.app + "/update/CMakeLists.txt", "the user's sources");
            writeFile(in.app + "/update/.hidden", "hidden");
            writeFile(in.app + "/update.zip", "the user's archive");
        } else {
            in.unpack({{"a.txt", "a"}}, manifest);
        }
        // A snapshot of the whole root, so any change anywhere, outside included, shows up. Exit
        // code 2 means the updater refused.
        const auto before = snapshot(in.root.path());
        QCOMPARE(in.runUpdater(), 2);
        QCOMPARE(snapshot(in.root.path()), before);
        QVERIFY(in.output.contains("Nothing installed, nothing removed"));
        // The absence of a start cannot be awaited, so the test waits a fixed 300 ms before
        // checking that the client did not start.
        QTest::qWait(300);
        QVERIFY(!QFile::exists(in.started));
    }

    void noUpdateFolderDoesNothing()
    {
        Install in;
        writeFile(in.app + "/version.bin", "installed");
        // Exit code 1 when there is no update folder at all. version.bin keeps its plain text, so
        // it was not rewritten.
        QCOMPARE(in.runUpdater(), 1);
        QCOMPARE(readFile(in.app + "/version.bin"), QByteArray("installed"));
        QTest::qWait(300);
        QVERIFY(!QFile::exists(in.started));
    }

    void clientOnlyFromBeside()
    {
        // No client beside the updater, but one on the search path.
        Install in(false);
        // The only client is on PATH, prepended with a ':' separator. The update itself must still
        // succeed, but that client must not be started.
        writeClientScript(in.root.path() + "/path/Quilbern", in.started);
        in.unpack({{"a.txt", "a"}}, Install::manifest(2, {entry("a.txt", "a.txt", md5("a"), "anyway")}));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", in.root.path() + "/path:" + env.value("PATH"));
        QCOMPARE(in.runUpdater(env), 0);
        QCOMPARE(readFile(in.app + "/a.txt"), QByteArray("a"));
        QTest::qWait(300);
        QVERIFY(!QFile::exists(in.started));
    }

    void settingsFromEnvironment()
    {
        Install in;
        // settings.ini beside the program is removed, so the key and iv can only come from the
        // file that QUILBERN_SETTINGS names.
        QFile::remove(in.app + "/settings.ini");
        const QString elsewhere = in.root.path() + "/conf/other.ini";
        {
            QSettings settings(elsewhere, QSettings::IniFormat);
            settings.setValue("update/key", key);
            settings.setValue("update/iv", iv);
        }
        // A manifest with no entries still makes the updater rewrite version.bin. Decrypting it
        // with key and iv proves the settings file was found through the environment.
        in.unpack({{"a.txt", "a"}}, Install::manifest(5, {}));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUILBERN_SETTINGS", elsewhere);
        QCOMPARE(in.runUpdater(env), 0);
        QCOMPARE(in.versionByOpenssl(), QString("{\"forget_version\":5,\"version\":5}"));
    }
};

QTEST_GUILESS_MAIN(TstUpdater)
#include "tst_updater.moc"
