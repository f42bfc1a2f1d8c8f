// File-type icons: the rule table and the compiled-in pictures.
#include "fileIcon.h"

#include <QFile>
#include <QImage>
#include <QSet>
#include <QtTest>
#include <algorithm>

class TstFileIcons : public QObject {
    Q_OBJECT

    // Some fully opaque pixel of the icon, if there is one.
    static bool opaquePixel(const QImage &image, QColor *colour)
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() == 255) {
                    *colour = c;
                    return true;
                }
            }
        return false;
    }

private slots:
    void choice_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("colour");
        QTest::newRow("later rule wins") << "main.cpp" << "dev/c.svg" << "#4bc34b";
        QTest::newRow("css twice") << "style.css" << "web/css3.svg" << "#407293";
        QTest::newRow("html after h") << "index.html" << "web/html5.svg" << "#407293";
        QTest::newRow("substring js") << "data.json" << "web/javascript_1.svg" << "#dcaf16";
        QTest::newRow("hpp") << "header.hpp" << "dev/h.png" << "#708770";
        QTest::newRow("md") << "README.md" << "dev/git.svg" << "#9b861c";
        QTest::newRow("gitignore") << ".gitignore" << "dev/git.svg" << "#c84128";
        QTest::newRow("cmake") << "CMakeLists.txt" << "dev/cmake.png" << "#29ea81";
        QTest::newRow("license") << "LICENSE" << "dev/license.png" << "#95ea29";
        QTest::newRow("case sensitive") << "PHOTO.JPG" << "file.png" << "#3396d6";
        QTest::newRow("no rule") << "notes.txt" << "file.png" << "#3396d6";
        QTest::newRow("empty") << "" << "file.png" << "#3396d6";
        QTest::newRow("folder") << "/" << "folder.png" << "#3396d6";
        QTest::newRow("zip") << "a.zip" << "file-zip.png" << "#915553";
        QTest::newRow("schematic") << "board.sch" << "3d/sch.png" << "#9b861c";
        QTest::newRow("shell") << "run.sh" << "dev/terminal.svg" << "#407293";
    }
    void choice()
    {
        QFETCH(QString, name);
        QFETCH(QString, picture);
        QFETCH(QString, colour);
        const FileIconChoice c = chooseFileIcon(name);
        QCOMPARE(c.picture, picture);
        QCOMPARE(c.colour.name(), colour);
    }

    // Every picture of the table loads, and its icon is a 25-pixel silhouette in the rule's colour.
    void everyPictureRenders()
    {
        QList<QPair<QString, QString>> cases = {{"file.png", "#3396d6"}};
        for (const FileIconRule &rule : fileIconRules())
            cases.append(qMakePair(QString(rule.picture), QString(rule.colour)));
        QSet<QString> seen;
        for (const auto &c : cases) {
            const QString path = ":/icons/filesExtensions/" + c.first;
            QVERIFY2(QFile::exists(path), qPrintable(path));
            QVERIFY2(!QPixmap(path).isNull(), qPrintable(path + " does not load"));
            seen.insert(c.first);
        }
        QCOMPARE(seen.size(), 38);

        for (const FileIconRule &rule : fileIconRules()) {
            // A name that hits this rule and no later one.
            QString name = rule.key;
            if (name == ".css" && QString(rule.picture).startsWith("dev/"))
                continue; // always overridden by the later ".css"
            const FileIconChoice choice = chooseFileIcon(name);
            if (choice.picture != rule.picture)
                continue; // a later key is a substring of this one (".c" of ".cpp")
            const QPixmap icon = getFileIcon(name, QString());
            QCOMPARE(icon.height(), 25);
            QColor colour;
            QVERIFY2(opaquePixel(icon.toImage(), &colour), rule.picture);
            QCOMPARE(colour.name(), QString(rule.colour));
        }
        QCOMPARE(getFileIcon("notes.txt", QString()).height(), 25);
        QCOMPARE(getFileIcon("/", QString()).height(), 25);
    }

    // The pictures rasterised at build time give the icon that rendering the
    // source picture gives (colour rounding apart), for every rule.
    void shownPicturesMatchTheirSources()
    {
        QList<QPair<QString, QString>> cases = {{"", "#3396d6"}};
        for (const FileIconRule &rule : fileIconRules())
            cases.append(qMakePair(QString(rule.key), QString(rule.colour)));
        for (const auto &c : cases) {
            const FileIconChoice choice = chooseFileIcon(c.first);
            const QImage expected = fileIconSilhouette(QPixmap(":/icons/filesExtensions/" + choice.picture),
                                                       choice.colour)
                                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const QImage icon =
                getFileIcon(c.first, QString()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QCOMPARE(icon.size(), expected.size());
            int worst = 0;
            for (int y = 0; y < icon.height(); ++y)
                for (int x = 0; x < icon.width(); ++x) {
                    const QRgb a = icon.pixel(x, y), b = expected.pixel(x, y);
                    worst = std::max({worst, qAbs(qAlpha(a) - qAlpha(b)), qAbs(qRed(a) - qRed(b)),
                                      qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))});
                }
            QVERIFY2(worst <= 1, qPrintable(choice.picture + ": off by " + QString::number(worst)));
        }
    }

    // One icon per picture and colour, shared by every name of that kind, and
    // pixel for pixel the icon made anew from its picture, first call or later.
    void iconsMadeOncePerKind()
    {
        // Names of one ending whose other parts hit other rules (or none), and
        // rules hit before the first "." or twice: each gets its own choice.
        QStringList names = {"", "/", "notes.txt", "a.cpp", "b.cpp", "dir/c.h", "d.h", "README.md", "LICENSE.md",
                             "CMakeLists.txt", "x.txt", "LICENSE", "xLICENSE", "a.c.txt", "b.c.txt", "a.min.js",
                             "e.css.md", "CMakeLists.cpp", "noext", "LICENSE.cpp.c"};
        for (const FileIconRule &rule : fileIconRules())
            names << QString("x") + rule.key;
        for (int pass = 0; pass < 2; ++pass) {
            for (const QString &name : std::as_const(names)) {
                const QImage fresh = renderFileIcon(chooseFileIcon(name)).toImage();
                const QImage icon = getFileIcon(name, QString()).toImage();
                QVERIFY2(!icon.isNull(), qPrintable(name));
                QCOMPARE(icon.format(), fresh.format());
                QVERIFY2(icon == fresh, qPrintable(name));
            }
        }
        QCOMPARE(getFileIcon("a.cpp", QString()).cacheKey(), getFileIcon("b.cpp", QString()).cacheKey());
        QCOMPARE(getFileIcon("/", QString()).cacheKey(), getFileIcon("/", QString()).cacheKey());
        QVERIFY(getFileIcon("a.cpp", QString()).cacheKey() != getFileIcon("d.h", QString()).cacheKey());
        // One picture in two colours is two icons.
        const QImage ignore = getFileIcon(".gitignore", QString()).toImage();
        const QImage readme = getFileIcon("README.md", QString()).toImage();
        QVERIFY(ignore != readme);
        QColor colour;
        QVERIFY(opaquePixel(readme, &colour));
        QCOMPARE(colour.name(), QString("#9b861c"));
    }

    void hunkButtonPictures()
    {
        for (const char *path : {":/iconMinus.png", ":/iconRemove.png", ":/iconPlus.png"})
            QVERIFY2(!QPixmap(path).isNull(), path);
    }
};

QTEST_MAIN(TstFileIcons)
#include "tst_fileicons.moc"
