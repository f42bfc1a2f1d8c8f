#include "graphLayout.h"

GraphLayout::GraphLayout() : QGridLayout() {}

void GraphLayout::setGitProcess(GitProcess *process)
{
    gitProcess = process;
}

void GraphLayout::showGraphMessage(QString message)
{
    Q_UNUSED(message);
}

void GraphLayout::setPath(QString path)
{
    currentRepo = path;
}

void GraphLayout::loadHistory(QString) {}
void GraphLayout::showHistory(QString repo)
{
    currentRepo = repo;
}
void GraphLayout::removeHistory(QString repo)
{
    histories.remove(repo);
}
void GraphLayout::displayHistory(QList<CommitInfo *> commitInfos)
{
    histories[currentRepo] = commitInfos;
}
void GraphLayout::addNewCommit(QString, CommitInfo *) {}
void GraphLayout::removeCommit(QString) {}
void GraphLayout::setCurrentCommit(QString, QString) {}
void GraphLayout::updateLocalChanges(QString, bool, QString) {}
void GraphLayout::addBranch(QString, bool, QString) {}
void GraphLayout::removeBranch(QString, bool) {}
void GraphLayout::addTag(QString, QString) {}
void GraphLayout::removeTag(QString) {}
int GraphLayout::selectedRow()
{
    return -1;
}
