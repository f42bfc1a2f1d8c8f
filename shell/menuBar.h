#pragma once

#include <QMenuBar>
#include <QWidget>

class GitProcess;
class GraphLayout;

// Owns the main menus and the recent-repository list; never shown itself.
class MenuBar : public QWidget {
    Q_OBJECT
public:
    MenuBar();

    void setGitProcess(GitProcess *process);
    void setMenu(QMenuBar *menuBar);
    void initMenu();
    void setGitView(GraphLayout *view);

    GitProcess *gitProcess = nullptr;
    GraphLayout *gitView = nullptr;
    QMenuBar *mainMenuBar = nullptr;

signals:
    void changeTitle(QString title);
    void setMessage(QString message);
    void closeApp();
};
