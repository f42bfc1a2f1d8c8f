// Row frames: the growing shapes of added elements and the sliding of shifts.
#include "commitInfo.h"

#include <QImage>
#include <QtTest>

namespace {

// Converts a frame to ARGB32 so that pixel reads and alpha tests behave the same whatever format
// the frame was made in; the tests only ask for frames 0 to 5.
QImage frameImage(const CommitInfo &c, int frame)
{
    return c.frames().at(frame).convertToFormat(QImage::Format_ARGB32);
}

int alphaAt(const QImage &img, int x, int y)
{
    // Alpha 0 means nothing was painted at that pixel and 255 means fully opaque; halos and
    // antialiased edges fall in between.
    return qAlpha(img.pixel(x, y));
}

bool emptyImage(const QImage &img)
{
    // True only when every pixel has alpha 0, so one faint halo pixel makes a frame non-empty; an
    // image with no pixels also counts as empty.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) != 0)
                return false;
    return true;
}

// Leftmost and rightmost painted columns on one pixel row; -1 when none.
int leftmost(const QImage &img, int y)
{
    for (int x = 0; x < img.width(); ++x)
        if (qAlpha(img.pixel(x, y)) > 0)
            return x;
    return -1;
}

// Mirror of leftmost, scanning from the right edge so the first painted column found is the
// rightmost.
int rightmost(const QImage &img, int y)
{
    for (int x = img.width() - 1; x >= 0; --x)
        if (qAlpha(img.pixel(x, y)) > 0)
            return x;
    return -1;
}

// Centre of the opaque disc on the circle's pixel row.
int discCentre(const QImage &img)
{
    // Only fully opaque pixels on row 21, the circle's row, count, so the translucent halo and
    // soft edges do not widen the span. The centre rounds up: opaque columns 41 to 48 give (41 +
    // 48 + 1) / 2 = 45. Any gap inside the span is ignored, and -1 means no opaque pixel on that
    // row.
    int lo = -1, hi = -1;
    for (int x = 0; x < img.width(); ++x) {
        if (qAlpha(img.pixel(x, 21)) == 255) {
            if (lo < 0)
                lo = x;
            hi = x;
        }
    }
    return lo < 0 ? -1 : (lo + hi + 1) / 2;
}

// Lane centre of a vertical double rail, from its painted columns.
int railCentre(const QImage &img, int y)
{
    // Takes the lane centre as two pixels right of the leftmost painted column, which fits the
    // outer edge of a double rail; a blank row gives -1.
    const int l = leftmost(img, y);
    return l < 0 ? -1 : l + 2;
}

}

// Lane centres in these checks lie at 15 + 15 × lane pixels (lane 0 at 15, lane 2 at 45, lane 12
// at 195), and the circle sits on pixel row 21.
class TstGraphFrames : public QObject {
    Q_OBJECT

private slots:
    // An added circle is blank in frames 0 and 1, smaller in frame 2 and full size from frame 3
    // on, always centred on its lane (x 45 for lane 2).
    void circleGrows()
    {
        CommitInfo c;
        c.add(Circle, "red", 2);
        QCOMPARE(c.elements, QStringList{"circle.red.2"});
        QVERIFY(emptyImage(frameImage(c, 0)));
        QVERIFY(emptyImage(frameImage(c, 1)));
        const QColor red = CommitInfo::getCColor("red").opaque;

        // Frame 2: radius 3 (pen reaches 4.5), halo radius 5.
        const QImage f2 = frameImage(c, 2);
        QCOMPARE(QColor::fromRgba(f2.pixel(45, 21)), red);
        QCOMPARE(discCentre(f2), 45);
        QCOMPARE(alphaAt(f2, 45 + 7, 21), 0);
        QVERIFY(alphaAt(f2, 45 + 5, 21) > 0);

        // Frames 3, 4 and 5 must all be the full-size shape, so growth ends at frame 3.
        for (int i = 3; i <= 5; ++i) {
            const QImage img = frameImage(c, i);
            QCOMPARE(QColor::fromRgba(img.pixel(45, 21)), red);
            QCOMPARE(discCentre(img), 45);
            // Body 5 with a 3 px pen: opaque out to 6; the halo ring at 7 is the quarter colour.
            QCOMPARE(alphaAt(img, 45 + 4, 21), 255);
            const int halo = alphaAt(img, 45 + 7, 21);
            QVERIFY2(halo > 0 && halo <= 0x40, qPrintable(QString::number(halo)));
            QCOMPARE(alphaAt(img, 45 + 10, 21), 0);
            QCOMPARE(alphaAt(img, 45, 21 - 10), 0);
        }
    }

    // The current flag renames the element to "circle-current" and paints the body white, with the
    // lane colour only in the ring 5 px out.
    void headCircleHasWhiteBody()
    {
        CommitInfo c;
        c.current = true;
        c.add(Circle, "red", 2);
        QCOMPARE(c.elements, QStringList{"circle-current.red.2"});
        const QImage img = frameImage(c, 5);
        QCOMPARE(QColor::fromRgba(img.pixel(45, 21)), QColor(Qt::white));
        QCOMPARE(QColor::fromRgba(img.pixel(45 + 5, 21)), CommitInfo::getCColor("red").opaque);
    }

    void topLineGrows()
    {
        CommitInfo c;
        c.add(TopLine, "blue", 1);
        QCOMPARE(c.elements, QStringList{"line.blue.1.1.-"});
        QVERIFY(emptyImage(frameImage(c, 0)));
        QVERIFY(emptyImage(frameImage(c, 1)));
        // Rails at x 29 and 32: painted around both, a gap between them.
        const int upperEnd[] = {-1, -1, 20, 15, 6, 6};
        for (int i = 2; i <= 5; ++i) {
            const QImage img = frameImage(c, i);
            QVERIFY(alphaAt(img, 29, 20) > 0);
            QVERIFY(alphaAt(img, 32, 20) > 0);
            QCOMPARE(alphaAt(img, 30, 20), 0);
            QCOMPARE(alphaAt(img, 34, 20), 0);
            QCOMPARE(alphaAt(img, 27, 20), 0);
            // Nothing above the upper end, painted just below it; nothing below y 21.
            QCOMPARE(alphaAt(img, 29, upperEnd[i] - 2), 0);
            QVERIFY(alphaAt(img, 29, upperEnd[i]) > 0);
            QCOMPARE(alphaAt(img, 29, 22), 0);
        }
    }

    // A bottom line from lane 0 to lane 1 grows upward from the lower edge, then bends as an S
    // from x 15 near the circle to x 30 at the bottom.
    void bottomLineGrowsAsCurve()
    {
        CommitInfo c;
        c.add(BottomLine, "green", 0, 1);
        QCOMPARE(c.elements, QStringList{"line.green.-.0.1"});
        // Frame 0: both ends at the bottom edge; nothing above y 33.
        const QImage f0 = frameImage(c, 0);
        QVERIFY(!emptyImage(f0));
        for (int y = 0; y < 33; ++y)
            QCOMPARE(leftmost(f0, y), -1);
        // Frame 1: from y 28; frames 2 to 5: from y 21 at lane 0 down to lane 1 at y 36.
        const QImage f1 = frameImage(c, 1);
        QCOMPARE(leftmost(f1, 24), -1);
        QVERIFY(leftmost(f1, 29) >= 12 && leftmost(f1, 29) <= 15);
        for (int i = 2; i <= 5; ++i) {
            const QImage img = frameImage(c, i);
            QCOMPARE(leftmost(img, 17), -1);
            // Leaves its start vertically at lane 0 ...
            QVERIFY(leftmost(img, 22) >= 12 && rightmost(img, 22) <= 18);
            // ... and reaches lane 1 (x 30) at the bottom.
            QVERIFY(leftmost(img, 35) >= 27 && rightmost(img, 35) <= 33);
            // An S: half way down it lies between the lanes.
            bool between = false;
            for (int y = 27; y <= 31; ++y)
                between = between || alphaAt(img, 22, y) > 0;
            QVERIFY(between);
            QCOMPARE(alphaAt(img, 22, 23), 0);
        }
    }

    void unknownTypeAddsNothing()
    {
        CommitInfo c;
        // ElemType(2) leaves the element list empty and paints nothing in any frame.
        c.add(ElemType(2), "red", 0);
        QVERIFY(c.elements.isEmpty());
        for (int i = 0; i < 6; ++i)
            QVERIFY(emptyImage(frameImage(c, i)));
    }

    // Each xs entry is the disc centre in frames 0 to 5. Lane 0 moving right goes 15, 15, 19, 24,
    // then reaches 30 in frame 4, while a lane below from stays at 15 throughout.
    void circleShiftPositions_data()
    {
        QTest::addColumn<int>("lane");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QList<int>>("xs");
        QTest::newRow("lane 0 right") << 0 << 0 << 1 << QList<int>{15, 15, 19, 24, 30, 30};
        QTest::newRow("lane 1 left") << 1 << 0 << -1 << QList<int>{30, 30, 26, 21, 15, 15};
        QTest::newRow("lane 2 right") << 2 << 0 << 1 << QList<int>{45, 45, 49, 54, 60, 60};
        QTest::newRow("below from stays") << 0 << 1 << 1 << QList<int>{15, 15, 15, 15, 15, 15};
    }

    void circleShiftPositions()
    {
        QFETCH(int, lane);
        QFETCH(int, from);
        QFETCH(int, delta);
        QFETCH(QList<int>, xs);
        CommitInfo c;
        c.add(Circle, "red", lane);
        // Shifting only animates the frames; the element string keeps the original lane.
        c.shift(from, delta, "");
        QCOMPARE(c.elements, QStringList{"circle.red." + QString::number(lane)});
        for (int i = 0; i < 6; ++i)
            QCOMPARE(discCentre(frameImage(c, i)), xs.at(i));
    }

    // The pixel row y is 12 for a top line (upper half) and 30 for a bottom line (lower half),
    // read through railCentre.
    void lineShiftPositions_data()
    {
        QTest::addColumn<QString>("elem");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("y");
        QTest::addColumn<QList<int>>("xs");
        // Top lines move last (half way in frame 4), bottom lines first (frame 1).
        QTest::newRow("top right") << "line.gray.1.1.-" << 1 << 12 << QList<int>{30, 30, 30, 30, 37, 45};
        QTest::newRow("top left") << "line.gray.1.1.-" << -1 << 12 << QList<int>{30, 30, 30, 30, 22, 15};
        QTest::newRow("bottom right") << "line.gray.-.0.0" << 1 << 30 << QList<int>{15, 22, 30, 30, 30, 30};
        QTest::newRow("bottom left") << "line.gray.-.2.2" << -1 << 30 << QList<int>{45, 37, 30, 30, 30, 30};
    }

    void lineShiftPositions()
    {
        QFETCH(QString, elem);
        QFETCH(int, delta);
        QFETCH(int, y);
        QFETCH(QList<int>, xs);
        CommitInfo c;
        // Element strings are "line.colour.upper.lower.-" for top lines and
        // "line.colour.-.upper.lower" for bottom lines, so a "-" in field 4 selects TopLine. For
        // example, "line.gray.-.2.2" becomes a BottomLine from lane 2 to lane 2.
        const QStringList f = elem.split('.');
        if (f.value(4) == "-")
            c.add(TopLine, f.value(1), f.value(2).toInt(), f.value(3).toInt());
        else
            c.add(BottomLine, f.value(1), f.value(3).toInt(), f.value(4).toInt());
        c.shift(0, delta, "");
        QCOMPARE(c.elements, QStringList{elem});
        for (int i = 0; i < 6; ++i)
            QCOMPARE(railCentre(frameImage(c, i), y), xs.at(i));
    }

    // In "top" mode only the upper ends of lines slide. The circle and the lower rail stay at x 15
    // in every frame, and the upper end sits at x 15 through frame 3.
    void topModeMovesOnlyUpperEnds()
    {
        CommitInfo c;
        c.add(TopLine, "gray", 0);
        c.add(BottomLine, "red", 0);
        c.add(Circle, "red", 0);
        c.shift(0, 1, "top");
        for (int i = 0; i < 4; ++i)
            QCOMPARE(railCentre(frameImage(c, i), 8), 15);
        // Upper end half way (22) in frame 4 and at lane 1 (30) in frame 5; lower end stays at 15.
        QVERIFY(qAbs(railCentre(frameImage(c, 4), 7) - 22) <= 1);
        QVERIFY(qAbs(railCentre(frameImage(c, 5), 7) - 30) <= 1);
        for (int i = 0; i < 6; ++i) {
            const QImage img = frameImage(c, i);
            QCOMPARE(discCentre(img), 15);
            QCOMPARE(railCentre(img, 33), 15);
        }
    }

    // With the mode "sideways", nothing is animated: each of the six frames equals frame 5 of a
    // row built directly with addTopLine and addCircle.
    void otherModeDrawsFinalShapes()
    {
        CommitInfo c;
        c.add(TopLine, "gray", 1);
        c.add(Circle, "red", 1);
        CommitInfo reference;
        reference.addTopLine("gray", -1, 1, 1);
        reference.addCircle("red", -1, 1);
        c.shift(0, 1, "sideways");
        for (int i = 0; i < 6; ++i)
            QCOMPARE(frameImage(c, i), frameImage(reference, 5));
    }

    void frameOutsideRangeDrawsNothing()
    {
        CommitInfo c;
        // The frame arguments 7, 6, -2 and -3 all lie outside 0 to 5, so none of the six frames
        // gets any paint.
        c.addCircle("red", 7, 0);
        c.addTopLine("red", 6, 0, 0);
        c.addBottomLine("red", -2, 0, 0);
        c.shiftCircle("red", 6, 0, 1);
        c.shiftTopLine("red", 6, 0, 0, 1, 1);
        c.shiftBottomLine("red", -3, 0, 0, 1, 1);
        for (int i = 0; i < 6; ++i)
            QVERIFY(emptyImage(frameImage(c, i)));
    }

    // Lane 12 (centre 195, halo reaching 199) is still painted, while lane 13 leaves the frame
    // blank.
    void lastVisibleLane()
    {
        CommitInfo c;
        c.add(Circle, "red", 12);
        const QImage img = frameImage(c, 5);
        QCOMPARE(QColor::fromRgba(img.pixel(195, 21)), CommitInfo::getCColor("red").opaque);
        QVERIFY(alphaAt(img, 199, 21) > 0);
        CommitInfo outside;
        outside.add(Circle, "red", 13);
        QVERIFY(emptyImage(frameImage(outside, 5)));
    }
};

// QTEST_MAIN builds the application object and runs each private slot, calling a slot's _data
// function first to supply its rows.
QTEST_MAIN(TstGraphFrames)
#include "tst_graphframes.moc"
