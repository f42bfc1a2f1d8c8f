// The commit message being written survives refreshes of the uncommitted changes.
#include "commitChanges.h"
#include "commitLayout.h"
#include "fileView.h"

#include <QPlainTextEdit>
#include <QtTest>

class TstMessageKept : public QObject {
    Q_OBJECT

    static QString text(CommitLayout *pane) { return pane->messageEdit->toPlainText(); }

private slots:
    void refreshKeepsTypedMessage_data()
    {
        QTest::addColumn<QString>("before");   // what happens before the refresh
        QTest::addColumn<QString>("expected");
        QTest::newRow("header only") << "" << "Uncommited changes";
        QTest::newRow("message typed") << "type" << "Fix the parser; keep the cache";
        QTest::newRow("typed, then a commit shown") << "type,commit" << "Uncommited changes";
        QTest::newRow("typed, then committed") << "type,clear" << "Uncommited changes";
        QTest::newRow("typed, then another tab") << "type,displayClear" << "Uncommited changes";
        QTest::newRow("header emptied by a click") << "select" << "Uncommited changes";
    }

    void refreshKeepsTypedMessage()
    {
        QFETCH(QString, before);
        QFETCH(QString, expected);
        QWidget host;
        auto *pane = new CommitLayout();
        host.setLayout(pane);
        CommitChanges first, refreshed, other;
        first.description = refreshed.description = "Uncommited changes";
        other.description = "commit 1234\nAuthor: A <a@example.com>\n\n    Older work\n";
        pane->displayUncommitted(&first);
        QCOMPARE(text(pane), QString("Uncommited changes"));
        for (const QString &step : before.split(',', Qt::SkipEmptyParts)) {
            if (step == "type") {
                pane->messageEdit->selectAll(); // the first selection empties the header
                QTest::keyClicks(pane->messageEdit, "Fix the parser; keep the cache");
                QCOMPARE(text(pane), QString("Fix the parser; keep the cache"));
            } else if (step == "commit") {
                pane->displayCommit(&other);
            } else if (step == "clear") {
                pane->clear();
            } else if (step == "displayClear") {
                pane->displayClear();
            } else if (step == "select") {
                pane->messageEdit->selectAll();
            }
        }
        // A file saved or a line staged: the same changes arrive again.
        pane->displayUncommitted(&refreshed);
        QCOMPARE(text(pane), expected);
    }

    void mergeMessageReplacesHeader()
    {
        QWidget host;
        auto *pane = new CommitLayout();
        host.setLayout(pane);
        CommitChanges plain, merging;
        plain.description = "Uncommited changes";
        merging.description = "Merge branch 'topic'";
        pane->displayUncommitted(&plain);
        pane->displayUncommitted(&merging);
        QCOMPARE(text(pane), QString("Merge branch 'topic'"));
    }
};

QTEST_MAIN(TstMessageKept)
#include "tst_messagekept.moc"
