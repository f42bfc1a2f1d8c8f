#pragma once

#include <QAbstractTableModel>
#include <QList>

#include "hunkItem.h"

#include <QFont>

// The diff table: column 0 line number, 1 text, 2 and 3 buttons, 4 empty.
class HunkModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit HunkModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Header rows can be neither selected nor enabled; notices are not selectable.
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void populateData(QList<HunkItem *> rows);
    // The font a row of that kind is shown in.
    static QFont rowFont(HunkType type);

    // The lines a hunk covers as its rows number them, "line 3" or "lines 3–5":
    // the new side's, or the old side's where it keeps no line.
    static QString hunkLines(const QList<HunkItem *> &rows, int headerRow);
    // "line 3" or "lines 3–5".
    static QString linesText(int first, int last);

    // Text colour of every row but the hunk headers, dark on their light grounds.
    static constexpr const char *lineText = "#111111";

    QList<HunkItem *> items;
};
