/*
 * Serves the rows in items as a five-column table, with text only in columns 0 and 1, colours and
 * fonts chosen by row kind, and spoken text for screen readers. populateData swaps in a new list
 * inside a model reset, so views drop their indexes before the list changes; it frees none of the
 * rows. hunkLines and linesText turn a hunk's rows into the line range that header rows announce
 * and that buttons name.
 */
#include "hunkModel.h"

#include "byteText.h"

#include "hunkItem.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QLinearGradient>

HunkModel::HunkModel(QObject *parent) : QAbstractTableModel(parent) {}

int HunkModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(items.size());
}

int HunkModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 5;
}

void HunkModel::populateData(QList<HunkItem *> rows)
{
    beginResetModel();
    items = rows;
    endResetModel();
}

static QBrush gradient(const char *from, const char *to)
{
    // The gradient runs from x 100 to x 0, so the from colour lies at the right of the number
    // cell; equal end colours give a flat fill.
    QLinearGradient g(100, 0, 0, 0);
    g.setColorAt(0, QColor(from));
    g.setColorAt(1, QColor(to));
    return QBrush(g);
}

QVariant HunkModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= items.size() || index.column() >= 5)
        return QVariant();
    const HunkItem *item = items.at(index.row());
    const bool title = item->type == HunkType::Title;
    const bool notice = item->type == HunkType::Notice;
    const int column = index.column();

    switch (role) {
    case Qt::DisplayRole:
        if (column == 0)
            return title || notice ? QVariant() : QVariant(QString::number(item->lineNo));
        if (column == 1)
            return ByteText::readable(item->text);
        return QVariant();
    case Qt::BackgroundRole:
        if (title)
            return QBrush(QColor("#5d8198"));
        if (column == 0) {
            if (item->type == HunkType::Removed)
                return gradient("#bd7891", "#bd7891");
            if (item->type == HunkType::Added)
                return gradient("#82c386", "#82c386");
            return gradient("#a7aab8", "#a1adea");
        }
        if (item->type == HunkType::Removed)
            return QBrush(QColor("#e78e8e"));
        if (item->type == HunkType::Added)
            return QBrush(QColor("#4dba58"));
        return QBrush(Qt::white);
    case Qt::ForegroundRole:
        if (title)
            return QBrush(QColor("#bddcf0"));
        // The rows bring their own light backgrounds: their text must not take
        // a theme's colour (light grey in the dark themes).
        return QBrush(QColor(lineText));
    case Qt::FontRole:
        return rowFont(item->type);
    case Qt::AccessibleTextRole:
        // A reader hears where a hunk is, which its header row does not show.
        if (title && column == 1)
            return item->text.trimmed() + ", " + hunkLines(items, index.row());
        return QVariant();
    case Qt::AccessibleDescriptionRole:
        if (column != 1 || title || notice)
            return QVariant();
        if (item->type == HunkType::Added)
            return "added, line " + QString::number(item->lineNo);
        if (item->type == HunkType::Removed)
            return "removed, old line " + QString::number(item->lineNo);
        return "line " + QString::number(item->lineNo);
    default:
        return QVariant();
    }
}

QString HunkModel::linesText(int first, int last)
{
    if (first == last)
        return "line " + QString::number(first);
    return "lines " + QString::number(first) + QChar(0x2013) + QString::number(last);
}

QString HunkModel::hunkLines(const QList<HunkItem *> &rows, int headerRow)
{
    int first = -1, last = -1, oldFirst = -1, oldLast = -1;
    // Scans from the row after the header to the next header or the end of the list. Removed rows
    // feed the old-side range; every other row except a notice feeds the new-side range.
    for (int r = headerRow + 1; r < rows.size() && rows.at(r)->type != HunkType::Title; ++r) {
        const HunkItem *row = rows.at(r);
        if (row->type == HunkType::Removed) {
            if (oldFirst < 0)
                oldFirst = row->lineNo;
            oldLast = row->lineNo;
        } else if (row->type != HunkType::Notice) {
            if (first < 0)
                first = row->lineNo;
            last = row->lineNo;
        }
    }
    if (first < 0) {
        first = oldFirst;
        last = oldLast;
    }
    if (first < 0 && headerRow >= 0 && headerRow < rows.size())
        first = last = rows.at(headerRow)->lineNo + 1;
    return linesText(first, last);
}

QFont HunkModel::rowFont(HunkType type)
{
    QFont font;
    if (type == HunkType::Title) {
        font.setFamily("Manjari");
        font.setPointSize(10);
        font.setBold(true);
    } else {
        font.setFamily("Source Code Pro");
        font.setPointSize(8);
        font.setItalic(type == HunkType::Notice);
    }
    return font;
}

QVariant HunkModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    Q_UNUSED(section);
    Q_UNUSED(orientation);
    Q_UNUSED(role);
    return QVariant();
}

Qt::ItemFlags HunkModel::flags(const QModelIndex &index) const
{
    // Keys and clicks pass over disabled header rows; HunkView::moveCursor relies on this to start
    // on the first enabled row.
    if (!index.isValid() || index.row() >= items.size())
        return Qt::NoItemFlags;
    const HunkType type = items.at(index.row())->type;
    if (type == HunkType::Title)
        return Qt::NoItemFlags;
    if (type == HunkType::Notice)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
