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
