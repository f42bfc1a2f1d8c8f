#pragma once

#include <QStandardItem>
#include <QString>

// The kind of a diff table row. A notice holds git's own words where a file
// has no lines to show ("Binary files a/x and b/x differ").
enum class HunkType { Normal = 0, Added = 1, Removed = 2, Title = 3, Notice = 4 };

// One row of the diff table: a hunk header or a diff line.
class HunkItem : public QStandardItem {
public:
    HunkItem(HunkType type, int lineNo, QString text);
    ~HunkItem() override;

    // The diff line as git prints it, or "Modification " for a header row.
    QString text;
    // Line number shown in column 0: the old side's for a removed line, the
    // new side's otherwise (a header row: the hunk's new-side start minus 1).
    int lineNo = 0;
    HunkType type = HunkType::Normal;
    bool selected = false;
    bool firstSelected = false;
    // Header rows only: line rows in the hunk, and the row's own index.
    int count = 0;
    int row = 0;
};
