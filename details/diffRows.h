#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

class HunkItem;

// One file's diff read into the rows of the diff table. Pure work on its
// inputs, so a big diff can be read on a worker thread while the window goes
// on; the table takes the finished rows on the GUI thread.
class DiffRows {
public:
    // A hunk as git printed it: the table drops its header text and the
    // no-newline markers, and a patch needs both.
    struct Hunk {
        QString header;
        int headerRow = 0;
        QStringList rows;
        QList<int> tableRows; // table row of each raw row, -1 for a marker
    };

    DiffRows() = default;
    DiffRows(const DiffRows &) = delete;
    DiffRows &operator=(const DiffRows &) = delete;
    // Frees the rows unless taken.
    ~DiffRows();

    // Reads diff, and the widths its number and text columns need in font
    // (0 where there is nothing to measure).
    void read(const QString &diff, const QFont &font);
    // The rows now belong to the caller.
    QList<HunkItem *> take();

    QList<HunkItem *> rows;
    QList<int> headerRows;
    QList<Hunk> hunks;
    // The path named by the diff's "---"/"+++" lines, as git wrote it, unquoted.
    QString filePath;
    int widestLine = 0;
    int widestNumber = 0;

private:
    void measureWidths(const QFont &font);
};
