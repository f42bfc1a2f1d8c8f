#include "diffRows.h"

#include "byteText.h"
#include "gitProcess.h"
#include "hunkItem.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPair>
#include <QTextOption>

#include <algorithm>

DiffRows::~DiffRows()
{
    qDeleteAll(rows);
}

QList<HunkItem *> DiffRows::take()
{
    QList<HunkItem *> taken;
    taken.swap(rows);
    return taken;
}

void DiffRows::read(const QString &diff, const QFont &font)
{
    const QStringList lines = diff.split('\n');
    HunkItem *header = nullptr;
    bool inHunks = false;
    int counter = 0;
    int oldCounter = 0;

    for (const QString &line : lines) {
        // A second section of the file (a type change): its header gives no rows.
        if (inHunks && line.startsWith("diff --git "))
            inHunks = false;
        if (!inHunks) {
            // A deleted file's new side is "+++ /dev/null": its name is the old side's.
            // git quotes a name with a tab or a line feed, and ends one with a blank by a tab.
            QString name;
            if ((line.startsWith("--- ") && line != "--- /dev/null") ||
                (line.startsWith("+++ ") && line != "+++ /dev/null")) {
                name = line.mid(4);
                if (name.endsWith('\t'))
                    name.chop(1);
                name = GitProcess::unquotePath(name);
                if (name.startsWith(line.startsWith('-') ? "a/" : "b/"))
                    name.remove(0, 2);
            }
            if (!name.isEmpty())
                filePath = name;
        }
        if (!inHunks && line.startsWith("@@"))
            inHunks = true;
        if (!inHunks) {
            // A binary file has no lines, a mode change none of its own: git's
            // own lines say what changed.
            if ((line.startsWith("Binary files ") && line.endsWith(" differ")) || line.startsWith("old mode ") ||
                line.startsWith("new mode "))
                rows.append(new HunkItem(HunkType::Notice, 0, line));
            continue;
        }

        if (line.startsWith("@@")) {
            // "@@ -a,b +c,d @@" (a conflict's "@@@ -a,b -c,d +e,f @@@"): the starts of both sides.
            QString range;
            QString oldRange;
            for (const QString &part : line.split(' ').mid(1)) {
                if (oldRange.isEmpty() && part.startsWith('-'))
                    oldRange = part.section(',', 0, 0);
                if (part.startsWith('+')) {
                    range = part.section(',', 0, 0);
                    break;
                }
            }
            bool ok = false;
            const int start = range.toInt(&ok);
            counter = (ok ? qAbs(start) : 0) - 1;
            const int oldStart = oldRange.toInt(&ok);
            oldCounter = (ok ? qAbs(oldStart) : 0) - 1;
            header = new HunkItem(HunkType::Title, counter, "Modification ");
            header->row = int(rows.size());
            headerRows.append(header->row);
            hunks.append({line, int(rows.size()), {}, {}});
            rows.append(header);
            continue;
        }
        if (line.isEmpty())
            continue;
        // Only git's own marker line is no row: a context line may hold the same words.
        if (line.startsWith('\\')) {
            hunks.last().rows.append(line);
            hunks.last().tableRows.append(-1);
            continue;
        }
        hunks.last().rows.append(line);
        hunks.last().tableRows.append(int(rows.size()));
        ++header->count;
        // A removed line has its number in the old file, an added one in the new.
        if (line.startsWith('-')) {
            ++oldCounter;
            rows.append(new HunkItem(HunkType::Removed, oldCounter, line));
        } else if (line.startsWith('+')) {
            ++counter;
            rows.append(new HunkItem(HunkType::Added, counter, line));
        } else {
            ++counter;
            ++oldCounter;
            rows.append(new HunkItem(HunkType::Normal, counter, line));
        }
    }
    measureWidths(font);
}

// Numbers and lines show whole: the number column as wide as the widest
// number, the text column at least as wide as the widest line. Only the
// widest candidates are measured: a line of plain ASCII is about as wide as
// the sum of its characters' advances (kerning only narrows it), so lines are
// measured widest sum first until no sum left exceeds the widest line
// measured; a pixel more covers the rounding.
void DiffRows::measureWidths(const QFont &font)
{
    const QFontMetrics metrics(font);
    // A tab advances to the next stop, up to eight characters on.
    const int tabStop = 8 * metrics.horizontalAdvance(' ');
    const auto width = [&](const QString &text) {
        return metrics.horizontalAdvance(text) + int(text.count('\t')) * tabStop;
    };
    const QFontMetricsF fractional(font);
    double advance[128];
    for (int c = 0; c < 128; ++c)
        advance[c] = fractional.horizontalAdvance(QChar(c));
    // Where a tab lands depends on the text before it: at most a whole stop of the layout.
    advance[int('\t')] = QTextOption().tabStopDistance() + tabStop;

    int widest = 0;
    QList<QPair<double, int>> lines;   // sum of advances, row
    QList<QPair<double, int>> numbers; // sum of advances, line number
    for (int r = 0; r < rows.size(); ++r) {
        const HunkItem *item = rows.at(r);
        if (item->type == HunkType::Title)
            continue;
        if (item->type != HunkType::Notice) {
            // The advances of the number's digits, without making its text.
            double sum = item->lineNo < 0 ? advance[int('-')] : 0;
            for (int n = qAbs(item->lineNo);; n /= 10) {
                sum += advance['0' + n % 10];
                if (n < 10)
                    break;
            }
            numbers.append({sum, item->lineNo});
        }
        const QString &text = item->text;
        double sum = 0;
        for (const QChar c : text) {
            const ushort u = c.unicode();
            if ((u < 0x20 && u != '\t' && u != '\r') || u > 0x7e) {
                sum = -1;
                break;
            }
            sum += advance[u];
        }
        if (sum >= 0)
            lines.append({sum, r});
        else
            widest = qMax(widest, width(ByteText::readable(text)));
    }
    const auto widestOf = [](QList<QPair<double, int>> &candidates, int best, const auto &measureOne) {
        std::sort(candidates.begin(), candidates.end(),
                  [](const QPair<double, int> &a, const QPair<double, int> &b) { return a.first > b.first; });
        for (const auto &candidate : std::as_const(candidates)) {
            // The rest may be up to a pixel wider than their sums.
            if (candidate.first <= best + 1)
                return best + 1;
            best = qMax(best, measureOne(candidate.second));
        }
        return best;
    };
    widestLine = widestOf(lines, widest, [&](int r) { return width(rows.at(r)->text); });
    widestNumber = widestOf(numbers, 0, [&](int n) { return metrics.horizontalAdvance(QString::number(n)); });
}
