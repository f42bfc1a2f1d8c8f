// A long day on the details cache: refreshes, clicks and tabs leave as many
// live records as they began with, and the pane never shows a freed one.
#include "commitLayout.h"
#include "detailsCache.h"
#include "fileView.h"
#include "gitProcess.h"
#include "graphLayout.h"
#include "graphView.h"
#include "mainwindow.h"
#include "testSupport.h"

#include <QScopeGuard>
#include <QtTest>

using namespace TestSupport;

class TstDetailsCache : public QObject {
    Q_OBJECT
    WorkFolder work;

    static QByteArray lines(int count, const QByteArray &word)
    {
        QByteArray text;
        for (int i = 0; i < count; ++i)
            text += word + " line " + QByteArray::number(i) + " of a long file that changes in one go\n";
        return text;
    }

    // A repository with a big change (some 150 KB of diff) and two small ones.
    static void makeBigChange(Repo &repo)
    {
        repo.commitFile("big.txt", lines(2000, "old"), "big file");
        repo.commitFile("small.txt", "a\n", "small file");
        repo.write("big.txt", lines(2000, "new"));
        repo.write("small.txt", "b\n");
        repo.write("untracked.txt", "new file\n");
    }

    // count commits, one file changed in each, made in one go.
    static QStringList makeHistory(Repo &repo, int count)
    {
        QByteArray stream;
        for (int i = 0; i < count; ++i) {
            const QByteArray content = "version " + QByteArray::number(i) + "\n";
            const QByteArray message = "commit " + QByteArray::number(i) + "\n";
            stream += "commit refs/heads/main\ncommitter T <t@example.com> " + QByteArray::number(1700000000 + i) +
                      " +0000\ndata " + QByteArray::number(message.size()) + "\n" + message;
            stream += "M 100644 inline f.txt\ndata " + QByteArray::number(content.size()) + "\n" + content + "\n";
        }
        int code = -1;
        run(repo.path(), {"fast-import", "--quiet"}, true, &code, stream);
        if (code != 0)
            return {};
        return repo.git({"log", "--format=%h", "--reverse", "main"}).split('\n', Qt::SkipEmptyParts);
    }

    static int alive() { return CommitChanges::alive(); }
    static int files() { return FileChanges::alive(); }

private slots:
    // Every refresh replaces the uncommitted entry; the replaced one is freed
    // with its files once the pane shows the new one.
    void refreshesFreeWhatTheyReplace()
    {
        Repo repo;
        makeBigChange(repo);
        Window w(true);
        w->gitProcess->runOpenRepo(repo.path());
        QVERIFY(w.idle());
        // The uncommitted-changes row is the one highlighted.
        w->graphLayout->view->selectRow(0);
        QVERIFY(w.idle());
        CommitLayout *pane = w->commitLayout;
        QVERIFY(pane->changes);
        QCOMPARE(pane->changes, w->gitProcess->changes.value(repo.path()).value("------"));
        const int records = alive(), fileRecords = files();
        for (int i = 0; i < 40; ++i) {
            w->gitProcess->runUncommited(repo.path());
            if (i % 10 == 9)
                QVERIFY(w.idle());
        }
        QVERIFY(w.idle());
        QCOMPARE(pane->changes, w->gitProcess->changes.value(repo.path()).value("------"));
        QCOMPARE(pane->changes->files.size(), 3);
        QCOMPARE(alive(), records);
        QCOMPARE(files(), fileRecords);

        // A press in a file tree holds the refreshes back: the pane keeps the
        // record it shows, which the cache has let go, whole and readable.
        CommitChanges *shown = pane->changes;
        pane->filesView->pressed = true;
        for (int i = 0; i < 3; ++i)
            w->gitProcess->runUncommited(repo.path());
        QVERIFY(w.idle());
        QVERIFY(w->gitProcess->changes.value(repo.path()).value("------") != shown);
        QCOMPARE(pane->changes, shown);
        QCOMPARE(pane->files.size() + pane->stagedFiles.size(), 3);
        for (const FileChanges *f : pane->files)
            QVERIFY(!f->diffText().isEmpty());
        QCOMPARE(alive(), records + 1); // the cache's entry and the one shown
        pane->filesView->pressed = false;
        QTRY_COMPARE_WITH_TIMEOUT(pane->changes, w->gitProcess->changes.value(repo.path()).value("------"), 20000);
        QCOMPARE(alive(), records);
        QCOMPARE(files(), fileRecords);

        // A clean work tree drops the entry; the pane no longer shows it and it is freed.
        repo.git({"add", "-A"});
        repo.git({"commit", "-q", "-m", "all"});
        w->gitProcess->runUncommited(repo.path());
        QVERIFY(w.idle());
        QVERIFY(!w->gitProcess->changes.value(repo.path()).contains("------"));
        QCOMPARE(alive(), records - 1);
        QCOMPARE(files(), fileRecords - 3);
    }

    // Clicks on commit after commit: the cache keeps its bound, the least
    // recently shown go first and are freed; a closed tab frees its entries.
    void clicksKeepTheBound()
    {
        Repo repo;
        // A smaller bound for the test: the same rules, fewer clicks.
        const int bound = DetailsCache::maxEntries;
        DetailsCache::maxEntries = 20;
        const auto restore = qScopeGuard([bound] { DetailsCache::maxEntries = bound; });
        const int count = DetailsCache::maxEntries + 15;
        const QStringList ids = makeHistory(repo, count);
        QCOMPARE(ids.size(), count);
        const int records = alive(), fileRecords = files();
        GitProcess git;
        auto click = [&](const QString &id) {
            git.runCommitLog(repo.path(), id);
            return waitFor([&] { return git.isIdle(); }, 20000);
        };
        QVERIFY(click(ids.first()));
        for (int i = 1; i < count; ++i) {
            QVERIFY(click(ids.at(i)));
            // The first commit is shown again now and then: it stays.
            if (i % 8 == 0)
                QVERIFY(click(ids.first()));
        }
        {
            // A copy shares the records while it lives.
            const DetailsCache cache = git.changes.value(repo.path());
            QCOMPARE(cache.size(), qsizetype(DetailsCache::maxEntries));
            QVERIFY(cache.contains(ids.first()));
            QVERIFY(cache.contains(ids.last()));
            QVERIFY(!cache.contains(ids.at(1)));
            QCOMPARE(cache.value(ids.last())->files.size(), 1);
        }
        QCOMPARE(alive(), records + DetailsCache::maxEntries);
        QCOMPARE(files(), fileRecords + DetailsCache::maxEntries);

        // A commit pushed out is read again when it is clicked.
        QVERIFY(click(ids.at(1)));
        QCOMPARE(git.changes.value(repo.path()).value(ids.at(1))->files.size(), 1);
        QCOMPARE(alive(), records + DetailsCache::maxEntries);

        git.removePath(repo.path());
        QCOMPARE(alive(), records);
        QCOMPARE(files(), fileRecords);
    }

    // Big entries: the text they hold together is bounded as well.
    void bytesKeepTheBound()
    {
        const int records = alive();
        const qsizetype chars = DetailsCache::maxBytes / qsizetype(sizeof(QChar)) / 2 + 1;
        DetailsCache cache;
        for (const QString &id : {QString("aaa"), QString("bbb"), QString("ccc")}) {
            auto *entry = new CommitChanges;
            entry->description = QString(chars, QChar('x'));
            cache.insert(id, entry);
        }
        QCOMPARE(cache.keys(), QStringList({"ccc"}));
        QCOMPARE(alive(), records + 1);
        // The newest stays whatever its size.
        auto *huge = new CommitChanges;
        huge->description = QString(2 * chars, QChar('y'));
        cache.insert("ddd", huge);
        QCOMPARE(cache.keys(), QStringList({"ddd"}));
        QCOMPARE(alive(), records + 1);
    }
};

QTEST_MAIN(TstDetailsCache)
#include "tst_detailscache.moc"
