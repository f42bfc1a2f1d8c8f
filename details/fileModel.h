#pragma once

#include <QList>
#include <QStandardItemModel>

class FileChanges;

// A folder tree of changed files: at every level the folders first, in the
// order first met, then the files in record order. Nothing is sorted.
class FileModel : public QStandardItemModel {
    Q_OBJECT
public:
    explicit FileModel(QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // What a reader hears of a row: its name and state ("README.md, modified"),
    // and a file's whole path as its description.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Selectable and enabled only: every drag is started by the view's own timer.
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setFilesData(QList<FileChanges *> records);
    void clearData();
};
