// Where the main window and its parts lie on the screen, for e2e_maximized.py:
// the client's own window, run under the X server, window manager and scale
// factor the script chose. Once the window is maximized, shows its saved tab's
// history and a message in its status bar, and has stopped moving, it prints
// one line of fields and ends; with --hold, only once its standard input has
// closed, so that the script can ask the X server about the window meanwhile.
#include "commitInfo.h"
#include "commitLayout.h"
#include "graphLayout.h"
#include "graphView.h"
#include "mainwindow.h"
#include "statusBar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScreen>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

static QString rect(const QRect &r)
{
    return QString("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

static QRect global(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// History rows wholly inside the table's viewport and on the screen.
static int rowsInSight(const GraphView *view, const QRect &screen)
{
    const QRect viewport = global(view->viewport()).intersected(screen);
    int rows = 0;
    for (int r = 0; r < view->model()->rowCount(); ++r) {
        const QRect cell = view->visualRect(view->model()->index(r, 1));
        if (viewport.contains(QRect(view->viewport()->mapToGlobal(cell.topLeft()), cell.size())))
            ++rows;
    }
    return rows;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool hold = app.arguments().contains("--hold");
    MainWindow window;
    window.show();
    bool said = false;
    QElapsedTimer clock;
    clock.start();
    QString last;
    int same = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QRect screen = window.screen()->geometry();
        GraphView *view = window.graphLayout->view;
        const QString now = QString("maximized=%1 screen=%2 available=%3 window=%4 commit=%5 commitVisible=%6 "
                                    "rows=%7 historyRows=%8 pane=%9 status=%10 message=%11 id=%12")
                                .arg(window.isMaximized() ? "true" : "false")
                                .arg(rect(screen), rect(window.screen()->availableGeometry()),
                                     rect(window.frameGeometry()), rect(global(window.commitLayout->commitButton)))
                                .arg(window.commitLayout->commitButton->isVisible() ? "true" : "false")
                                .arg(rowsInSight(view, screen))
                                .arg(view->model()->rowCount())
                                .arg(window.commitLayout->parentWidget()->height())
                                .arg(rect(global(window.appStatusBar)), rect(global(window.appStatusBar->messageLabel)))
                                .arg(window.winId());
        // The uncommitted changes' row, chosen as a click does: the pane shows Commit.
        const CommitInfo *top = window.graphLayout->shownRow(0);
        if (top && top->hash == "------" && !window.commitLayout->commitButton->isVisible())
            view->selectRow(0);
        // A message as a refusal shows it: the bar's label must be where the user reads it.
        if (!said && window.commitLayout->commitButton->isVisible()) {
            window.setMessage("Commit refused: the status bar is in sight");
            said = true;
        }
        const bool ready = window.isMaximized() && window.commitLayout->commitButton->isVisible()
                           && window.appStatusBar->messageLabel->isVisible();
        same = ready && now == last ? same + 1 : 0;
        last = now;
        if (same >= 5 || clock.elapsed() > 30000) {
            QTextStream(stdout) << now << Qt::endl;
            poll.stop();
            if (hold)
                while (std::fgetc(stdin) != EOF) {
                }
            app.quit();
        }
    });
    poll.start(100);
    return app.exec();
}
