#pragma once

#include <QTabBar>

// The tab bar of open repositories.
class RepoTab : public QTabBar {
    Q_OBJECT
public:
    RepoTab();

signals:
    void changeTitle(QString title);
};
