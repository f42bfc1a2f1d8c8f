#include "sideLeftLayout.h"

#include "contextSideMenu.h"
#include "mainwindow.h"
#include "shownTextDelegate.h"

#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QSet>
#include <QStandardItemModel>
#include <QTreeView>

SideLeftLayout::SideLeftLayout() : QGridLayout()
{
    treeView = new QTreeView();
    model = new QStandardItemModel(treeView);
    const QIcon icon = QFile::exists("test.png") ? QIcon(QPixmap("test.png")) : QIcon();
    auto root = [this, &icon](const QString &text) {
        auto *item = new QStandardItem(icon, text);
        item->setEditable(false);
        model->appendRow(item);
        return item;
    };
    branchesItem = root("Branches");
    tagsItem = root("Tags");
    submodulesItem = root("Submodules");
    treeView->setModel(model);
    // The names stay in the model as git gave them; only their drawing escapes.
    treeView->setItemDelegate(new ShownTextDelegate(treeView));
    // Shown with its box: a show() before it has a parent maps a window of its own.
    treeView->setHeaderHidden(true);
    treeView->setAccessibleName("Branches, tags and submodules");
    // Every row one line high: tens of thousands of names are laid out
    // without asking each for its size.
    treeView->setUniformRowHeights(true);
    treeView->expandAll();
    addWidget(treeView, 3, 0);
    treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(treeView, &QWidget::customContextMenuRequested, this, &SideLeftLayout::showContextMenu);
}

void SideLeftLayout::merge(QMap<QString, QStringList> &lists, const QString &repoPath, const QStringList &names)
{
    QStringList &kept = lists[repoPath];
    // A set beside the list: tens of thousands of names stay one look-up each.
    QSet<QString> seen(kept.cbegin(), kept.cend());
    kept.reserve(kept.size() + names.size());
    for (const QString &name : names)
        if (!seen.contains(name)) {
            seen.insert(name);
            kept.append(name);
        }
}

void SideLeftLayout::addBranches(QString repoPath, QStringList names) { merge(branchLists, repoPath, names); }
void SideLeftLayout::addTags(QString repoPath, QStringList names) { merge(tagLists, repoPath, names); }
void SideLeftLayout::addSubmodules(QString repoPath, QStringList names) { merge(submoduleLists, repoPath, names); }

void SideLeftLayout::setRefs(QString repoPath, QStringList branches, QStringList tags)
{
    branchLists[repoPath].clear();
    tagLists[repoPath].clear();
    merge(branchLists, repoPath, branches);
    merge(tagLists, repoPath, tags);
}

void SideLeftLayout::removeTag(QString repoPath, QString name)
{
    if (tagLists.contains(repoPath))
        tagLists[repoPath].removeAll(name);
}

void SideLeftLayout::refreshInfo(QString repoPath)
{
    if (repoPath == shownRepo)
        showInfo(repoPath);
}

namespace {

// Plain rows, in no model: safe to make on any thread.
QList<QList<QStandardItem *>> makeRows(const QList<QStringList> &lists)
{
    QList<QList<QStandardItem *>> rows;
    for (const QStringList &names : lists) {
        QList<QStandardItem *> items;
        items.reserve(names.size());
        for (const QString &name : names) {
            auto *item = new QStandardItem(name);
            // The name itself, exactly: the menu acts on it, whatever the row shows.
            item->setData(name, SideLeftLayout::nameRole);
            item->setEditable(false);
            items.append(item);
        }
        rows.append(items);
    }
    return rows;
}

}

int SideLeftLayout::workerNames = 5000;

void SideLeftLayout::showInfo(QString repoPath)
{
    shownRepo = repoPath;
    // Rows still being made are for an earlier call.
    worker.cancel();
    const QList<QStringList> lists{branchLists[repoPath], tagLists[repoPath], submoduleLists[repoPath]};
    const QList<QStandardItem *> roots{branchesItem, tagsItem, submodulesItem};
    for (QStandardItem *root : roots)
        root->removeRows(0, root->rowCount());
    treeView->clearSelection();
    auto place = [this, roots](QList<QList<QStandardItem *>> rows) {
        // One insertion per root: the view lays out once, not once per name.
        for (int i = 0; i < roots.size(); ++i)
            roots.at(i)->appendRows(rows.value(i));
        // The roots alone: expandAll would also mark every leaf expanded, and the
        // view keeps those marks of removed rows for the rest of the run.
        for (QStandardItem *root : roots)
            treeView->expand(root->index());
        treeView->clearSelection();
    };
    qsizetype names = 0;
    for (const QStringList &list : lists)
        names += list.size();
    if (names < workerNames) {
        place(makeRows(lists));
        return;
    }
    worker.start(this, [lists] { return makeRows(lists); }, place);
}

QStringList SideLeftLayout::nodePath(QPoint point) const
{
    QStringList path;
    QModelIndex index = treeView->indexAt(point);
    while (index.isValid()) {
        const QVariant name = index.data(nameRole);
        const QString text = name.isValid() ? name.toString() : index.data(Qt::DisplayRole).toString();
        if (text.isEmpty())
            break;
        path.prepend(text);
        index = index.parent();
    }
    return path;
}

void SideLeftLayout::showContextMenu(QPoint point)
{
    const QStringList path = nodePath(point);
    reportMessage("debug", path.join(","));
    MainWindow *w = MainWindow::instance();
    menu = new ContextSideMenu(w ? w->gitProcess : nullptr, path);
    // The names listed are the shown repository's: so is the menu's work.
    menu->repoPath = shownRepo;
    menu->popup(treeView->viewport()->mapToGlobal(point));
}
