#include "fileItem.h"

FileItem::FileItem(QString &text, bool folder) : QStandardItem(text), isFolder(folder) {}

FileItem::~FileItem() = default;

void FileItem::addChild1(FileItem *child)
{
    children.append(child);
    insertRow(folderCount, child);
    ++folderCount;
}

QStringList FileItem::getAllChildren()
{
    QStringList paths;
    for (FileItem *child : children) {
        if (child->isFolder)
            paths += child->getAllChildren();
        else
            paths.append(child->path);
    }
    return paths;
}
