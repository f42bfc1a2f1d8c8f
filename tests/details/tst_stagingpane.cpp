// Hunk and line buttons of the diff view, driven by clicks on the real widget,
// applied by the real git layer to real repositories.
#include "gitProcess.h"
#include "hunkItem.h"
#include "hunkModel.h"
#include "hunkView.h"
#include "hunkWidget.h"
#include "linePatch.h"
#include "testSupport.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QtTest>
#include <memory>

using namespace TestSupport;

class TstStagingPane : public QObject {
    Q_OBJECT
    std::unique_ptr<MessageCatcher> caught;

    // The file's section of the unstaged or staged diff, as the git layer reads it.
    static QString diffOf(const Repo &repo, const QString &file, bool staged)
    {
        // Builds git diff [--cached] -- file. The "--" keeps a file name from being read as an
        // option.
        QStringList args{"diff"};
        if (staged)
            args << "--cached";
        args << "--" << file;
        // The raw bytes go through the same splitLines and processGitDiff the application uses, so
        // the widget receives exactly the text it would receive in use.
        return GitProcess::processGitDiff(GitProcess::splitLines(gitBytes(repo.path(), args)), file);
    }

    static void clickRow(HunkWidget &w, int row, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Column 1 is the clicked column in every test. Rows and buttons are only ever looked up
        // by row, so any column of the row selects it.
        const QModelIndex index = w.model->index(row, 1);
        // Scrolling first puts the row on the viewport; otherwise its visualRect lies outside the
        // viewport and the click would land on nothing.
        w.view->scrollTo(index);
        QTest::mouseClick(w.view->viewport(), Qt::LeftButton, mods, w.view->visualRect(index).center());
    }
    static int rowOf(HunkWidget &w, const QString &text, int from = 0)
    {
        // Returns the first non-title row at or after from whose text matches exactly, including
        // its leading ' ', '+' or '-', or -1 when there is none. A start row lets a search begin
        // under a chosen hunk title.
        for (int r = from; r < w.items.size(); ++r)
            if (w.items.at(r)->type != HunkType::Title && w.items.at(r)->text == text)
                return r;
        return -1;
    }
    // "row:column:name" of every button in the table.
    static QStringList buttons(HunkWidget &w)
    {
        QStringList out;
        for (int r = 0; r < w.model->rowCount(); ++r)
            for (int c = 2; c <= 3; ++c)
                if (QWidget *b = w.view->indexWidget(w.model->index(r, c)))
                    out << QString("%1:%2:%3").arg(r).arg(c).arg(b->objectName());
        return out;
    }
    static QString marks(HunkWidget &w)
    {
        // One character per item: F for the first selected row, x for the other selected rows, '.'
        // for the rest. Title rows are included, so a hunk of 7 rows gives 8 characters.
        QString s;
        for (HunkItem *i : w.items)
            s += i->firstSelected ? 'F' : (i->selected ? 'x' : '.');
        return s;
    }

    // Presses the button (a discard: and confirms it); returns the request it
    // queued (still current), or null.
    static Request *press(HunkWidget &w, GitProcess &git, const QString &name)
    {
        // Returns null when no button has that name, which lets tests assert that a button is
        // absent or present through the same call.
        QAbstractButton *b = hunkButton(&w, name);
        if (!b)
            return nullptr;
        b->click();
        // A discard opens a loss question and queues nothing until it is confirmed. A missing
        // question also yields null.
        if (name.startsWith("discard") && !answerLossQuestion("Discard", true))
            return nullptr;
        // Read right after the click, before the event loop runs it, so the queued request's name,
        // file and patch lines can still be inspected.
        return git.current();
    }

    // git is declared before w, so it is built before the widget takes its address through
    // setGitProcess and destroyed only after the widget.
    struct Pane {
        GitProcess git;
        HunkWidget w;
        explicit Pane(const QString &repo)
        {
            git.workDir = repo;
            w.setGitProcess(&git);
            // Shown at a fixed size so rows get on-screen rectangles. Buttons are placed on
            // laid-out rows, and the long-file test shows that a hunk far out of sight has none.
            w.resize(900, 900);
            w.show();
        }
        // Waits until the git layer reports nothing queued or running, so the repository can be
        // read afterwards.
        bool idle() { return waitFor([this] { return git.isIdle(); }); }
    };

    // The hunk of the examples: a, b, c, added d, e, f, g shown as lines 5 to 11.
    static void exampleRepo(Repo &repo)
    {
        repo.commitFile("f.txt", "1\n2\n3\n4\na\nb\nc\ne\nf\ng\nh\ni\n", "base");
        repo.write("f.txt", "1\n2\n3\n4\na\nb\nc\nd\ne\nf\ng\nh\ni\n");
    }

private slots:
    void initTestCase()
    {
        // Git is isolated before any test starts a git process.
        isolateGit();
        caught = std::make_unique<MessageCatcher>();
    }
    void cleanupTestCase() { caught.reset(); }
    // Warnings are cleared before each test, so a test that checks for a warning sees only its
    // own.
    void init() { caught->clear(); }

    void hunkButtonStagesTheWholeHunk()
    {
        Repo repo;
        exampleRepo(repo);
        Pane p(repo.path());
        p.w.addDiff("uncommitted-unstaged", diffOf(repo, "f.txt", false));
        // With nothing selected, only the title row (row 0) carries buttons: discard in column 2
        // and stage in column 3.
        QCOMPARE(buttons(p.w), QStringList({"0:2:discardBlock;5;7", "0:3:plusBlock;5;7"}));
        Request *sent = press(p.w, p.git, "plusBlock;5;7");
        QVERIFY(sent);
        QCOMPARE(sent->name, QString("RunStageLines"));
        QCOMPARE(sent->discardFile, QString("f.txt"));
        // The whole hunk, header included, goes to git as one RunStageLines request.
        QCOMPARE(sent->patchLines,
                 QStringList({"@@ -5,6 +5,7 @@", " a", " b", " c", "+d", " e", " f", " g"}));
        // Pressing the hunk button also selects its seven rows: the title is unmarked, a is first,
        // and the six rows after it are marked.
        QCOMPARE(marks(p.w), QString(".Fxxxxxx"));
        QVERIFY(p.idle());
        // The hunk is the file's only change, so once it is staged the index equals the work file.
        QCOMPARE(repo.git({"show", ":f.txt"}).toUtf8(), readFile(repo.path() + "/f.txt"));
    }

    void lineButtonsOnTheClickedLine()
    {
        Repo repo;
        exampleRepo(repo);
        Pane p(repo.path());
        p.w.addDiff("uncommitted-unstaged", diffOf(repo, "f.txt", false));
        // +d is the fifth item: the title, then a, b and c.
        const int d = rowOf(p.w, "+d");
        clickRow(p.w, d);
        QCOMPARE(buttons(p.w), QStringList({"0:2:discardBlock;5;7", "0:3:plusBlock;5;7",
                                            QString("%1:2:discard;8;1").arg(d), QString("%1:3:plus;8;1").arg(d)}));
        QCOMPARE(hunkButton(&p.w, "discard;8;1")->toolTip(), QString("Discard"));
        QCOMPARE(hunkButton(&p.w, "plus;8;1")->toolTip(), QString("Stage"));

        // Another selection moves the line buttons; the hunk buttons stay.
        const int e = rowOf(p.w, " e");
        clickRow(p.w, e);
        clickRow(p.w, e + 2, Qt::ShiftModifier);
        QCOMPARE(buttons(p.w), QStringList({"0:2:discardBlock;5;7", "0:3:plusBlock;5;7",
                                            QString("%1:2:discard;9;3").arg(e), QString("%1:3:plus;9;3").arg(e)}));
        QTest::qWait(0); // the replaced buttons are freed by the event loop

        // Clicking d again brings back a one-line selection named plus;8;1.
        clickRow(p.w, d);
        Request *sent = press(p.w, p.git, "plus;8;1");
        QVERIFY(sent);
        // Even a one-line stage sends the hunk's own header. d is the only change, so the index
        // becomes the full work file.
        QCOMPARE(sent->patchLines.first(), QString("@@ -5,6 +5,7 @@"));
        QVERIFY(p.idle());
        QCOMPARE(repo.git({"show", ":f.txt"}), QString("1\n2\n3\n4\na\nb\nc\nd\ne\nf\ng\nh\ni\n"));
    }

    void modesDecideTheButtons()
    {
        Repo repo;
        exampleRepo(repo);
        // The change is staged, so the staged diff holds the hunk and the unstaged side is empty.
        repo.git({"add", "--", "f.txt"});
        Pane p(repo.path());

        // A commit shown: no buttons at all, clicks mark lines only.
        p.w.addDiff("commit", diffOf(repo, "f.txt", true));
        clickRow(p.w, rowOf(p.w, "+d"));
        QVERIFY(buttons(p.w).isEmpty());
        // In commit mode the click on row 4 (+d) still selects it, giving one F after four dots.
        QCOMPARE(marks(p.w), QString("....F..."));

        // Staged side: only "minus" buttons, and they unstage.
        p.w.addDiff("uncommitted-staged", diffOf(repo, "f.txt", true));
        // On the staged side the title row holds a single button, in column 2.
        QCOMPARE(buttons(p.w), QStringList({"0:2:minusBlock;5;7"}));
        QCOMPARE(hunkButton(&p.w, "minusBlock;5;7")->toolTip(), QString("Unstage Hunk"));
        const int d = rowOf(p.w, "+d");
        clickRow(p.w, d);
        QCOMPARE(buttons(p.w), QStringList({"0:2:minusBlock;5;7", QString("%1:2:minus;8;1").arg(d)}));
        QCOMPARE(hunkButton(&p.w, "minus;8;1")->toolTip(), QString("Unstage"));
        Request *sent = press(p.w, p.git, "minus;8;1");
        QVERIFY(sent);
        QCOMPARE(sent->name, QString("RunUnstageLines"));
        QVERIFY(p.idle());
        // Unstaging d restores the index to the committed text, while the work file below still
        // holds d.
        QCOMPARE(repo.git({"show", ":f.txt"}), QString("1\n2\n3\n4\na\nb\nc\ne\nf\ng\nh\ni\n"));
        QCOMPARE(readFile(repo.path() + "/f.txt"), QByteArray("1\n2\n3\n4\na\nb\nc\nd\ne\nf\ng\nh\ni\n"));
    }

    void nameWithABlankLosesGitsTab()
    {
        Repo repo;
        // The file name contains a blank. The label and the request must carry the name without
        // anything git appends to such a name in its diff headers.
        repo.commitFile("my file.txt", "a\nb\n", "base");
        repo.write("my file.txt", "a\nB\n");
        Pane p(repo.path());
        p.w.addDiff("uncommitted-unstaged", diffOf(repo, "my file.txt", false));
        QCOMPARE(p.w.fileLabel->text(), QString("my file.txt"));
        Request *sent = press(p.w, p.git, "plusBlock;1;3");
        QVERIFY(sent);
        QCOMPARE(sent->discardFile, QString("my file.txt"));
        QVERIFY(p.idle());
        QCOMPARE(repo.git({"show", ":my file.txt"}), QString("a\nB\n"));
    }

    // One line in the middle of a hunk with several changes, on each side.
    void oneLineAmongSeveral_data()
    {
        // Per row: the committed, staged and work texts, the diff side shown, the text of the row
        // to click, the action, and the expected index and work file.
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("index");
        QTest::addColumn<QByteArray>("work");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("wantIndex");
        QTest::addColumn<QByteArray>("wantWork");

        // Several identical } lines give git more than one way to pair removed and added lines, so
        // a single line must be applied exactly where git's diff puts it.
        const QByteArray head = "}\na\n}\nb\n}\nc\n}\n";
        const QByteArray work = "}\nA\na\n}\n}\nc\nC\n}\n";
        // Rows: " }", "+A", " a", " }", "-b", "-}"... as git pairs them; stage or discard one.
        QTest::newRow("stage an added line") << head << head << work << "uncommitted-unstaged" << "+C"
                                             << "plus" << QByteArray("}\na\n}\nb\n}\nc\nC\n}\n") << work;
        // Staging only -b removes b from the index and keeps everything else as committed.
        QTest::newRow("stage a removed line") << head << head << work << "uncommitted-unstaged" << "-b"
                                              << "plus" << QByteArray("}\na\n}\n}\nc\n}\n") << work;
        // Discarding +A removes A from the work file and keeps its other edits.
        QTest::newRow("discard an added line") << head << head << work << "uncommitted-unstaged" << "+A"
                                               << "discard" << head << QByteArray("}\na\n}\n}\nc\nC\n}\n");
        // Discarding -b puts b back into the work file among the other edits.
        QTest::newRow("discard a removed line") << head << head << work << "uncommitted-unstaged" << "-b"
                                                << "discard" << head << QByteArray("}\nA\na\n}\nb\n}\nc\nC\n}\n");
        // Here the index already holds the work text, so unstaging +C takes C out of the index
        // alone.
        QTest::newRow("unstage an added line") << head << work << work << "uncommitted-staged" << "+C"
                                               << "minus" << QByteArray("}\nA\na\n}\n}\nc\n}\n") << work;
        // Unstaging -b puts b back into the index only.
        QTest::newRow("unstage a removed line") << head << work << work << "uncommitted-staged" << "-b"
                                                << "minus" << QByteArray("}\nA\na\n}\nb\n}\nc\nC\n}\n") << work;
        // Neither file ends with a line feed, so the hunk carries git's no-newline marker rows.
        const QByteArray noEnd = "x\ny\nz";
        // Staging only -y removes y. z stays last without a line feed, and Y and w stay out of the
        // index.
        QTest::newRow("stage the last line without newline")
            << noEnd << noEnd << QByteArray("x\nY\nz\nw") << "uncommitted-unstaged" << "-y"
            << "plus" << QByteArray("x\nz") << QByteArray("x\nY\nz\nw");
        // Discarding +Y, which sits before the last line, must return the work file to the
        // committed text exactly.
        QTest::newRow("discard an added line before the end")
            << noEnd << noEnd << QByteArray("x\nY\ny\nz") << "uncommitted-unstaged" << "+Y"
            << "discard" << noEnd << noEnd;
    }
    void oneLineAmongSeveral()
    {
        // Every row uses a single clicked line, so the button name always ends in ;1.
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, index);
        QFETCH(QByteArray, work);
        QFETCH(QString, mode);
        QFETCH(QString, line);
        QFETCH(QString, action);
        QFETCH(QByteArray, wantIndex);
        QFETCH(QByteArray, wantWork);

        Repo repo;
        repo.commitFile("f.c", head, "base");
        // The index is written and staged before the work text is written, so the unstaged diff is
        // work against index and the staged diff is index against head.
        repo.write("f.c", index);
        repo.git({"add", "--", "f.c"});
        repo.write("f.c", work);
        Pane p(repo.path());
        p.w.addDiff(mode, diffOf(repo, "f.c", mode.contains("-staged")));
        const int row = rowOf(p.w, line);
        // A row number above 0 proves the line was found and is not the title at row 0.
        QVERIFY2(row > 0, qPrintable(line));
        clickRow(p.w, row);
        // Built from the clicked item's line number, e.g. plus;7;1 for a line numbered 7.
        QString name = action + ";" + QString::number(p.w.items.at(row)->lineNo) + ";1";
        QVERIFY2(press(p.w, p.git, name), qPrintable(name));
        QVERIFY(p.idle());
        QCOMPARE(repo.git({"show", ":f.c"}).toUtf8(), wantIndex);
        QCOMPARE(readFile(repo.path() + "/f.c"), wantWork);
        // No warning means the git layer accepted the one-line patch rather than refusing it.
        QVERIFY(!caught->contains("[warning]"));
    }

    // Discard takes edits that live only in the work file: it asks first, names
    // the file and the lines lost, and only its own button goes on.
    void discardAsksFirst_data()
    {
        QTest::addColumn<bool>("hunk");
        QTest::addColumn<int>("answer"); // 0 Cancel, 1 Discard, 2 Return, 3 Escape
        // Each of the four answers is tried for a line discard and for a hunk discard, giving
        // eight rows.
        for (bool hunk : {false, true}) {
            const QString of = hunk ? "hunk " : "line ";
            QTest::newRow(qPrintable(of + "cancelled")) << hunk << 0;
            QTest::newRow(qPrintable(of + "confirmed")) << hunk << 1;
            QTest::newRow(qPrintable(of + "Return")) << hunk << 2;
            QTest::newRow(qPrintable(of + "Escape")) << hunk << 3;
        }
    }
    void discardAsksFirst()
    {
        QFETCH(bool, hunk);
        QFETCH(int, answer);
        // exampleRepo changes only the work file, so the index keeps the committed text in every
        // row.
        Repo repo;
        exampleRepo(repo);
        const QByteArray edited = readFile(repo.path() + "/f.txt");
        Pane p(repo.path());
        p.w.addDiff("uncommitted-unstaged", diffOf(repo, "f.txt", false));
        if (!hunk)
            clickRow(p.w, rowOf(p.w, "+d"));
        QAbstractButton *b = hunkButton(&p.w, hunk ? "discardBlock;5;7" : "discard;8;1");
        QVERIFY(b);
        b->click();
        // Events are processed so that anything the click queued would show. With the question
        // open, nothing must have gone to git.
        QCoreApplication::processEvents();
        QVERIFY(p.git.isIdle());
        QVERIFY(p.git.requests.isEmpty());
        QMessageBox *box = lossQuestion("Discard");
        QVERIFY(box);
        // The question names the file, shows the +d line and counts one changed line.
        QVERIFY2(box->text().contains("f.txt") && box->text().contains("+d") && box->text().contains("1 changed line"),
                 qPrintable(box->text()));
        // The default button rejects, so Return cancels just as Escape does; only answer 1
        // discards.
        QCOMPARE(box->buttonRole(box->defaultButton()), QMessageBox::RejectRole);
        if (answer <= 1) {
            QVERIFY(answerLossQuestion("Discard", answer == 1));
        } else {
            QTest::keyClick(box, answer == 2 ? Qt::Key_Return : Qt::Key_Escape);
            QCoreApplication::processEvents();
        }
        // Waits up to 30 seconds for the box to close whichever way it was answered.
        QTRY_VERIFY_WITH_TIMEOUT(!lossQuestion("Discard"), 30000);
        QVERIFY(p.idle());
        // Only a confirmed discard removes d. Cancel, Return and Escape leave the edited bytes in
        // place.
        QCOMPARE(readFile(repo.path() + "/f.txt"), answer == 1 ? QByteArray("1\n2\n3\n4\na\nb\nc\ne\nf\ng\nh\ni\n") : edited);
        // A discard never touches the index, whatever the answer.
        QCOMPARE(repo.git({"show", ":f.txt"}), QString("1\n2\n3\n4\na\nb\nc\ne\nf\ng\nh\ni\n"));
    }

    // Lines chosen with gaps between them (Ctrl-click) are all taken: the index
    // gets exactly what git makes of those lines alone.
    void gapSelectionTakesEveryChosenLine_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("action");
        QTest::newRow("stage") << "uncommitted-unstaged" << "plus";
        QTest::newRow("unstage") << "uncommitted-staged" << "minus";
        QTest::newRow("discard") << "uncommitted-unstaged" << "discard";
    }
    void gapSelectionTakesEveryChosenLine()
    {
        QFETCH(QString, mode);
        QFETCH(QString, action);
        const bool staged = mode.contains("-staged");
        Repo repo;
        const QByteArray head = "1\n2\n3\n4\n5\n6\n";
        const QByteArray work = "1\nA\n2\n3\nC\n4\n5\n6\nB\n";
        repo.commitFile("f.txt", head, "base");
        repo.write("f.txt", work);
        if (staged)
            repo.git({"add", "--", "f.txt"});
        Pane p(repo.path());
        const QString diff = diffOf(repo, "f.txt", staged);
        const QList<Hunk> hunks = hunksOf(diff);
        QCOMPARE(hunks.size(), 1);
        p.w.addDiff(mode, diff);
        p.w.activateWindow();
        // The clicks below, including the one with Ctrl held, are sent only once the window is
        // active.
        QVERIFY(QTest::qWaitForWindowActive(&p.w));
        const int a = rowOf(p.w, "+A");
        const int b = rowOf(p.w, "+B");
        // A click on A, then a Ctrl-click on B, leaves C unselected between them.
        clickRow(p.w, a);
        clickRow(p.w, b, Qt::ControlModifier);
        // What is highlighted is what is marked.
        QList<int> highlighted;
        // The view's selected rows must be exactly A and B, and the model must mark exactly two
        // items.
        for (const QModelIndex &index : p.w.view->selectionModel()->selectedRows())
            highlighted << index.row();
        std::sort(highlighted.begin(), highlighted.end());
        QCOMPARE(highlighted, QList<int>({a, b}));
        QCOMPARE(marks(p.w).count('F') + marks(p.w).count('x'), 2);
        // One flag per hunk row, set only for +A and +B, as the model's choice.
        QList<bool> chosen;
        for (const QString &row : hunks.first().rows)
            chosen << (row == "+A" || row == "+B");
        // Only staging applies the chosen lines forward. Unstaging and discarding take them back
        // out.
        const bool forward = action == "plus";
        QByteArray want;
        // Stage adds A and B to head, giving 1 A 2 3 4 5 6 B. Unstage and discard remove them from
        // the work text, giving 1 2 3 C 4 5 6.
        QVERIFY(applyChosen(staged || action == "discard" ? work : head, hunks.first().header, hunks.first().rows,
                            chosen, forward, &want));
        // Pressed by the mouse, as the user does: the button must not take the chosen lines away.
        QAbstractButton *button = hunkButton(&p.w, action + ";" + QString::number(p.w.items.at(a)->lineNo) + ";2");
        // The button sits on A's row and counts two chosen lines.
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        if (action == "discard")
            QVERIFY(answerLossQuestion("Discard", true));
        QVERIFY(p.idle());
        QVERIFY2(!caught->contains("[warning]"), qPrintable(caught->texts.join("\n")));
        // A discard changes the work file and keeps the index at head. Stage and unstage change
        // the index and keep the work file.
        if (action == "discard") {
            QCOMPARE(readFile(repo.path() + "/f.txt"), want);
            QCOMPARE(repo.git({"show", ":f.txt"}).toUtf8(), head);
        } else {
            QCOMPARE(repo.git({"show", ":f.txt"}).toUtf8(), want);
            QCOMPARE(readFile(repo.path() + "/f.txt"), work);
        }
        // Forward: A and B are in and C is out. Backward: C stays while A and B are gone.
        QVERIFY(want.contains(forward ? "A\n" : "C\n") && (forward ? want.contains("B\n") && !want.contains("C\n")
                                                                     : !want.contains("A\n") && !want.contains("B\n")));
    }

    void discardRefusesAStaleDiff()
    {
        Repo repo;
        repo.commitFile("f.txt", "a\nb\nc\n", "base");
        repo.write("f.txt", "a\nX\nb\nc\n");
        Pane p(repo.path());
        p.w.addDiff("uncommitted-unstaged", diffOf(repo, "f.txt", false));
        // The file changes after its diff was shown.
        repo.write("f.txt", "a\nY\nb\nc\n");
        clickRow(p.w, rowOf(p.w, "+X"));
        QVERIFY(press(p.w, p.git, "discard;2;1"));
        QVERIFY(p.idle());
        QCOMPARE(readFile(repo.path() + "/f.txt"), QByteArray("a\nY\nb\nc\n"));
        // The line discard is refused with a warning, and the file keeps Y.
        QVERIFY(caught->contains("[warning] Nothing done for f.txt: its changes are no longer those shown"));

        // So does a whole-hunk discard.
        QVERIFY(press(p.w, p.git, "discardBlock;1;4"));
        QVERIFY(p.idle());
        QCOMPARE(readFile(repo.path() + "/f.txt"), QByteArray("a\nY\nb\nc\n"));
    }

    void discardRefusesALink()
    {
        Repo repo;
        repo.write("a.txt", "a\n");
        repo.write("b.txt", "b\n");
        // l is committed as a link to a.txt, then replaced by a link to b.txt, so its diff shows
        // the link target changing: two rows.
        QVERIFY(QFile::link("a.txt", repo.path() + "/l"));
        repo.git({"add", "--", "."});
        repo.git({"commit", "-q", "-m", "base"});
        QFile::remove(repo.path() + "/l");
        QVERIFY(QFile::link("b.txt", repo.path() + "/l"));
        Pane p(repo.path());
        p.w.addDiff("uncommitted-unstaged", diffOf(repo, "l", false));
        // The hunk discard is refused with a warning naming l.
        QVERIFY(press(p.w, p.git, "discardBlock;1;2"));
        QVERIFY(p.idle());
        QVERIFY(caught->contains("[warning] Discard refused for l"));
        // The link still points at b.txt, and neither file it pointed at was written through it.
        QCOMPARE(QFileInfo(repo.path() + "/l").symLinkTarget(), repo.path() + "/b.txt");
        QCOMPARE(readFile(repo.path() + "/a.txt"), QByteArray("a\n"));
        QCOMPARE(readFile(repo.path() + "/b.txt"), QByteArray("b\n"));
    }

    void refusedChoiceSendsNothing_data()
    {
        // Per row: the committed and work texts, the rows to select (first and last), and the
        // action.
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("work");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("action");
        // Context lines only: nothing to stage.
        QTest::newRow("context only") << QByteArray("a\nb\nc\n") << QByteArray("a\nB\nb\nc\n")
                                      << QStringList({" b", " c"}) << "plus";
        // Adding c alone would need b's line feed, which is the change of the last line.
        QTest::newRow("needs the last line's change") << QByteArray("a\nb") << QByteArray("a\nb\nc\n")
                                                      << QStringList({"+c"}) << "plus";
    }
    void refusedChoiceSendsNothing()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, work);
        QFETCH(QStringList, rows);
        QFETCH(QString, action);
        Repo repo;
        repo.commitFile("f.txt", head, "base");
        repo.write("f.txt", work);
        Pane p(repo.path());
        p.w.addDiff("uncommitted-unstaged", diffOf(repo, "f.txt", false));
        const int first = rowOf(p.w, rows.first());
        QVERIFY(first > 0);
        // A shift-click on the last row extends the selection when two rows are given; the count
        // in the name is the number of rows given.
        clickRow(p.w, first);
        if (rows.size() > 1)
            clickRow(p.w, rowOf(p.w, rows.last()), Qt::ShiftModifier);
        const QString name = action + ";" + QString::number(p.w.items.at(first)->lineNo) + ";" +
                             QString::number(rows.size());
        QAbstractButton *b = hunkButton(&p.w, name);
        QVERIFY2(b, qPrintable(name));
        // Pressed directly. No loss question follows, because the choice is refused before any
        // request is made.
        b->click();
        QVERIFY(p.git.isIdle());
        // Nothing reached git: no request is queued, only a warning naming f.txt is logged, and
        // index and work file are unchanged.
        QVERIFY(p.git.requests.isEmpty());
        QVERIFY(caught->contains("[warning] Nothing done for f.txt: "));
        QCOMPARE(repo.git({"show", ":f.txt"}).toUtf8(), head);
        QCOMPARE(readFile(repo.path() + "/f.txt"), work);
    }

    void unstageFromAStagedNewFile()
    {
        Repo repo;
        repo.commitFile("seed.txt", "seed\n", "seed");
        repo.write("new.txt", "n1\nn2\nn3\n");
        // new.txt exists only in the index, so its staged diff is one hunk adding n1, n2 and n3.
        repo.git({"add", "--", "new.txt"});
        Pane p(repo.path());
        p.w.addDiff("uncommitted-staged", diffOf(repo, "new.txt", true));
        QCOMPARE(p.w.fileLabel->text(), QString("new.txt"));
        clickRow(p.w, rowOf(p.w, "+n2"));
        QVERIFY(press(p.w, p.git, "minus;2;1"));
        QVERIFY(p.idle());
        QCOMPARE(repo.git({"show", ":new.txt"}), QString("n1\nn3\n"));

        // The whole hunk of the refreshed diff takes the file out of the index; the work file stays.
        p.w.addDiff("uncommitted-staged", diffOf(repo, "new.txt", true));
        QVERIFY(press(p.w, p.git, "minusBlock;1;2"));
        QVERIFY(p.idle());
        // With the whole hunk unstaged, git reports no staged names at all, while the work file
        // keeps all three lines.
        QVERIFY(repo.git({"diff", "--cached", "--name-only"}).isEmpty());
        QCOMPARE(readFile(repo.path() + "/new.txt"), QByteArray("n1\nn2\nn3\n"));
    }

    // A context line may hold the words of git's no-newline marker.
    void contextLineWithMarkerWords()
    {
        Repo repo;
        // The middle line reads like git's no-newline marker but is ordinary text. A real marker
        // row starts with a backslash.
        repo.commitFile("f.txt", "a\nNo newline at end of file\nb\n", "base");
        repo.write("f.txt", "a\nNo newline at end of file\nB\n");
        Pane p(repo.path());
        p.w.addDiff("uncommitted-unstaged", diffOf(repo, "f.txt", false));
        QCOMPARE(p.w.items.size(), 5);
        QCOMPARE(p.w.items.at(0)->count, 4);
        QCOMPARE(p.w.items.at(4)->lineNo, 3);
        clickRow(p.w, rowOf(p.w, "+B"));
        QVERIFY(press(p.w, p.git, "discard;3;1"));
        QVERIFY(p.idle());
        // Discarding only +B drops B without bringing b back, and the marker-words line survives
        // as context.
        QCOMPARE(readFile(repo.path() + "/f.txt"), QByteArray("a\nNo newline at end of file\n"));
    }

    // Random files, edits and choices through clicks; index and work file must
    // come out exactly as the model says.
    // A long file of many hunks: a line pair, one added line or a whole hunk
    // staged (or unstaged) from far down, found there by the click that scrolls
    // to it, gives the index that git's own hunk applied by git apply gives (a
    // lone added line: the model of what git alone makes of that choice).
    void farDownALongFile_data()
    {
        // Per row: what is chosen (a pair, a lone added line or the whole hunk), the diff side and
        // the number of hunks.
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("staged");
        QTest::addColumn<int>("hunks");
        QTest::newRow("line pair staged") << "pair" << false << 150;
        QTest::newRow("added line staged") << "added" << false << 150;
        QTest::newRow("hunk staged") << "hunk" << false << 150;
        QTest::newRow("line pair unstaged") << "pair" << true << 150;
        // A diff read beside the window.
        QTest::newRow("line pair staged, 4000 hunks") << "pair" << false << 4000;
        QTest::newRow("hunk unstaged, 4000 hunks") << "hunk" << true << 4000;
    }
    void farDownALongFile()
    {
        QFETCH(QString, choice);
        QFETCH(bool, staged);
        QFETCH(int, hunks);
        QByteArray base, changed;
        for (int l = 0; l < hunks * 8; ++l) {
            const QByteArray line = "line " + QByteArray::number(l);
            base += line + "\n";
            changed += line + (l % 8 == 4 ? " changed\n" : "\n");
        }
        Repo repo;
        repo.commitFile("long.txt", base, "base");
        repo.write("long.txt", changed);
        if (staged)
            repo.git({"add", "--", "long.txt"});
        const QString diff = diffOf(repo, "long.txt", staged);
        const QList<Hunk> all = hunksOf(diff);
        QCOMPARE(all.size(), hunks);
        // The third hunk from the end, far below the first screen.
        const int target = hunks - 3;
        const Hunk &hunk = all.at(target);

        // git's own: that hunk alone, under the file's header, applied by git apply in a copy.
        QByteArray want;
        if (choice == "added") {
            // For a lone added line the model gives the result: only the + row applied forward to
            // base, so the old line stays and the new one follows it.
            QList<bool> chosen;
            for (const QString &row : hunk.rows)
                chosen << row.startsWith('+');
            QVERIFY(applyChosen(base, hunk.header, hunk.rows, chosen, true, &want));
        } else {
            QTemporaryDir other;
            const QString copy = other.path() + "/copy";
            // A copy made with cp -a, so git apply changes only the copy's index.
            run(other.path(), {"cp", "-a", repo.path(), copy}, false);
            const QStringList args = staged ? QStringList{"diff", "--cached", "--", "long.txt"}
                                            : QStringList{"diff", "--", "long.txt"};
            // The first four lines of git's diff output are the file header (diff --git, index,
            // ---, +++). The chosen hunk follows them as its own patch.
            const QStringList fileHeader = run(copy, args).split('\n').mid(0, 4);
            const QByteArray patch = (fileHeader + QStringList{hunk.header} + hunk.rows).join('\n').toUtf8() + "\n";
            int code = -1;
            // Applied to the index only, reversed on the staged side so the hunk comes out.
            run(copy, staged ? QStringList{"apply", "--cached", "--reverse"} : QStringList{"apply", "--cached"}, true,
                &code, patch);
            QCOMPARE(code, 0);
            want = gitBytes(copy, {"show", ":long.txt"});
        }
        // Staging one hunk puts exactly one changed line in the index. Unstaging one from fully
        // staged changes leaves hunks - 1 of them.
        QCOMPARE(want.count(" changed"), staged ? hunks - 1 : 1);

        Pane p(repo.path());
        // The file name is passed explicitly here, and loading may take up to 60 seconds for 4000
        // hunks.
        p.w.addDiff(staged ? "uncommitted-staged" : "uncommitted-unstaged", diff, "long.txt");
        QTRY_VERIFY_WITH_TIMEOUT(!p.w.isLoading(), 60000);
        // Laid out, as the user sees it before a click.
        QTRY_VERIFY(p.w.view->verticalScrollBar()->maximum() > 0);
        int header = -1;
        // h counts title rows from -1, so header becomes the row of the target-th title.
        for (int r = 0, h = -1; r < p.w.items.size() && header < 0; ++r)
            if (p.w.items.at(r)->type == HunkType::Title && ++h == target)
                header = r;
        QVERIFY(header > 0);
        const QString action = staged ? "minus" : "plus";
        QString name;
        if (choice == "hunk") {
            // Far out of sight, the hunk has no buttons yet; scrolled to, it has its own.
            QVERIFY(!hunkButton(&p.w, action + "Block;" + QString::number(p.w.items.at(header)->lineNo + 1) + ";8"));
            p.w.view->scrollTo(p.w.model->index(header, 1));
            // The block name is the title's line number plus one, with 8 rows.
            name = action + "Block;" + QString::number(p.w.items.at(header)->lineNo + 1) + ";8";
        } else {
            // The removed line of the target hunk is searched from its title down. Its added
            // partner is the next row.
            const int removed = rowOf(p.w, "-line " + QString::number(8 * target + 4), header);
            const int added = removed + 1;
            QCOMPARE(p.w.items.at(added)->type, HunkType::Added);
            if (choice == "pair") {
                clickRow(p.w, removed);
                clickRow(p.w, added, Qt::ShiftModifier);
                // A shift-click on the added row selects the pair, named from the removed row's
                // line number with count 2.
                name = action + ";" + QString::number(p.w.items.at(removed)->lineNo) + ";2";
            } else {
                clickRow(p.w, added);
                name = action + ";" + QString::number(p.w.items.at(added)->lineNo) + ";1";
            }
        }
        QVERIFY2(press(p.w, p.git, name), qPrintable(name));
        QVERIFY(p.idle());
        QVERIFY2(!caught->contains("[warning]"), qPrintable(caught->texts.join("\n")));
        // The index must equal git's own result, and the work file must keep all its changes.
        QCOMPARE(gitBytes(repo.path(), {"show", ":long.txt"}), want);
        QCOMPARE(readFile(repo.path() + "/long.txt"), changed);
    }

    void randomRoundTrip()
    {
        // A fixed seed makes every run play the same 45 rounds.
        QRandomGenerator rng(61216);
        // Latin-1 words among them: their bytes must come back unchanged.
        const QList<QByteArray> words{"}", "{", "", "int x;", "return 0;", "a", "b", "caf\xe9", "\xfc\xe8r"};
        // One repository and one pane serve every round; each round commits a new base before
        // editing.
        Repo repo;
        Pane p(repo.path());
        int changed = 0, refused = 0, crlfRounds = 0, doubleClicks = 0;
        // Under core.autocrlf the work file holds CRLF while the index and the diff hold LF.
        auto toCrlf = [](QByteArray text) { return text.replace("\n", "\r\n"); };
        for (int round = 0; round < 45; ++round) {
            QList<QByteArray> base;
            // 1 to 21 lines, drawn from the words, with a third of them suffixed by their
            // position.
            const int n = rng.bounded(1, 22);
            for (int i = 0; i < n; ++i)
                base << words[rng.bounded(int(words.size()))] + (rng.bounded(3) == 0 ? QByteArray::number(i) : "");
            QList<QByteArray> edited = base;
            // 1 to 4 edits: an insert, a removal or a replacement at a random place. An empty list
            // always gets an insert.
            for (int e = rng.bounded(1, 5); e > 0; --e) {
                const int at = rng.bounded(int(edited.size()) + 1);
                const int op = rng.bounded(3);
                if (op == 0 || edited.isEmpty())
                    edited.insert(at, "new" + QByteArray::number(e));
                else if (op == 1 && at < edited.size())
                    edited.removeAt(at);
                else if (at < edited.size())
                    edited[at] = "changed" + QByteArray::number(e);
            }
            // Each text ends with a line feed three times in four, so rounds without a final line
            // feed also occur.
            QByteArray baseText = base.join('\n') + (rng.bounded(4) ? "\n" : "");
            QByteArray editText = edited.join('\n') + (rng.bounded(4) ? "\n" : "");
            // A text of a single line feed is made empty.
            if (editText == "\n")
                editText.clear();
            // Ensures the two texts differ, so git always shows at least one hunk.
            if (baseText == editText)
                editText += "tail\n";
            const int kind = rng.bounded(3); // 0 stage, 1 discard, 2 unstage
            // About one round in four runs under core.autocrlf.
            const bool crlf = rng.bounded(4) == 0;
            crlfRounds += crlf;
            auto work = [&](const QByteArray &text) { return crlf ? toCrlf(text) : text; };
            repo.git({"config", "core.autocrlf", crlf ? "true" : "false"});
            repo.write("r.c", work(baseText));
            repo.git({"add", "--", "r.c"});
            // --allow-empty lets the commit go through even when the new base equals the last
            // round's committed text.
            repo.git({"commit", "-q", "--allow-empty", "-m", "round"});
            repo.write("r.c", work(editText));
            if (kind == 2)
                repo.git({"add", "--", "r.c"});

            const bool staged = kind == 2;
            // Unstage rounds read the staged diff, and the other rounds the unstaged one.
            const QString diff = diffOf(repo, "r.c", staged);
            const QList<Hunk> hunks = hunksOf(diff);
            QVERIFY(!hunks.isEmpty());
            p.w.addDiff(staged ? "uncommitted-staged" : "uncommitted-unstaged", diff);

            // A random hunk; its whole or a random stretch of its rows.
            const int h = rng.bounded(int(hunks.size()));
            // Title rows in table order. The h-th of them starts hunk h, which ends at the next
            // title or at the end of the items.
            QList<int> headerRows;
            for (int r = 0; r < p.w.items.size(); ++r)
                if (p.w.items.at(r)->type == HunkType::Title)
                    headerRows << r;
            const int top = headerRows.at(h);
            const int end = h + 1 < headerRows.size() ? headerRows.at(h + 1) : int(p.w.items.size());
            const bool whole = rng.bounded(4) == 0;
            // from is a random row inside the hunk, and to is a random row from there to the
            // hunk's end.
            const int from = top + 1 + rng.bounded(end - top - 1);
            const int to = from + rng.bounded(end - from);
            QString name;
            const QString action = kind == 0 ? "plus" : kind == 1 ? "discard" : "minus";
            if (whole) {
                // A whole-hunk press is named from the title's line number plus one and the
                // title's row count.
                name = action + "Block;" + QString::number(p.w.items.at(top)->lineNo + 1) + ";" +
                       QString::number(p.w.items.at(top)->count);
            } else {
                clickRow(p.w, from);
                if (to > from)
                    clickRow(p.w, to, Qt::ShiftModifier);
                name = action + ";" + QString::number(p.w.items.at(from)->lineNo) + ";" +
                       QString::number(to - from + 1);
            }

            // The model's choice: table rows from..to of hunk h (markers are no rows).
            QList<bool> chosen;
            // Marker rows starting with a backslash are hunk rows with no table row. They are
            // never chosen and do not advance tableRow.
            int tableRow = top;
            for (const QString &row : hunks.at(h).rows) {
                if (row.startsWith('\\')) {
                    chosen << false;
                    continue;
                }
                ++tableRow;
                chosen << (whole || (tableRow >= from && tableRow <= to));
            }
            const QByteArray &headText = baseText;
            // Stage applies the choice forward to the committed text. Unstage reverses it on the
            // staged text, and discard reverses it on the work text (both editText).
            const QByteArray target = staged ? editText : (kind == 0 ? headText : editText);
            QByteArray want;
            // True only if a chosen row is an addition or a removal. Context-only choices must be
            // refused.
            bool anyChange = false;
            for (int i = 0; i < chosen.size(); ++i)
                anyChange = anyChange || (chosen.at(i) && !hunks.at(h).rows.at(i).startsWith(' '));
            // The model must apply and must change something. Otherwise the press must log a
            // warning and change nothing.
            const bool valid = applyChosen(target, hunks.at(h).header, hunks.at(h).rows, chosen, kind == 0, &want) &&
                               anyChange;

            caught->clear();
            QAbstractButton *b = hunkButton(&p.w, name);
            QVERIFY2(b, qPrintable(QString("round %1: %2").arg(round).arg(name)));
            // A double click: the second press meets a hunk git no longer shows.
            const bool twice = valid && rng.bounded(4) == 0;
            // Double clicks happen in about one valid round in four.
            doubleClicks += twice;
            b->click();
            if (twice)
                b->click();
            // Each click of a valid discard raises its own loss question, which is confirmed.
            if (kind == 1 && valid)
                for (int asked = 0; asked < (twice ? 2 : 1); ++asked)
                    QVERIFY2(answerLossQuestion("Discard", true), qPrintable(name));
            QVERIFY(p.idle());
            const QByteArray index = gitBytes(repo.path(), {"show", ":r.c"});
            const QByteArray workFile = readFile(repo.path() + "/r.c");
            const QString where = QString("round %1, %2, %3 -> %4").arg(round).arg(name, QString(baseText).replace('\n', '|'),
                                                                          QString(editText).replace('\n', '|'));
            if (!valid) {
                ++refused;
                QVERIFY2(caught->contains("[warning]"), qPrintable(where));
                // A refused round keeps the index as it was (edited text if staged, committed text
                // otherwise) and the work file in its CRLF or LF form.
                QCOMPARE(index, staged ? editText : headText);
                QCOMPARE(workFile, work(editText));
                continue;
            }
            ++changed;
            const QString said = caught->texts.join("\n");
            // After a double click the second press meets a stale hunk and reports it. A single
            // press must log no warning.
            if (twice)
                QVERIFY2(said.contains("[warning] Nothing done for r.c: its changes are no longer those shown"),
                         qPrintable(where + said));
            else
                QVERIFY2(!said.contains("[warning]"), qPrintable(where + said));
            // A discard leaves the index at head and writes the model's result in the work file's
            // line-ending form. Stage and unstage are the other way round.
            if (kind == 1) {
                QVERIFY2(index == headText, qPrintable(where));
                QVERIFY2(workFile == work(want), qPrintable(where + "\nwork: " + workFile + "\nwant: " + want));
            } else {
                QVERIFY2(index == want, qPrintable(where + "\nindex: " + index + "\nwant: " + want));
                QVERIFY2(workFile == work(editText), qPrintable(where));
            }
        }
        // The per-round counts are printed, and the checks that follow require each path to have
        // been taken often enough to matter.
        qInfo("%d rounds changed the file, %d were refused, %d CRLF, %d double clicks", changed, refused, crlfRounds,
              doubleClicks);
        QVERIFY(changed > 25);
        QVERIFY(refused > 0);
        QVERIFY(crlfRounds > 5);
        QVERIFY(doubleClicks > 3);
    }
};

// Runs the private slots in order, calling init before each and initTestCase and cleanupTestCase
// around them all.
QTEST_MAIN(TstStagingPane)
#include "tst_stagingpane.moc"
