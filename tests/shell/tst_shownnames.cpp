// A stranger's names (files, branches, tags, folders, authors) in every widget
// that shows one: drawn as exactly their own text, never as markup, with what
// draws nothing or turns the text around made visible, never wider than the
// screen; what the widget acts on is still the name itself.
#include "byteText.h"
#include "commitChanges.h"
#include "commitInfo.h"
#include "commitLayout.h"
#include "contextMenu.h"
#include "elidedLabel.h"
#include "fileItem.h"
#include "fileModel.h"
#include "fileView.h"
#include "gitProcess.h"
#include "graphModel.h"
#include "hunkWidget.h"
#include "mainwindow.h"
#include "menuBar.h"
#include "mergeDialog.h"
#include "removeBranchDialog.h"
#include "removeBranchDialog2.h"
#include "removeTagDialog2.h"
#include "repoTab.h"
#include "shownText.h"
#include "sideLeftLayout.h"
#include "statusBar.h"
#include "testSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTreeView>
#include <QtTest>
#include <memory>

using namespace TestSupport;

namespace {

// What a widget puts before the user's eyes for a name.
struct Shown {
    // Must be non-empty, must contain the expected text unless it carries an ellipsis, and must
    // pass the unseen check.
    QString text;  // the text as drawn (markup and shortcut marks read as the widget reads them)
    // Checked only when filled: it must then contain the first kept characters of the expected
    // text and pass the unseen check too.
    QString whole; // where the whole text can be read when the drawn one is cut (its tooltip), or empty
    // Left as the default QSize when a case sets none; its width and height of -1 always pass the
    // screen-size check.
    QSize size;    // the room it asks for: its dialog's, menu's or window part's size hint
    // Compared with the decoded name only when acts is true, so cases that cannot answer leave
    // both untouched.
    QString acted; // the name an answer of the widget gives on, where it gives one
    bool acts = false;
    // QString::left with a negative count returns the whole string, so -1 makes every prefix check
    // use the full expected text.
    int kept = -1; // the characters the whole text keeps at most (-1: all)
};

// Text as a widget of that format draws it.
QString rendered(const QString &text, Qt::TextFormat format = Qt::AutoText)
{
    // AutoText follows the same Qt::mightBeRichText guess a QLabel makes, so markup a widget would
    // interpret loses its tags here too and then fails the contains check against the literal
    // name.
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument document;
        document.setHtml(text);
        return document.toPlainText();
    }
    return text;
}

// A menu entry's, tab's or button's text as drawn: "&&" is "&", a lone "&" marks a shortcut.
QString withoutMarks(const QString &text)
{
    // A '&' that is not last is dropped and the next character is always kept: "R&&D" gives "R&D",
    // "&Open" gives "Open", and a trailing lone '&' stays.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        out += text.at(i);
    }
    return out;
}

// Tooltips are passed through AutoText rendering because a tooltip that looks like markup is drawn
// as rich text.
QString tipOf(const QWidget *w) { return rendered(w->toolTip()); }

// A menu entry's own tooltip (a menu shows no other), as drawn.
QString tipOf(const QAction *entry)
{
    // QAction reports its text without marks as the tooltip when none was set, so a tooltip equal
    // to that is treated as no tooltip of the entry's own and yields empty.
    const QString tip = entry->toolTip();
    return tip == withoutMarks(entry->text()) ? QString() : rendered(tip);
}

// A label as drawn: an elided one draws its line, a plain one its text.
Shown labelShown(const QLabel *label)
{
    Shown s;
    if (const auto *elided = dynamic_cast<const ElidedLabel *>(label)) {
        // An ElidedLabel without a tooltip still offers its full text as the whole, so the cut
        // line can be checked against it.
        s.text = elided->shownLine();
        s.whole = label->toolTip().isEmpty() ? elided->text() : tipOf(label);
    } else {
        // The label's own text format decides whether its text is read as markup, as the label
        // would draw it.
        s.text = rendered(label->text(), label->textFormat());
        s.whole = tipOf(label);
    }
    return s;
}

// A character that draws nothing, turns the text around, or stands for a byte
// that is not UTF-8 (a line break of a text of several lines aside).
bool unseen(const QString &text, QString *which)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Line breaks are allowed because several cases draw text of more than one line.
        if (c == QLatin1Char('\n'))
            continue;
        const auto cat = c.category();
        // A high surrogate followed by a low one, or a low one preceded by a high one, is a valid
        // pair; only a lone half counts as unseen.
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        // Control characters (tab and carriage return included), format characters and line or
        // paragraph separators are flagged, as is any character ByteText::readable would rewrite.
        if ((cat == QChar::Other_Surrogate && !pair && !(c.isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())) ||
            cat == QChar::Other_Control || cat == QChar::Other_Format || cat == QChar::Separator_Line ||
            cat == QChar::Separator_Paragraph || ByteText::readable(QString(c)) != QString(c)) {
            *which = QString("U+%1 at %2").arg(c.unicode(), 4, 16, QLatin1Char('0')).arg(i);
            return true;
        }
    }
    return false;
}

// Returns the first child button, in findChildren order, whose object name starts with the prefix,
// or null when there is none.
QAbstractButton *buttonStarting(const HunkWidget &w, const QString &prefix)
{
    for (QAbstractButton *b : w.findChildren<QAbstractButton *>())
        if (b->objectName().startsWith(prefix))
            return b;
    return nullptr;
}

// Matches against the raw entry text, shortcut marks included, and returns null when no entry
// matches.
QAction *entryOf(const QMenu *menu, const QString &start)
{
    for (QAction *action : menu->actions())
        if (action->text().startsWith(start))
            return action;
    return nullptr;
}

}

// Feeds each hostile name into each widget that displays names and checks what is drawn, its
// tooltip, its size and the value it emits.
class TstShownNames : public QObject {
    Q_OBJECT
    std::unique_ptr<MessageCatcher> caught;
    // Becomes the current directory and holds the settings file for the whole run.
    QTemporaryDir work;
    QString startDir;

    // Builds a fresh widget for the given key, hands it the name and reads back what it draws; an
    // unknown key returns an empty Shown, which fails the "nothing shown" check.
    static Shown show(const QString &widget, const QString &name)
    {
        Shown s;
        if (widget == "diff file name" || widget == "discard question") {
            GitProcess git;
            HunkWidget w;
            w.setGitProcess(&git);
            w.resize(600, 400);
            w.show();
            // The name is given as the diff's file name, with a one-line change so the widget has
            // a block to show.
            w.addDiff("uncommitted-unstaged", "@@ -1,1 +1,1 @@\n-old\n+new\n", name);
            if (widget == "diff file name") {
                s = labelShown(w.fileLabel);
                s.size = w.minimumSizeHint();
                return s;
            }
            QAbstractButton *discard = buttonStarting(w, "discardBlock");
            // With no discard button, or no question box further on, the empty result fails the
            // "nothing shown" check.
            if (!discard)
                return s;
            discard->click();
            QMessageBox *box = lossQuestion("Discard");
            if (!box)
                return s;
            s.text = rendered(box->text(), box->textFormat());
            // The box's detailed text is where the full name must be readable when the question
            // itself cuts it.
            s.whole = box->detailedText();
            s.size = box->sizeHint();
            // Rejecting answers the question without discarding, and processing events lets the
            // rejection settle while the widget and the git process still exist.
            box->reject();
            QCoreApplication::processEvents();
            return s;
        }
        if (widget == "window: diff" || widget == "window: title") {
            Window w(true);
            w->show();
            if (widget == "window: title") {
                // Only the title is read, so this case keeps the default size and never acts.
                emit w->repoTab->changeTitle("Quilbern - " + name);
                s.text = w->windowTitle();
                return s;
            }
            HunkWidget *diff = w->commitLayout->hunkWidget;
            diff->addDiff("uncommitted-unstaged", "@@ -1,1 +1,1 @@\n-old\n+new\n", name);
            s = labelShown(diff->fileLabel);
            // The whole window's minimum size is measured, so a long file name must not push the
            // main window past the screen.
            s.size = w->minimumSizeHint();
            return s;
        }
        if (widget == "remove branch question" || widget == "remove tag question") {
            std::unique_ptr<QDialog> d;
            QSignalSpy *spy = nullptr;
            if (widget == "remove branch question") {
                auto *dialog = new RemoveBranchDialog2(name);
                // The spy is created before the dialog is shown so the removal emitted by the
                // click is recorded.
                spy = new QSignalSpy(dialog, &RemoveBranchDialog2::removeBranch);
                d.reset(dialog);
            } else {
                auto *dialog = new RemoveTagDialog2(name);
                spy = new QSignalSpy(dialog, &RemoveTagDialog2::removeTag);
                d.reset(dialog);
            }
            // Declared after d, this pointer is destroyed first, so the spy never outlives the
            // dialog it watches.
            std::unique_ptr<QSignalSpy> answers(spy);
            d->show();
            s = labelShown(d->findChild<QLabel *>());
            s.size = d->sizeHint();
            // Only buttons whose text is exactly "Remove" are clicked.
            for (QAbstractButton *b : d->findChildren<QAbstractButton *>())
                if (b->text() == "Remove")
                    b->click();
            s.acts = true;
            // An empty spy yields an empty list and then an invalid variant, so a dialog that
            // emits nothing gives an empty acted name and fails.
            s.acted = answers->value(0).value(0).toString();
            return s;
        }
        if (widget == "remove branch list") {
            RemoveBranchDialog d({name});
            QSignalSpy answers(&d, &RemoveBranchDialog::removeBranch);
            d.show();
            s.text = d.findChild<QComboBox *>()->currentText();
            // The current item's tooltip is the only place the combo box can show a name it cuts.
            s.whole = rendered(d.findChild<QComboBox *>()->currentData(Qt::ToolTipRole).toString());
            s.size = d.sizeHint();
            d.removeButton->click();
            s.acts = true;
            s.acted = answers.value(0).value(0).toString();
            return s;
        }
        if (widget == "merge source") {
            MergeDialog d({name}, "main", name);
            QSignalSpy answers(&d, &MergeDialog::merge);
            d.show();
            const QList<QComboBox *> lists = d.findChildren<QComboBox *>();
            // value(0) yields null when the dialog has no combo box, and every read then falls
            // back to empty text.
            s.text = lists.value(0) ? lists.value(0)->currentText() : QString();
            s.whole = lists.value(0) ? rendered(lists.value(0)->currentData(Qt::ToolTipRole).toString()) : QString();
            s.size = d.sizeHint();
            for (QAbstractButton *b : d.findChildren<QAbstractButton *>())
                if (b->text() == "Merge")
                    b->click();
            s.acts = true;
            s.acted = answers.value(0).value(0).toString();
            return s;
        }
        if (widget == "status bar") {
            StatusBar bar;
            bar.messageInfo("Checked out " + name);
            s.text = rendered(bar.messageLabel->text(), bar.messageLabel->textFormat());
            s.whole = tipOf(bar.messageLabel);
            // "Checked out " is 12 characters, so the whole message only has to keep the name's
            // first excerptChars minus 12 characters.
            s.kept = StatusBar::excerptChars - QString("Checked out ").size();
            s.size = bar.minimumSizeHint();
            return s;
        }
        if (widget == "operation note") {
            QWidget host;
            // setLayout hands the layout to host, which deletes it, so the raw new is not leaked.
            auto &pane = *new CommitLayout();
            host.setLayout(&pane);
            auto changes = std::make_shared<CommitChanges>();
            changes->description = "Uncommited changes";
            changes->note = "Rebase in progress; the commit keeps the author " + name + ": commit, then continue";
            // The shared pointer keeps the changes alive for as long as the pane may read them in
            // this scope.
            pane.displayUncommitted(changes.get());
            host.show();
            s = labelShown(pane.operationLabel);
            s.size = host.minimumSizeHint();
            host.hide();
            return s;
        }
        if (widget == "tab") {
            RepoTab tabs;
            // Tab text may carry shortcut marks, so it is read the way the tab bar draws it.
            tabs.newTab("/work/" + name, name);
            s.text = withoutMarks(tabs.tabText(0));
            s.whole = rendered(tabs.tabToolTip(0));
            s.size = tabs.sizeHint();
            return s;
        }
        if (widget == "tab tooltip") {
            // Two folders of one name: the tooltips tell them apart by their paths.
            RepoTab tabs;
            // Both paths end in the name, so the second tab's tooltip must still contain it in
            // full.
            tabs.newTab("/work/a/" + name, name);
            tabs.newTab("/work/b/" + name, name);
            s.text = rendered(tabs.tabToolTip(1));
            return s;
        }
        if (widget == "recent menu") {
            MenuBar menu;
            QMenuBar bar;
            menu.setMenu(&bar);
            menu.initMenu();
            // The recent entry is given both its path and its display name.
            menu.setRecentRepo({{"/work/" + name, name}});
            QAction *entry = menu.recentMenu->actions().value(0);
            s.text = entry ? withoutMarks(entry->text()) : QString();
            s.whole = entry ? tipOf(entry) : QString();
            s.size = menu.recentMenu->sizeHint();
            return s;
        }
        if (widget.startsWith("row menu")) {
            CommitInfo row;
            row.hash = "abc1234";
            row.branches = {name};
            ContextMenu menu;
            menu.setCommit(&row);
            QMenu *shownMenu = &menu;
            QAction *entry = nullptr;
            if (widget == "row menu checkout") {
                // Checkout is enabled so the menu offers an entry whose text begins with "Checkout
                // ".
                menu.setCheckout(true);
                entry = entryOf(&menu, "Checkout ");
            } else if (widget == "row menu tag") {
                menu.setTagMenu({name});
                // The first child menu found is taken to be the tag submenu that lists the name.
                shownMenu = menu.findChild<QMenu *>();
                entry = entryOf(shownMenu, "Remove ");
            } else {
                // Branches are cleared and the commit set again so the name appears only in the
                // merge submenu.
                row.branches.clear();
                menu.setCommit(&row);
                menu.setMerge({name});
                shownMenu = menu.findChild<QMenu *>();
                entry = shownMenu->actions().value(0);
            }
            if (!entry)
                return s;
            s.text = withoutMarks(entry->text());
            s.whole = tipOf(entry);
            s.size = shownMenu->sizeHint();
            if (widget == "row menu checkout") {
                QSignalSpy answers(&menu, &ContextMenu::checkout);
                entry->trigger();
                s.acts = true;
                // The checkout signal carries the name as its second argument, not its first.
                s.acted = answers.value(0).value(1).toString();
            } else if (widget == "row menu tag") {
                QSignalSpy answers(&menu, &ContextMenu::removeTag);
                // Removal is answered through the submenu's triggered signal rather than through
                // the entry's own trigger.
                emit shownMenu->triggered(entry);
                s.acts = true;
                s.acted = answers.value(0).value(0).toString();
            }
            return s;
        }
        if (widget == "side tree") {
            QWidget host;
            auto &side = *new SideLeftLayout();
            host.setLayout(&side);
            host.resize(300, 400);
            side.addBranches("/work/repo", {name});
            side.showInfo("/work/repo");
            host.show();
            // The first child of the branches item is the row the single branch fills.
            const QModelIndex index = side.model->index(0, 0, side.branchesItem->index());
            auto *delegate = qobject_cast<QStyledItemDelegate *>(side.treeView->itemDelegate());
            // Reads the text through the view's delegate, as painted; it falls back to the raw
            // data if the delegate is not a QStyledItemDelegate.
            s.text = delegate ? delegate->displayText(index.data(), QLocale()) : index.data().toString();
            s.size = host.minimumSizeHint();
            s.acts = true;
            // Maps the drawn row's centre back to a node path; its second element must be the
            // branch name itself.
            s.acted = side.nodePath(side.treeView->visualRect(index).center()).value(1);
            return s;
        }
        if (widget == "file tree") {
            FileChanges file;
            file.filename = name;
            FileModel model;
            model.setFilesData({&file});
            auto *item = static_cast<FileItem *>(model.item(0));
            s.text = item->text();
            s.acts = true;
            // The item's path is what file actions use, so it must stay the raw name while the
            // drawn text is escaped.
            s.acted = item->path;
            return s;
        }
        if (widget == "history subject" || widget == "history author") {
            CommitInfo row;
            row.hash = "abc1234";
            row.description = name;
            row.author = name;
            GraphModel model;
            model.populateData({&row});
            // Column 2 carries the subject and column 3 the author of the single row.
            s.text = model.data(model.index(0, widget == "history subject" ? 2 : 3), Qt::DisplayRole).toString();
            return s;
        }
        return s;
    }

private slots:
    void initTestCase()
    {
        // The git isolation runs first; the working directory and settings file then move into the
        // temporary folder before any widget reads its settings.
        isolateGit();
        startDir = QDir::currentPath();
        QDir::setCurrent(work.path());
        qputenv("QUILBERN_SETTINGS", (work.path() + "/settings.ini").toUtf8());
        caught = std::make_unique<MessageCatcher>();
    }
    void cleanupTestCase()
    {
        // The catcher is released before the working directory is restored.
        caught.reset();
        QDir::setCurrent(startDir);
    }
    // Any dialog still open after a row is closed so it cannot answer in the next row.
    void cleanup() { closeDialogs(); }

    void namesShowAsThemselves_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("expected");

        // 5 + 3990 + 4 = 3999 bytes, all ASCII, so the expected text is simply those bytes read as
        // Latin-1.
        const QByteArray longName = "long-" + QByteArray(3990, 'x') + "-end";
        // Expected texts spell invisible or invalid characters as backslash escapes, and a real
        // backslash is doubled so the two cannot be confused.
        const QList<std::pair<const char *, std::pair<QByteArray, QString>>> names = {
            {"heading", {"<h1>HUGE.txt", "<h1>HUGE.txt"}},
            {"picture", {"<img src=\"safe.png\">v9", "<img src=\"safe.png\">v9"}},
            {"entity", {"&lt;b&gt;", "&lt;b&gt;"}},
            {"ampersand", {"R&D", "R&D"}},
            {"bidi override", {"\xe2\x80\xaetxt.cba", "\\u202Etxt.cba"}},
            {"zero width", {"a\xe2\x80\x8b.txt", "a\\u200B.txt"}},
            {"carriage return", {"cr\rsafe.txt", "cr\\rsafe.txt"}},
            {"escape", {"esc\x1b[31mred", "esc\\x1B[31mred"}},
            {"not UTF-8", {"caf\xe9", "caf\\xE9"}},
            {"backslash", {"cr\\rsafe.txt", "cr\\\\rsafe.txt"}},
            {"accents and scripts", {"caf\xc3\xa9 cafe\xcc\x81 \xe6\x97\xa5\xe6\x9c\xac",
                                     QString::fromUtf8("caf\xc3\xa9 cafe\xcc\x81 \xe6\x97\xa5\xe6\x9c\xac")}},
            {"4,000 bytes", {longName, QString::fromLatin1(longName)}},
        };
        // With 20 widgets and 12 names this yields 240 rows, each tagged "widget: label".
        const QStringList widgets = {"window: diff", "window: title", "diff file name", "discard question",
                                     "remove branch question", "remove tag question", "remove branch list",
                                     "merge source", "status bar", "operation note", "tab", "tab tooltip",
                                     "recent menu", "row menu checkout", "row menu tag", "row menu merge",
                                     "side tree", "file tree", "history subject", "history author"};
        for (const QString &widget : widgets)
            for (const auto &[label, name] : names)
                QTest::addRow("%s: %s", qPrintable(widget), label) << widget << name.first << name.second;
    }

    // Each widget draws the name as itself, visibly, within the screen, and acts on the name itself.
    void namesShowAsThemselves()
    {
        QFETCH(QString, widget);
        QFETCH(QByteArray, name);
        QFETCH(QString, expected);
        // The raw bytes are decoded once; the same text goes to the widget and is what any action
        // must return.
        const QString text = ByteText::decode(name);
        const Shown s = show(widget, text);
        QString which;
        QVERIFY2(!s.text.isEmpty(), "nothing shown");
        QVERIFY2(!unseen(s.text, &which), qPrintable(which + " in: " + s.text.left(200)));
        // Whole, or cut where it is drawn ("…") and whole where the widget can say it.
        const bool whole = s.text.contains(expected);
        // A cut text passes only if it shows the ellipsis U+2026 and its whole form keeps the
        // expected prefix.
        QVERIFY2(whole || (s.text.contains(QChar(0x2026)) && s.whole.contains(expected.left(s.kept))),
                 qPrintable(s.text.left(300) + "\nwhole: " + s.whole.left(300)));
        QVERIFY2(!unseen(s.whole, &which), qPrintable(which + " in: " + s.whole.left(200)));
        // Even when the drawn text is whole, a tooltip that exists must also carry the expected
        // text.
        QVERIFY2(s.whole.isEmpty() || s.whole.contains(expected.left(s.kept)), qPrintable(s.whole.left(300)));
        const QSize screen = QGuiApplication::primaryScreen()->availableSize();
        QVERIFY2(s.size.width() <= screen.width() && s.size.height() <= screen.height(),
                 qPrintable(QString("%1x%2").arg(s.size.width()).arg(s.size.height())));
        if (s.acts)
            QVERIFY2(s.acted == text, qPrintable(s.acted.left(200)));
    }

    // Two names that differ only in what draws nothing, turns the text around,
    // or in a byte that is not UTF-8 are never painted alike.
    void twinNamesLookApart_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QByteArray>("one");
        QTest::addColumn<QByteArray>("other");
        const QList<std::pair<const char *, std::pair<QByteArray, QByteArray>>> twins = {
            {"bidi override", {"abc.txt", "\xe2\x80\xaetxt.cba"}},
            {"zero width", {"a.txt", "a\xe2\x80\x8b.txt"}},
            {"carriage return", {"crsafe.txt", "cr\rsafe.txt"}},
            {"not UTF-8", {"caf\xc3\xa9", "caf\xe9"}},
        };
        // 4 widgets times 4 pairs gives 16 rows; "history label" has no branch of its own in
        // painted and takes the graph fallback.
        for (const char *widget : {"file tree", "diff file name", "side tree", "history label"})
            for (const auto &[label, pair] : twins)
                QTest::addRow("%s: %s", widget, label) << QString(widget) << pair.first << pair.second;
    }

    void twinNamesLookApart()
    {
        QFETCH(QString, widget);
        QFETCH(QByteArray, one);
        QFETCH(QByteArray, other);
        // QImage comparison covers size, format and pixels, so the two names must differ in at
        // least one of these.
        QCOMPARE_NE(painted(widget, ByteText::decode(one)), painted(widget, ByteText::decode(other)));
    }

private:
    static QImage painted(const QString &widget, const QString &name)
    {
        if (widget == "file tree") {
            FileChanges file;
            file.filename = name;
            FileView view;
            FileModel model;
            model.setFilesData({&file});
            view.setModel(&model);
            view.resize(300, 60);
            view.show();
            // The view is grabbed as a whole, so the difference must reach the painted row and not
            // only the model.
            return view.grab().toImage();
        }
        if (widget == "diff file name") {
            HunkWidget w;
            w.resize(300, 200);
            w.show();
            w.addDiff("commit", "@@ -1,1 +1,1 @@\n-old\n+new\n", name);
            // Only the file label is grabbed, so the difference must show in the label itself.
            return w.fileLabel->grab().toImage();
        }
        if (widget == "side tree") {
            QWidget host;
            auto &side = *new SideLeftLayout();
            host.setLayout(&side);
            host.resize(300, 200);
            side.addBranches("/work/repo", {name});
            side.showInfo("/work/repo");
            host.show();
            return side.treeView->grab().toImage();
        }
        CommitInfo row;
        row.hash = "abc1234";
        row.branches = {name};
        GraphModel model;
        model.populateData({&row});
        // Any other key paints the branch decoration that the graph model offers for column 2 of
        // the row.
        return model.data(model.index(0, 2), Qt::DecorationRole).value<QPixmap>().toImage();
    }
};

QTEST_MAIN(TstShownNames)
#include "tst_shownnames.moc"
