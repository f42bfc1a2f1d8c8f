// Operations a long run repeats (the five-minute round with a change shown, a
// second repository's tab opened and closed, commits made in a terminal) keep
// no more of the client's own records after many rounds than after a few:
// details records, objects, per-repository entries, label pixmaps, the side
// tree's expanded marks.
#include "commitChanges.h"
#include "commitInfo.h"
#include "commitLayout.h"
#include "fileItem.h"
#include "fileModel.h"
#include "fileView.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "graphModel.h"
#include "graphView.h"
#include "mainwindow.h"
#include "repoTab.h"
#include "sideLeftLayout.h"
#include "testSupport.h"

#include <QPixmap>
#include <QStandardItem>
#include <QTreeView>
#include <QtTest>

using namespace TestSupport;

namespace {

enum class Operation { Round, Tab, TerminalCommit };

// What the client holds that an operation might pile up.
struct Census {
    int details = 0, files = 0, objects = 0, repositories = 0, labelPixmaps = 0, expandedLeaves = 0;

    static Census of(MainWindow *w)
    {
        // What was let go with deleteLater goes now, as the client's own event
        // loop would do (an object freed may let go of others in turn).
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Census c;
        c.details = CommitChanges::alive();
        c.files = FileChanges::alive();
        c.objects = int(w->findChildren<QObject *>().size() + qApp->findChildren<QObject *>().size() +
                        QApplication::allWidgets().size());
        GitProcess *git = w->gitProcess;
        c.repositories = int(git->changes.size() + git->operations.size() + git->tabRepos.size() +
                             w->graphLayout->histories.size() + w->repoTab->repos.size());
        c.labelPixmaps = int(GraphModel::labelPixmaps().size());
        // Only roots have children here: a leaf marked expanded is a mark
        // the view keeps after its row is gone.
        SideLeftLayout *side = w->sideLeftLayout;
        for (QStandardItem *root : {side->branchesItem, side->tagsItem, side->submodulesItem})
            for (int r = 0; r < root->rowCount(); ++r)
                c.expandedLeaves += side->treeView->isExpanded(root->child(r)->index()) ? 1 : 0;
        return c;
    }
};

// The pixmaps the history table is given for the labels of its rows.
QSet<qint64> shownLabelKeys(MainWindow *w)
{
    QSet<qint64> keys;
    QAbstractItemModel *model = w->graphLayout->view->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        const QVariant label = model->data(model->index(r, 2), Qt::DecorationRole);
        const CommitInfo *row = w->graphLayout->shownRow(r);
        if (row && !(row->branches.isEmpty() && row->tags.isEmpty()))
            keys.insert(label.value<QPixmap>().cacheKey());
    }
    return keys;
}

} // namespace

class TstHeldRecords : public QObject {
    Q_OBJECT
    WorkFolder work;

private slots:
    void initTestCase() { isolateGit(); }

    void repeatedOperations_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::newRow("five-minute round, a change shown") << Operation::Round;
        QTest::newRow("tab opened and closed") << Operation::Tab;
        QTest::newRow("commit made in a terminal") << Operation::TerminalCommit;
    }

    void repeatedOperations()
    {
        QFETCH(Operation, operation);
        Repo origin(true);
        Repo seed;
        seed.commitFile("shown.txt", "one\ntwo\nthree\n", "base");
        seed.git({"tag", "v1"});
        seed.commitFile("more.txt", "more\n", "more");
        seed.git({"push", "-q", origin.path(), "main", "v1"});
        Clone shown(origin.path());
        shown.git({"config", "user.name", "Test Author"});
        shown.git({"config", "user.email", "author@example.com"});
        writeFile(shown.path() + "/shown.txt", "one\n2\nthree\n");
        Repo other;
        other.commitFile("a.txt", "a\n", "first");
        other.git({"tag", "release"});
        other.git({"branch", "side"});
        other.commitFile("b.txt", "b\n", "second");

        Window w(true);
        w->gitProcess->runOpenRepo(shown.path());
        QVERIFY(w.settled());
        // The uncommitted row and its file in the diff pane.
        w->graphLayout->setSelectedCommit("------");
        QVERIFY(w.settled());
        CommitLayout *pane = w->commitLayout;
        QTRY_VERIFY(pane->filesModel->rowCount() > 0);
        pane->filesView->setCurrentIndex(pane->filesModel->index(0, 0));
        QVERIFY(w.settled());

        int made = 0;
        auto once = [&]() -> bool {
            switch (operation) {
            case Operation::Round:
                w->graphLayout->refresh();
                return w.settled();
            case Operation::Tab:
                w->gitProcess->runOpenRepo(other.path());
                if (!waitFor([&] { return w->repoTab->count() == 2; }) || !w.settled())
                    return false;
                w->repoTab->removeRepo(1);
                return w->repoTab->count() == 1 && w.settled();
            case Operation::TerminalCommit: {
                writeFile(shown.path() + "/terminal.txt", QByteArray::number(++made) + "\n");
                shown.git({"add", "terminal.txt"});
                shown.git({"commit", "-q", "-m", "terminal " + QString::number(made)});
                const QString head = shown.git({"rev-parse", "--short", "HEAD"}).trimmed();
                return waitFor([&] {
                           for (CommitInfo *row : w->graphLayout->histories.value(shown.path()))
                               if (row->hash.startsWith(head))
                                   return true;
                           return false;
                       }) &&
                       w.settled();
            }
            }
            return false;
        };

        // Warm-up: caches filled, every kind of object made once.
        for (int i = 0; i < 2; ++i)
            QVERIFY(once());
        const Census before = Census::of(w.window);
        QSet<qint64> labels = shownLabelKeys(w.window);
        const int labelsShown = int(labels.size());
        QVERIFY(labelsShown > 0);
        const int rounds = 12;
        for (int i = 0; i < rounds; ++i) {
            QVERIFY2(once(), qPrintable(QString("operation %1").arg(i)));
            labels.unite(shownLabelKeys(w.window));
        }
        const Census after = Census::of(w.window);

        QCOMPARE(after.details, before.details);
        QCOMPARE(after.files, before.files);
        QCOMPARE(after.objects, before.objects);
        QCOMPARE(after.repositories, before.repositories);
        // The same labels come back as the same pixmaps: the view's icon
        // cache keeps a copy of every pixmap it is given.
        QCOMPARE(int(labels.size()), labelsShown);
        QCOMPARE(after.labelPixmaps, before.labelPixmaps);
        QCOMPARE(after.expandedLeaves, 0);
    }

    // Closing a tab forgets what the runner read of that repository.
    void closedTabsLeaveNoEntries()
    {
        QList<std::shared_ptr<Repo>> repos;
        for (int i = 0; i < 3; ++i) {
            repos << std::make_shared<Repo>();
            repos.last()->commitFile("f.txt", "f\n", "first");
        }
        Window w(true);
        for (const auto &repo : repos)
            w->gitProcess->runOpenRepo(repo->path());
        QVERIFY(w.settled());
        QCOMPARE(w->repoTab->count(), 3);
        QCOMPARE(w->gitProcess->operations.size(), 3);
        while (w->repoTab->count() > 0) {
            w->repoTab->removeRepo(w->repoTab->count() - 1);
            QVERIFY(w.settled());
        }
        QVERIFY(w->gitProcess->operations.isEmpty());
        QVERIFY(w->gitProcess->changes.isEmpty());
        QVERIFY(w->graphLayout->histories.isEmpty());
    }
};

QTEST_MAIN(TstHeldRecords)
#include "tst_heldrecords.moc"
