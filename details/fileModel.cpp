#include "fileModel.h"

#include "shownText.h"

#include "commitChanges.h"
#include "fileItem.h"

#include <QHash>

FileModel::FileModel(QObject *parent) : QStandardItemModel(parent) {}

QModelIndex FileModel::index(int row, int column, const QModelIndex &parent) const
{
    return QStandardItemModel::index(row, column, parent);
}

QModelIndex FileModel::parent(const QModelIndex &child) const
{
    return QStandardItemModel::parent(child);
}

int FileModel::rowCount(const QModelIndex &parent) const
{
    return QStandardItemModel::rowCount(parent);
}

int FileModel::columnCount(const QModelIndex &parent) const
{
    return QStandardItemModel::columnCount(parent);
}

// The state a file's colour and font show, in words.
static QString stateWord(const QString &status)
{
    if (status == "N")
        return "new";
    if (status == "R")
        return "deleted";
    if (status == "M")
        return "modified";
    if (status == "m")
        return "unmerged";
    return "changed";
}

QVariant FileModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::AccessibleTextRole && role != Qt::AccessibleDescriptionRole)
        return QStandardItemModel::data(index, role);
    const auto *item = dynamic_cast<const FileItem *>(itemFromIndex(index));
    if (!item)
        return QVariant();
    if (role == Qt::AccessibleTextRole) {
        if (item->isFolder)
            return item->text() + ", folder";
        const QString moved = item->movedFrom.isEmpty() ? QString() : ", moved from " + ShownText::of(item->movedFrom);
        return item->text() + ", " + stateWord(item->status) + moved;
    }
    return item->isFolder || !item->path.contains('/') ? QString() : ShownText::of(item->path);
}

QVariant FileModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return QStandardItemModel::headerData(section, orientation, role);
}

Qt::ItemFlags FileModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void FileModel::clearData()
{
    clear();
}

namespace {

// What a row needs of its record, copied: the worker never reads a record the
// cache may let go meanwhile.
struct Row {
    QString path;
    QString status;
    QString movedFrom;
};

// Plain items, in no model: safe to make on any thread.
QList<QStandardItem *> buildTree(const QList<Row> &rows)
{
    // Folders are found by their path, not by walking their siblings.
    QList<QStandardItem *> topFolders, topFiles;
    QHash<QString, FileItem *> folders;
    for (const Row &row : rows) {
        FileItem *parentItem = nullptr;
        const QString &fileName = row.path;
        const qsizetype slash = fileName.lastIndexOf('/');
        // Files of one folder mostly follow each other: its path finds it at once.
        if (slash >= 0)
            parentItem = folders.value(fileName.left(slash + 1));
        if (slash >= 0 && !parentItem) {
            QStringList parts = fileName.split('/');
            parts.removeLast();
            QString prefix;
            for (QString &part : parts) {
                prefix += part + "/";
                FileItem *match = folders.value(prefix);
                if (!match) {
                    QString shown = ShownText::of(part);
                    match = new FileItem(shown, true);
                    match->path = prefix;
                    folders.insert(prefix, match);
                    if (!parentItem)
                        topFolders.append(match);
                    else
                        parentItem->addChild1(match);
                }
                parentItem = match;
            }
        }
        // A name's bytes that are not UTF-8 and its unseen characters show as
        // escapes; the path keeps them.
        QString shown = ShownText::of(fileName.mid(slash + 1));
        auto *fileItem = new FileItem(shown, false);
        fileItem->path = fileName;
        fileItem->status = row.status;
        fileItem->movedFrom = row.movedFrom;
        if (parentItem) {
            parentItem->children.append(fileItem);
            parentItem->appendRow(fileItem);
        } else {
            topFiles.append(fileItem);
        }
    }
    // Folders above the files at the top, as within each folder.
    return topFolders + topFiles;
}

}

int FileModel::workerRecords = 2000;

void FileModel::setFilesData(QList<FileChanges *> records, const std::function<void()> &placed)
{
    // A tree still being made is for an older list.
    worker.cancel();
    clearData();
    QList<Row> rows;
    rows.reserve(records.size());
    for (const FileChanges *record : std::as_const(records))
        rows.append({record->filename, record->status, record->movedFrom});
    // The tree is put in with one insertion: tens of thousands of files are
    // then no signal and no layout each.
    if (rows.size() < workerRecords) {
        invisibleRootItem()->appendRows(buildTree(rows));
        if (placed)
            placed();
        return;
    }
    worker.start(
        this, [rows = std::move(rows)] { return buildTree(rows); },
        [this, placed](QList<QStandardItem *> items) {
            invisibleRootItem()->appendRows(items);
            if (placed)
                placed();
        });
}
