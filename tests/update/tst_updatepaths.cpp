// The path checks of update packages and manifests, each called on its own.
#include "testSupport.h"
#include "updatePaths.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace TestSupport;

class TstUpdatePaths : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    // work/ is the working folder with update/ inside; outside/ is beside it.
    QString work;
    QString update;
    QString outside;

private slots:
    void initTestCase()
    {
        work = tmp.path() + "/work";
        update = work + "/update";
        outside = tmp.path() + "/outside";
        writeFile(update + "/sub/a.txt", "a");
        writeFile(work + "/real/b.txt", "b");
        writeFile(outside + "/x", "x");
        QVERIFY(QFile::link(outside, update + "/out"));
        QVERIFY(QFile::link(outside, work + "/out"));
        QVERIFY(QFile::link(work + "/real", work + "/alias"));
        QVERIFY(QFile::link(work, work + "/self"));
        QVERIFY(QFile::link(tmp.path() + "/missing", update + "/dangling"));
        QVERIFY(QFile::link(outside + "/x", update + "/filelink"));
        // Siblings whose names begin with the name of the folder they must not leave.
        writeFile(work + "-old/data/d.txt", "d");
        writeFile(work + "/update-old/u.txt", "u");
        QVERIFY(QFile::link(work + "-old", work + "/old"));
        QVERIFY(QFile::link(work + "/update-old", update + "/prev"));
    }

    void entryNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << "a.txt" << true;
        QTest::newRow("nested") << "bin/tool" << true;
        QTest::newRow("folder") << "docs/" << true;
        QTest::newRow("dot folder") << "./" << true;
        QTest::newRow("dot name") << ".hidden" << true;
        QTest::newRow("dots in a name") << "a..b" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("only slashes") << "//" << false;
        QTest::newRow("updater beside") << "../updater" << false;
        QTest::newRow("sibling folder") << "../update2/x" << false;
        QTest::newRow("package beside") << "../update.zip" << false;
        QTest::newRow("climbing") << "a/../../b" << false;
        QTest::newRow("climbing back in") << "a/../b" << false;
        QTest::newRow("drive") << "C:/x" << false;
        QTest::newRow("drive relative") << "C:x" << false;
        QTest::newRow("stream") << "a.txt:hidden" << false;
        QTest::newRow("share") << "\\\\server\\x" << false;
        QTest::newRow("backslash climbing") << "a\\..\\..\\b" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("NUL") << QString("a.txt") + QChar(0) + "x" << false;
    }
    void entryNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(UpdatePaths::isSafeEntryName(name), safe);
    }

    void unpackDestinations_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // relative to update/, "-" for refused, "." for update/ itself
        QTest::newRow("file") << "a.txt" << "a.txt";
        QTest::newRow("new folders") << "n/e/w.txt" << "n/e/w.txt";
        QTest::newRow("folder entry") << "docs/" << "docs";
        QTest::newRow("root folder entry") << "./" << ".";
        QTest::newRow("root as a file") << "." << "-";
        QTest::newRow("backslashes") << "sub\\c.txt" << "sub/c.txt";
        QTest::newRow("updater beside") << "../updater" << "-";
        QTest::newRow("sibling folder") << "../update2/x" << "-";
        QTest::newRow("package beside") << "../update.zip" << "-";
        QTest::newRow("through a link to a sibling named update-old") << "prev/x" << "-";
        QTest::newRow("climbing") << "a/../../b" << "-";
        QTest::newRow("drive") << "C:/x" << "-";
        QTest::newRow("share") << "\\\\server\\x" << "-";
        QTest::newRow("absolute") << "/tmp/x" << "-";
        QTest::newRow("through a link out") << "out/y" << "-";
        QTest::newRow("a link out itself") << "out" << "-";
        QTest::newRow("a file link out") << "filelink" << "-";
        QTest::newRow("through a dangling link") << "dangling/y" << "-";
    }
    void unpackDestinations()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString got = UpdatePaths::unpackDestination(update, name);
        QCOMPARE(got, expected == "-" ? QString() : QDir::cleanPath(update + "/" + expected));
    }

    void rootBehindADanglingLink()
    {
        const QString root = update + "/dangling";
        QCOMPARE(UpdatePaths::unpackDestination(root, "a.txt"), QString());
        QCOMPARE(UpdatePaths::insideFolder(root, "a.txt", true), QString());
    }

    void manifestPaths_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("installPath");
        QTest::addColumn<QString>("source"); // relative to update/; "-" refused, "" none
        QTest::addColumn<QString>("target"); // relative to work/; "-" refused, "" none, "." work itself
        QTest::newRow("anyway into a folder") << "anyway" << "sub/a.txt" << "bin/a.txt" << "sub/a.txt" << "bin";
        QTest::newRow("anyway into work") << "anyway" << "sub/a.txt" << "bin" << "sub/a.txt" << ".";
        QTest::newRow("anyway empty target") << "anyway" << "sub/a.txt" << "" << "sub/a.txt" << ".";
        QTest::newRow("anyway through a link out") << "anyway" << "sub/a.txt" << "out/a.txt" << "sub/a.txt" << "-";
        QTest::newRow("anyway through a link in") << "anyway" << "sub/a.txt" << "alias/a.txt" << "sub/a.txt"
                                                  << "alias";
        QTest::newRow("anyway climbing") << "anyway" << "sub/a.txt" << "../outside/a.txt" << "sub/a.txt" << "-";
        QTest::newRow("anyway absolute") << "anyway" << "sub/a.txt" << "/tmp/a.txt" << "sub/a.txt" << "-";
        QTest::newRow("anyway drive") << "anyway" << "sub/a.txt" << "C:/a.txt" << "sub/a.txt" << "-";
        QTest::newRow("anyway share") << "anyway" << "sub/a.txt" << "\\\\server\\x" << "sub/a.txt" << "-";
        QTest::newRow("anyway without a source") << "anyway" << "" << "bin/a.txt" << "-" << "bin";
        QTest::newRow("source climbing") << "anyway" << "../keep.txt" << "bin/a.txt" << "-" << "bin";
        QTest::newRow("source into update2") << "anyway" << "../update2/x" << "bin/a.txt" << "-" << "bin";
        QTest::newRow("source the package") << "anyway" << "../update.zip" << "bin/a.txt" << "-" << "bin";
        QTest::newRow("source through a link") << "anyway" << "out/x" << "bin/x" << "-" << "bin";
        QTest::newRow("source a file link") << "anyway" << "filelink" << "bin/x" << "-" << "bin";
        QTest::newRow("source absolute") << "anyway" << "/etc/passwd" << "bin/x" << "-" << "bin";
        QTest::newRow("if-not-exist") << "if-not-exist" << "sub/a.txt" << "conf" << "sub/a.txt" << "conf";
        QTest::newRow("if-not-exist into work") << "if-not-exist" << "sub/a.txt" << "" << "sub/a.txt" << ".";
        QTest::newRow("if-not-exist without a source") << "if-not-exist" << "" << "conf" << "-" << "conf";
        QTest::newRow("if-not-exist link out") << "if-not-exist" << "sub/a.txt" << "out" << "sub/a.txt" << "-";
        QTest::newRow("if-not-exist climbing") << "if-not-exist" << "sub/a.txt" << "x/../../outside" << "sub/a.txt"
                                               << "-";
        QTest::newRow("remove") << "remove" << "old/x.dll" << "plugins" << "old/x.dll" << "plugins/x.dll";
        QTest::newRow("remove without a path") << "remove" << "" << "plugins" << "" << "";
        QTest::newRow("remove through a link out") << "remove" << "x" << "out" << "x" << "-";
        QTest::newRow("remove climbing") << "remove" << "x" << "../outside" << "x" << "-";
        QTest::newRow("remove named by path") << "remove" << "../outside/x" << "" << "-" << "x";
        QTest::newRow("remove_folder") << "remove_folder" << "" << "real" << "" << "real";
        QTest::newRow("remove_folder with a path") << "remove_folder" << "cache" << "real" << "cache" << "real";
        QTest::newRow("remove_folder of work") << "remove_folder" << "" << "" << "" << "-";
        QTest::newRow("remove_folder dot") << "remove_folder" << "" << "." << "" << "-";
        QTest::newRow("remove_folder climbing to work") << "remove_folder" << "" << "real/.." << "" << "-";
        QTest::newRow("remove_folder a link to work") << "remove_folder" << "" << "self" << "" << "-";
        QTest::newRow("remove_folder a link in") << "remove_folder" << "" << "alias" << "" << "alias";
        QTest::newRow("remove_folder through a link out") << "remove_folder" << "" << "out/sub" << "" << "-";
        QTest::newRow("remove_folder a link out") << "remove_folder" << "" << "out" << "" << "-";
        QTest::newRow("remove_folder outside") << "remove_folder" << "" << "../outside" << "" << "-";
        QTest::newRow("remove_folder absolute") << "remove_folder" << "" << "/tmp" << "" << "-";
        QTest::newRow("other type") << "Anyway" << "" << "../../x" << "" << "";
        QTest::newRow("remove_folder through a link to a sibling named work-old") << "remove_folder" << ""
                                                                                  << "old/data" << "" << "-";
        QTest::newRow("anyway through a link to a sibling named work-old") << "anyway" << "sub/a.txt" << "old/a.txt"
                                                                           << "sub/a.txt" << "-";
        QTest::newRow("source through a link to a sibling named update-old") << "anyway" << "prev/u.txt" << "bin/x"
                                                                             << "-" << "bin";
    }
    void manifestPaths()
    {
        QFETCH(QString, type);
        QFETCH(QString, path);
        QFETCH(QString, installPath);
        QFETCH(QString, source);
        QFETCH(QString, target);
        const auto expected = [](const QString &base, const QString &relative) {
            return relative.isEmpty() || relative == "-" ? QString() : QDir::cleanPath(base + "/" + relative);
        };
        QString gotSource;
        QCOMPARE(UpdatePaths::manifestSource(update, type, path, &gotSource), source != "-");
        QCOMPARE(gotSource, expected(update, source));
        QString gotTarget;
        QCOMPARE(UpdatePaths::manifestTarget(work, type, path, installPath, &gotTarget), target != "-");
        QCOMPARE(gotTarget, expected(work, target));
    }
};

QTEST_GUILESS_MAIN(TstUpdatePaths)
#include "tst_updatepaths.moc"
