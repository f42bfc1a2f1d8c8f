#include "sideLeftLayout.h"

SideLeftLayout::SideLeftLayout() : QGridLayout() {}
