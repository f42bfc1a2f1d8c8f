#include "repoTab.h"

RepoTab::RepoTab() : QTabBar(nullptr) {}
