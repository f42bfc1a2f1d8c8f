#include "fileView.h"

#include "accessibleView.h"
#include "fileIcon.h"
#include "fileItem.h"
#include "mainwindow.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QStandardItemModel>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>

static const char *const dragMarkFormat = "application/x-quilbern-file-tree";
// The dragged paths as a JSON array of strings: no path character can break
// it, and it has no NUL byte, which the X11 drag transfer does not keep.
static const char *const dragPathsFormat = "application/x-quilbern-file-paths";

static QByteArray packPaths(const QStringList &paths)
{
    return QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact);
}

FileView::FileView(QWidget *parent) : QTreeView(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropOverwriteMode(false);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    // A reader can put the focus on the tree.
    AccessibleView::install("FileView");
    // Long distance and time keep the view's own drag machinery out of the way.
    QApplication::setStartDragDistance(200);
    QApplication::setStartDragTime(2000);

    dragTimer = new QTimer();
    dragTimer->setInterval(500);
    connect(dragTimer, &QTimer::timeout, this, &FileView::startDrag);

    // Unguessable per run: text dropped from another program never carries it.
    dragMark = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
}

FileView::~FileView()
{
    delete dragTimer;
}

void FileView::setDropSource(FileView *source)
{
    dropSource = source;
}

static FileItem *fileItemAt(QAbstractItemModel *model, const QModelIndex &index)
{
    auto *standard = qobject_cast<QStandardItemModel *>(model);
    if (!standard || !index.isValid())
        return nullptr;
    return dynamic_cast<FileItem *>(standard->itemFromIndex(index));
}

// What a press or a key highlighted: the other tree lets go of its choice,
// the pane shows the row's diff (the current row's for a press or a key),
// and the selection's paths are kept. False when there is no such row.
bool FileView::takeHighlight(const QModelIndex &shown)
{
    selectedFiles.clear();
    emit fileSelected();

    FileItem *item = fileItemAt(model(), shown);
    if (!item)
        return false;
    emit clickedFile(item->path.endsWith('/') ? QString() : item->path);

    for (const QModelIndex &index : selectedIndexes()) {
        FileItem *row = fileItemAt(model(), index);
        if (!row)
            continue;
        if (row->path.endsWith('/'))
            selectedFiles += row->getAllChildren();
        else
            selectedFiles.append(row->path);
    }
    return true;
}

void FileView::mousePressEvent(QMouseEvent *event)
{
    QTreeView::mousePressEvent(event);
    if (!takeHighlight(currentIndex()))
        return;
    const QModelIndexList indexes = selectedIndexes();
    reportMessage("debug", "mousePressEvent " + selectedFiles.join(" "));

    if (uncommitted) {
        pressChild = childAt(event->position().toPoint());
        QString name;
        if (selectedFiles.size() == 1) {
            const QString &only = selectedFiles.first();
            name = only.endsWith('/') ? only : only.mid(only.lastIndexOf('/') + 1);
        } else if (indexes.size() == 1) {
            FileItem *row = fileItemAt(model(), indexes.first());
            if (row && row->path.endsWith('/'))
                name = "/";
        }
        dragPixmap = getFileIcon(name, QString());
        dragTimer->start();
    }
    pressed = true;
}

void FileView::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeView::mouseReleaseEvent(event);
    dragTimer->stop();
    pressed = false;
}

void FileView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex before = currentIndex();
    const QModelIndexList chosen = selectedIndexes();
    ++ownChange;
    QTreeView::keyPressEvent(event);
    --ownChange;
    // Keys that move the highlight show its file as a press does.
    if (currentIndex() != before || selectedIndexes() != chosen)
        takeHighlight(currentIndex());
}

bool FileView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        // A press shows its file itself; the rest of a click keeps the choice of the press.
        ++ownChange;
        const bool done = QTreeView::viewportEvent(event);
        --ownChange;
        return done;
    }
    default:
        return QTreeView::viewportEvent(event);
    }
}

// A selection made some other way (a screen reader's toggle on a row, a
// program's choice) shows its file as a press does: the diff follows the
// selected file however it was chosen.
void FileView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    if (ownChange > 0)
        return;
    const QModelIndexList added = selected.indexes();
    if (!added.isEmpty())
        takeHighlight(added.first());
}

QMimeData *FileView::dragMimeData() const
{
    auto *mime = new QMimeData();
    mime->setText(selectedFiles.join("\n"));
    mime->setData(dragPathsFormat, packPaths(selectedFiles));
    mime->setData(dragMarkFormat, dragMark);
    return mime;
}

bool FileView::acceptsDrop(const QMimeData *mime, const QObject *source) const
{
    if (!dropSource || !mime || dropSource == this)
        return false;
    // A drag running in this program names its source; it must be the other tree.
    if (source && source != dropSource)
        return false;
    return mime->hasFormat(dragMarkFormat) && mime->data(dragMarkFormat) == dropSource->dragMark;
}

void FileView::startDrag()
{
    dragTimer->stop();
    if (!pressed)
        return;
    pressed = false;

    auto *drag = new QDrag(this);
    drag->setMimeData(dragMimeData());
    drag->setPixmap(dragPixmap);
    drag->setHotSpot(pressChild ? pressChild->pos() - QPoint(20, 20) : QPoint(0, 0));
    dragging = true;
    drag->exec(Qt::CopyAction);
    dragging = false;
}

void FileView::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptsDrop(event->mimeData(), event->source()))
        event->accept();
    else
        event->ignore();
}

void FileView::dragMoveEvent(QDragMoveEvent *event)
{
    // The model's rows take no drops of their own: the tree accepts as a whole.
    if (acceptsDrop(event->mimeData(), event->source()))
        event->accept();
    else
        event->ignore();
}

void FileView::dropEvent(QDropEvent *event)
{
    if (!acceptsDrop(event->mimeData(), event->source())) {
        event->ignore();
        return;
    }
    const QByteArray packed = event->mimeData()->data(dragPathsFormat);
    if (packed == packPaths(selectedFiles))
        return;
    QStringList paths;
    for (const QJsonValue &path : QJsonDocument::fromJson(packed).array())
        if (!path.toString().isEmpty())
            paths.append(path.toString());
    if (!paths.isEmpty())
        emit runDropFiles(paths);
}

void FileView::unselectFiles()
{
    selectedFiles.clear();
    ++ownChange;
    clearSelection();
    --ownChange;
}

void FileView::restoreSelection(const QModelIndex &index)
{
    ++ownChange;
    selectionModel()->select(index, QItemSelectionModel::Select);
    --ownChange;
}
