#pragma once

#include <QGridLayout>

// The side tree of branches, tags and submodules.
class SideLeftLayout : public QGridLayout {
    Q_OBJECT
public:
    SideLeftLayout();
};
