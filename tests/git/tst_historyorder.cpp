// The pass that puts every fetched row below its shown children while keeping
// git's order otherwise.
#include "commitInfo.h"
#include "gitProcess.h"

#include <QtTest>

class TstHistoryOrder : public QObject {
    Q_OBJECT

private slots:
    // Each row lists a hash and its parents. Every row must end up below all of its children that
    // are shown, and rows without such a tie keep git's relative order.
    void childrenFirst_data()
    {
        // Rows as "hash:parent,parent", in git's order; the expected order of hashes.
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("expected");
        QTest::newRow("already in order") << QStringList{"c:b", "b:a", "a:"} << "c b a";
        QTest::newRow("parent above child") << QStringList{"b:a", "c:b", "a:"} << "c b a";
        QTest::newRow("unrelated rows keep their places") << QStringList{"x:", "b:a", "y:", "c:b", "z:", "a:"}
                                                          << "x y c b z a";
        // a is the parent of both b and c, so it must drop below both of them: m b c a.
        QTest::newRow("below every child") << QStringList{"a:", "m:b,c", "b:a", "c:a"} << "m b c a";
        // zz is not among the rows, so f has no tie and stays last, while e moves above its parent
        // d.
        QTest::newRow("parents not shown") << QStringList{"d:c", "e:d", "f:zz"} << "e d f";
        QTest::newRow("a chain upside down") << QStringList{"a:", "b:a", "c:b", "d:c"} << "d c b a";
    }
    void childrenFirst()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, expected);
        QList<CommitInfo *> list;
        for (const QString &r : rows) {
            auto *row = new CommitInfo();
            row->hash = r.section(':', 0, 0);
            // section(':', 1) takes everything after the first colon; SkipEmptyParts makes "a:" a
            // row without parents.
            row->parents = r.section(':', 1).split(',', Qt::SkipEmptyParts);
            list << row;
        }
        // The list is reordered in place; the rows are owned here and deleted afterwards.
        GitProcess::childrenFirst(list);
        QStringList order;
        for (CommitInfo *row : list)
            order << row->hash;
        QCOMPARE(order.join(' '), expected);
        qDeleteAll(list);
    }
};

QTEST_MAIN(TstHistoryOrder)
#include "tst_historyorder.moc"
