#include "sideLeftLayout.h"

SideLeftLayout::SideLeftLayout() : QGridLayout() {}

void SideLeftLayout::addBranches(QString, QStringList) {}
void SideLeftLayout::addTags(QString, QStringList) {}
void SideLeftLayout::addSubmodules(QString, QStringList) {}
void SideLeftLayout::showInfo(QString) {}
