#include "fileModel.h"

#include "shownText.h"

#include "commitChanges.h"
#include "fileIcon.h"
#include "fileItem.h"

#include <QFont>
#include <QHash>
#include <QIcon>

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

void FileModel::setFilesData(QList<FileChanges *> records)
{
    clearData();
    // The tree is built apart from the model and put in with one insertion:
    // tens of thousands of files are then no signal and no layout each. Folders
    // are found by their path, not by walking their siblings.
    QList<QStandardItem *> topFolders, topFiles;
    QHash<QString, FileItem *> folders;
    // One icon object per picture, shared by its rows.
    QHash<qint64, QIcon> icons;
    auto icon = [&icons](const QString &name) {
        const QPixmap pixmap = getFileIcon(name, QString());
        auto it = icons.find(pixmap.cacheKey());
        if (it == icons.end())
            it = icons.insert(pixmap.cacheKey(), QIcon(pixmap));
        return it.value();
    };
    for (FileChanges *record : records) {
        FileItem *parentItem = nullptr;
        const QString &fileName = record->filename;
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
                    match->setIcon(icon("/"));
                    folders.insert(prefix, match);
                    if (!parentItem)
                        topFolders.append(match);
                    else
                        parentItem->addChild1(match);
                }
                parentItem = match;
            }
        }
        QString name = fileName.mid(slash + 1);
        // A name's bytes that are not UTF-8 and its unseen characters show as
        // escapes; the path keeps them.
        QString shown = ShownText::of(name);
        auto *fileItem = new FileItem(shown, false);
        fileItem->path = fileName;
        fileItem->status = record->status;
        fileItem->movedFrom = record->movedFrom;
        fileItem->setIcon(icon(name));
        if (record->status == "N") {
            fileItem->setData(QColor("#48735b"), Qt::ForegroundRole);
        } else if (record->status == "R") {
            fileItem->setData(QColor("#164380"), Qt::ForegroundRole);
            QFont font;
            font.setItalic(true);
            fileItem->setFont(font);
        }
        if (parentItem) {
            parentItem->children.append(fileItem);
            parentItem->appendRow(fileItem);
        } else {
            topFiles.append(fileItem);
        }
    }
    // Folders above the files at the top, as within each folder.
    invisibleRootItem()->appendRows(topFolders + topFiles);
}
