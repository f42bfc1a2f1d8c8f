// The history table model: columns, labels, the animation tick and lane removal drawing.
#include "commitInfo.h"
#include "graphChecker.h"
#include "graphModel.h"
#include "testSupport.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QtTest>
#include <memory>

using Rows = QList<CommitInfo *>;

namespace {

// The debug lines the model writes, its creation notice left out.
bool countedDebugLine(const QString &msg)
{
    return msg.startsWith("[debug]") && !msg.contains("GraphModel::new");
}

Rows makeRows(int count)
{
    Rows rows;
    for (int i = 0; i < count; ++i) {
        auto *c = new CommitInfo();
        c->hash = "h" + QString::number(i);
        c->frame = 5;
        rows << c;
    }
    return rows;
}

QImage image(const QImage &p)
{
    return p.convertToFormat(QImage::Format_ARGB32);
}

QImage image(const QPixmap &p)
{
    return image(p.toImage());
}

bool emptyImage(const QImage &img)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) != 0)
                return false;
    return true;
}

}

class TstGraphModel : public QObject {
    Q_OBJECT
    std::unique_ptr<TestSupport::MessageCatcher> debug;

private slots:
    void initTestCase() { debug = std::make_unique<TestSupport::MessageCatcher>(countedDebugLine, false); }
    void cleanupTestCase() { debug.reset(); }
    void init()
    {
        debug->clear();
    }

    void columnsAndHeaders()
    {
        GraphModel model;
        Rows rows = makeRows(3);
        model.populateData(rows);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.rowCount(model.index(1, 1)), 3);
        QCOMPARE(model.columnCount(model.index(0, 0)), 5);
        QCOMPARE(model.colors.size(), 13);
        QCOMPARE(model.colors.first()->opaque.name(QColor::HexArgb), QString("#ffc6322d"));
        QCOMPARE(model.colors.last()->quarter.name(QColor::HexArgb), QString("#4080830c"));
        const QStringList names{"Graph", "commit", "description", "author", "date"};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(model.headerData(i, Qt::Horizontal).toString(), names.at(i));
        QVERIFY(!model.headerData(5, Qt::Horizontal).isValid());
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
        QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
        qDeleteAll(rows);
    }

    void cells()
    {
        GraphModel model;
        Rows rows = makeRows(2);
        rows[0]->description = "subject";
        rows[0]->author = "someone";
        rows[0]->date = "Sat Mar 2";
        rows[0]->frame = 3;
        QPainter(&rows[0]->pixmaps[3]).fillRect(0, 0, 4, 4, Qt::blue);
        model.populateData(rows);
        QCOMPARE(model.data(model.index(0, 1)).toString(), QString("h0"));
        QCOMPARE(model.data(model.index(0, 2)).toString(), QString("subject"));
        QCOMPARE(model.data(model.index(0, 3)).toString(), QString("someone"));
        QCOMPARE(model.data(model.index(0, 4)).toString(), QString("Sat Mar 2"));
        QVERIFY(!model.data(model.index(0, 0)).isValid());
        for (int c : {1, 3, 4})
            QVERIFY(!model.data(model.index(0, c), Qt::DecorationRole).isValid());
        // The graph cell is the frame the row's index names; moving it needs no drawing.
        QPixmap cell = model.data(model.index(0, 0), Qt::DecorationRole).value<QPixmap>();
        QCOMPARE(cell.size(), QSize(200, 40));
        QCOMPARE(image(cell), image(rows[0]->frames()[3]));
        rows[0]->frame = 1;
        cell = model.data(model.index(0, 0), Qt::DecorationRole).value<QPixmap>();
        QVERIFY(emptyImage(image(cell)));
        // A row the model does not hold gives nothing, as does an index of another model.
        QVERIFY(!model.data(model.index(5, 1)).isValid());
        QVERIFY(!model.data(QModelIndex()).isValid());
        qDeleteAll(rows);
    }

    void boldHeadDescription()
    {
        GraphModel model;
        Rows rows = makeRows(2);
        rows[0]->elements = {"line.gray.-.0.0", "circle.gray.0"};
        rows[1]->elements = {"line.gray.0.0.-", "circle-current.red.0"};
        model.populateData(rows);
        QVERIFY(!model.data(model.index(0, 2), Qt::FontRole).isValid());
        QVERIFY(model.data(model.index(1, 2), Qt::FontRole).value<QFont>().bold());
        for (int c : {0, 1, 3, 4})
            QVERIFY(!model.data(model.index(1, c), Qt::FontRole).isValid());
        qDeleteAll(rows);
    }

    void labels()
    {
        GraphModel model;
        Rows rows = makeRows(4);
        rows[1]->branches = {"main"};
        rows[1]->tags = {"v1"};
        rows[2]->branches = {"origin/main", "team-origin/x"};
        // The local branch "origin/main", by its full name.
        rows[3]->branches = {"refs/heads/origin/main"};
        model.populateData(rows);

        const QPixmap none = model.data(model.index(0, 2), Qt::DecorationRole).value<QPixmap>();
        QCOMPARE(none.size(), QSize(2, 40));
        QVERIFY(emptyImage(image(none)));

        const QFontMetrics fm{QFont()};
        const int branchAdvance = fm.boundingRect("main").width() + 5 + 24;
        const int tagAdvance = fm.boundingRect("v1").width() + 4 + 24;
        QPixmap canvas(200, 40);
        canvas.fill(QColor(255, 255, 255, 0));
        QCOMPARE(model.drawBranchTag(&canvas, 1), branchAdvance + tagAdvance);
        const QPixmap both = model.data(model.index(1, 2), Qt::DecorationRole).value<QPixmap>();
        QCOMPARE(both.size(), QSize(branchAdvance + tagAdvance + 2, 40));
        const QImage img = image(both);
        const QColor red = model.colors.first()->opaque;
        // Icon squares at the left edge of each label, in the label colour.
        QCOMPARE(QColor::fromRgba(img.pixel(1, 30)), red);
        QCOMPARE(QColor::fromRgba(img.pixel(branchAdvance + 1, 30)), red);
        // A local branch sits on white; text starts at x + 25.
        QCOMPARE(QColor::fromRgba(img.pixel(branchAdvance - 5, 9)), QColor(Qt::white));

        // origin's branch loses "origin/" and sits on gray; a local branch with
        // "origin" in its name keeps its text and sits on white.
        const QPixmap remote = model.data(model.index(2, 2), Qt::DecorationRole).value<QPixmap>();
        const int remoteAdvance = fm.boundingRect("main").width() + 5 + 24;
        const int teamAdvance = fm.boundingRect("team-origin/x").width() + 5 + 24;
        QVERIFY(remoteAdvance + teamAdvance < 200);
        QCOMPARE(remote.width(), remoteAdvance + teamAdvance + 2);
        const QImage rimg = image(remote);
        QCOMPARE(QColor::fromRgba(rimg.pixel(remoteAdvance - 5, 9)), QColor(Qt::gray));
        QCOMPARE(QColor::fromRgba(rimg.pixel(remoteAdvance + teamAdvance - 5, 9)), QColor(Qt::white));
        const QPixmap local = model.data(model.index(3, 2), Qt::DecorationRole).value<QPixmap>();
        const int localAdvance = fm.boundingRect("origin/main").width() + 5 + 24;
        QCOMPARE(local.width(), localAdvance + 2);
        QCOMPARE(QColor::fromRgba(image(local).pixel(localAdvance - 5, 9)), QColor(Qt::white));
        qDeleteAll(rows);
    }

    // A row of hundreds of labels: the picture and the width are those of every
    // label drawn one after the other, as the first few show.
    void manyLabelsOnOneRow()
    {
        GraphModel model;
        Rows rows = makeRows(1);
        for (int i = 0; i < 300; ++i) {
            rows[0]->branches << (i % 3 ? QString("topic/b%1").arg(i) : QString("origin/r%1").arg(i));
            rows[0]->tags << QString("v%1").arg(i);
        }
        model.populateData(rows);
        QPixmap all(200, 40);
        all.fill(QColor(255, 255, 255, 0));
        int width = 0;
        {
            QPainter painter(&all);
            painter.setRenderHint(QPainter::TextAntialiasing, true);
            for (const QString &name : std::as_const(rows[0]->branches))
                width += model.drawBranch(&painter, model.colors.first(), unsigned(width), name);
            for (const QString &name : std::as_const(rows[0]->tags))
                width += model.drawTag(&painter, model.colors.first(), unsigned(width), name);
        }
        QPixmap canvas(200, 40);
        canvas.fill(QColor(255, 255, 255, 0));
        QCOMPARE(model.drawBranchTag(&canvas, 0), width);
        const QPixmap shown = model.data(model.index(0, 2), Qt::DecorationRole).value<QPixmap>();
        QCOMPARE(image(shown), image(all.copy(0, 0, width + 2, 40)));
        // Drawn again from what the model keeps: the same.
        QCOMPARE(image(model.data(model.index(0, 2), Qt::DecorationRole).value<QPixmap>()), image(shown));
        qDeleteAll(rows);
    }

    void labelIconsFallBackToBuiltIn()
    {
        // The working folder has no "../../icons": the client's own pictures are drawn.
        QVERIFY(!QFile::exists("../../icons/branch_info.png"));
        QVERIFY(!GraphModel::branchIcon().isNull());
        QVERIFY(!GraphModel::tagIcon().isNull());
        QCOMPARE(GraphModel::branchIcon().cacheKey(), GraphModel::branchIcon().cacheKey());
    }

    void emptyTickDoesNothing()
    {
        GraphModel model;
        Rows rows = makeRows(3);
        rows[0]->animation = true;
        rows[0]->frame = 0;
        model.populateData(rows);
        model.animate(-1, -1);
        QCOMPARE(rows[0]->frame, 0);
        QVERIFY(rows[0]->animation);
        QCOMPARE(debug->texts.size(), 0);
        qDeleteAll(rows);
    }

    void forwardWalk_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("finishedFrom");
        QTest::newRow("short last counts as 10") << 30 << 0 << 3 << 11;
        QTest::newRow("no row at the bottom") << 7 << 0 << -1 << 11;
        QTest::newRow("last itself untouched") << 30 << 2 << 20 << 21;
    }

    void forwardWalk()
    {
        QFETCH(int, count);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, finishedFrom);
        GraphModel model;
        Rows rows = makeRows(count);
        for (CommitInfo *c : rows) {
            c->frame = 0;
            c->animation = true;
        }
        model.populateData(rows);
        model.animate(first, last);
        // Only the row whose shown frame moves is traced.
        QCOMPARE(debug->texts.size(), 1);
        for (int r = 0; r < count; ++r) {
            if (r >= finishedFrom) {
                QCOMPARE(rows[r]->frame, 5);
                QVERIFY(!rows[r]->animation);
            } else if (r == finishedFrom - 1) {
                QCOMPARE(rows[r]->frame, 0); // the row at last itself
                QVERIFY(rows[r]->animation);
            }
        }
        // The step goes to the lowest walked pending row.
        const int stepped = qMin(finishedFrom - 2, count - 1);
        QCOMPARE(rows[stepped]->frame, 1);
        QVERIFY(debug->texts.first().contains(rows[stepped]->hash + " " + QString::number(stepped)));
        int moved = 0;
        for (CommitInfo *c : rows)
            moved += c->frame == 1;
        QCOMPARE(moved, 1);
        qDeleteAll(rows);
    }

    // Once every row has played, ticks write nothing: the log and the status
    // bar stay free for the messages that matter.
    void idleTicksWriteNoTrace()
    {
        GraphModel model;
        Rows rows = makeRows(30);
        for (CommitInfo *c : rows)
            c->restart();
        model.populateData(rows);
        int ticks = 0;
        while (model.hasPending() && ticks < 1000) {
            model.animate(0, 40);
            ++ticks;
        }
        QVERIFY(!model.hasPending());
        // One line per frame step, none for a tick that moves nothing.
        QVERIFY(debug->texts.size() <= ticks);
        debug->clear();
        for (int i = 0; i < 200; ++i)
            model.animate(0, 40);
        QCOMPARE(debug->texts.size(), 0);
        qDeleteAll(rows);
    }

    void shortTableFinishesTheStandInRow()
    {
        // Fifteen rows, all on screen (no row at the bottom edge): row 10 must
        // not wait at frame 0 without its circle.
        GraphModel model;
        Rows rows = makeRows(15);
        for (CommitInfo *c : rows)
            c->restart();
        model.populateData(rows);
        for (int i = 0; i < 6 * 15; ++i)
            model.animate(0, -1);
        for (CommitInfo *c : rows) {
            QVERIFY2(!c->animation, qPrintable(c->hash));
            QCOMPARE(c->frame, 5);
        }
        qDeleteAll(rows);
    }

    void forwardFinishedRowPassesTheStep()
    {
        GraphModel model;
        Rows rows = makeRows(12);
        for (CommitInfo *c : rows)
            c->animation = false;
        rows[8]->animation = true;
        rows[8]->frame = 5;
        rows[5]->animation = true;
        rows[5]->frame = 0;
        model.populateData(rows);
        model.animate(0, 20);
        QVERIFY(!rows[8]->animation);
        QCOMPARE(rows[8]->frame, 5);
        QCOMPARE(rows[5]->frame, 1);
        // Five consecutive ticks play it in, the sixth finishes it.
        for (int i = 0; i < 4; ++i)
            model.animate(0, 20);
        QCOMPARE(rows[5]->frame, 5);
        QVERIFY(rows[5]->animation);
        model.animate(0, 20);
        QVERIFY(!rows[5]->animation);
        qDeleteAll(rows);
    }

    void backwardWalk()
    {
        GraphModel model;
        Rows rows = makeRows(6);
        for (CommitInfo *c : rows)
            c->animation = false;
        rows[2]->animation = true;
        rows[2]->backward = true;
        rows[2]->frame = 0;
        rows[3]->animation = true;
        rows[3]->backward = true;
        rows[3]->frame = 5;
        model.populateData(rows);
        model.forward = false;
        model.animate(0, 20);
        QVERIFY(!rows[2]->animation);
        QCOMPARE(rows[3]->frame, 4);
        QCOMPARE(debug->texts.size(), 0);
        // No row at the bottom edge of a short table: the walk still reaches the renewed row.
        for (int i = 0; i < 4; ++i)
            model.animate(0, -1);
        QCOMPARE(rows[3]->frame, 0);
        model.animate(0, -1);
        QVERIFY(!rows[3]->animation);
        qDeleteAll(rows);
    }

    void directionIsPerRow()
    {
        // After a removal the model walks backward, yet a restarted row grows
        // in and shows its circle; later a forward tick still shrinks a renewed row.
        GraphModel model;
        Rows rows = makeRows(4);
        for (CommitInfo *c : rows)
            c->animation = false;
        CommitInfo *fresh = rows[0];
        fresh->add(Circle, "red", 0);
        fresh->restart();
        CommitInfo *removed = rows[2];
        removed->elements = {"line.red.0.0.-", "circle.red.0"};
        model.removeAnimatedBranch(removed, 0, "rm-line");
        QVERIFY(removed->backward);
        model.populateData(rows);
        model.forward = false;
        for (int i = 0; i < 12; ++i)
            model.animate(0, 3);
        QVERIFY(!fresh->animation);
        QCOMPARE(fresh->frame, 5);
        QVERIFY(!emptyImage(image(fresh->frames()[fresh->frame])));
        QVERIFY(!removed->animation);
        QCOMPARE(removed->frame, 0);
        QVERIFY(emptyImage(image(removed->frames()[removed->frame])));

        // The other way round: forward ticks with a renewed row pending.
        removed->elements = {"line.red.0.0.-", "circle.red.0"};
        model.removeAnimatedBranch(removed, 0, "rm-line");
        fresh->restart();
        model.forward = true;
        for (int i = 0; i < 12; ++i)
            model.animate(0, 20);
        QCOMPARE(fresh->frame, 5);
        QCOMPARE(removed->frame, 0);
        QVERIFY(!fresh->animation && !removed->animation);

        // A renewed row that gets a new line and is restarted by hand grows it in.
        removed->elements = {"circle.red.0"};
        model.removeAnimatedBranch(removed, 0, "rm-line");
        removed->add(TopLine, "blue", 0);
        removed->animation = true;
        removed->frame = 0;
        model.forward = false;
        for (int i = 0; i < 12; ++i)
            model.animate(0, 3);
        QCOMPARE(removed->frame, 5);
        qDeleteAll(rows);

        // Below the visible part a renewed row ends shrunk, not grown.
        GraphModel tall;
        Rows many = makeRows(12);
        many[11]->elements = {"circle.red.0"};
        tall.removeAnimatedBranch(many[11], 0, "rm-line");
        tall.populateData(many);
        tall.animate(0, 6);
        QCOMPARE(many[11]->frame, 0);
        QVERIFY(!many[11]->animation);
        QCOMPARE(many[10]->frame, 5);
        qDeleteAll(many);
    }

    void removalOnlyTop()
    {
        GraphModel model;
        CommitInfo row;
        row.elements = {"line.red.2.1.-", "line.red.-.1.1", "circle.red.1"};
        model.removeAnimatedBranch(&row, 2, "rm-only-top");
        QVERIFY(row.animation);
        QCOMPARE(row.frame, 5);
        QVERIFY(debug->texts.contains("[debug] GraphModel::removeAnimatedBranch"));
        // Frame 0: circle and bottom line only; the top line grows over the frames.
        CommitInfo expect0;
        expect0.addBottomLine("red", -1, 1, 1);
        expect0.addCircle("red", -1, 1);
        QCOMPARE(image(row.frames()[0]), image(expect0.frames()[0]));
        CommitInfo expect5;
        expect5.addTopLine("red", -1, 2, 1);
        expect5.addBottomLine("red", -1, 1, 1);
        expect5.addCircle("red", -1, 1);
        QCOMPARE(image(row.frames()[5]), image(expect5.frames()[5]));
        QCOMPARE(row.elements.size(), 3);
    }

    void removalFollowsTheLane()
    {
        GraphModel model;
        CommitInfo row;
        row.elements = {"line.blue.-.1.2", "line.blue.3.1.-"};
        model.removeAnimatedBranch(&row, 3, "rm-line");
        // The top line is met first (reverse order), animated, and moves the lane to 1;
        // the bottom line ends at 2, not 1, so it stays whole.
        CommitInfo expect0;
        expect0.addBottomLine("blue", -1, 1, 2);
        QCOMPARE(image(row.frames()[0]), image(expect0.frames()[0]));
        CommitInfo expect3;
        expect3.addTopLine("blue", 3, 3, 1);
        expect3.addBottomLine("blue", -1, 1, 2);
        QCOMPARE(image(row.frames()[3]), image(expect3.frames()[3]));
    }

    void removalOfAnEmptyRow()
    {
        GraphModel model;
        CommitInfo row;
        QPainter(&row.pixmaps[0]).fillRect(0, 0, 5, 5, Qt::red);
        row.animation = true;
        model.removeAnimatedBranch(&row, 0, "rm-line");
        QVERIFY(!row.animation);
        QCOMPARE(row.frame, 0);
        for (const QImage &p : row.frames())
            QVERIFY(emptyImage(image(p)));
        model.drawAnimatedBranch(&row, 0, "only-top");
        QVERIFY(debug->texts.contains("[debug] GraphModel::drawAnimatedBranch"));
    }

    void populateKeepsTrackOfLeavingRows()
    {
        GraphModel model;
        Rows rows = makeRows(3);
        model.populateData(rows);
        model.populateData({rows[0], rows[2]});
        QCOMPARE(model.leftRows, Rows{rows[1]});
        qDeleteAll(rows);
    }
};

QTEST_MAIN(TstGraphModel)
#include "tst_graphmodel.moc"
