// The window and its dialogs as a screen reader finds them, walked through
// Qt's accessibility interface on the real widgets: every control a role and
// a name that says what it is and what it acts on; the hunk and line buttons
// children of the diff; a file chosen by a reader shows its diff.
#include "apparenceDialog.h"
#include "cloneRepoDialog.h"
#include "commitChanges.h"
#include "commitLayout.h"
#include "fileModel.h"
#include "fileView.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "graphView.h"
#include "hunkItem.h"
#include "hunkModel.h"
#include "hunkView.h"
#include "hunkWidget.h"
#include "mainwindow.h"
#include "mergeDialog.h"
#include "newBranchDialog.h"
#include "newRepoDialog.h"
#include "newSubmoduleDialog.h"
#include "newTagDialog.h"
#include "removeBranchDialog.h"
#include "repoTab.h"
#include "testSupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QButtonGroup>
#include <QComboBox>
#include <QSpinBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest>

using namespace TestSupport;

namespace {

// Roles a reader stops on as controls: each needs a name.
bool isControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::List:
    case QAccessible::PageTabList:
    case QAccessible::PageTab:
    case QAccessible::Slider:
    case QAccessible::ProgressBar:
        return true;
    default:
        return false;
    }
}

bool isCell(QAccessible::Role role)
{
    return role == QAccessible::Cell || role == QAccessible::TreeItem || role == QAccessible::ListItem ||
           role == QAccessible::RowHeader || role == QAccessible::ColumnHeader;
}

// What a reader meets below iface, cells left out (they are read as their
// table's rows), each with the path of roles it is found by.
void walk(QAccessibleInterface *iface, QList<QAccessibleInterface *> *found, int depth = 0)
{
    if (!iface || depth > 30 || iface->state().invisible)
        return;
    found->append(iface);
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        if (child && !isCell(child->role()))
            walk(child, found, depth + 1);
    }
}

QString describe(QAccessibleInterface *iface)
{
    QObject *object = iface->object();
    return QString("role %1: %2 %3")
        .arg(int(iface->role()))
        .arg(object ? object->metaObject()->className() : "-", object ? object->objectName() : QString());
}

// Controls shown below root that have no role or no name.
QStringList unnamedControls(QObject *root)
{
    QList<QAccessibleInterface *> found;
    walk(QAccessible::queryAccessibleInterface(root), &found);
    QStringList unnamed;
    for (QAccessibleInterface *iface : std::as_const(found))
        if (isControl(iface->role()) && iface->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << describe(iface);
    return unnamed;
}

QAccessibleInterface *of(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// What a reader says a field is: the label that names it (a label made its
// buddy, or the box it stands in), else its own name; and its description.
// A combo box's own name is its chosen entry.
QString heardAs(QObject *field)
{
    QAccessibleInterface *iface = of(field);
    const auto labels = iface->relations(QAccessible::Label);
    QString heard = labels.isEmpty() ? iface->text(QAccessible::Name) : labels.first().first->text(QAccessible::Name);
    if (!iface->text(QAccessible::Description).isEmpty())
        heard += " " + iface->text(QAccessible::Description);
    return heard;
}

// The cell of a tree or table whose name is name, as a reader finds it among the children.
QAccessibleInterface *cellNamed(QObject *view, const QString &name)
{
    QAccessibleInterface *table = of(view);
    for (int i = 0; table && i < table->childCount(); ++i)
        if (QAccessibleInterface *cell = table->child(i); cell && cell->text(QAccessible::Name) == name)
            return cell;
    return nullptr;
}

QStringList cellNames(QObject *view)
{
    QStringList names;
    QAccessibleInterface *table = of(view);
    for (int i = 0; table && i < table->childCount(); ++i)
        if (QAccessibleInterface *cell = table->child(i); cell && isCell(cell->role()) &&
                                                           cell->role() != QAccessible::ColumnHeader)
            names << cell->text(QAccessible::Name);
    return names;
}

// The buttons a reader finds among the children of the diff pane.
QList<QAccessibleInterface *> buttonsOf(HunkWidget *diff)
{
    QList<QAccessibleInterface *> buttons;
    QAccessibleInterface *pane = of(diff);
    for (int i = 0; i < pane->childCount(); ++i)
        if (QAccessibleInterface *child = pane->child(i); child && child->role() == QAccessible::Button)
            buttons << child;
    return buttons;
}

QStringList namesOf(const QList<QAccessibleInterface *> &ifaces)
{
    QStringList names;
    for (QAccessibleInterface *iface : ifaces)
        names << iface->text(QAccessible::Name);
    return names;
}

FileChanges *record(const QString &name, const QString &status, bool staged, const QString &diff)
{
    auto *f = new FileChanges;
    f->filename = name;
    f->status = status;
    f->staged = staged;
    f->diff = diff;
    return f;
}

QString diffOf(const QString &name, const QString &body)
{
    return "--- a/" + name + "\n+++ b/" + name + "\n" + body;
}

// Two hunks: lines 1-4 and 10-13 of the new side.
const char *const twoHunks = "@@ -1,3 +1,4 @@\n a\n-b\n+b1\n+b2\n c\n@@ -9,3 +10,4 @@\n x\n+y\n z\n w\n";

// The pane on a widget of its own, shown.
struct Pane {
    QWidget host;
    CommitLayout *pane = new CommitLayout();
    Pane()
    {
        host.setLayout(pane);
        host.resize(1200, 500);
        host.show();
    }
};

}

class TstAccessible : public QObject {
    Q_OBJECT
    QTemporaryDir work;
    QString startDir;

private slots:
    void initTestCase()
    {
        isolateGit();
        startDir = QDir::currentPath();
        QDir::setCurrent(work.path());
        qputenv("QUILBERN_SETTINGS", (work.path() + "/settings.ini").toUtf8());
        // As when a screen reader runs: the interfaces answer events and queries.
        QAccessible::setActive(true);
    }
    void cleanupTestCase() { QDir::setCurrent(startDir); }

    // The whole window over a repository with staged and unstaged changes,
    // a file's diff shown with its hunk buttons: every control named; the
    // trees, the message box, the history's labels and the diff say what they are.
    void windowControlsAreNamed()
    {
        Repo repo;
        repo.commitFile("README.md", "one\ntwo\nthree\n", "first");
        repo.git({"tag", "v1.0"});
        repo.commitFile("notes.txt", "n\n", "second");
        repo.write("README.md", "one\n2\nthree\n");
        repo.write("staged.txt", "s\n");
        repo.git({"add", "--", "staged.txt"});

        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        GitProcess *git = window.gitProcess;
        CommitLayout *pane = window.commitLayout;
        GraphLayout *graph = window.graphLayout;
        QVERIFY(waitFor([&] { return git->isIdle(); }));
        git->runOpenRepo(repo.path());
        QVERIFY(waitFor([&] { return git->isIdle() && graph->view->model()->rowCount() == 3; }));
        graph->view->selectRow(0);
        QVERIFY(waitFor([&] { return git->isIdle() && !pane->stagedView->isHidden(); }));
        emit pane->filesView->clickedFile("README.md");
        QCOMPARE(pane->hunkWidget->filePath, QString("README.md"));

        QCOMPARE(unnamedControls(&window).join("; "), QString());
        QCOMPARE(of(pane->stagedView)->text(QAccessible::Name), QString("Staged files"));
        QCOMPARE(of(pane->filesView)->text(QAccessible::Name), QString("Unstaged files"));
        QCOMPARE(of(pane->messageEdit)->text(QAccessible::Name), QString("Commit message"));
        QCOMPARE(of(graph->view)->text(QAccessible::Name), QString("History"));
        QTRY_COMPARE(cellNames(pane->stagedView), QStringList{"staged.txt, new"});
        QTRY_COMPARE(cellNames(pane->filesView), QStringList{"README.md, modified"});
        QCOMPARE(namesOf(buttonsOf(pane->hunkWidget)),
                 QStringList({"Discard hunk 1 of README.md (lines 1–3)", "Stage hunk 1 of README.md (lines 1–3)"}));

        // A row's labels and HEAD are read with its subject.
        QVERIFY(cellNamed(graph->view, "HEAD, branch main: second"));
        QVERIFY(cellNamed(graph->view, "tag v1.0: first"));
        QCOMPARE(of(graph->view)->tableInterface()->cellAt(1, 0)->text(QAccessible::Description),
                 QString("HEAD, branch main"));

        // A commit shown: its files are the commit's, not "unstaged".
        graph->view->selectRow(2);
        QVERIFY(waitFor([&] { return git->isIdle() && pane->stagedView->isHidden(); }));
        QCOMPARE(of(pane->filesView)->text(QAccessible::Name), QString("Changed files"));
        QTRY_COMPARE(cellNames(pane->filesView), QStringList{"README.md, new"});
        QCOMPARE(unnamedControls(&window).join("; "), QString());
    }

    // Each dialog's fields are named by their labels (or, without one, by
    // what they hold), and every control has a name.
    void dialogControlsAreNamed_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("fieldNames");
        QTest::newRow("clone") << "clone" << QStringList{"Set folder:", "Set Url:", "Branch:"};
        QTest::newRow("new repository") << "new" << QStringList{"Select folder:"};
        QTest::newRow("apparence") << "apparence"
                                   << QStringList{"Theme:", "Icon size:", "Graph view size:", "Type of graph:",
                                                  "Text diff size:"};
        QTest::newRow("new tag") << "tag" << QStringList{"New Tag:"};
        QTest::newRow("new branch") << "branch" << QStringList{"New Branch name:"};
        QTest::newRow("remove branch") << "remove" << QStringList{"Remove branch:"};
        QTest::newRow("submodule") << "submodule" << QStringList{"Path:", "Url:"};
        QTest::newRow("merge") << "merge" << QStringList{"Branches: Branch to merge", "Branches: Into branch", "Commit:"};
    }
    void dialogControlsAreNamed()
    {
        QFETCH(QString, dialog);
        QFETCH(QStringList, fieldNames);
        std::unique_ptr<QDialog> shown;
        QList<QWidget *> fields;
        if (dialog == "clone") {
            auto *d = new CloneRepoDialog();
            d->setAttribute(Qt::WA_DeleteOnClose, false);
            fields = {d->folderEdit, d->urlEdit, d->branchCombo};
            shown.reset(d);
        } else if (dialog == "new") {
            auto *d = new NewRepoDialog();
            d->setAttribute(Qt::WA_DeleteOnClose, false);
            fields = {d->folderEdit};
            shown.reset(d);
        } else if (dialog == "apparence") {
            auto *d = new ApparenceDialog();
            fields = {d->themeCombo, d->iconSizeSpin, d->graphSizeSpin, d->graphTypeCombo, d->textDiffSizeSpin};
            shown.reset(d);
        } else if (dialog == "tag") {
            auto *d = new NewTagDialog();
            fields = {d->nameEdit};
            shown.reset(d);
        } else if (dialog == "branch") {
            auto *d = new NewBranchDialog({"main"});
            fields = {d->nameEdit};
            shown.reset(d);
        } else if (dialog == "remove") {
            auto *d = new RemoveBranchDialog({"main", "topic"});
            fields = {d->branchList};
            shown.reset(d);
        } else if (dialog == "submodule") {
            auto *d = new NewSubmoduleDialog();
            fields = {d->pathEdit, d->urlEdit};
            shown.reset(d);
        } else {
            auto *d = new MergeDialog({"origin/topic"}, "main", QString());
            fields = {d->sourceList, d->targetList, d->messageEdit};
            shown.reset(d);
        }
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        QStringList names;
        for (QWidget *field : std::as_const(fields))
            names << heardAs(field);
        QCOMPARE(names, fieldNames);
        QCOMPARE(unnamedControls(shown.get()).join("; "), QString());
    }

    // A file's state, which only its colour shows, is part of its name; a
    // file in a folder has its path as description.
    void fileNamesSayTheirState()
    {
        Pane p;
        CommitChanges c;
        c.description = "Uncommited changes";
        c.files = {record("README.md", "M", false, diffOf("README.md", "@@ -1 +1 @@\n-a\n+b\n")),
                   record("src/new.c", "N", false, diffOf("src/new.c", "@@ -0,0 +1 @@\n+x\n")),
                   record("gone.txt", "R", false, diffOf("gone.txt", "@@ -1 +0,0 @@\n-x\n")),
                   record("both.txt", "m", false, QString()),
                   record("moved.txt", "M", false, diffOf("moved.txt", "@@ -1 +1 @@\n-a\n+b\n")),
                   record("staged.txt", "N", true, diffOf("staged.txt", "@@ -0,0 +1 @@\n+s\n"))};
        c.files.at(4)->movedFrom = "old/moved.txt";
        p.pane->displayUncommitted(&c);
        p.pane->filesView->expandAll();
        // The trees lay their rows out on the next pass of the event loop.
        QTRY_COMPARE(cellNames(p.pane->filesView), QStringList({"src, folder", "new.c, new", "README.md, modified",
                                                             "gone.txt, deleted", "both.txt, unmerged",
                                                             "moved.txt, modified, moved from old/moved.txt"}));
        QTRY_COMPARE(cellNames(p.pane->stagedView), QStringList{"staged.txt, new"});
        QCOMPARE(cellNamed(p.pane->filesView, "new.c, new")->text(QAccessible::Description), QString("src/new.c"));
        qDeleteAll(c.files);
    }

    // The hunk and line buttons are children of the diff, each naming what
    // it does to which lines of which file; a hunk's header row reads its
    // lines; the press action of a button runs it.
    void hunkButtonsAreChildrenOfTheDiff_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("hunkButtons");
        QTest::addColumn<QStringList>("lineButtons");
        QTest::newRow("unstaged") << "uncommitted-unstaged"
                                  << QStringList{"Discard hunk 1 of docs/README.md (lines 1–4)",
                                                 "Stage hunk 1 of docs/README.md (lines 1–4)",
                                                 "Discard hunk 2 of docs/README.md (lines 10–13)",
                                                 "Stage hunk 2 of docs/README.md (lines 10–13)"}
                                  << QStringList{"Discard lines 2–3 of docs/README.md",
                                                 "Stage lines 2–3 of docs/README.md"};
        QTest::newRow("staged") << "uncommitted-staged"
                                << QStringList{"Unstage hunk 1 of docs/README.md (lines 1–4)",
                                               "Unstage hunk 2 of docs/README.md (lines 10–13)"}
                                << QStringList{"Unstage lines 2–3 of docs/README.md"};
    }
    void hunkButtonsAreChildrenOfTheDiff()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, hunkButtons);
        QFETCH(QStringList, lineButtons);
        HunkWidget diff;
        diff.resize(800, 400);
        diff.show();
        QVERIFY(QTest::qWaitForWindowExposed(&diff));
        diff.addDiff(mode, diffOf("docs/README.md", twoHunks));
        QCOMPARE(of(&diff)->text(QAccessible::Name), QString("Diff of docs/README.md"));

        QList<QAccessibleInterface *> buttons = buttonsOf(&diff);
        QCOMPARE(namesOf(buttons), hunkButtons);
        QStringList descriptions;
        for (QAccessibleInterface *button : std::as_const(buttons)) {
            QCOMPARE(button->parent(), of(&diff));
            QCOMPARE(of(&diff)->child(of(&diff)->indexOfChild(button)), button);
            QVERIFY(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
            descriptions << button->text(QAccessible::Description);
        }
        // Each hunk's own description, not one for all.
        QCOMPARE(descriptions.first(), QString("Hunk 1: 2 added, 1 removed, 2 unchanged"));
        QCOMPARE(descriptions.last(), QString("Hunk 2: 1 added, 0 removed, 3 unchanged"));

        // The header rows read where their hunks are.
        QStringList headers;
        for (const QString &name : cellNames(diff.view))
            if (name.startsWith("Modification"))
                headers << name;
        QCOMPARE(headers, QStringList({"Modification, lines 1–4", "Modification, lines 10–13"}));

        // Two lines chosen (b1, b2 of the first hunk): their buttons follow the hunk's.
        diff.view->selectionModel()->select(QItemSelection(diff.model->index(3, 0), diff.model->index(4, 4)),
                                            QItemSelectionModel::ClearAndSelect);
        QStringList lineNames = namesOf(buttonsOf(&diff));
        QCOMPARE(lineNames.mid(hunkButtons.size() / 2, lineButtons.size()), lineButtons);
        QCOMPARE(lineNames.size(), hunkButtons.size() + lineButtons.size());
        QCOMPARE(buttonsOf(&diff).at(hunkButtons.size() / 2)->text(QAccessible::Description),
                 QString("Chosen lines: 2 added, 0 removed"));

        // Pressed through the interface, a button acts as clicked.
        QSignalSpy pressed(diff.buttonGroup, &QButtonGroup::idClicked);
        buttonsOf(&diff).last()->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(pressed.size(), 1);
    }

    // Up and down in the diff put the focus on the line's text, which a
    // reader reads, not on its number.
    void arrowKeysReadTheLine()
    {
        HunkWidget diff;
        diff.resize(800, 400);
        diff.show();
        diff.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&diff));
        diff.addDiff("commit", diffOf("a.txt", twoHunks));
        diff.view->setFocus();
        // From the first line's number, clicked.
        QTest::mouseClick(diff.view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          diff.view->visualRect(diff.model->index(1, 0)).center());
        QCOMPARE(diff.view->currentIndex().row(), 1);
        // Each line read by its text; its kind and number come as its description.
        const QList<QPair<QString, QString>> heard = {
            {"-b", "removed, old line 2"}, {"+b1", "added, line 2"}, {"+b2", "added, line 3"}, {" c", "line 4"}};
        for (const auto &[line, description] : heard) {
            QTest::keyClick(diff.view, Qt::Key_Down);
            QAccessibleInterface *focused = of(diff.view)->focusChild();
            QVERIFY(focused);
            QCOMPARE(focused->text(QAccessible::Name), line);
            QCOMPARE(focused->text(QAccessible::Description), description);
        }
    }

    // A file chosen through the accessibility interface (a reader's toggle
    // on its cell: the selection changes, the current row does not) shows its
    // diff, in either tree and for a commit, and a refresh keeps it shown.
    void fileChosenByReaderShowsItsDiff_data()
    {
        QTest::addColumn<bool>("uncommitted");
        QTest::addColumn<bool>("staged");
        QTest::newRow("unstaged") << true << false;
        QTest::newRow("staged") << true << true;
        QTest::newRow("commit") << false << false;
    }
    void fileChosenByReaderShowsItsDiff()
    {
        QFETCH(bool, uncommitted);
        QFETCH(bool, staged);
        Pane p;
        CommitChanges c;
        c.description = "Uncommited changes";
        c.files = {record("one.txt", "M", staged, diffOf("one.txt", "@@ -1 +1 @@\n-o\n+1\n")),
                   record("two.txt", "M", staged, diffOf("two.txt", "@@ -1 +1 @@\n-t\n+2\n")),
                   record("other.txt", "M", !staged, diffOf("other.txt", "@@ -1 +1 @@\n-x\n+y\n"))};
        FileView *tree = staged ? p.pane->stagedView : p.pane->filesView;
        FileView *otherTree = staged ? p.pane->filesView : p.pane->stagedView;
        if (uncommitted) {
            p.pane->displayUncommitted(&c);
            // The other tree's file chosen first: the reader's choice takes its place.
            QTRY_VERIFY(cellNamed(otherTree, "other.txt, modified"));
            cellNamed(otherTree, "other.txt, modified")->actionInterface()->doAction(
                QAccessibleActionInterface::toggleAction());
            QCOMPARE(p.pane->hunkWidget->filePath, QString("other.txt"));
        } else {
            p.pane->displayCommit(&c);
        }
        QTRY_VERIFY(cellNamed(tree, "two.txt, modified"));
        QAccessibleInterface *cell = cellNamed(tree, "two.txt, modified");
        cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(cell->state().selected);
        QVERIFY(!tree->currentIndex().isValid());
        QCOMPARE(p.pane->hunkWidget->filePath, QString("two.txt"));
        QStringList lines;
        for (HunkItem *item : std::as_const(p.pane->hunkWidget->items))
            lines << item->text;
        QCOMPARE(lines, QStringList({"Modification ", "-t", "+2"}));
        const QString mode = !uncommitted ? "commit" : staged ? "uncommitted-staged" : "uncommitted-unstaged";
        QCOMPARE(p.pane->hunkWidget->mode, mode);
        if (uncommitted) {
            QVERIFY(otherTree->selectionModel()->selectedIndexes().isEmpty());
            QCOMPARE(tree->selectedFiles, QStringList{"two.txt"});
            p.pane->displayUncommitted(&c);
            QCOMPARE(p.pane->hunkWidget->filePath, QString("two.txt"));
            QCOMPARE(p.pane->hunkWidget->items.size(), 3);
        }
        qDeleteAll(c.files);
    }

    // The trees and the history take the focus when a reader asks.
    void viewsTakeTheFocusWhenAsked()
    {
        MainWindow window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(waitFor([&] { return window.gitProcess->isIdle(); }));
        const QList<QWidget *> views = {window.commitLayout->filesView, window.commitLayout->stagedView,
                                        window.graphLayout->view};
        for (QWidget *view : views) {
            window.repoTab->setFocus();
            QAccessibleActionInterface *actions = of(view)->actionInterface();
            QVERIFY2(actions, view->metaObject()->className());
            QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::setFocusAction()));
            actions->doAction(QAccessibleActionInterface::setFocusAction());
            QTRY_VERIFY(view->hasFocus());
            // Still Qt's own rows and cells.
            QVERIFY(of(view)->tableInterface());
        }
    }
};

QTEST_MAIN(TstAccessible)
#include "tst_accessible.moc"
