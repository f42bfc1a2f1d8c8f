#pragma once
// Repositories of a big shape, for the tests that compare the client with git
// on them and for the benchmarks that time them: many refs on a few rows, many
// changed and new files in nested folders.
#include "testSupport.h"

#include <QDir>
#include <QStringList>

namespace BigShapes {

// count refs on the newest `rows` commits of main, one after the other: odd
// ones tags ("v<i/1000>.<i%1000>"), even ones branches ("topic/b<i>"); packed
// as git keeps many refs.
inline void manyRefs(const QString &dir, int count, int rows)
{
    const QStringList hashes =
        TestSupport::run(dir, {"rev-list", "-" + QString::number(rows), "main"}).split('\n', Qt::SkipEmptyParts);
    QByteArray input;
    for (int i = 0; i < count; ++i) {
        const QString ref = i % 2 ? QString("refs/tags/v%1.%2").arg(i / 1000).arg(i % 1000)
                                  : QString("refs/heads/topic/b%1").arg(i);
        input += "create " + ref.toUtf8() + ' ' + hashes.at(i % hashes.size()).toUtf8() + '\n';
    }
    TestSupport::run(dir, {"update-ref", "--stdin"}, true, nullptr, input);
    TestSupport::run(dir, {"pack-refs", "--all"});
}

// The path of tracked file f and of new file f, spread over 100 folders of two levels.
inline QString trackedPath(int f) { return QString("t/d%1/e%2/f%3.txt").arg(f % 10).arg(f % 100 / 10).arg(f); }
inline QString newPath(int f) { return QString("n/d%1/f%2.txt").arg(f % 100).arg(f); }

// A repository with `tracked` committed files, of which the first `modified`
// are changed in the work tree, the next `staged` changed and staged, the
// next `both` staged and changed again; and `untracked` new files.
inline void manyFiles(const TestSupport::Repo &repo, int tracked, int modified, int staged, int both, int untracked)
{
    for (int f = 0; f < tracked; ++f)
        TestSupport::writeFile(repo.path() + '/' + trackedPath(f), "one\ntwo\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "base"});
    int f = 0;
    for (; f < modified; ++f)
        TestSupport::writeFile(repo.path() + '/' + trackedPath(f), "one\ntwo\nthree\n");
    QStringList add;
    for (; f < modified + staged + both; ++f) {
        TestSupport::writeFile(repo.path() + '/' + trackedPath(f), "one\nstaged\n");
        add << trackedPath(f);
    }
    if (!add.isEmpty())
        repo.git(QStringList{"add", "--"} + add);
    for (f = modified + staged; f < modified + staged + both; ++f)
        TestSupport::writeFile(repo.path() + '/' + trackedPath(f), "one\nstaged\nagain\n");
    for (int n = 0; n < untracked; ++n)
        TestSupport::writeFile(repo.path() + '/' + newPath(n), "new\n");
}

} // namespace BigShapes
