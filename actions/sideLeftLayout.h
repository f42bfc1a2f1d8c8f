#pragma once

#include <QGridLayout>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QStringList>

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
    void showInfo(QString repoPath);
    void showContextMenu(QPoint point);

    // The texts of the node at point and its ancestors, root first.
    QStringList nodePath(QPoint point) const;

    QTreeView *treeView = nullptr;
    QStandardItemModel *model = nullptr;
    QStandardItem *branchesItem = nullptr;
    QStandardItem *tagsItem = nullptr;
    QStandardItem *submodulesItem = nullptr;
    QMap<QString, QStringList> branchLists;
    QMap<QString, QStringList> tagLists;
    QMap<QString, QStringList> submoduleLists;
    // The menu popped up last, while it lives.
    QPointer<ContextSideMenu> menu;

private:
    static void merge(QMap<QString, QStringList> &lists, const QString &repoPath, const QStringList &names);
};
