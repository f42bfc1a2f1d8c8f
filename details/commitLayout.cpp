#include "commitLayout.h"

CommitLayout::CommitLayout() : QGridLayout() {}

void CommitLayout::setGitProcess(GitProcess *process)
{
    gitProcess = process;
}

void CommitLayout::displayClear() {}

void CommitLayout::clear() {}
