/*
 * Rewrites a single diff hunk so that only chosen change rows are applied, and carries out a
 * discard on a work file. build turns a hunk header and its rows into a one-hunk patch: unchosen
 * rows become context or are dropped, and a new header is counted from the rows kept. reverseOnto
 * splits a file's bytes into lines, checks that the patch's new-side lines stand where the header
 * says, and splices the old-side lines in their place. discardInFile first checks the path with
 * insideRepository, then reads the file, calls reverseOnto, and writes the result through a
 * temporary file that is renamed over the original.
 */
#include "linePatch.h"

#include "byteText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

LinePatch::Range LinePatch::parseHeader(const QString &header)
{
    // A missing count means one line, so "@@ -5 +5,2 @@" gives oldStart 5, oldCount 1, newStart 5,
    // newCount 2; any text after the closing "@@" is ignored.
    static const QRegularExpression re(R"(^@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@)");
    Range r;
    const auto m = re.match(header);
    if (!m.hasMatch())
        return r;
    r.oldStart = m.captured(1).toInt();
    r.oldCount = m.captured(2).isEmpty() ? 1 : m.captured(2).toInt();
    r.newStart = m.captured(3).toInt();
    r.newCount = m.captured(4).isEmpty() ? 1 : m.captured(4).toInt();
    r.valid = true;
    return r;
}

QString LinePatch::makeHeader(const Range &r)
{
    // Both counts are always written, even when they are 1; parseHeader accepts this form as well
    // as the short one.
    return QString("@@ -%1,%2 +%3,%4 @@").arg(r.oldStart).arg(r.oldCount).arg(r.newStart).arg(r.newCount);
}

QStringList LinePatch::diffHeader(const QStringList &fileDiff)
{
    QStringList header;
    for (const QString &line : fileDiff) {
        // Stops at the first hunk; a diff with no "@@" line comes back whole.
        if (line.startsWith("@@"))
            break;
        header.append(line);
    }
    return header;
}

// Where a start lies when its side holds no line: git writes the line before.
static int startFor(int otherStart, int count, int otherCount)
{
    // When this side is empty, git names the line before, so an other-side start of 5 gives 4; a
    // start of 1 gives 0 rather than -1. When the other side is empty, its start names the line
    // before, so this side begins one later: 3 gives 4.
    if (count == 0)
        return qMax(0, otherStart - 1);
    if (otherCount == 0)
        return otherStart + 1;
    return otherStart;
}

QStringList LinePatch::build(const QString &hunkHeader, const QStringList &rows, const QList<bool> &chosen,
                             Mode mode, QString *error)
{
    const Range original = parseHeader(hunkHeader);
    if (!original.valid) {
        if (error)
            *error = "not a hunk header";
        return {};
    }
    // Forward onto the old side, or reversed onto the new side.
    const bool forward = mode == Stage;
    // An unchosen row that already exists on the side the patch is applied to stays as context;
    // one that does not exist there is dropped. When staging, an unchosen "-" row becomes context
    // and an unchosen "+" row vanishes.
    const QChar keepWhenUnchosen = forward ? '-' : '+';

    QStringList out;
    bool previousKept = false;
    bool anyChange = false;
    for (int i = 0; i < rows.size(); ++i) {
        const QString &row = rows.at(i);
        // An empty row is read as a blank context line and written back as a single space.
        const QChar kind = row.isEmpty() ? QChar(' ') : row.at(0);
        const bool isChosen = chosen.value(i);
        // A no-newline marker belongs to the row before it, so it is kept only if that row was
        // kept.
        if (kind == '\\') {
            if (previousKept)
                out.append(row);
            continue;
        }
        if (kind == ' ' || row.isEmpty()) {
            out.append(row.isEmpty() ? QString(" ") : row);
            previousKept = true;
        } else if (kind == '+' || kind == '-') {
            if (isChosen) {
                out.append(row);
                anyChange = true;
                previousKept = true;
            } else if (kind == keepWhenUnchosen) {
                out.append(" " + row.mid(1));
                previousKept = true;
            } else {
                previousKept = false;
            }
        } else {
            // A row of any other kind is dropped, and a marker after it is dropped too.
            previousKept = false;
        }
    }
    if (!anyChange) {
        if (error)
            *error = "no changed line chosen";
        return {};
    }
    // A line without final newline must stay the last line of its side.
    for (int i = 0; i < out.size(); ++i) {
        if (!out.at(i).startsWith('\\') || i == 0)
            continue;
        // When the marked row is context, its line ends both sides, so any later row other than a
        // marker clashes. When it is "-" or "+", a later row of the same kind or context would
        // follow it on that side: "-a", "\", "+a" passes, while "-a", "\", " b" fails.
        const QChar owner = out.at(i - 1).at(0);
        for (int j = i + 1; j < out.size(); ++j) {
            const QChar later = out.at(j).at(0);
            const bool clash = owner == ' ' ? later != '\\' : (later == owner || later == ' ');
            if (clash) {
                if (error)
                    *error = "the chosen lines need the change of the file's last line";
                return {};
            }
        }
    }

    Range r;
    // Counts come from the rows actually kept; markers count on neither side.
    for (const QString &row : out) {
        const QChar k = row.at(0);
        if (k == ' ' || k == '-')
            ++r.oldCount;
        if (k == ' ' || k == '+')
            ++r.newCount;
    }
    // The side the patch applies to keeps its original start, and the other side is derived from
    // it. Rows " a", "+b", " c" from "@@ -10,3 +10,4 @@" with "+b" chosen give "@@ -10,2 +10,3
    // @@".
    if (forward) {
        r.oldStart = original.oldStart;
        r.newStart = startFor(r.oldStart, r.newCount, r.oldCount);
    } else {
        r.newStart = original.newStart;
        r.oldStart = startFor(r.newStart, r.oldCount, r.newCount);
    }
    r.valid = true;
    out.prepend(makeHeader(r));
    return out;
}

namespace {
// A line's bytes without the '\n'; newline is false only for a last line that has none.
struct Line {
    QByteArray text;
    bool newline = true;
};

// Empty content gives no lines, and a trailing '\n' adds no empty line: "a\nb" gives {a, true},
// {b, false}.
QList<Line> splitLines(const QByteArray &content)
{
    QList<Line> lines;
    int pos = 0;
    while (pos < content.size()) {
        const int nl = content.indexOf('\n', pos);
        if (nl < 0) {
            lines.append({content.mid(pos), false});
            break;
        }
        lines.append({content.mid(pos, nl - pos), true});
        pos = nl + 1;
    }
    return lines;
}
}

bool LinePatch::reverseOnto(const QByteArray &content, const QStringList &patch, QByteArray *result,
                            QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (patch.isEmpty())
        return fail("empty patch");
    const Range r = parseHeader(patch.first());
    if (!r.valid)
        return fail("not a hunk header");

    QList<Line> newSide, oldSide;
    QChar lastKind;
    // The header is skipped. Each row adds its text to the new side, the old side, or both.
    for (int i = 1; i < patch.size(); ++i) {
        const QString &row = patch.at(i);
        const QChar kind = row.isEmpty() ? QChar(' ') : row.at(0);
        // A marker clears the newline flag on the last line of each side its preceding row belongs
        // to; a marker before any row changes nothing.
        if (kind == '\\') {
            if (lastKind == ' ' || lastKind == '+')
                newSide.last().newline = false;
            if (lastKind == ' ' || lastKind == '-')
                oldSide.last().newline = false;
            continue;
        }
        const Line line{ByteText::encode(row.mid(1)), true};
        if (kind == ' ' || kind == '+')
            newSide.append(line);
        if (kind == ' ' || kind == '-')
            oldSide.append(line);
        lastKind = kind;
    }
    // The rows must agree with the header's counts, or the patch is refused.
    if (newSide.size() != r.newCount || oldSide.size() != r.oldCount)
        return fail("the hunk header does not match its lines");

    const QList<Line> file = splitLines(content);
    // Under core.autocrlf the diff shows LF lines of a file that holds CRLF:
    // compare and write in the file's own line endings.
    bool crlf = false;
    // The file counts as CRLF only if at least one line ends in '\n' and every such line ends in
    // '\r'; the first bare '\n' ends the search.
    for (const Line &line : file) {
        if (!line.newline)
            continue;
        crlf = line.text.endsWith('\r');
        if (!crlf)
            break;
    }
    // If the patch lines already carry '\r', they are compared as they stand.
    for (const Line &line : newSide + oldSide)
        if (line.text.endsWith('\r'))
            crlf = false;
    if (crlf) {
        for (QList<Line> *side : {&newSide, &oldSide})
            for (Line &line : *side)
                if (line.newline)
                    line.text += '\r';
    }
    // "+c,0" names the line after which nothing stands; otherwise the first line.
    const int begin = r.newCount == 0 ? r.newStart : r.newStart - 1;
    if (begin < 0 || begin + r.newCount > file.size())
        return fail("the file no longer holds the lines to discard");
    for (int i = 0; i < r.newCount; ++i) {
        const Line &have = file.at(begin + i);
        const Line &want = newSide.at(i);
        // Both the bytes and the newline flag must match, so a line that has gained or lost its
        // final newline is refused.
        if (have.text != want.text || have.newline != want.newline)
            return fail("the file no longer holds the lines to discard");
    }
    // Lines without final newline must end the file.
    const bool atEnd = begin + r.newCount == file.size();
    // An old-side line without a newline is allowed only as the last old line, and only when the
    // replaced stretch reaches the end of the file.
    for (int i = 0; i < oldSide.size(); ++i) {
        if (!oldSide.at(i).newline && !(atEnd && i == oldSide.size() - 1))
            return fail("the file no longer holds the lines to discard");
    }

    QList<Line> rebuilt = file.mid(0, begin);
    rebuilt += oldSide;
    rebuilt += file.mid(begin + r.newCount);
    QByteArray bytes;
    for (int i = 0; i < rebuilt.size(); ++i) {
        bytes += rebuilt.at(i).text;
        // A '\n' is added after a line that had none whenever more lines follow it.
        if (rebuilt.at(i).newline || i + 1 < rebuilt.size())
            bytes += '\n';
    }
    *result = bytes;
    return true;
}

// A file's name as the system has it: the repository folder's own name, then
// the relative path's bytes as git gave them (not always UTF-8).
static QByteArray systemPath(const QString &repoPath, const QString &relativePath)
{
    // The folder is made absolute before encoding, and the relative path's bytes are appended
    // unchanged.
    return QFile::encodeName(QDir(repoPath).absolutePath()) + '/' + ByteText::encode(relativePath);
}

static QByteArray canonical(const QByteArray &path)
{
    // realpath resolves every link and "." part, allocating a buffer that is freed here; on any
    // failure the result is empty.
    char *resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return QByteArray();
    const QByteArray out(resolved);
    ::free(resolved);
    return out;
}

bool LinePatch::insideRepository(const QString &repoPath, const QString &relativePath, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // The name's own parts decide, as git reads them: to Qt a leading ":" is a
    // resource and a name may begin with "..", neither of which leaves the folder.
    if (relativePath.isEmpty() || relativePath.startsWith('/') || relativePath.split('/').contains(".."))
        return fail("the path leaves the repository");
    // If the repository folder cannot be resolved, root stays empty and the check below refuses
    // the path.
    const QByteArray root = canonical(QFile::encodeName(repoPath));
    const QByteArray path = systemPath(repoPath, relativePath);
    struct stat info;
    // lstat does not follow a final link, so a link is seen as a link rather than as its target.
    if (::lstat(path.constData(), &info) != 0)
        return fail("the file does not exist");
    if (S_ISLNK(info.st_mode))
        return fail("the file is a symbolic link");
    if (!S_ISREG(info.st_mode))
        return fail("the file does not exist");
    // A folder on the way may be a link to somewhere else.
    if (root.isEmpty() || !canonical(path).startsWith(root + "/"))
        return fail("the path leaves the repository");
    // Reached only for a regular file whose resolved path lies strictly under the resolved root
    // plus "/".
    return true;
}

bool LinePatch::discardInFile(const QString &repoPath, const QString &relativePath, const QStringList &patch,
                              QString *error, bool *linesDiffer)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Cleared first, so the flag is true only when reverseOnto refused, including for a malformed
    // patch.
    if (linesDiffer)
        *linesDiffer = false;
    // The path is checked before it is opened; a failure leaves the reason in error.
    if (!insideRepository(repoPath, relativePath, error))
        return false;
    const QByteArray path = systemPath(repoPath, relativePath);

    QByteArray content;
    struct stat info;
    // O_NOFOLLOW refuses a final link that appeared after the check, and fstat keeps the mode that
    // is copied onto the new file.
    const int in = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0 || ::fstat(in, &info) != 0) {
        if (in >= 0)
            ::close(in);
        return fail("the file cannot be read");
    }
    // Reads in 64 KiB pieces until end of file, retrying any read interrupted by a signal.
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(in);
            return fail("the file cannot be read");
        }
        if (n == 0)
            break;
        content.append(buffer, n);
    }
    ::close(in);

    QByteArray rebuilt;
    if (!reverseOnto(content, patch, &rebuilt, error)) {
        if (linesDiffer)
            *linesDiffer = true;
        return false;
    }

    // Written beside the file, then renamed over it: never half a file.
    const int slash = path.lastIndexOf('/');
    // The temporary file sits in the same folder, so the rename stays on one file system; mkostemp
    // fills in the X's and creates the file exclusively.
    QByteArray temp = path.left(slash + 1) + ".quilbern-discard-XXXXXX";
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0)
        return fail("the file cannot be written");
    // Copies all permission bits, including setuid, setgid and sticky.
    bool written = ::fchmod(out, info.st_mode & 07777) == 0;
    for (qsizetype done = 0; written && done < rebuilt.size();) {
        const ssize_t n = ::write(out, rebuilt.constData() + done, size_t(rebuilt.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure, which ends the loop.
        written = n > 0;
        done += n > 0 ? n : 0;
    }
    // fsync comes before the rename so the new bytes are on disk before the name points at them; a
    // failed fsync or close also counts as a failed write.
    written = ::fsync(out) == 0 && written;
    written = ::close(out) == 0 && written;
    // On any failure the temporary file is removed and the original is left unchanged.
    if (!written || ::rename(temp.constData(), path.constData()) != 0) {
        ::unlink(temp.constData());
        return fail("the file cannot be written");
    }
    return true;
}
