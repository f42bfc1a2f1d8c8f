#pragma once

#include <QList>
#include <QStandardItemModel>
#include <functional>

#include "offThread.h"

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

    // The tree of records, at once for a few thousand files; a bigger one is
    // made on a worker and put in when ready (the tree stays empty meanwhile).
    // placed runs once the rows are in, unless a newer list came first.
    void setFilesData(QList<FileChanges *> records, const std::function<void()> &placed = {});
    void clearData();
    // A tree is being made on a worker.
    bool building() const { return worker.running(); }
    // Lists of at least this many records are made on a worker; tests lower it.
    static int workerRecords;

private:
    OffThread<QList<QStandardItem *>> worker{[](QList<QStandardItem *> &items) { qDeleteAll(items); }};
};
