#pragma once

#include <QGridLayout>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QStringList>

#include "offThread.h"

class QStandardItem;
class QStandardItemModel;
class QTreeView;
class ContextSideMenu;

// The side tree of branches, tags and submodules. It keeps the names of every
// repository opened in the run, keyed by folder, and shows one repository.
class SideLeftLayout : public QGridLayout {
    Q_OBJECT
public:
    SideLeftLayout();

    void addBranches(QString repoPath, QStringList names);
    void addTags(QString repoPath, QStringList names);
    void addSubmodules(QString repoPath, QStringList names);
    // The branch and tag names of repoPath become these (each once, in order).
    void setRefs(QString repoPath, QStringList branches, QStringList tags);
    // Shows repoPath's names: at once for a few thousand; tens of thousands
    // are made into rows on a worker and put in when ready (the roots stay
    // empty meanwhile, never showing another repository's names).
    void showInfo(QString repoPath);
    // Rows are being made on a worker.
    bool building() const { return worker.running(); }
    // Lists of at least this many names together are made on a worker; tests lower it.
    static int workerNames;
    // Shows repoPath's names again when it is the repository shown; a
    // completion for another repository never redraws the tree.
    void refreshInfo(QString repoPath);
    // A tag deleted through the menus is no longer offered.
    void removeTag(QString repoPath, QString name);
    void showContextMenu(QPoint point);

    // The names of the node at point and its ancestors, root first: a leaf's
    // branch label, tag or submodule path as the repository has it.
    QStringList nodePath(QPoint point) const;
    static constexpr int nameRole = Qt::UserRole + 1;

    QTreeView *treeView = nullptr;
    QStandardItemModel *model = nullptr;
    QStandardItem *branchesItem = nullptr;
    QStandardItem *tagsItem = nullptr;
    QStandardItem *submodulesItem = nullptr;
    QMap<QString, QStringList> branchLists;
    QMap<QString, QStringList> tagLists;
    QMap<QString, QStringList> submoduleLists;
    // The repository whose names the tree shows; its menu acts there.
    QString shownRepo;
    // The menu popped up last, while it lives.
    QPointer<ContextSideMenu> menu;

private:
    OffThread<QList<QList<QStandardItem *>>> worker{[](QList<QList<QStandardItem *>> &rows) {
        for (const QList<QStandardItem *> &items : std::as_const(rows))
            qDeleteAll(items);
    }};
    static void merge(QMap<QString, QStringList> &lists, const QString &repoPath, const QStringList &names);
};
