// Lane layout of a history: element strings, lane lists and colours.
#include "commitInfo.h"
#include "gitProcess.h"
#include "graphChecker.h"
#include "graphElements.h"
#include "graphLayout.h"
#include "graphModel.h"
#include "testSupport.h"
#include "wideHistory.h"

#include <QSignalSpy>
#include <QtTest>

using Rows = QList<CommitInfo *>;

namespace {

// Builds a heap row carrying only a hash, its parent hashes and its branch labels; the layout
// fills in everything else.
CommitInfo *row(const QString &hash, const QStringList &parents, const QStringList &branches = {})
{
    auto *c = new CommitInfo();
    c->hash = hash;
    c->parents = parents;
    c->branches = branches;
    return c;
}

// Linear search that returns the first row with the hash, or nullptr, which layouts() turns into a
// failed QVERIFY rather than a crash.
CommitInfo *find(const Rows &rows, const QString &hash)
{
    for (CommitInfo *c : rows)
        if (c->hash == hash)
            return c;
    return nullptr;
}

// One line per row: hash, circle lane, number of lanes below, then the
// element strings, where "=C.i.j" stands for a lane that passes the row,
// "line.C.i.i.- line.C.-.i.j", and "=C.i" for "=C.i.i".
QStringList rowTexts(const Rows &rows)
{
    // Each line reads "hash circleShift lanesBelowCount | tokens", for example "B 1 1 | =red.0
    // line.blue.1.1.- line.blue.-.1.0 circle.blue.1" for the B row of "merge on top".
    QStringList out;
    for (const CommitInfo *c : rows) {
        QStringList tokens;
        const QStringList &e = c->elements;
        // Looks at each element together with the one after it. A top half "line.C.i.i.-" followed
        // by a bottom half of the same colour leaving lane i, "line.C.-.i.j", folds into one
        // token, and k skips the pair. So "line.red.0.0.- line.red.-.0.0" becomes "=red.0" and
        // "line.blue.1.1.- line.blue.-.1.0" becomes "=blue.1.0".
        for (int k = 0; k < e.size(); ++k) {
            const QStringList top = e.at(k).split('.');
            // Past the last element value() gives an empty string, which splits into one part, so
            // the size check fails and the last element is copied as it is.
            const QStringList bottom = e.value(k + 1).split('.');
            if (top.size() == 5 && top.at(0) == "line" && top.at(2) == top.at(3) && top.at(4) == "-"
                && bottom.size() == 5 && bottom.at(0) == "line" && bottom.at(1) == top.at(1) && bottom.at(2) == "-"
                && bottom.at(3) == top.at(2)) {
                tokens << "=" + top.at(1) + "." + top.at(2) + (bottom.at(4) == top.at(2) ? "" : "." + bottom.at(4));
                ++k;
            } else {
                tokens << e.at(k);
            }
        }
        // The circle lane and the lane count come before the separator so that elementsOf can drop
        // them with a single section call.
        out << c->hash + " " + QString::number(c->circleShift) + " " + QString::number(c->lanesBelow.size()) + " | "
                   + tokens.join(' ');
    }
    return out;
}

// The element strings a line of rowTexts stands for.
QStringList elementsOf(const QString &text)
{
    QStringList elements;
    // section(" | ", 1) drops the hash, shift and count; tokens without '=' are already plain
    // element strings.
    for (const QString &t : text.section(" | ", 1).split(' ', Qt::SkipEmptyParts)) {
        if (!t.startsWith('=')) {
            elements << t;
            continue;
        }
        // With no third field the lane runs straight down, so its bottom end defaults to i:
        // "=red.0" expands back to "line.red.0.0.-" and "line.red.-.0.0".
        const QStringList f = t.mid(1).split('.');
        elements << "line." + f.at(0) + "." + f.at(1) + "." + f.at(1) + ".-"
                 << "line." + f.at(0) + ".-." + f.at(1) + "." + f.value(2, f.at(1));
    }
    return elements;
}

// The rows of a generated history as the layout leaves them; "relaid" lays
// it out, puts two new rows on top and lays it out again keeping colours.
QStringList laidOut(const QString &shape)
{
    // setPath comes before displayHistory, because the "relaid" shape reads the rows back from
    // histories under "/tmp/golden".
    GraphLayout layout;
    layout.setPath("/tmp/golden");
    Rows rows;
    // "relaid" and any unknown shape use the same mixed(200, 12, 5) history as the default.
    if (shape == "wide")
        rows = WideHistory::merged(64, 60).rows();
    else if (shape == "mixed")
        rows = WideHistory::mixed(300, 24, 7).rows();
    else if (shape == "narrow")
        rows = WideHistory::mixed(200, 6, 11).rows();
    else
        rows = WideHistory::mixed(200, 12, 5).rows();
    layout.displayHistory(rows);
    if (shape == "relaid") {
        // Needs at least 121 rows. The tip hangs on row 120 with a remote label, and the merge
        // joins rows 0 and 40. Prepending the merge last puts it on top, so relayout has to fit a
        // two-parent row above a lane that is already coloured.
        auto *tip = row("n1", {rows.at(120)->hash}, {"origin/late"});
        auto *merge = row("n0", {rows.at(0)->hash, rows.at(40)->hash});
        layout.histories["/tmp/golden"].prepend(tip);
        layout.histories["/tmp/golden"].prepend(merge);
        layout.relayout("/tmp/golden");
        rows = layout.histories.value("/tmp/golden");
    }
    const QStringList texts = rowTexts(rows);
    // A golden line is only useful if it expands back to exactly the row's strings, so the text is
    // checked against the elements before anything is compared.
    for (int i = 0; i < rows.size(); ++i)
        if (elementsOf(texts.at(i)) != rows.at(i)->elements)
            return {"the golden text does not stand for row " + QString::number(i)};
    const QString lanes = GraphChecker::checkLanes(rows);
    if (!lanes.isEmpty())
        return {"lanes broken: " + lanes};
    // Laid out afresh, every frame is as adding the row's elements one by one draws it.
    for (int i = 0; shape != "relaid" && i < rows.size(); i += 7) {
        CommitInfo reference;
        reference.current = rows.at(i)->current;
        for (const QString &e : rows.at(i)->elements) {
            const GraphElements::Elem el = GraphElements::parse(e);
            // parse yields the kind as an int; the cast hands it to add() as an ElemType with the
            // colour and the two lane fields.
            reference.add(ElemType(el.kind), el.colour, el.a, el.b);
        }
        if (reference.elements != rows.at(i)->elements)
            return {"the strings of row " + QString::number(i) + " do not add up"};
        // Compares every frame picture, not only the final one, so a difference in any animation
        // step shows up.
        for (int f = 0; f < CommitInfo::frameCount; ++f)
            if (reference.frames().at(f) != rows.at(i)->frames().at(f))
                return {QString("frame %1 of row %2 differs from its elements added one by one").arg(f).arg(i)};
    }
    // A failure returns a one-line list holding the message instead of the texts, so the
    // comparison with the golden file fails on row 0 and prints it.
    return texts;
}

QString goldenPath()
{
    // The golden file lives in the source tree, found through QUILBERN_SOURCE_DIR rather than the
    // build folder.
    return qEnvironmentVariable("QUILBERN_SOURCE_DIR") + "/tests/graph/graphLayouts.golden";
}

// Marks every row finished at its last frame, as the animation leaves it.
void finish(const Rows &rows)
{
    for (CommitInfo *c : rows) {
        // Frame 5 is treated as the last frame. checkFinishedPictures compares pictures only once
        // rows are left like this, and a freshly laid row starts at frame 0 with its animation on.
        c->frame = 5;
        c->animation = false;
    }
}

}

class TstGraphLayout : public QObject {
    Q_OBJECT

private slots:
    // Done once before any test, because realRepositoryWithMerges runs real git through
    // TestSupport.
    void initTestCase() { TestSupport::isolateGit(); }

    void colourCycle()
    {
        GraphLayout layout;
        QStringList handed;
        // 25 draws cover two full cycles of twelve plus one more, which shows the thirteenth draw
        // wraps back to red.
        for (int i = 0; i < 25; ++i)
            handed << layout.getNewColor();
        QCOMPARE(handed.mid(0, 12),
                 QStringList({"red", "blue", "green", "cyan", "magenta", "yellow", "gray", "darkRed",
                              "darkGreen", "darkBlue", "darkCyan", "darkMagenta"}));
        QCOMPARE(handed.at(12), QString("red"));
        QCOMPARE(handed.mid(12, 12), handed.mid(0, 12));
        QVERIFY(!handed.contains("darkYellow"));
    }

    // The element helpers work on strings alone, without a row.
    void elementStrings_data()
    {
        // kind is the parsed element type: 1 for circles, 3 for top lines, 4 for bottom lines, 0
        // for strings parse does not know.
        QTest::addColumn<QString>("element");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("movedRight");   // every lane from 1 on one lane right
        QTest::addColumn<QString>("movedTop");     // the same in mode "top"
        // Lane 0 is below the move's starting lane 1, so a circle there stays put in both modes.
        QTest::newRow("circle") << "circle.red.0" << 1 << "circle.red.0" << "circle.red.0";
        QTest::newRow("HEAD circle") << "circle-current.blue.2" << 1 << "circle-current.blue.3" << "circle-current.blue.2";
        // In the default mode both lanes of a top line move, 1→2 and 0→1. In "top" mode only the
        // first one does.
        QTest::newRow("top line") << "line.green.1.0.-" << 3 << "line.green.2.1.-" << "line.green.2.0.-";
        QTest::newRow("bottom line") << "line.gray.-.0.3" << 4 << "line.gray.-.1.4" << "line.gray.-.0.3";
        QTest::newRow("no element") << "label.red.1" << 0 << "label.red.1" << "label.red.1";
    }

    void elementStrings()
    {
        QFETCH(QString, element);
        QFETCH(int, kind);
        QFETCH(QString, movedRight);
        QFETCH(QString, movedTop);
        const GraphElements::Elem el = GraphElements::parse(element);
        QCOMPARE(el.kind, kind);
        // Only known kinds must format back to the same string; an unknown one has nothing to
        // round-trip.
        if (kind)
            QCOMPARE(GraphElements::format(el), element);
        QCOMPARE(GraphElements::moved(element, 1, 1, ""), movedRight);
        QCOMPARE(GraphElements::moved(element, 1, 1, "top"), movedTop);
        // The appended element never ends a bottom line on lane 1, so blue, the vertical line into
        // lane 1, must win in every row of the table.
        QCOMPARE(GraphElements::derivedColour({"line.red.-.0.1", "line.blue.-.1.1", element}, 1), QString("blue"));
    }

    void derivedColour_data()
    {
        QTest::addColumn<QStringList>("elements");
        QTest::addColumn<int>("lane");
        QTest::addColumn<QString>("colour");
        // A previous row's bottom lines decide the colour of a lane: a vertical one into the lane
        // beats a bent one, the last vertical wins, otherwise the first bent one, and black when
        // there is none.
        QTest::newRow("no line to the lane") << QStringList{"line.red.-.0.0", "circle.red.0"} << 1 << "black";
        QTest::newRow("top lines do not count") << QStringList{"line.red.1.1.-"} << 1 << "black";
        QTest::newRow("one line") << QStringList{"line.green.-.0.1"} << 1 << "green";
        QTest::newRow("vertical wins") << QStringList{"line.red.-.0.1", "line.blue.-.1.1"} << 1 << "blue";
        QTest::newRow("first when none vertical") << QStringList{"line.red.-.0.1", "line.blue.-.2.1"} << 1 << "red";
        QTest::newRow("last vertical wins") << QStringList{"line.red.-.1.1", "line.cyan.-.0.1", "line.blue.-.1.1"} << 1
                                            << "blue";
    }

    void derivedColour()
    {
        QFETCH(QStringList, elements);
        QFETCH(int, lane);
        QFETCH(QString, colour);
        GraphLayout layout;
        CommitInfo prev;
        prev.elements = elements;
        QCOMPARE(layout.getDerivedColor(&prev, uint(lane)), colour);
        // Without a previous row the colour is black for any lane.
        QCOMPARE(layout.getDerivedColor(nullptr, 0), QString("black"));
    }

    void layouts_data()
    {
        // Each history entry is "hash:parents:branches" with comma lists. Rows left out of the
        // golden list are not compared, and "criss-cross merge" lists none, so only the lane and
        // picture checks apply to it.
        QTest::addColumn<QStringList>("history");   // hash:parent,parent:branch,branch
        QTest::addColumn<QStringList>("golden"); // hash=elements|lanesBelow|circleShift
        QTest::newRow("linear") << QStringList{"A:B", "B:C", "C:"}
                                << QStringList{"A=line.red.-.0.0 circle.red.0|B|0",
                                               "B=line.red.0.0.- line.red.-.0.0 circle.red.0|C|0",
                                               "C=line.red.0.0.- circle.red.0||0"};
        // The merge's second parent B opens lane 1 in blue. B's circle therefore sits on lane 1
        // (circleShift 1), and its bottom line bends back to lane 0 into R.
        QTest::newRow("merge on top")
            << QStringList{"M:A,B", "A:R", "B:R", "R:"}
            << QStringList{"M=line.red.-.0.0 line.blue.-.0.1 circle.red.0|A,B|0",
                           "A=line.red.0.0.- line.red.-.0.0 line.blue.1.1.- line.blue.-.1.1 circle.red.0|R,B|0",
                           "B=line.red.0.0.- line.red.-.0.0 line.blue.1.1.- line.blue.-.1.0 circle.blue.1|R|1",
                           "R=line.red.0.0.- circle.red.0||0"};
        QTest::newRow("branch tip")
            << QStringList{"D:C", "E:P", "C:A,P", "A:P", "P:"}
            << QStringList{"E=line.red.0.0.- line.red.-.0.0 line.green.-.1.1 circle.green.1|C,P|1",
                           "C=line.red.0.0.- line.red.-.0.0 line.green.1.1.- line.green.-.1.1 line.green.-.0.1 "
                           "circle.red.0|A,P|0"};
        // The remote label on X ends T's red lane at X's top line and starts green below it,
        // although X has a single parent.
        QTest::newRow("remote label starts a colour")
            << QStringList{"T:X", "X:Y:origin/main,main", "Y:"}
            << QStringList{"X=line.red.0.0.- line.green.-.0.0 circle.green.0|Y|0", "Y=line.green.0.0.- circle.green.0||0"};
        // Root A ends the red lane, so B's blue lane bends from lane 1 into lane 0 and takes it
        // over.
        QTest::newRow("root in the middle")
            << QStringList{"M:A,B", "A:", "B:C", "C:"}
            << QStringList{"A=line.red.0.0.- line.blue.1.1.- line.blue.-.1.0 circle.red.0|B|0",
                           "B=line.blue.0.0.- line.blue.-.0.0 circle.blue.0|C|0"};
        QTest::newRow("octopus below the top")
            << QStringList{"T:O", "O:P1,P2,P3", "P1:P3", "P2:P3", "P3:"}
            << QStringList{"O=line.red.0.0.- line.red.-.0.0 line.green.-.0.1 line.cyan.-.0.2 circle.red.0|P1,P2,P3|0",
                           "P1=line.red.0.0.- line.red.-.0.0 line.green.1.1.- line.green.-.1.1 line.cyan.2.2.- "
                           "line.cyan.-.2.0 circle.red.0|P3,P2|0",
                           "P2=line.red.0.0.- line.red.-.0.0 line.green.1.1.- line.green.-.1.0 circle.green.1|P3|1",
                           "P3=line.red.0.0.- circle.red.0||0"};
        QTest::newRow("octopus of four below the top")
            << QStringList{"T:O", "O:P1,P2,P3,P4", "P1:R", "P2:R", "P3:R", "P4:R", "R:"}
            << QStringList{"O=line.red.0.0.- line.red.-.0.0 line.green.-.0.1 line.cyan.-.0.2 line.magenta.-.0.3 "
                           "circle.red.0|P1,P2,P3,P4|0"};
        QTest::newRow("octopus tip beside a lane")
            << QStringList{"A:R", "O:P1,P2,P3", "P1:R", "P2:R", "P3:R", "R:"}
            << QStringList{"O=line.red.0.0.- line.red.-.0.0 line.green.-.1.1 line.yellow.-.1.2 line.gray.-.1.3 "
                           "circle.green.1|R,P1,P2,P3|1"};
        QTest::newRow("two unrelated histories")
            << QStringList{"A:B", "X:Y", "B:", "Y:"}
            << QStringList{"B=line.red.0.0.- line.green.1.1.- line.green.-.1.0 circle.red.0|Y|0",
                           "Y=line.green.0.0.- circle.green.0||0"};
        QTest::newRow("criss-cross merge")
            << QStringList{"M1:A,B", "M2:B,A", "A:R", "B:R", "R:"}
            << QStringList{};
        QTest::newRow("octopus on top")
            << QStringList{"O:P1,P2,P3", "P1:", "P2:", "P3:"}
            << QStringList{"O=line.red.-.0.0 line.blue.-.0.1 line.green.-.0.2 circle.red.0|P1,P2,P3|0",
                           "P1=line.red.0.0.- line.blue.1.1.- line.blue.-.1.0 line.green.2.2.- line.green.-.2.1 "
                           "circle.red.0|P2,P3|0"};
        QTest::newRow("two tips side by side")
            << QStringList{"A:R", "B:R", "C:R", "R:"}
            << QStringList{"B=line.red.0.0.- line.red.-.0.0 line.green.-.1.0 circle.green.1|R|1",
                           "C=line.red.0.0.- line.red.-.0.0 line.cyan.-.1.0 circle.cyan.1|R|1"};
    }

    void layouts()
    {
        QFETCH(QStringList, history);
        QFETCH(QStringList, golden);
        Rows rows;
        // A missing parent or branch field becomes an empty list through SkipEmptyParts, so "C:"
        // is a root without labels.
        for (const QString &s : history) {
            const QStringList f = s.split(':');
            rows << row(f.value(0), f.value(1).split(',', Qt::SkipEmptyParts), f.value(2).split(',', Qt::SkipEmptyParts));
        }
        GraphLayout layout;
        layout.setPath("/tmp/layout-repo");
        layout.displayHistory(rows);

        for (const QString &g : golden) {
            const QString hash = g.section('=', 0, 0);
            const QStringList parts = g.section('=', 1).split('|');
            CommitInfo *c = find(rows, hash);
            QVERIFY(c);
            QCOMPARE(c->elements.join(' '), parts.value(0));
            QCOMPARE(c->lanesBelow, parts.value(1).split(',', Qt::SkipEmptyParts));
            QCOMPARE(c->circleShift, parts.value(2).toInt());
        }
        // displayHistory leaves every row at frame 0 with its animation running, which is why
        // finish() is needed before the picture check.
        for (CommitInfo *c : rows) {
            QVERIFY(c->animation);
            QCOMPARE(c->frame, 0);
        }
        const QString lanes = GraphChecker::checkLanes(rows);
        QVERIFY2(lanes.isEmpty(), qPrintable(lanes));
        finish(rows);
        const QString pictures = GraphChecker::checkFinishedPictures(rows);
        QVERIFY2(pictures.isEmpty(), qPrintable(pictures));
        // The layout keeps the very pointers it was given, both in its per-path histories and in
        // the model's rows.
        QCOMPARE(layout.histories.value("/tmp/layout-repo"), rows);
        QCOMPARE(layout.model->rows, rows);
    }

    // Generated histories, 65 lanes wide among them, keep every string and
    // colour row by row as the golden file holds them.
    void generatedHistoriesAsBefore_data()
    {
        QTest::addColumn<QString>("shape");
        // lanes is 0 where the shape makes no claim about its width.
        QTest::addColumn<int>("lanes");
        QTest::newRow("65 lanes, merged back at their own depths") << "wide" << 65;
        QTest::newRow("tips, octopus merges, roots, remote labels") << "mixed" << 0;
        QTest::newRow("the same, narrow") << "narrow" << 0;
        QTest::newRow("laid out again with colours kept") << "relaid" << 0;
    }

    void generatedHistoriesAsBefore()
    {
        QFETCH(QString, shape);
        QFETCH(int, lanes);
        const QStringList got = laidOut(shape);
        // The wide history is laid out once more on its own to prove it really is 65 lanes wide,
        // and it stays within 400 rows.
        if (lanes) {
            Rows rows = WideHistory::merged(64, 60).rows();
            GraphLayout layout;
            layout.displayHistory(rows);
            QCOMPARE(WideHistory::widest(rows), lanes);
            QVERIFY(rows.size() <= 400);
        }
        // QUILBERN_WRITE_GOLDEN=1 writes the file anew from this build.
        if (qEnvironmentVariableIntValue("QUILBERN_WRITE_GOLDEN")) {
            QFile f(goldenPath());
            QVERIFY(f.open(QIODevice::Append));
            f.write(("= " + shape + "\n" + got.join('\n') + "\n").toUtf8());
            return;
        }
        QFile f(goldenPath());
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(goldenPath()));
        QStringList expected;
        bool inShape = false;
        // A "= name" header switches whether the lines after it belong to this shape; blank lines
        // are dropped.
        for (const QString &line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
            if (line.startsWith("= "))
                inShape = line.mid(2) == shape;
            else if (inShape)
                expected << line;
        }
        QVERIFY(!expected.isEmpty());
        // Compares up to the shorter list first, so the first differing row is reported along with
        // its expected element strings before any mismatch in the row count.
        for (int i = 0; i < qMin(got.size(), expected.size()); ++i) {
            QVERIFY2(got.at(i) == expected.at(i),
                     qPrintable(QString("row %1\n got:      %2\n expected: %3\n strings expected: %4")
                                    .arg(i).arg(got.at(i), expected.at(i), elementsOf(expected.at(i)).join(' '))));
        }
        QCOMPARE(got.size(), expected.size());
    }

    void linearColourIndexAndHeadCircle()
    {
        Rows rows{row("A", {"B"}), row("B", {"C"}), row("C", {})};
        // Marking B as HEAD should turn its circle into circle-current.
        rows[1]->current = true;
        GraphLayout layout;
        layout.setPath("/tmp/r");
        layout.displayHistory(rows);
        // The linear history used red. colorIndex 2 means the next colour handed out is the third
        // in the cycle, green, as the second layout below shows.
        QCOMPARE(layout.colorIndex, 2);
        QCOMPARE(rows[1]->elements.last(), QString("circle-current.red.0"));
        // The HEAD row's circle body is white in its final frame.
        const QImage img = rows[1]->frames()[5];
        // Pixel (15, 21) lies inside the circle drawn on lane 0 in the final frame.
        QCOMPARE(QColor::fromRgba(img.pixel(15, 21)), QColor(Qt::white));
        // Laying the same history out again starts its colours further on.
        Rows again{row("A", {"B"}), row("B", {})};
        layout.displayHistory(again);
        QCOMPARE(again[0]->elements.last(), QString("circle.green.0"));
    }

    void manyTipsNeverUseTheThirteenthColour()
    {
        // Thirty branch tips on one root: every tip starts a new colour.
        Rows rows;
        // Thirty tips need more than the twelve colours, so the cycle wraps. The twelfth,
        // darkMagenta, is reached, and darkYellow never is.
        for (int i = 0; i < 30; ++i)
            rows << row("T" + QString::number(i), {"R"});
        rows << row("R", {});
        GraphLayout layout;
        layout.setPath("/tmp/tips");
        layout.displayHistory(rows);
        QStringList all;
        for (CommitInfo *c : rows)
            all += c->elements;
        QVERIFY(!all.join(' ').contains("darkYellow"));
        QVERIFY(all.join(' ').contains("darkMagenta"));
        const QString lanes = GraphChecker::checkLanes(rows);
        QVERIFY2(lanes.isEmpty(), qPrintable(lanes));
    }

    void emptyHistoryStillAsksForHeadAndChanges()
    {
        GraphLayout layout;
        QSignalSpy head(&layout, &GraphLayout::runGetHead);
        QSignalSpy changes(&layout, &GraphLayout::runUncommited);
        layout.setPath("/tmp/empty");
        // Even with no rows the path gets an (empty) history entry, and the layout still emits one
        // request for HEAD and one for uncommitted changes, carrying the path.
        layout.displayHistory({});
        QVERIFY(layout.histories.contains("/tmp/empty"));
        QCOMPARE(layout.model->rowCount(), 0);
        QCOMPARE(head.size(), 1);
        QCOMPARE(head.at(0).at(0).toString(), QString("/tmp/empty"));
        QCOMPARE(changes.size(), 1);
    }

    void checkerCatchesBreaks()
    {
        Rows rows{row("A", {"B"}), row("B", {})};
        GraphLayout layout;
        layout.setPath("/tmp/broken");
        layout.displayHistory(rows);
        QVERIFY(GraphChecker::checkLanes(rows).isEmpty());
        // Removing B's top line leaves A's bottom line meeting nothing. The false lanesAbove and
        // the pictures that no longer fit the edited strings are each caught in turn.
        rows[1]->elements.removeFirst(); // the top line that meets A's bottom line
        QVERIFY(GraphChecker::checkLanes(rows).contains("do not meet"));
        rows[1]->lanesAbove = QStringList{"X"};
        QVERIFY(GraphChecker::checkLanes(rows).contains("lanesAbove"));
        finish(rows);
        QVERIFY(GraphChecker::checkFinishedPictures(rows).contains("differs"));
    }

    void realRepositoryWithMerges()
    {
        // main with two merged feature branches, one open branch and a tag.
        TestSupport::Repo repo;
        // Builds nine commits: base, two feature commits, main two, merge feature, topic one (from
        // main two), main three with tag v1, merge topic, and open one (from merge feature).
        repo.commitFile("a.txt", "1", "base");
        repo.git({"checkout", "-q", "-b", "feature"});
        repo.commitFile("f.txt", "1", "feature one");
        repo.commitFile("f.txt", "2", "feature two");
        repo.git({"checkout", "-q", "main"});
        repo.commitFile("a.txt", "2", "main two");
        repo.git({"merge", "-q", "--no-ff", "-m", "merge feature", "feature"});
        repo.git({"checkout", "-q", "-b", "topic", "HEAD~1"});
        repo.commitFile("t.txt", "1", "topic one");
        repo.git({"checkout", "-q", "main"});
        repo.commitFile("a.txt", "3", "main three");
        repo.git({"tag", "v1"});
        repo.git({"merge", "-q", "--no-ff", "-m", "merge topic", "topic"});
        repo.git({"checkout", "-q", "-b", "open", "HEAD~2"});
        repo.commitFile("o.txt", "1", "open one");
        repo.git({"checkout", "-q", "main"});

        // The rows come from git itself, so the lane and picture checks run on a history as the
        // client reads it.
        Rows rows = TestSupport::historyOf(repo.path());
        QCOMPARE(rows.size(), 9);

        GraphLayout layout;
        layout.setPath(repo.path());
        layout.displayHistory(rows);
        const QString lanes = GraphChecker::checkLanes(rows);
        QVERIFY2(lanes.isEmpty(), qPrintable(lanes));
        int merges = 0;
        for (CommitInfo *c : rows)
            merges += c->parents.size() > 1;
        QCOMPARE(merges, 2);
        finish(rows);
        const QString pictures = GraphChecker::checkFinishedPictures(rows);
        QVERIFY2(pictures.isEmpty(), qPrintable(pictures));
    }
};

QTEST_MAIN(TstGraphLayout)
#include "tst_graphlayout.moc"
