#pragma once
// Shared by the memory benchmarks that click through the real window.

#include "commitLayout.h"
#include "fileItem.h"
#include "fileModel.h"
#include "fileView.h"
#include "graphLayout.h"
#include "mainwindow.h"

#include <QCoreApplication>
#include <QTest>

namespace Bench {

// Selects the uncommitted row and clicks the file in the lower tree.
inline void showFile(MainWindow *window, const QString &path)
{
    window->graphLayout->setSelectedCommit("------");
    QCoreApplication::processEvents();
    CommitLayout *pane = window->commitLayout;
    for (int r = 0; r < pane->filesModel->rowCount(); ++r) {
        if (dynamic_cast<FileItem *>(pane->filesModel->item(r))->path != path)
            continue;
        QTest::mouseClick(pane->filesView->viewport(), Qt::LeftButton, Qt::NoModifier,
                          pane->filesView->visualRect(pane->filesModel->index(r, 0)).center());
    }
}

} // namespace Bench
