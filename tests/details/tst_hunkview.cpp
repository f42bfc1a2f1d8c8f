// The diff view: rows, numbering, looks and hunk buttons for real diffs.
#include "hunkItem.h"
#include "hunkModel.h"
#include "hunkView.h"
#include "gitProcess.h"
#include "hunkWidget.h"
#include "shownText.h"
#include "testSupport.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHeaderView>
#include <QLabel>
#include <QLinearGradient>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QtTest>

using namespace TestSupport;

class TstHunkView : public QObject {
    Q_OBJECT

    static QStringList numbers(HunkWidget &w)
    {
        // Reads column 0 of every row, the line number; title rows give an empty string.
        QStringList out;
        for (int r = 0; r < w.model->rowCount(); ++r)
            out << w.model->data(w.model->index(r, 0)).toString();
        return out;
    }
    static QStringList buttonNames(HunkWidget &w)
    {
        // Lists each button placed in columns 2 and 3 as "row:column:objectName"; the object name
        // carries the action and the place it acts on.
        QStringList out;
        for (int r = 0; r < w.model->rowCount(); ++r)
            for (int c = 2; c <= 3; ++c)
                if (QWidget *b = w.view->indexWidget(w.model->index(r, c)))
                    out << QString("%1:%2:%3").arg(r).arg(c).arg(b->objectName());
        return out;
    }

private slots:
    // isolateGit runs once, before any Repo is made in the cases below.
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
        // repo.git returns git's output as text, so the widget gets a real diff, header lines
        // included.
        const QString diff = repo.git({"diff"});

        HunkWidget w;
        w.resize(800, 600);
        w.addDiff("commit", diff);
        // The label shows the file name taken from the diff's header.
        QCOMPARE(w.fileLabel->text(), QString("src/x.c"));
        QCOMPARE(w.items.size(), w.model->rowCount());
        // Hunk 1: @@ -1,6 +1,6 @@; hunk 2: @@ -17,7 +17,9 @@ ... no newline at the end.
        QCOMPARE(w.items.at(0)->type, HunkType::Title);
        QCOMPARE(w.items.at(0)->text, QString("Modification "));
        QCOMPARE(w.items.at(0)->count, 7);
        // Context lines take the new side's number. The removed line takes the old side's 3 and
        // the added line the new side's 3, so both rows read 3.
        QCOMPARE(numbers(w).mid(0, 8),
                 QStringList({"", "1", "2", "3", "3", "4", "5", "6"}));
        QCOMPARE(w.items.at(3)->type, HunkType::Removed);
        QCOMPARE(w.items.at(4)->type, HunkType::Added);
        // Column 1 keeps the diff's leading "+" or "-" in the text.
        QCOMPARE(w.model->data(w.model->index(4, 1)).toString(), QString("+line three"));
        int titles = 0;
        for (HunkItem *item : w.items) {
            QVERIFY(!item->text.contains("No newline"));
            if (item->type == HunkType::Title) {
                // Title rows are 30 pixels high and every other row is 10. Each title's row field
                // matches its index in items.
                QCOMPARE(w.view->rowHeight(item->row), 30);
                QCOMPARE(w.items.at(item->row), item);
                ++titles;
            } else {
                QCOMPARE(w.view->rowHeight(w.items.indexOf(item)), 10);
            }
        }
        QCOMPARE(titles, 3);
        QVERIFY(buttonNames(w).isEmpty());
        // When all lines fit, the text column takes the view's width less 150 pixels.
        QCOMPARE(w.view->columnWidth(1), w.view->width() - 150);

        // The same diff with buttons: one name per hunk, from the new-side start and the count.
        w.addDiff("uncommitted-unstaged", diff);
        QStringList expected;
        for (HunkItem *item : w.items)
            if (item->type == HunkType::Title) {
                const QString place = QString("%1;%2").arg(item->lineNo + 1).arg(item->count);
                expected << QString("%1:2:discardBlock;%2").arg(item->row).arg(place)
                         << QString("%1:3:plusBlock;%2").arg(item->row).arg(place);
            }
        QCOMPARE(expected.first(), QString("0:2:discardBlock;1;7"));
        QCOMPARE(buttonNames(w), expected);
        w.addDiff("uncommitted-staged", diff);
        // Staged mode puts one minusBlock button on each title: one name per hunk, three in all.
        QCOMPARE(buttonNames(w).size(), 3);
        QVERIFY(buttonNames(w).first().endsWith(":2:minusBlock;1;7"));
        auto *button = qobject_cast<QAbstractButton *>(w.view->indexWidget(w.model->index(0, 2)));
        QVERIFY(button);
        QCOMPARE(button->toolTip(), QString("Unstage Hunk"));
        // The button is icon-only, with no text and a 10 by 10 icon. Its tooltip names the action,
        // and it belongs to the widget's buttonGroup.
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
        // Each row gives the expected column-0 strings, the first title's count and the file name
        // taken from the diff's header.
        QTest::newRow("context, removed, added")
            << "--- a/src/x.c\n+++ b/src/x.c\n@@ -1,3 +1,3 @@\n a\n-b\n+c\n d\n"
            << QStringList({"", "1", "2", "2", "3"}) << 4 << "src/x.c";
        // For a new file the name comes from the "+++" side, since the "---" side is /dev/null.
        QTest::newRow("new file") << "--- /dev/null\n+++ b/n.txt\n@@ -0,0 +1,2 @@\n+x\n+y\n"
                                  << QStringList({"", "1", "2"}) << 2 << "n.txt";
        // For a removed file the name comes from the "---" side.
        QTest::newRow("removed file") << "--- a/r.txt\n+++ /dev/null\n@@ -1 +0,0 @@\n-x\n"
                                      << QStringList({"", "1"}) << 1 << "r.txt";
        // Removed lines count on the old side, added and context lines on the new.
        QTest::newRow("sides apart") << "--- a/f\n+++ b/f\n@@ -10,4 +20,3 @@\n a\n-b\n-c\n+d\n e\n"
                                     << QStringList({"", "20", "11", "12", "21", "22"}) << 5 << "f";
        // Each title restarts both counters from its own header. The count checked belongs to the
        // first hunk, 2.
        QTest::newRow("two hunks") << "--- a/f\n+++ b/f\n@@ -3,2 +3,1 @@\n-x\n y\n@@ -69,3 +68,2 @@\n-p\n-q\n+r\n"
                                   << QStringList({"", "3", "3", "", "69", "70", "68"}) << 2 << "f";
        // A context line after an added one continues from the new side: 1234999, then 1235000.
        QTest::newRow("seven digits") << "--- a/f\n+++ b/f\n@@ -1234567,2 +1234999,2 @@\n-x\n+y\n z\n"
                                      << QStringList({"", "1234567", "1234999", "1235000"}) << 3 << "f";
        // The marker line is left out of both the rows and the count.
        QTest::newRow("no newline marker")
            << "--- a/f\n+++ b/f\n@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+b\n"
            << QStringList({"", "1", "1"}) << 2 << "f";
        // In the header lines, git ends a name containing a blank with a tab; the tab is not part
        // of the name.
        QTest::newRow("name with a blank, ended by git's tab")
            << "--- a/a b.txt\t\n+++ b/a b.txt\t\n@@ -1 +1 @@\n-a\n+b\n" << QStringList({"", "1", "1"}) << 2
            << "a b.txt";
        // git quotes a name containing a tab and writes the tab as "\t". The name is unquoted and
        // the escape turned back into a real tab.
        QTest::newRow("quoted name with a tab")
            << "--- \"a/tab\\tname.txt\"\n+++ \"b/tab\\tname.txt\"\n@@ -1 +1 @@\n-a\n+b\n"
            << QStringList({"", "1", "1"}) << 2 << "tab\tname.txt";
        // An unreadable new-side start leaves the context line numbered 0 instead of dropping the
        // hunk.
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
        // The count is read from items, where row 0 is the first title in each of these diffs.
        QCOMPARE(w.items.at(0)->count, count);
        // The file acted on is the name itself; the label shows a tab in it as an escape.
        QCOMPARE(w.filePath, label);
        QCOMPARE(w.fileLabel->text(), ShownText::of(label));
    }

    void buttonNamesOfTheExampleHunk()
    {
        QString diff = "--- a/f\n+++ b/f\n@@ -10,7 +12,8 @@\n";
        for (int i = 0; i < 7; ++i)
            diff += " c\n";
        diff += "+n\n";
        HunkWidget w;
        w.addDiff("uncommitted-unstaged", diff);
        QCOMPARE(buttonNames(w), QStringList({"0:2:discardBlock;12;8", "0:3:plusBlock;12;8"}));
        // The same diff shown again (a refresh) gets buttons of the same icons:
        // new ones each time would pile their scaled copies up.
        const qint64 plusIcon = hunkButton(&w, "plusBlock;12;8")->icon().cacheKey();
        w.addDiff("uncommitted-unstaged", diff);
        QCOMPARE(hunkButton(&w, "plusBlock;12;8")->icon().cacheKey(), plusIcon);
        w.addDiff("uncommitted-staged", diff);
        QCOMPARE(buttonNames(w), QStringList({"0:2:minusBlock;12;8"}));
        // clear empties both the rows and the file label.
        w.clear();
        QCOMPARE(w.model->rowCount(), 0);
        QVERIFY(w.fileLabel->text().isEmpty());
    }

    void looksAndFlags()
    {
        HunkWidget w;
        // A diff without "---" and "+++" lines. Row 0 is the title, followed by context "a",
        // removed "b" and added "c".
        w.addDiff("commit", "@@ -1,3 +1,3 @@\n a\n-b\n+c\n");
        HunkModel *m = w.model;
        QCOMPARE(m->columnCount(), 5);
        // The title's text cell takes no flags at all. Line cells are enabled and selectable.
        QCOMPARE(m->flags(m->index(0, 1)), Qt::NoItemFlags);
        QCOMPARE(m->flags(m->index(1, 1)), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto bg = [&](int r, int c) { return m->data(m->index(r, c), Qt::BackgroundRole).value<QBrush>(); };
        // Column 1's background depends on the row's type: one colour for the title, white for
        // context, and colours of their own for removed and added lines.
        QCOMPARE(bg(0, 1).color().name(), QString("#5d8198"));
        QCOMPARE(bg(1, 1).color(), QColor(Qt::white));
        QCOMPARE(bg(2, 1).color().name(), QString("#e78e8e"));
        QCOMPARE(bg(3, 1).color().name(), QString("#4dba58"));
        // The number column is painted with a gradient; its first and last stops are compared by
        // colour.
        QVERIFY(bg(1, 0).gradient());
        QCOMPARE(bg(1, 0).gradient()->stops().first().second.name(), QString("#a7aab8"));
        QCOMPARE(bg(3, 0).gradient()->stops().last().second.name(), QString("#82c386"));
        QCOMPARE(m->data(m->index(0, 1), Qt::ForegroundRole).value<QBrush>().color().name(), QString("#bddcf0"));
        // Lines bring their own text colour to their own light grounds, whatever the theme.
        for (int r = 1; r <= 3; ++r)
            for (int c = 0; c <= 1; ++c)
                QCOMPARE(m->data(m->index(r, c), Qt::ForegroundRole).value<QBrush>().color().name(), QString("#111111"));
        // Titles use a bold 10-point font and lines an 8-point font of another family, each
        // checked by family name.
        const QFont title = m->data(m->index(0, 1), Qt::FontRole).value<QFont>();
        QCOMPARE(title.family(), QString("Manjari"));
        QCOMPARE(title.pointSize(), 10);
        QVERIFY(title.bold());
        const QFont line = m->data(m->index(1, 1), Qt::FontRole).value<QFont>();
        QCOMPARE(line.family(), QString("Source Code Pro"));
        QCOMPARE(line.pointSize(), 8);
        // The title has no number, and the button columns hold no data.
        QVERIFY(!m->data(m->index(0, 0)).isValid());
        QVERIFY(!m->data(m->index(1, 2)).isValid());
        // Asked for 5; the header's minimum keeps the numbers readable.
        const int least = w.view->horizontalHeader()->minimumSectionSize();
        QCOMPARE(w.view->columnWidth(0), qMax(5, least));
        QCOMPARE(w.view->columnWidth(2), qMax(10, least));
        QCOMPARE(w.view->columnWidth(3), qMax(10, least));
        // No header is shown and no grid is drawn.
        QVERIFY(w.view->horizontalHeader()->isHidden());
        QVERIFY(!w.view->showGrid());
    }

    void pressesMarkTheHighlightedLines()
    {
        HunkWidget w;
        w.resize(700, 500);
        // Rows: 0 is the first title and 1 to 7 are "a" to "g", with "+d" at 4. Row 8 is the
        // second title, and rows 9 to 11 are "x", "+y" and "z".
        w.addDiff("commit", "@@ -5,6 +5,7 @@\n a\n b\n c\n+d\n e\n f\n g\n@@ -20,2 +21,3 @@\n x\n+y\n z\n");
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto click = [&](int row, Qt::KeyboardModifiers mods) {
            const QRect r = w.view->visualRect(w.model->index(row, 1));
            QTest::mouseClick(w.view->viewport(), Qt::LeftButton, mods, r.center());
        };
        auto marks = [&] {
            QString s;
            for (HunkItem *i : w.items)
                s += i->firstSelected ? 'F' : (i->selected ? 'x' : '.');
            return s;
        };
        auto highlighted = [&] {
            QString s(w.items.size(), '.');
            for (const QModelIndex &index : w.view->selectionModel()->selectedRows())
                s[index.row()] = 'x';
            return s;
        };
        click(2, Qt::NoModifier);
        // A plain click on "b" makes it the first selected row.
        QCOMPARE(marks(), QString("..F........."));
        click(4, Qt::ShiftModifier);
        // Shift-click on row 4 extends the range down from row 2, marking rows 3 and 4.
        QCOMPARE(marks(), QString("..Fxx......."));
        // A line apart from the range is marked as well: what is highlighted is what is taken.
        click(7, Qt::ControlModifier);
        QCOMPARE(marks(), QString("..Fxx..x...."));
        QCOMPARE(highlighted(), QString("..xxx..x...."));
        // A header row is not selectable: nothing changes.
        click(0, Qt::NoModifier);
        QCOMPARE(marks(), QString("..Fxx..x...."));
        // An action covers one hunk: a line of another hunk starts the choice there.
        click(11, Qt::ControlModifier);
        QCOMPARE(marks(), QString("...........F"));
        QCOMPARE(highlighted(), QString("...........x"));
        // So do the keys.
        QTest::keyClick(w.view, Qt::Key_Up, Qt::ShiftModifier);
        // Shift+Up from row 11 adds row 10, and the first mark moves to the topmost row of the
        // choice.
        QCOMPARE(marks(), QString("..........Fx"));
    }

    // Wide lines and long numbers are never cut: the columns fit them and the
    // table scrolls sideways by the pixel to their ends.
    void longLinesAndNumbersShowWhole()
    {
        // A 404-character added line: "+", eighty copies of "wide ", then "end".
        const QString wide = "+" + QString("wide ").repeated(80) + "end";
        HunkWidget w;
        w.resize(600, 400);
        // The new side starts at 9999990, so the three rows are numbered 9999990 to 9999992, the
        // widest number the column must fit.
        w.addDiff("commit", "--- a/f\n+++ b/f\n@@ -9999990,2 +9999990,3 @@\n a\n" + wide + "\n b\n");
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.view->textElideMode(), Qt::ElideNone);
        QCOMPARE(w.view->horizontalScrollMode(), QAbstractItemView::ScrollPerPixel);
        const QFont font = w.model->data(w.model->index(2, 1), Qt::FontRole).value<QFont>();
        const QFontMetrics metrics(font);
        // Allows the style's focus-frame margin plus one pixel on each side of the text.
        const int margins = 2 * (w.view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w.view) + 1);
        QVERIFY2(w.view->columnWidth(0) >= metrics.horizontalAdvance("9999992") + margins,
                 qPrintable(QString::number(w.view->columnWidth(0))));
        QVERIFY2(w.view->columnWidth(1) >= metrics.horizontalAdvance(wide) + margins,
                 qPrintable(QString::number(w.view->columnWidth(1))));
        QCOMPARE(w.model->data(w.model->index(2, 1)).toString(), wide);
        // The end of the wide line can be scrolled into view.
        QScrollBar *bar = w.view->horizontalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // Scrolls to the far right, then processes events so the view updates before the cell is
        // measured.
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        const QRect cell = w.view->visualRect(w.model->index(2, 1));
        // Once scrolled to the end, the cell's left edge plus half the margins plus the whole text
        // advance stays within the viewport.
        QVERIFY2(cell.left() + margins / 2 + metrics.horizontalAdvance(wide) <= w.view->viewport()->width(),
                 qPrintable(QString("%1 %2").arg(cell.left()).arg(w.view->viewport()->width())));
        // A short diff again: the text column is as wide as the view allows, no wider.
        w.addDiff("commit", "--- a/f\n+++ b/f\n@@ -1 +1 @@\n-a\n+b\n");
        QCOMPARE(w.view->columnWidth(1), w.view->width() - 150);
    }

    // A mirrored window (right-to-left layout) lays the diff out as a
    // left-to-right one does: code lines read left to right (no ";" first),
    // numbers, lines and the hunk's buttons in their places: the same pixels.
    void mirroredWindowKeepsTheDiffLeftToRight()
    {
        QList<QImage> shots;
        // Left to right again for the cases after this one, whatever happens here.
        struct Restore { ~Restore() { qApp->setLayoutDirection(Qt::LeftToRight); } } restore;
        // Both passes build the same window, size and diff, so the layout direction is all that
        // differs between the two grabs.
        for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            qApp->setLayoutDirection(direction);
            QWidget window;
            // The HunkWidget is a child of window and is deleted with it at the end of each pass.
            auto *w = new HunkWidget(&window);
            w->resize(700, 300);
            w->addDiff("uncommitted-unstaged", "--- a/f.c\n+++ b/f.c\n@@ -1,3 +1,3 @@\n int x = 1;\n"
                                               "-return x;\n+return (x + 1);\n // done.\n");
            window.resize(700, 300);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            shots << w->grab().toImage();
        }
        // The two grabs must be equal pixel for pixel.
        QVERIFY(shots.at(0) == shots.at(1));
    }

    // A binary file shows git's own line, in either mode, under its name; a
    // diff that names no file leaves no earlier name above it.
    void binaryFileAndLabel()
    {
        Repo repo;
        // The size argument is needed because the content holds a NUL byte; without it, QByteArray
        // would stop copying at the first NUL.
        repo.commitFile("pic.bin", QByteArray("\x00\x01\x02 one", 8), "base");
        repo.commitFile("src/x.c", "x\n", "text");
        repo.write("pic.bin", QByteArray("\x00\x01\x03 two", 8));
        // Raw git output passes through GitProcess::splitLines and processGitDiff, with the file
        // name, before it is shown; this holds for both the binary diff and the ordinary commit
        // text.
        const QString diff = GitProcess::processGitDiff(GitProcess::splitLines(gitBytes(repo.path(), {"diff", "--", "pic.bin"})), "pic.bin");
        QVERIFY2(diff.contains("Binary files a/pic.bin and b/pic.bin differ"), qPrintable(diff));
        const QString text = GitProcess::processGitDiff(GitProcess::splitLines(gitBytes(repo.path(), {"show", "--format=", "HEAD"})), "src/x.c");

        HunkWidget w;
        for (const QString &mode : {QString("commit"), QString("uncommitted-unstaged")}) {
            w.addDiff(mode, text);
            QCOMPARE(w.fileLabel->text(), QString("src/x.c"));
            // With the third argument naming the file, the binary diff gives one Notice row. It
            // has git's text in column 1, no number, no selection and no buttons, even in unstaged
            // mode.
            w.addDiff(mode, diff, "pic.bin");
            QCOMPARE(w.fileLabel->text(), QString("pic.bin"));
            QCOMPARE(w.model->rowCount(), 1);
            QCOMPARE(w.items.first()->type, HunkType::Notice);
            QCOMPARE(w.model->data(w.model->index(0, 1)).toString(), QString("Binary files a/pic.bin and b/pic.bin differ"));
            QVERIFY(!w.model->data(w.model->index(0, 0)).isValid());
            QVERIFY(!(w.model->flags(w.model->index(0, 1)) & Qt::ItemIsSelectable));
            QVERIFY(buttonNames(w).isEmpty());
            // Shown without a name, the binary diff leaves the label empty instead of keeping
            // "src/x.c" from the diff before.
            w.addDiff(mode, text);
            w.addDiff(mode, diff);
            QVERIFY2(w.fileLabel->text().isEmpty(), qPrintable(w.fileLabel->text()));
        }
        w.addDiff("commit", text);
        // An empty diff also clears the label.
        w.addDiff("commit", QString());
        QVERIFY(w.fileLabel->text().isEmpty());
    }

    // A file whose mode alone changed shows git's mode lines, as the work
    // tree's change, as the staged one and in a commit.
    void modeChangeShowsGitsLines_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("unstaged") << "uncommitted-unstaged";
        QTest::newRow("staged") << "uncommitted-staged";
        QTest::newRow("in a commit") << "commit";
    }

    void modeChangeShowsGitsLines()
    {
        QFETCH(QString, where);
        Repo repo;
        // core.filemode is set so that git records the executable bit.
        repo.git({"config", "core.filemode", "true"});
        const QString file = repo.path() + "/run.sh";
        repo.write("run.sh", "#!/bin/sh\n");
        // plain is the file's permissions with every execute bit cleared. The file is committed
        // executable, then set back to plain, so git sees a change from 100755 to 100644.
        const QFile::Permissions plain = QFile::permissions(file) & ~(QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther);
        QVERIFY(QFile::setPermissions(file, plain | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther));
        repo.git({"add", "--", "run.sh"});
        repo.git({"commit", "-q", "-m", "base"});
        QVERIFY(QFile::setPermissions(file, plain));
        // Staging for the staged and commit cases, and committing for the commit case, puts the
        // same mode change where each case reads it.
        if (where != "uncommitted-unstaged")
            repo.git({"add", "--", "run.sh"});
        if (where == "commit")
            repo.git({"commit", "-q", "-m", "not executable"});

        GitProcess git;
        git.workDir = repo.path();
        QString diff = "(not read)";
        if (where == "commit") {
            // runCommitLog works in the background; waitFor polls until the GitProcess is idle
            // before the changes map is read.
            git.runCommitLog(repo.path(), repo.head());
            QVERIFY(waitFor([&] { return git.isIdle(); }));
            CommitChanges *c = git.changes.value(repo.path()).value(repo.head());
            QVERIFY(c && c->files.size() == 1);
            diff = c->files.first()->diffText();
        } else {
            git.runUncommited(repo.path());
            QVERIFY(waitFor([&] { return git.isIdle(); }));
            // Uncommitted changes are filed in the same per-repo map under the key "------"
            // instead of a commit hash.
            CommitChanges *c = git.changes.value(repo.path()).value("------");
            QVERIFY(c && c->files.size() == 1);
            // The one file's staged flag must match the case.
            QCOMPARE(c->files.first()->staged, where == "uncommitted-staged");
            diff = c->files.first()->diffText();
        }
        HunkWidget w;
        w.addDiff(where, diff, "run.sh");
        QStringList shown;
        for (int row = 0; row < w.model->rowCount(); ++row)
            shown << w.model->data(w.model->index(row, 1)).toString();
        // Only the two mode lines appear, as plain rows with no buttons.
        QCOMPARE(shown, QStringList({"old mode 100755", "new mode 100644"}));
        QVERIFY(buttonNames(w).isEmpty());
    }

    // A file of many hunks: every hunk header in sight carries its own pair of
    // buttons, named as ever, and the table holds buttons for the rows near
    // the sight only, however long the file.
    void buttonsFollowTheRowsInSight()
    {
        // 250 hunks with new starts 1, 11, 21 and so on. Each hunk has eight body lines, so every
        // title's buttons end in ";8" and the table has 250 times 9 rows.
        QString diff = "--- a/f\n+++ b/f\n";
        const int hunks = 250;
        for (int h = 0; h < hunks; ++h) {
            diff += QString("@@ -%1,7 +%1,7 @@\n").arg(10 * h + 1);
            diff += " a\n b\n c\n-old\n+new\n d\n e\n f\n";
        }
        HunkWidget w;
        w.resize(700, 500);
        w.addDiff("uncommitted-unstaged", diff);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QScrollBar *bar = w.view->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QSet<int> seen;
        // Pages down at most 1000 times, checking the rows in sight after every step, until the
        // bar reaches its maximum.
        for (int step = 0; step < 1000; ++step) {
            QCoreApplication::processEvents();
            const int top = w.view->rowAt(0);
            // rowAt returns -1 below the last row, so when the viewport reaches past the rows, the
            // last row counts as the bottom.
            int bottom = w.view->rowAt(w.view->viewport()->height() - 1);
            if (bottom < 0)
                bottom = w.model->rowCount() - 1;
            for (int r = top; r <= bottom; ++r) {
                const HunkItem *item = w.items.at(r);
                if (item->type != HunkType::Title)
                    continue;
                const QString place = QString("%1;%2").arg(item->lineNo + 1).arg(item->count);
                auto *discard = qobject_cast<QAbstractButton *>(w.view->indexWidget(w.model->index(r, 2)));
                auto *plus = qobject_cast<QAbstractButton *>(w.view->indexWidget(w.model->index(r, 3)));
                // Every title in sight must have both buttons, each named from the title's own
                // lineNo plus one and its count.
                QVERIFY2(discard && plus, qPrintable(QString("row %1").arg(r)));
                QCOMPARE(discard->objectName(), "discardBlock;" + place);
                QCOMPARE(plus->objectName(), "plusBlock;" + place);
                QVERIFY(w.buttonGroup->buttons().contains(plus));
                QVERIFY(plus->isVisible());
                // Tab reaches the buttons in sight, and those only.
                QCOMPARE(plus->focusPolicy(), Qt::TabFocus);
                seen.insert(r);
            }
            // Buttons left on rows outside the sight are kept out of the Tab chain.
            for (int r = 0; r < w.model->rowCount(); ++r)
                if (QWidget *b = w.view->indexWidget(w.model->index(r, 3)); b && (r < top || r > bottom))
                    QCOMPARE(b->focusPolicy(), Qt::NoFocus);
            // At no step do the button columns hold 120 or more buttons, however far the table has
            // scrolled.
            QVERIFY2(buttonNames(w).size() < 120, qPrintable(QString::number(buttonNames(w).size())));
            if (bar->value() == bar->maximum())
                break;
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        }
        // Each of the 250 titles was in sight, with its buttons, at some step.
        QCOMPARE(seen.size(), hunks);

        // Line buttons follow their row out of sight and back.
        const int line = w.model->rowCount() - 5;
        w.view->scrollTo(w.model->index(line, 1));
        // Clicking that line gives it a "plus;<lineNo>;1" button, which is then found by name.
        QTest::mouseClick(w.view->viewport(), Qt::LeftButton, {}, w.view->visualRect(w.model->index(line, 1)).center());
        const QString name = QString("plus;%1;1").arg(w.items.at(line)->lineNo);
        QVERIFY(hunkButton(&w, name));
        bar->setValue(0);
        // Scrolled to the top, the line button is gone and the first title's pair is back.
        // Scrolling down again brings the line button back in column 3.
        QVERIFY(!hunkButton(&w, name));
        QCOMPARE(buttonNames(w).mid(0, 2), QStringList({"0:2:discardBlock;1;8", "0:3:plusBlock;1;8"}));
        bar->setValue(bar->maximum());
        QCOMPARE(w.view->indexWidget(w.model->index(line, 3))->objectName(), name);
    }
    // A diff too big to read at once is read beside the window: meanwhile the
    // table is empty; then its rows are git's lines in git's order, the diff
    // shown last wins over one still being read, and a clear or a closed pane
    // drops what is being read.
    void bigDiffReadBeside()
    {
        Repo repo;
        QByteArray base, changed;
        const int hunks = 4000;
        for (int l = 0; l < hunks * 8; ++l) {
            // 32000 lines of the form "line N of the big file"; every eighth line, where N modulo
            // 8 is 4, is changed in the work tree.
            const QByteArray line = "line " + QByteArray::number(l) + " of the big file";
            base += line + "\n";
            changed += line + (l % 8 == 4 ? " changed\n" : "\n");
        }
        repo.commitFile("big.txt", base, "base");
        repo.write("big.txt", changed);
        const QString diff = repo.git({"diff", "--", "big.txt"});
        QStringList want;
        int headers = 0;
        // Skips git's four header lines. Each title is then expected as "Modification " and every
        // other non-empty line as itself.
        for (const QString &line : diff.split('\n').mid(4)) {
            if (line.startsWith("@@"))
                ++headers;
            if (!line.isEmpty())
                want << (line.startsWith("@@") ? QString("Modification ") : line);
        }
        QCOMPARE(headers, hunks);

        HunkWidget w;
        w.resize(800, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // A small diff is shown first, so the checks after the big one show that its rows are
        // dropped at once.
        w.addDiff("uncommitted-unstaged", "--- a/s\n+++ b/s\n@@ -1,1 +1,1 @@\n-a\n+b\n");
        QCOMPARE(w.items.size(), 3);
        // The third argument names the file, and the label shows that name while the diff is still
        // being read.
        w.addDiff("uncommitted-unstaged", diff, "big.txt");
        QVERIFY(w.isLoading());
        QCOMPARE(w.model->rowCount(), 0);
        QVERIFY(w.items.isEmpty());
        QVERIFY(buttonNames(w).isEmpty());
        QCOMPARE(w.fileLabel->text(), QString("big.txt"));
        // Waits up to 60 seconds for the background read to end.
        QTRY_VERIFY_WITH_TIMEOUT(!w.isLoading(), 60000);
        QStringList got;
        for (const HunkItem *item : std::as_const(w.items))
            got << item->text;
        QCOMPARE(got, want);
        QCOMPARE(w.model->rowCount(), want.size());
        QCOMPARE(w.filePath, QString("big.txt"));
        const HunkItem *first = w.items.at(0);
        QCOMPARE(buttonNames(w).mid(0, 2),
                 QStringList({QString("0:2:discardBlock;%1;%2").arg(first->lineNo + 1).arg(first->count),
                              QString("0:3:plusBlock;%1;%2").arg(first->lineNo + 1).arg(first->count)}));
        // Rows from the background read get the same heights and buttons as rows read directly.
        QCOMPARE(w.view->rowHeight(first->row), 30);
        QCOMPARE(w.view->rowHeight(1), 10);

        const QString small = "--- a/s\n+++ b/s\n@@ -1,1 +1,1 @@\n-a\n+b\n";
        // A big commit diff starts reading, then a small staged diff replaces it at once.
        w.addDiff("commit", diff);
        w.addDiff("uncommitted-staged", small);
        QVERIFY(!w.isLoading());
        // isIdle waits out the abandoned read, and processEvents lets any late result arrive. The
        // rows must still be those of the small diff.
        QTRY_VERIFY_WITH_TIMEOUT(w.isIdle(), 60000);
        QCoreApplication::processEvents();
        QCOMPARE(w.items.size(), 3);
        QCOMPARE(w.model->rowCount(), 3);
        QCOMPARE(w.fileLabel->text(), QString("s"));
        QCOMPARE(buttonNames(w), QStringList({"0:2:minusBlock;1;2"}));

        w.addDiff("commit", diff);
        // Clearing during a read leaves the table and the label empty once the read has ended.
        w.clear();
        QTRY_VERIFY_WITH_TIMEOUT(w.isIdle(), 60000);
        QCoreApplication::processEvents();
        QCOMPARE(w.model->rowCount(), 0);
        QVERIFY(w.fileLabel->text().isEmpty());

        auto *closed = new HunkWidget;
        closed->addDiff("commit", diff);
        // The read has started, so the delete below happens while it is still running.
        QVERIFY(closed->isLoading());
        delete closed;
    }
};

QTEST_MAIN(TstHunkView)
#include "tst_hunkview.moc"
