// Label icons: a picture in the working folder's "../../icons" wins over the built-in one.
#include "commitInfo.h"
#include "graphModel.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

class TstGraphLabelIcons : public QObject {
    Q_OBJECT

private slots:
    void workingFolderIconIsUsedAndReadOnce()
    {
        QTemporaryDir top;
        QVERIFY(QDir().mkpath(top.path() + "/icons"));
        QVERIFY(QDir().mkpath(top.path() + "/a/b"));
        QImage green(20, 20, QImage::Format_ARGB32);
        green.fill(QColor(0, 200, 0));
        QVERIFY(green.save(top.path() + "/icons/branch_info.png"));
        const QString start = QDir::currentPath();
        QDir::setCurrent(top.path() + "/a/b");

        GraphModel model;
        CommitInfo row;
        row.branches = {"main"};
        row.tags = {"v1"};
        model.populateData({&row});
        const QImage label = model.data(model.index(0, 2), Qt::DecorationRole).value<QPixmap>().toImage();
        QCOMPARE(QColor::fromRgb(label.pixel(10, 18)), QColor(0, 200, 0));
        // No tag picture there: the built-in one is drawn instead, not a plain square.
        QVERIFY(!GraphModel::tagIcon().isNull());
        QVERIFY(GraphModel::tagIcon().toImage() != GraphModel::branchIcon().toImage());

        // Read once: removing the file changes nothing for this run.
        QFile::remove(top.path() + "/icons/branch_info.png");
        const QImage again = model.data(model.index(0, 2), Qt::DecorationRole).value<QPixmap>().toImage();
        QCOMPARE(again, label);
        QDir::setCurrent(start);
    }
};

QTEST_MAIN(TstGraphLabelIcons)
#include "tst_graphlabelicons.moc"
