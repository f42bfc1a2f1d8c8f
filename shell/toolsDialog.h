#pragma once

#include <QDialog>

class QGridLayout;

// Placeholder for the tools; it has no content yet.
class ToolsDialog : public QDialog {
    Q_OBJECT
public:
    ToolsDialog();

private:
    QGridLayout *grid = nullptr;
};
