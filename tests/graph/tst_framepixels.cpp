// Row frames drawn through shared images show exactly the pixels of six frames
// each drawn by its own long-lived painter, whatever the order of adds and shifts.
#include "commitInfo.h"
#include "graphLayout.h"

#include <QPixmap>
#include <QtTest>

namespace {

// The straightforward drawing: six pixmaps, one painter each for their whole
// life, every element drawn into every frame it touches.
class ReferenceRow {
public:
    // The reference starts with its six frames ready, as a fresh row does.
    ReferenceRow() { reset(); }
    ~ReferenceRow() { release(); }

    // release runs first, so a reset during a shift drops every earlier drawing. Each frame is a
    // transparent 200×40 pixmap whose painter stays open until the next release.
    void reset()
    {
        release();
        for (int i = 0; i < 6; ++i) {
            pixmaps[i] = new QPixmap(200, 40);
            pixmaps[i]->fill(QColor(255, 255, 255, 0));
            painters[i] = new QPainter(pixmaps[i]);
            painters[i]->setRenderHint(QPainter::Antialiasing, true);
        }
    }

    // Both sides are converted to ARGB32 before comparing, so only the pixels decide, not the
    // storage format.
    QImage frame(int i) const { return pixmaps[i]->toImage().convertToFormat(QImage::Format_ARGB32); }

    // Frame -1 means all six frames. Circles are always centred at y 21.
    void circle(const QString &colour, int frame, int x, int r)
    {
        for (int i = 0; i < 6; ++i)
            if (frame == -1 || frame == i)
                pen.drawCircle(painters[i], CommitInfo::getCColor(colour), x, 21, r);
    }
    // Frame -1 draws into every frame, as for circles.
    void line(const QString &colour, int frame, int x1, int y1, int x2, int y2)
    {
        for (int i = 0; i < 6; ++i)
            if (frame == -1 || frame == i)
                pen.drawLine(painters[i], CommitInfo::getCColor(colour), x1, y1, x2, y2);
    }

    // The growing shapes of an added element, frame by frame.
    void add(ElemType type, const QString &colour, int a, int b)
    {
        // These are the growing shapes. A circle is missing in frames 0–1, has radius 3 in frame 2
        // and radius 5 from frame 3. A top line ends at y 20 and starts at y 20, 15, then 6 from
        // frame 4. A bottom line ends at y 36 and starts at y 36, 28, then 21 from frame 2.
        const int xa = CommitInfo::laneX(a), xb = CommitInfo::laneX(b);
        for (int i = 0; i < 6; ++i) {
            if (type == Circle && i >= 2)
                circle(colour, i, xa, i == 2 ? 3 : 5);
            if (type == TopLine && i >= 2)
                line(colour, i, xa, i == 2 ? 20 : i == 3 ? 15 : 6, xb, 20);
            if (type == BottomLine)
                line(colour, i, xa, i == 0 ? 36 : i == 1 ? 28 : 21, xb, 36);
        }
    }

    // Elements sliding by whole lanes: bottoms first, then circles, tops last.
    void shift(const QStringList &elements, int from, int delta, const QString &mode)
    {
        // Everything is redrawn from the element strings, so earlier add calls leave no trace
        // after a shift.
        reset();
        // This is the x halfway to the new lane, taking 15 px per lane as the code does. The
        // result is truncated by the int conversion. For example, moving one lane right gives
        // laneX(old) + 7.
        auto half = [](int oldLane, int newLane) {
            return int(15.0f * (float(newLane - oldLane) / 2.0f) + float(CommitInfo::laneX(oldLane)));
        };
        for (const QString &e : elements) {
            // The fields are read as in the element queries. A circle uses field 2 for both ends.
            // A top line, marked by a non-"-" field 2, uses fields 2 and 3. A bottom line uses
            // fields 3 and 4.
            const QStringList f = e.split('.');
            const QString colour = f.value(1);
            const bool isCircle = e.contains("circle");
            const bool top = !isCircle && f.value(2) != "-";
            const int u = isCircle || top ? f.value(2).toInt() : f.value(3).toInt();
            const int l = isCircle ? u : top ? f.value(3).toInt() : f.value(4).toInt();
            // An element takes part if either end lies on or right of the from lane.
            const bool reaches = u >= from || l >= from;
            // With no mode the whole element moves. With "top" only a top line's upper end moves.
            // Any other mode, such as "none", moves nothing.
            const bool moves = mode.isEmpty() && reaches;
            const bool topOnly = mode == "top" && top && reaches;
            // An element that stays put is drawn in its full grown shape in all six frames.
            if (!moves && !topOnly) {
                if (isCircle)
                    circle(colour, -1, CommitInfo::laneX(u), 5);
                else
                    line(colour, -1, CommitInfo::laneX(u), top ? 6 : 21, CommitInfo::laneX(l), top ? 20 : 36);
                continue;
            }
            const int nu = u + delta, nl = topOnly ? l : l + delta;
            for (int i = 0; i < 6; ++i) {
                if (isCircle) {
                    // A circle slides over the frames. With delta 1, d is 15 and the offsets are
                    // 0, 0, 4, 9, 15, 15 (int(4.95) and int(9.9)).
                    const int d = 15 * delta;
                    const int offset = i < 2 ? 0 : i == 2 ? int(0.33 * d) : i == 3 ? int(0.66 * d) : d;
                    circle(colour, i, CommitInfo::laneX(u) + offset, 5);
                    continue;
                }
                // A top line keeps its old x in frames 0–3, is halfway in frame 4 and at the new
                // lanes in frame 5. A bottom line is old only in frame 0, halfway in frame 1 and
                // new from frame 2.
                const int halfFrame = top ? 4 : 1;
                const bool old = top ? i < 4 : i == 0;
                const int x1 = old ? CommitInfo::laneX(u) : i == halfFrame ? half(u, nu) : CommitInfo::laneX(nu);
                const int x2 = old ? CommitInfo::laneX(l) : i == halfFrame ? half(l, nl) : CommitInfo::laneX(nl);
                line(colour, i, x1, top ? 6 : 21, x2, top ? 20 : 36);
            }
        }
    }

    // This row is used only to call its drawing primitives. play sets its current flag together
    // with the tested row's.
    CommitInfo pen; // its drawing primitives, with its HEAD flag

private:
    // Each painter is ended before its pixmap is deleted. The null check lets the first reset run
    // before anything exists.
    void release()
    {
        for (int i = 0; i < 6; ++i) {
            if (painters[i]) {
                painters[i]->end();
                delete painters[i];
                delete pixmaps[i];
            }
            painters[i] = nullptr;
            pixmaps[i] = nullptr;
        }
    }
    // These start null so that the constructor's first release skips them.
    QPixmap *pixmaps[6] = {};
    QPainter *painters[6] = {};
};

// Runs a script on both rows: "b colour a b" bottom line, "t ..." top line,
// "c colour lane" circle, "s from delta [mode]" shift, "head" / "nohead" the HEAD
// flag, "f kind colour frame a b" one element into one frame (or -1 for all).
void play(const QString &script, CommitInfo &row, ReferenceRow &ref)
{
    // Steps are separated by ';' with empty ones skipped. Each step is trimmed and then split into
    // words on single spaces.
    for (const QString &step : script.split(';', Qt::SkipEmptyParts)) {
        const QStringList w = step.trimmed().split(' ');
        const QString op = w.value(0);
        if (op == "head" || op == "nohead") {
            row.current = ref.pen.current = op == "head";
        } else if (op == "b" || op == "t" || op == "c") {
            const ElemType type = op == "b" ? BottomLine : op == "t" ? TopLine : Circle;
            const int a = w.value(2).toInt();
            // Circles name one lane, so the second lane defaults to the first.
            const int b = w.size() > 3 ? w.value(3).toInt() : a;
            row.add(type, w.value(1), a, b);
            ref.add(type, w.value(1), a, b);
        } else if (op == "s") {
            // The reference is given the row's strings before the row shifts, and reads them as
            // the old lanes.
            ref.shift(row.elements, w.value(1).toInt(), w.value(2).toInt(), w.value(3));
            row.shift(w.value(1).toInt(), w.value(2).toInt(), w.value(3));
        } else if (op == "f") {
            const QString kind = w.value(1), colour = w.value(2);
            const int frame = w.value(3).toInt(), a = w.value(4).toInt(), b = w.value(5).toInt();
            if (kind == "c") {
                row.addCircle(colour, frame, a);
                // Frame -1 draws the full-size circle everywhere, since its frame is never 2.
                // Frames 0 and 1 alone get nothing. An out-of-range frame such as 7 draws nothing
                // in the reference, because its loop stops at 5.
                if (frame == -1 || frame >= 2)
                    ref.circle(colour, frame, CommitInfo::laneX(a), frame == 2 ? 3 : 5);
            } else if (kind == "t") {
                row.addTopLine(colour, frame, a, b);
                // Top lines follow the same rule as circles, with the starting y chosen by frame.
                if (frame == -1 || frame >= 2)
                    ref.line(colour, frame, CommitInfo::laneX(a), frame == 2 ? 20 : frame == 3 ? 15 : 6,
                             CommitInfo::laneX(b), 20);
            } else {
                row.addBottomLine(colour, frame, a, b);
                // Bottom lines exist from frame 0, so the reference draws them for any frame.
                ref.line(colour, frame, CommitInfo::laneX(a), frame == 0 ? 36 : frame == 1 ? 28 : 21,
                         CommitInfo::laneX(b), 36);
            }
        }
    }
}

// On a mismatch, where names the first differing frame.
bool samePixels(const CommitInfo &row, const ReferenceRow &ref, QString *where)
{
    for (int i = 0; i < 6; ++i) {
        if (row.frames().at(i).convertToFormat(QImage::Format_ARGB32) != ref.frame(i)) {
            *where = QString("frame %1").arg(i);
            return false;
        }
    }
    return true;
}

} // namespace

// Compares a row's frames pixel for pixel against the reference built from one painter per frame.
class TstFramePixels : public QObject {
    Q_OBJECT

private slots:
    // Every Qt message is dropped for the whole run.
    void initTestCase() { qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {}); }

    // The scripts use play's language. "#123" reaches the gray fallback, "none" is a shift mode
    // that moves nothing, and frame 7 lies outside the six frames.
    void pixels_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("plain row") << "b red 0 0; c red 0; t red 0 0";
        QTest::newRow("HEAD row") << "head; b blue 0 0; c blue 0; t blue 0 0";
        QTest::newRow("fork and merge") << "b red 0 0; b green 0 1; c red 0; t red 0 0; t gray 1 1";
        QTest::newRow("slants both ways") << "t cyan 2 0; t magenta 0 2; b yellow 1 3; b darkRed 3 1; c darkBlue 1";
        QTest::newRow("every colour") << "c red 0; c green 1; c blue 2; c cyan 3; c magenta 4; c yellow 5; c gray 6;"
                                         "c darkRed 7; c darkGreen 8; c darkBlue 9; c darkCyan 10; c darkMagenta 11;"
                                         "c darkYellow 12; c black 13; c #123 0";
        QTest::newRow("shift right") << "b red 0 0; b green 0 2; c red 1; t red 1 1; t gray 2 0; s 1 1";
        QTest::newRow("shift left") << "b red 1 1; c red 1; t red 2 1; s 0 -1";
        QTest::newRow("shift top") << "t gray 0 0; c red 0; b red 0 0; s 0 1 top";
        QTest::newRow("shift other mode") << "t gray 0 0; c red 1; s 0 1 none";
        QTest::newRow("add after shift") << "c red 0; t red 0 0; s 0 1; b blue 1 2; c green 3";
        QTest::newRow("HEAD changes between") << "c red 0; head; c red 1; s 0 1; nohead; t red 1 1";
        QTest::newRow("one frame at a time") << "f b red 0 0 1; f b red 1 0 1; f c red 2 0; f t red 4 1 0;"
                                                "f t red 5 1 0; f c red -1 3; f t red -1 2 2; f c red 7 0; f t red 1 0 0";
        QTest::newRow("wide") << "b darkGreen 11 12; c darkGreen 12; t darkGreen 13 12; s 10 1";
    }

    void pixels()
    {
        QFETCH(QString, script);
        CommitInfo row;
        ReferenceRow ref;
        QString where;
        // Step by step: every intermediate state matches too.
        QStringList done;
        // Each step is played alone, so the pixels are checked after every step. A failure lists
        // the steps done so far and the frame that differs.
        for (const QString &step : script.split(';', Qt::SkipEmptyParts)) {
            play(step, row, ref);
            done << step.trimmed();
            QVERIFY2(samePixels(row, ref, &where), qPrintable(done.join("; ") + ": " + where));
        }
    }

    // Rows drawn alike share their frames; drawing on one later leaves the others as they were.
    void sharedFramesCopiedOnDrawing()
    {
        // The same script on two rows is expected to give identical cache keys, meaning shared
        // image data.
        const QString script = "b red 0 0; b green 0 1; c red 0; t red 0 0";
        CommitInfo first, second;
        ReferenceRow refFirst, refSecond;
        play(script, first, refFirst);
        play(script, second, refSecond);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(second.frames().at(i).cacheKey(), first.frames().at(i).cacheKey());
        // Frames 4 and 5 of a grown row are the same picture.
        QCOMPARE(first.frames().at(4).cacheKey(), first.frames().at(5).cacheKey());

        // Drawing and shifting the second row must leave the first row's pixels untouched. The
        // same holds after clearing the second.
        play("c blue 2; s 1 1", second, refSecond);
        QString where;
        QVERIFY2(samePixels(first, refFirst, &where), qPrintable(where));
        QVERIFY2(samePixels(second, refSecond, &where), qPrintable(where));
        second.clear();
        QVERIFY2(samePixels(first, refFirst, &where), qPrintable(where));

        // Many rows alike, the frames drawn once: far less memory than six frames a row.
        QList<CommitInfo *> rows;
        // This collects distinct cache keys over 100 identical rows. At most six pictures may
        // exist in total.
        QSet<qint64> pictures;
        for (int i = 0; i < 100; ++i) {
            auto *row = new CommitInfo();
            ReferenceRow unused;
            play(script, *row, unused);
            for (const QImage &frame : row->frames())
                pictures.insert(frame.cacheKey());
            rows << row;
        }
        QVERIFY2(pictures.size() <= 6, qPrintable(QString::number(pictures.size())));
        qDeleteAll(rows);
    }

    // A laid-out history: each row equals the reference fed with the same calls.
    void laidOutHistory()
    {
        // A fork, a merge and a lane that ends, laid out by the real layout.
        const QList<QStringList> commits = {
            {"m", "c", "f"}, {"c", "b"}, {"f", "b"}, {"b", "a"}, {"a"},
        };
        // Rows carry only a hash and parents. The first is marked current before layout.
        QList<CommitInfo *> rows;
        for (const QStringList &c : commits) {
            auto *row = new CommitInfo();
            row->hash = c.first();
            row->parents = c.mid(1);
            rows << row;
        }
        rows.first()->current = true;
        GraphLayout layout;
        layout.setPath("/nowhere");
        layout.displayHistory(rows);
        // The laid-out rows are read back under the path given to setPath.
        for (CommitInfo *row : layout.histories.value("/nowhere")) {
            if (row->elements.isEmpty())
                continue;
            // The final shapes of a row's strings, drawn the straightforward way.
            ReferenceRow ref;
            // The reference and the replayed row both take the laid-out row's current flag, so
            // HEAD rows match.
            ref.pen.current = row->current;
            CommitInfo again;
            again.current = row->current;
            // Each final string is replayed with frame -1, which draws its grown shape into all
            // frames. Top lines are told apart from bottom lines by a "-" in field 4.
            for (const QString &e : row->elements) {
                const QStringList f = e.split('.');
                if (e.contains("circle"))
                    play(QString("f c %1 -1 %2").arg(f.value(1), f.value(2)), again, ref);
                else if (f.value(4) == "-")
                    play(QString("f t %1 -1 %2 %3").arg(f.value(1), f.value(2), f.value(3)), again, ref);
                else
                    play(QString("f b %1 -1 %2 %3").arg(f.value(1), f.value(3), f.value(4)), again, ref);
            }
            QString where;
            QVERIFY2(samePixels(again, ref, &where), qPrintable(row->hash + " " + where));
            // Only frame 5, the final shape, is compared for the laid-out row itself.
            QCOMPARE(row->frames().at(5).convertToFormat(QImage::Format_ARGB32), ref.frame(5));
        }
    }
};

QTEST_MAIN(TstFramePixels)
#include "tst_framepixels.moc"
