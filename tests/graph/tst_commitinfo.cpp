// History rows: frames, element queries and the lane colour table.
#include "commitInfo.h"

#include <QImage>
#include <QtTest>

// Tests one history row: its six frames, how it reads its element strings, and how it maps colour
// names to colours.
class TstCommitInfo : public QObject {
    Q_OBJECT

    static bool allTransparent(const CommitInfo &c)
    {
        // A frame counts as empty only if every pixel has zero alpha; the first pixel with any
        // alpha returns false.
        for (const QImage &img : c.frames()) {
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (qAlpha(img.pixel(x, y)) != 0)
                        return false;
        }
        return true;
    }

private slots:
    // A fresh row is expected to hold six 200×40 premultiplied ARGB frames, all fully transparent.
    // It has no animation, a zero circleShift and frame, and is not current.
    void newRow()
    {
        CommitInfo c;
        QCOMPARE(c.frames().size(), 6);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(c.frames()[i].size(), QSize(200, 40));
            QCOMPARE(c.frames()[i].format(), QImage::Format_ARGB32_Premultiplied);
        }
        QVERIFY(allTransparent(c));
        QVERIFY(!c.haveAnimation());
        QCOMPARE(c.circleShift, 0);
        QCOMPARE(c.frame, 0);
        QVERIFY(!c.current);
    }

    // Element strings are dot-separated, kind then colour then lanes. A circle gives one lane for
    // both upper and lower. A top line ("-" last) takes upper and lower from fields 2 and 3. A
    // bottom line ("-" in field 2) takes them from fields 3 and 4. For example, "line.green.-.0.2"
    // gives type 4, upper 0 and lower 2. An unknown kind gives type 0 and no colour.
    void queries_data()
    {
        QTest::addColumn<QString>("elem");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("upper");
        QTest::addColumn<int>("lower");
        QTest::addColumn<QString>("colour");
        QTest::newRow("circle") << "circle.red.0" << 1 << 0 << 0 << "red";
        QTest::newRow("current circle") << "circle-current.blue.2" << 1 << 2 << 2 << "blue";
        QTest::newRow("top line") << "line.green.1.0.-" << 3 << 1 << 0 << "green";
        QTest::newRow("bottom line") << "line.green.-.0.2" << 4 << 0 << 2 << "green";
        QTest::newRow("vertical top") << "line.gray.0.0.-" << 3 << 0 << 0 << "gray";
        QTest::newRow("bottom to lane 3") << "line.gray.-.0.3" << 4 << 0 << 3 << "gray";
        QTest::newRow("no kind") << "square.red.1" << 0 << 0 << 0 << "";
    }

    // The same string is queried before and after it is appended, so the queries must only answer
    // for strings the row holds.
    void queries()
    {
        QFETCH(QString, elem);
        QFETCH(int, type);
        QFETCH(int, upper);
        QFETCH(int, lower);
        QFETCH(QString, colour);
        CommitInfo c;
        // Not in the row: no kind, whatever the string looks like.
        QCOMPARE(c.getType(elem), 0);
        QCOMPARE(c.getIdxUpper(elem), 0);
        QCOMPARE(c.getIdxLower(elem), 0);
        QCOMPARE(c.getStrColor(elem), QString());
        c.elements.append(elem);
        QCOMPARE(c.getType(elem), type);
        QCOMPARE(c.getIdxUpper(elem), upper);
        QCOMPARE(c.getIdxLower(elem), lower);
        QCOMPARE(c.getStrColor(elem), colour);
    }

    // The row's colour is taken from its first circle in list order, not the lowest lane. Cyan at
    // lane 1 comes before red at lane 0 here. With no circle the colour is empty.
    void rowColour()
    {
        CommitInfo c;
        QCOMPARE(c.getColor(), QString());
        c.elements = {"line.gray.0.0.-"};
        QCOMPARE(c.getColor(), QString());
        c.elements = {"line.gray.0.0.-", "circle.cyan.1", "circle.red.0"};
        QCOMPARE(c.getColor(), QString("cyan"));
    }

    // Black, an empty name and any name containing '#' all fall back to the same gray.
    void colourLookup_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("opaque");
        QTest::newRow("red") << "red" << "#ffc6322d";
        QTest::newRow("darkRed") << "darkRed" << "#ff830c13";
        QTest::newRow("darkYellow") << "darkYellow" << "#ff80830c";
        QTest::newRow("darkMagenta") << "darkMagenta" << "#ff830c77";
        QTest::newRow("cyan") << "cyan" << "#ff2dc6c4";
        QTest::newRow("black is gray") << "black" << "#ffbebfc1";
        QTest::newRow("empty is gray") << "" << "#ffbebfc1";
        QTest::newRow("hash is gray") << "#ff0000" << "#ffbebfc1";
        QTest::newRow("hash wins over red") << "red#" << "#ffbebfc1";
    }

    // The half and quarter colours keep the opaque RGB and carry only alpha 0x80 and 0x40.
    void colourLookup()
    {
        QFETCH(QString, name);
        QFETCH(QString, opaque);
        const CColor c = CommitInfo::getCColor(name);
        QCOMPARE(c.opaque.name(QColor::HexArgb), opaque);
        QCOMPARE(c.half.alpha(), 0x80);
        QCOMPARE(c.quarter.alpha(), 0x40);
        QCOMPARE(c.half.rgb(), c.opaque.rgb());
        QCOMPARE(c.quarter.rgb(), c.opaque.rgb());
    }

    // The circle drawn by add makes the frames non-empty. clear is then expected to wipe the
    // pixels while leaving the element strings and all six frames in place.
    void clearKeepsElements()
    {
        CommitInfo c;
        c.add(Circle, "red", 0);
        c.elements = {"circle.red.0", "line.red.0.0.-"};
        QVERIFY(!allTransparent(c));
        c.clear();
        QCOMPARE(c.elements, QStringList({"circle.red.0", "line.red.0.0.-"}));
        QCOMPARE(c.frames().size(), 6);
        QVERIFY(allTransparent(c));
    }
};

QTEST_MAIN(TstCommitInfo)
#include "tst_commitinfo.moc"
