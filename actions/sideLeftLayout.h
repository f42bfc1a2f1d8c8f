#pragma once

#include <QGridLayout>
#include <QPoint>

// The side tree of branches, tags and submodules.
class SideLeftLayout : public QGridLayout {
    Q_OBJECT
public:
    SideLeftLayout();

    void addBranches(QString repoPath, QStringList names);
    void addTags(QString repoPath, QStringList names);
    void addSubmodules(QString repoPath, QStringList names);
    void showInfo(QString repoPath);
};
