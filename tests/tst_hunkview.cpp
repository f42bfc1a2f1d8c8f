// The diff view: rows, numbering, looks and hunk buttons for real diffs.
#include "hunkItem.h"
#include "hunkModel.h"
#include "hunkView.h"
#include "hunkWidget.h"
#include "testSupport.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHeaderView>
#include <QLabel>
#include <QLinearGradient>
#include <QtTest>

using namespace TestSupport;

// Feeds diffs to HunkWidget and reads back its model, its per-row items, row heights and the
// button widgets placed in columns 2 and 3.
class TstHunkView : public QObject {
    Q_OBJECT

    static QStringList numbers(HunkWidget &w)
    {
        // Collects the column 0 text of every row, which holds the shown line numbers; title rows
        // are expected to be empty.
        QStringList out;
        for (int r = 0; r < w.model->rowCount(); ++r)
            out << w.model->data(w.model->index(r, 0)).toString();
        return out;
    }
    static QStringList buttonNames(HunkWidget &w)
    {
        // Writes each index widget in columns 2 and 3 as row:column:objectName, so button
        // placement and names compare as plain strings.
        QStringList out;
        for (int r = 0; r < w.model->rowCount(); ++r)
            for (int c = 2; c <= 3; ++c)
                if (QWidget *b = w.view->indexWidget(w.model->index(r, c)))
                    out << QString("%1:%2:%3").arg(r).arg(c).arg(b->objectName());
        return out;
    }

private slots:
    void initTestCase() { isolateGit(); }

    void rowsOfARealDiff()
    {
        Repo repo;
        QByteArray text;
        for (int i = 1; i <= 30; ++i)
            text += "line " + QByteArray::number(i) + "\n";
        repo.commitFile("src/x.c", text, "base");
        QByteArray changed = text;
        changed.replace("line 3\n", "line three\n");
        changed.replace("line 20\n", "line 20\nextra a\nextra b\n");
        changed.replace("line 30\n", "line 30");
        repo.write("src/x.c", changed);
        const QString diff = repo.git({"diff"});

        HunkWidget w;
        w.resize(800, 600);
        w.addDiff("commit", diff);
        QCOMPARE(w.fileLabel->text(), QString("src/x.c"));
        // One HunkItem per model row.
        QCOMPARE(w.items.size(), w.model->rowCount());
        // Hunk 1: @@ -1,6 +1,6 @@; hunk 2: @@ -17,7 +17,9 @@ ... no newline at the end.
        QCOMPARE(w.items.at(0)->type, HunkType::Title);
        QCOMPARE(w.items.at(0)->text, QString("Modification "));
        QCOMPARE(w.items.at(0)->count, 7);
        // The removed and added rows both show 3, and the title row shows nothing.
        QCOMPARE(numbers(w).mid(0, 8),
                 QStringList({"", "1", "2", "3", "3", "4", "5", "6"}));
        QCOMPARE(w.items.at(3)->type, HunkType::Removed);
        QCOMPARE(w.items.at(4)->type, HunkType::Added);
        QCOMPARE(w.model->data(w.model->index(4, 1)).toString(), QString("+line three"));
        int titles = 0;
        for (HunkItem *item : w.items) {
            // git's no-newline marker never becomes a row of its own.
            QVERIFY(!item->text.contains("No newline"));
            if (item->type == HunkType::Title) {
                // Titles are 30 pixels high and other rows 10; each title's row field matches its
                // index in items.
                QCOMPARE(w.view->rowHeight(item->row), 30);
                QCOMPARE(w.items.at(item->row), item);
                ++titles;
            } else {
                QCOMPARE(w.view->rowHeight(w.items.indexOf(item)), 10);
            }
        }
        // Three hunks, one title each; a commit diff gets no buttons.
        QCOMPARE(titles, 3);
        QVERIFY(buttonNames(w).isEmpty());
        QCOMPARE(w.view->columnWidth(1), w.view->width() - 150);

        // The same diff with buttons: one name per hunk, from the new-side start and the count.
        w.addDiff("uncommitted-unstaged", diff);
        QStringList expected;
        for (HunkItem *item : w.items)
            if (item->type == HunkType::Title) {
                // The numbers in a name are the title's lineNo plus one and its count: for the
                // first hunk, lineNo 0 and count 7 give discardBlock;1;7.
                const QString place = QString("%1;%2").arg(item->lineNo + 1).arg(item->count);
                expected << QString("%1:2:discardBlock;%2").arg(item->row).arg(place)
                         << QString("%1:3:plusBlock;%2").arg(item->row).arg(place);
            }
        QCOMPARE(expected.first(), QString("0:2:discardBlock;1;7"));
        QCOMPARE(buttonNames(w), expected);
        // A staged diff gets one unstage button per hunk, in column 2 only, named minusBlock.
        w.addDiff("uncommitted-staged", diff);
        QCOMPARE(buttonNames(w).size(), 3);
        QVERIFY(buttonNames(w).first().endsWith(":2:minusBlock;1;7"));
        auto *button = qobject_cast<QAbstractButton *>(w.view->indexWidget(w.model->index(0, 2)));
        QVERIFY(button);
        QCOMPARE(button->toolTip(), QString("Unstage Hunk"));
        // The button shows only a 10 by 10 icon and belongs to the widget's button group.
        QVERIFY(button->text().isEmpty());
        QCOMPARE(button->iconSize(), QSize(10, 10));
        QVERIFY(w.buttonGroup->buttons().contains(button));
    }

    void numbering_data()
    {
        QTest::addColumn<QString>("diff");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("label");
        // Numbers follow the new side: a removed line shows the next new-side number without using
        // it up, so b and c both show 2 and d shows 3.
        QTest::newRow("context, removed, added")
            << "--- a/src/x.c\n+++ b/src/x.c\n@@ -1,3 +1,3 @@\n a\n-b\n+c\n d\n"
            << QStringList({"", "1", "2", "2", "3"}) << 4 << "src/x.c";
        QTest::newRow("new file") << "--- /dev/null\n+++ b/n.txt\n@@ -0,0 +1,2 @@\n+x\n+y\n"
                                  << QStringList({"", "1", "2"}) << 2 << "n.txt";
        // With the new side starting at 0, the only removed line shows 0.
        QTest::newRow("removed file") << "--- a/r.txt\n+++ /dev/null\n@@ -1 +0,0 @@\n-x\n"
                                      << QStringList({"", "0"}) << 1 << "r.txt";
        // The marker line is neither shown nor counted, so there are two rows and count 2.
        QTest::newRow("no newline marker")
            << "--- a/f\n+++ b/f\n@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+b\n"
            << QStringList({"", "1", "1"}) << 2 << "f";
        // git ends a name that holds a blank with a tab, and the label drops that tab.
        QTest::newRow("name with a blank, ended by git's tab")
            << "--- a/a b.txt\t\n+++ b/a b.txt\t\n@@ -1 +1 @@\n-a\n+b\n" << QStringList({"", "1", "1"}) << 2
            << "a b.txt";
        // A quoted name is unquoted, and its \t escape becomes a real tab.
        QTest::newRow("quoted name with a tab")
            << "--- \"a/tab\\tname.txt\"\n+++ \"b/tab\\tname.txt\"\n@@ -1 +1 @@\n-a\n+b\n"
            << QStringList({"", "1", "1"}) << 2 << "tab\tname.txt";
        // A new-side start that is not a number is read as 0.
        QTest::newRow("unreadable range") << "--- a/f\n+++ b/f\n@@ -1 +x @@\n c\n"
                                          << QStringList({"", "0"}) << 1 << "f";
    }
    void numbering()
    {
        QFETCH(QString, diff);
        QFETCH(QStringList, numbers);
        QFETCH(int, count);
        QFETCH(QString, label);
        HunkWidget w;
        w.addDiff("commit", diff);
        QCOMPARE(TstHunkView::numbers(w), numbers);
        QCOMPARE(w.items.at(0)->count, count);
        QCOMPARE(w.fileLabel->text(), label);
    }

    void buttonNamesOfTheExampleHunk()
    {
        // At +12,8 the title counts 7 context lines plus 1 added line, so the names carry 12;8.
        QString diff = "--- a/f\n+++ b/f\n@@ -10,7 +12,8 @@\n";
        for (int i = 0; i < 7; ++i)
            diff += " c\n";
        diff += "+n\n";
        HunkWidget w;
        w.addDiff("uncommitted-unstaged", diff);
        QCOMPARE(buttonNames(w), QStringList({"0:2:discardBlock;12;8", "0:3:plusBlock;12;8"}));
        w.addDiff("uncommitted-staged", diff);
        QCOMPARE(buttonNames(w), QStringList({"0:2:minusBlock;12;8"}));
        // clear empties both the model and the file label.
        w.clear();
        QCOMPARE(w.model->rowCount(), 0);
        QVERIFY(w.fileLabel->text().isEmpty());
    }

    void looksAndFlags()
    {
        HunkWidget w;
        // Rows: title, context a, removed b, added c.
        w.addDiff("commit", "@@ -1,3 +1,3 @@\n a\n-b\n+c\n");
        HunkModel *m = w.model;
        QCOMPARE(m->columnCount(), 5);
        // Title rows can be neither enabled nor selected; diff lines can be both.
        QCOMPARE(m->flags(m->index(0, 1)), Qt::NoItemFlags);
        QCOMPARE(m->flags(m->index(1, 1)), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto bg = [&](int r, int c) { return m->data(m->index(r, c), Qt::BackgroundRole).value<QBrush>(); };
        // Each row type has its own background in the text column, while the number column uses a
        // gradient.
        QCOMPARE(bg(0, 1).color().name(), QString("#5d8198"));
        QCOMPARE(bg(1, 1).color(), QColor(Qt::white));
        QCOMPARE(bg(2, 1).color().name(), QString("#e78e8e"));
        QCOMPARE(bg(3, 1).color().name(), QString("#4dba58"));
        QVERIFY(bg(1, 0).gradient());
        QCOMPARE(bg(1, 0).gradient()->stops().first().second.name(), QString("#a7aab8"));
        QCOMPARE(bg(3, 0).gradient()->stops().last().second.name(), QString("#82c386"));
        QCOMPARE(m->data(m->index(0, 1), Qt::ForegroundRole).value<QBrush>().color().name(), QString("#bddcf0"));
        QVERIFY(!m->data(m->index(1, 1), Qt::ForegroundRole).isValid());
        const QFont title = m->data(m->index(0, 1), Qt::FontRole).value<QFont>();
        QCOMPARE(title.family(), QString("Manjari"));
        QCOMPARE(title.pointSize(), 10);
        QVERIFY(title.bold());
        const QFont line = m->data(m->index(1, 1), Qt::FontRole).value<QFont>();
        QCOMPARE(line.family(), QString("Source Code Pro"));
        QCOMPARE(line.pointSize(), 8);
        // A title's column 0 and a line's button column carry no display data.
        QVERIFY(!m->data(m->index(0, 0)).isValid());
        QVERIFY(!m->data(m->index(1, 2)).isValid());
        // Asked for 5; the header's minimum keeps the numbers readable.
        const int least = w.view->horizontalHeader()->minimumSectionSize();
        QCOMPARE(w.view->columnWidth(0), qMax(5, least));
        QCOMPARE(w.view->columnWidth(2), qMax(10, least));
        QCOMPARE(w.view->columnWidth(3), qMax(10, least));
        QVERIFY(w.view->horizontalHeader()->isHidden());
        QVERIFY(!w.view->showGrid());
    }

    void pressesMarkConsecutiveLines()
    {
        HunkWidget w;
        w.resize(700, 500);
        // Rows: title, then a, b, c, added d, e, f, g.
        w.addDiff("commit", "@@ -5,6 +5,7 @@\n a\n b\n c\n+d\n e\n f\n g\n");
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto click = [&](int row, Qt::KeyboardModifiers mods) {
            const QRect r = w.view->visualRect(w.model->index(row, 1));
            QTest::mouseClick(w.view->viewport(), Qt::LeftButton, mods, r.center());
        };
        // F marks the row that was selected first, x any other selected row, and . the rest.
        auto marks = [&] {
            QString s;
            for (HunkItem *i : w.items)
                s += i->firstSelected ? 'F' : (i->selected ? 'x' : '.');
            return s;
        };
        click(2, Qt::NoModifier);
        QCOMPARE(marks(), QString("..F....."));
        // Shift extends the marks from the first selected row down to row 4.
        click(4, Qt::ShiftModifier);
        QCOMPARE(marks(), QString("..Fxx..."));
        // A gap keeps the earlier marks.
        click(7, Qt::ControlModifier);
        QCOMPARE(marks(), QString("..Fxx..."));
        // A header row is not selectable: nothing changes.
        click(0, Qt::NoModifier);
        QCOMPARE(marks(), QString("..Fxx..."));
    }
};

QTEST_MAIN(TstHunkView)
#include "tst_hunkview.moc"
