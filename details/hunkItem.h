#pragma once

#include <QStandardItem>
#include <QString>

// The kind of a diff table row.
enum class HunkType { Normal = 0, Added = 1, Removed = 2, Title = 3 };

// One row of the diff table: a hunk header or a diff line.
class HunkItem : public QStandardItem {
public:
    HunkItem(HunkType type, int lineNo, QString text);
    ~HunkItem() override;

    // The diff line as git prints it, or "Modification " for a header row.
    QString text;
    // New-side line number shown in column 0.
    int lineNo = 0;
    HunkType type = HunkType::Normal;
    bool selected = false;
    bool firstSelected = false;
    // Header rows only: line rows in the hunk, and the row's own index.
    int count = 0;
    int row = 0;
};
