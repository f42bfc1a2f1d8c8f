#pragma once

#include <QList>
#include <QStandardItem>
#include <QStringList>

// One row of a file tree: a folder or a changed file.
class FileItem : public QStandardItem {
public:
    FileItem(QString &text, bool folder);
    ~FileItem() override;
    // Icon, colour and font come from the row itself when it is drawn: a tree
    // of 90,000 files is then made of plain data, off the GUI thread.
    QVariant data(int role = Qt::UserRole + 1) const override;

    // Adds a sub-folder row below the folders already there.
    void addChild1(FileItem *child);
    // The paths of every file below this folder, in the order they were added.
    QStringList getAllChildren();

    // A folder: its segments each followed by "/"; a file: the record's file name.
    QString path;
    bool isFolder = false;
    int folderCount = 0;
    QList<FileItem *> children;
    // A file's record status ("N", "R", "M", "m"): a reader is told what the colour shows.
    QString status;
    // A moved file: the path it came from.
    QString movedFrom;
};
