#include "menuBar.h"

MenuBar::MenuBar() : QWidget(nullptr) {}

void MenuBar::setGitProcess(GitProcess *process)
{
    gitProcess = process;
}

void MenuBar::setMenu(QMenuBar *menuBar)
{
    mainMenuBar = menuBar;
}

void MenuBar::initMenu() {}

void MenuBar::setGitView(GraphLayout *view)
{
    gitView = view;
}
