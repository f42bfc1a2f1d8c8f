// The file trees: folder rows, colours, press selection, drag timer and drops.
#include "byteText.h"
#include "commitChanges.h"
#include "fileItem.h"
#include "fileModel.h"
#include "fileView.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

// Qt Test case for FileModel and FileView. The FileChanges records it builds stay in owned until
// cleanupTestCase deletes them, so models in every case can keep pointing at them.
class TstFileTree : public QObject {
    Q_OBJECT

    QList<FileChanges *> records(const QStringList &names, const QStringList &statuses = {})
    {
        // Builds one FileChanges per name. A missing status falls back to an empty string through
        // QStringList::value, so records({"a"}) gives a record with filename "a" and no status.
        QList<FileChanges *> out;
        for (int i = 0; i < names.size(); ++i) {
            auto *f = new FileChanges;
            f->filename = names.at(i);
            f->status = statuses.value(i);
            out.append(f);
            // Each record is also kept in owned. The records therefore outlive the models built
            // from them, and all of them are freed together after the last case.
            owned.append(f);
        }
        return out;
    }
    QList<FileChanges *> owned;

    // "name(path)[children]" of a row and its children, in display order.
    static QString shape(QStandardItem *item)
    {
        // Every row must be a FileItem, since f is used without a null check. A folder's text gets
        // a trailing "/", so folder "x" holding "a.c" reads "x/[a.c]".
        auto *f = dynamic_cast<FileItem *>(item);
        QString s = f->text() + (f->isFolder ? "/" : "");
        if (item->rowCount()) {
            QStringList kids;
            for (int r = 0; r < item->rowCount(); ++r)
                kids << shape(item->child(r));
            s += "[" + kids.join(",") + "]";
        }
        return s;
    }
    static QString shape(FileModel &m)
    {
        // Joins the top-level rows with commas: for x/a.c, x/y/b.c and c.c this gives
        // "x/[y/[b.c],a.c],c.c".
        QStringList rows;
        for (int r = 0; r < m.rowCount(); ++r)
            rows << shape(m.item(r));
        return rows.join(",");
    }

    static void press(FileView &v, const QModelIndex &index, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The press lands in the centre of the row's visual rectangle, so the view must be shown
        // and laid out first or the point falls on nothing.
        const QPoint at = v.visualRect(index).center();
        QTest::mousePress(v.viewport(), Qt::LeftButton, mods, at);
    }
    static void release(FileView &v, const QModelIndex &index)
    {
        QTest::mouseRelease(v.viewport(), Qt::LeftButton, Qt::NoModifier, v.visualRect(index).center());
    }

    // Delivers a synthetic drag enter and drop of mime (then freed) on view;
    // returns the paths it emitted.
    static QStringList drop(FileView &view, QMimeData *mime, bool *emitted)
    {
        // The spy is made before either event, so an emission during the enter is counted too.
        QSignalSpy spy(&view, &FileView::runDropFiles);
        // As in a real drag: the drop reaches only a widget that accepted the enter.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &enter);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
        *emitted = spy.count() == 1;
        // The events do not take the mime data, so it is deleted here after both have been
        // delivered; the caller must not touch it afterwards.
        delete mime;
        // Returns the first argument of the first emission, or an empty list when nothing was
        // emitted.
        return spy.isEmpty() ? QStringList() : spy.first().first().toStringList();
    }

private slots:
    // Frees, in one go, every record that records() made in any case.
    void cleanupTestCase() { qDeleteAll(owned); }

    void foldersFirstInInsertionOrder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("expected");
        QTest::newRow("example") << QStringList({"x/a.c", "x/y/b.c", "c.c"}) << "x/[y/[b.c],a.c],c.c";
        // Top-level folders keep insertion order, so b/ stays ahead of a/ rather than being
        // sorted.
        QTest::newRow("not sorted") << QStringList({"b/z.c", "a/w.c"}) << "b/[z.c],a/[w.c]";
        // top.txt is added first yet ends after the folder d/, and e.txt and h.txt keep their
        // order after the sub-folder f/.
        QTest::newRow("file then folder") << QStringList({"top.txt", "d/e.txt", "d/f/g.txt", "d/h.txt"})
                                          << "d/[f/[g.txt],e.txt,h.txt],top.txt";
        QTest::newRow("blank in path") << QStringList({"my dir/my file.txt"}) << "my dir/[my file.txt]";
    }
    void foldersFirstInInsertionOrder()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, expected);
        FileModel m;
        // setFilesData builds the whole tree from the records' filenames. The shape is compared as
        // one string, so both order and nesting are checked.
        m.setFilesData(records(names));
        QCOMPARE(shape(m), expected);
        // Rebuilding starts afresh.
        m.setFilesData(records(names));
        QCOMPARE(shape(m), expected);
    }

    void pathsColoursAndIcons()
    {
        FileModel m;
        // Statuses pair up by position: x/a.c gets "N", x/y/b.c gets "R" and c.c gets "M".
        m.setFilesData(records({"x/a.c", "x/y/b.c", "c.c"}, {"N", "R", "M"}));
        auto *x = dynamic_cast<FileItem *>(m.item(0));
        // Folder paths end in "/", while file paths hold the full relative name.
        QCOMPARE(x->path, QString("x/"));
        // x holds one sub-folder, y, and its folderCount reads 1.
        QCOMPARE(x->folderCount, 1);
        auto *y = dynamic_cast<FileItem *>(x->child(0));
        QCOMPARE(y->path, QString("x/y/"));
        auto *a = dynamic_cast<FileItem *>(x->child(1));
        auto *b = dynamic_cast<FileItem *>(y->child(0));
        auto *c = dynamic_cast<FileItem *>(m.item(1));
        QCOMPARE(a->path, QString("x/a.c"));
        QCOMPARE(b->path, QString("x/y/b.c"));
        // getAllChildren lists the file paths under x at every depth, in the order they were
        // added.
        QCOMPARE(x->getAllChildren(), QStringList({"x/a.c", "x/y/b.c"}));
        // The "N" file gets a foreground colour and an upright font. The "R" file gets another
        // colour in italics. The "M" file gets no foreground colour at all.
        QCOMPARE(a->data(Qt::ForegroundRole).value<QColor>().name(), QString("#48735b"));
        QVERIFY(!a->font().italic());
        QCOMPARE(b->data(Qt::ForegroundRole).value<QColor>().name(), QString("#164380"));
        QVERIFY(b->font().italic());
        QVERIFY(!c->data(Qt::ForegroundRole).isValid());
        QVERIFY(!c->font().italic());
        // Asked for a 100 by 25 pixmap, the file icon fills the full height of 25.
        QCOMPARE(c->icon().pixmap(QSize(100, 25)).height(), 25);
        QVERIFY(!x->icon().isNull());
        // Rows are only selectable and enabled; they carry no drag or edit flags of their own.
        QCOMPARE(m.flags(m.index(0, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);

        // A name's bytes that are not UTF-8 show as escapes, never as the letters
        // of another name ("caf\xE9" is not "café"); the path keeps the bytes.
        const QString kept = ByteText::decode("d\xe9/caf\xe9.txt");
        FileModel latin;
        latin.setFilesData(records({kept}));
        auto *folder = dynamic_cast<FileItem *>(latin.item(0));
        auto *file = dynamic_cast<FileItem *>(folder->child(0));
        // Folder and file texts show the undecodable byte as the escape text "\xE9".
        QCOMPARE(folder->text(), QString("d\\xE9"));
        QCOMPARE(file->text(), QString("caf\\xE9.txt"));
        // Encoding the stored path gives back exactly the bytes that were decoded.
        QCOMPARE(ByteText::encode(file->path), QByteArray("d\xe9/caf\xe9.txt"));
    }

    void applicationWideDragSettings()
    {
        FileView v;
        // Once a FileView exists, the application's drag distance and drag time read 200 and 2000,
        // while the view's own timer waits 500 ms.
        QCOMPARE(QApplication::startDragDistance(), 200);
        QCOMPARE(QApplication::startDragTime(), 2000);
        QCOMPARE(v.dragTimer->interval(), 500);
        // The tree shows no header and selects contiguous ranges only.
        QVERIFY(v.isHeaderHidden());
        QCOMPARE(v.selectionMode(), QAbstractItemView::ContiguousSelection);
    }

    void pressSelectsAndArmsTheDrag()
    {
        FileModel m;
        // The same three files as the shape example, so row 0 is folder x and row 1 is file c.c.
        m.setFilesData(records({"x/a.c", "x/y/b.c", "c.c"}));
        FileView v;
        v.setModel(&m);
        v.resize(300, 300);
        v.show();
        // Presses need real row rectangles, so the case waits until the window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QSignalSpy clicked(&v, &FileView::clickedFile);
        QSignalSpy selected(&v, &FileView::fileSelected);

        // A folder: empty path, and its files in the order they were added.
        press(v, m.index(0, 0));
        QCOMPARE(selected.count(), 1);
        QCOMPARE(clicked.last().first().toString(), QString());
        QCOMPARE(v.selectedFiles, QStringList({"x/a.c", "x/y/b.c"}));
        // The press sets pressed, and the release clears it whether or not a drag was armed.
        QVERIFY(v.pressed);
        QVERIFY(!v.dragTimer->isActive()); // a commit is shown: never a drag
        release(v, m.index(0, 0));
        QVERIFY(!v.pressed);

        // With uncommitted set, a press on a file also arms the drag timer and fills dragPixmap.
        v.uncommitted = true;
        press(v, m.index(1, 0));
        QCOMPARE(clicked.last().first().toString(), QString("c.c"));
        // A file press selects just that file's path.
        QCOMPARE(v.selectedFiles, QStringList({"c.c"}));
        QVERIFY(v.dragTimer->isActive());
        QVERIFY(!v.dragPixmap.isNull());
        // A quick click: the release disarms, a late timeout does nothing.
        release(v, m.index(1, 0));
        QVERIFY(!v.dragTimer->isActive());
        v.startDrag();
        QVERIFY(!v.pressed);

        // Held: the timer's shot starts the drag once and disarms.
        press(v, m.index(1, 0));
        QVERIFY(v.pressed && v.dragTimer->isActive());
        // Calling startDrag plays the timer's shot. Afterwards neither pressed nor the timer is
        // left set, so a second shot would start nothing.
        v.startDrag();
        QVERIFY(!v.pressed);
        QVERIFY(!v.dragTimer->isActive());
        release(v, m.index(1, 0));

        // unselectFiles empties both the view's own path list and the selection model.
        v.unselectFiles();
        QVERIFY(v.selectedFiles.isEmpty());
        QVERIFY(v.selectionModel()->selectedIndexes().isEmpty());
    }

    void dropsComeOnlyFromTheOtherTree()
    {
        FileView staged, unstaged, stranger;
        // Each tree takes drops only from the tree set as its drop source. stranger names staged
        // as its source, but staged names unstaged, so staged refuses stranger's drags.
        staged.setDropSource(&unstaged);
        unstaged.setDropSource(&staged);
        stranger.setDropSource(&staged);
        // dragMimeData packs the current selectedFiles of the tree it is called on.
        unstaged.selectedFiles = QStringList({"src/a.c", "b.txt"});
        bool emitted = false;
        staged.show();
        unstaged.show();
        QVERIFY(QTest::qWaitForWindowExposed(&staged));

        // A drag from the paired tree emits runDropFiles once, with the paths in selection order.
        QCOMPARE(drop(staged, unstaged.dragMimeData(), &emitted), QStringList({"src/a.c", "b.txt"}));
        QVERIFY(emitted);

        // Text from another program: refused, whatever it says.
        auto *foreign = new QMimeData;
        foreign->setText("--hard");
        drop(staged, foreign, &emitted);
        QVERIFY(!emitted);
        // A third tree's drag, and a tree's drag onto itself: refused.
        stranger.selectedFiles = QStringList({"c.c"});
        drop(staged, stranger.dragMimeData(), &emitted);
        QVERIFY(!emitted);
        staged.selectedFiles = QStringList({"d.c"});
        drop(staged, staged.dragMimeData(), &emitted);
        QVERIFY(!emitted);
        // The target's own selection coming back: nothing.
        staged.selectedFiles = QStringList({"src/a.c", "b.txt"});
        drop(staged, unstaged.dragMimeData(), &emitted);
        QVERIFY(!emitted);
        // No path character breaks the dragged list: ";", a newline, a blank.
        unstaged.selectedFiles = QStringList({"odd;name.txt", "two\nlines", "with blank", ByteText::decode("caf\xe9")});
        // The list comes back element for element, including a name whose bytes are not UTF-8.
        QCOMPARE(drop(staged, unstaged.dragMimeData(), &emitted),
                 QStringList({"odd;name.txt", "two\nlines", "with blank", ByteText::decode("caf\xe9")}));

        unstaged.selectedFiles = QStringList({"odd;name.txt"});
        QMimeData *mime = unstaged.dragMimeData();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(staged.viewport(), &enter);
        // The paired tree accepts the enter event on its own, while the tree that made the drag
        // refuses it.
        QVERIFY(enter.isAccepted());
        QDragEnterEvent onItself(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(unstaged.viewport(), &onItself);
        QVERIFY(!onItself.isAccepted());
        delete mime;
        QMimeData plain;
        plain.setText("--hard");
        // A move event carrying plain text is refused as well, so such a drag is not accepted
        // while it moves over the tree.
        QDragMoveEvent move(QPoint(5, 5), Qt::CopyAction, &plain, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(staged.viewport(), &move);
        QVERIFY(!move.isAccepted());
    }
};

QTEST_MAIN(TstFileTree)
#include "tst_filetree.moc"
