/*
 * Gives each file-tree row its icon, colour and font from its own path and status only when a view
 * asks for them, and lets folders gather their sub-folders and files. Folders also keep their
 * children in a list, so every file path below a folder can be collected.
 */
#include "fileItem.h"

#include "fileIcon.h"

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QHash>
#include <QIcon>

FileItem::FileItem(QString &text, bool folder) : QStandardItem(text), isFolder(folder) {}

FileItem::~FileItem() = default;

QVariant FileItem::data(int role) const
{
    switch (role) {
    case Qt::DecorationRole: {
        // Drawn on the GUI thread only. One icon object per picture, shared by
        // its rows; dropped with the application, before the platform goes.
        static QHash<qint64, QIcon> icons;
        static const bool dropped = [] {
            qAddPostRoutine([] { icons.clear(); });
            return true;
        }();
        Q_UNUSED(dropped);
        // A folder passes "/" and a file its last path part. getFileIcon hands back one cached
        // pixmap per picture and colour, so its cacheKey groups the rows that share an icon.
        const QPixmap pixmap = getFileIcon(isFolder ? QString("/") : path.mid(path.lastIndexOf('/') + 1), QString());
        auto it = icons.find(pixmap.cacheKey());
        if (it == icons.end())
            it = icons.insert(pixmap.cacheKey(), QIcon(pixmap));
        return it.value();
    }
    // Only "N" and "R" get their own colour; any other status falls through to the item's stored
    // value.
    case Qt::ForegroundRole:
        if (status == "N")
            return QColor("#48735b");
        if (status == "R")
            return QColor("#164380");
        break;
    case Qt::FontRole:
        if (status == "R") {
            QFont font;
            font.setItalic(true);
            return font;
        }
        break;
    default:
        break;
    }
    return QStandardItem::data(role);
}

void FileItem::addChild1(FileItem *child)
{
    children.append(child);
    // Inserting at folderCount keeps sub-folders, in the order added, above files that are
    // appended at the end. With two folders already, the third goes to row 2.
    insertRow(folderCount, child);
    ++folderCount;
}

QStringList FileItem::getAllChildren()
{
    QStringList paths;
    // Folders add their own files recursively, so the list never holds a folder's path.
    for (FileItem *child : children) {
        if (child->isFolder)
            paths += child->getAllChildren();
        else
            paths.append(child->path);
    }
    return paths;
}
