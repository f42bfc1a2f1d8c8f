#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QTabBar>

// One open repository of the tab bar.
struct OneRepo {
    int index = 0;           // current position of its tab
    QString path;            // absolute folder, the repository's identity
    QString name;            // tab text
    bool uncommitted = false;
    int fetchedCount = 0;    // commits fetched since the tab was last selected
};

// The tab bar of open repositories; selecting a tab switches every pane.
class RepoTab : public QTabBar {
    Q_OBJECT
public:
    RepoTab();
    ~RepoTab() override;

    // selectNew: an interactive open makes its new tab the selected one;
    // otherwise (start-up restore) the remembered tab is selected again.
    void newTab(QString path, QString name, bool selectNew = false);
    void setUncommitedChanges(QString path, bool uncommitted);
    void addFetchedChanges(QString path, int count = 1);
    void setIcon(int index, int count, bool uncommitted);
    static QIcon badgeIcon(int count, bool uncommitted);
    int getSelectedRepo() const { return selectedRepo; }
    QList<OneRepo *> getRepoOpened() const { return repos; }
    int getCurrentRepoIdx() const { return currentIndex(); }
    OneRepo *repoAt(int index) const;
    // Titles the window after the shown repository again (after a failed clone, say).
    void retitle();

    QList<OneRepo *> repos;
    int selectedRepo = -1;

public slots:
    void selectRepo(int index);
    void removeRepo(int index);
    void moveRepo(int from, int to);

signals:
    void changeTitle(QString title);

private:
    void repaintBadges();
    // Keys, the wheel and a dragged tab change the current tab without a
    // click: the window follows, so it never acts on a tab the bar does not show.
    void followCurrent(int index);
    // Changes of the current tab the bar's own code makes (adding, removing,
    // selecting) are not the user's: they are followed where they are made.
    int steering = 0;
    // The repository the last selection showed.
    QString selectedPath;
    // Tabs of one name tell their folders in their tooltips.
    void retip();
};
