// A commit as big as a kernel-size tree (every file new, as a repository
// imported in one commit has), clicked in the real window: the longest stall
// of the GUI thread, the time to its painted details and to its first file's
// diff as a ratio to `git show` of the commit, and the memory it keeps per file.
// Run by hand: bench_bigcommit [folder] [files=90001] [folders=5020] [linesPerFile=20]
// (a folder that holds a repository already is used as it is; else one is made there,
// or in a temporary folder, with git fast-import alone).
#include "benchSupport.h"
#include "commitLayout.h"
#include "fileModel.h"
#include "hunkWidget.h"
#include "mainwindow.h"
#include "testSupport.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>

namespace {

// One root commit: files spread over folders two levels deep, each with its lines.
QByteArray wholeTree(int files, int folders, int lines)
{
    QByteArray stream;
    const QByteArray message = "import of the whole tree\n";
    stream += "commit refs/heads/main\ncommitter Bench <b@example.com> 1700000000 +0000\ndata " +
              QByteArray::number(message.size()) + "\n" + message;
    for (int f = 0; f < files; ++f) {
        const int folder = f % folders;
        QByteArray body;
        for (int l = 0; l < lines; ++l)
            body += "line " + QByteArray::number(l) + " of file " + QByteArray::number(f) + ", some text\n";
        stream += "M 100644 inline d" + QByteArray::number(folder % 40) + "/s" + QByteArray::number(folder) + "/f" +
                  QByteArray::number(f) + ".c\ndata " + QByteArray::number(body.size()) + "\n" + body + "\n";
    }
    return stream + "\n";
}

long peakKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

long settledKb()
{
    malloc_trim(0);
    return Bench::residentKb();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestSupport::isolateGit();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const QStringList args = app.arguments();
    const int files = args.value(2, "90001").toInt();
    const int folders = args.value(3, "5020").toInt();
    const int lines = args.value(4, "20").toInt();
    QTemporaryDir temp;
    const QString dir = args.size() > 1 ? args.at(1) : temp.path() + "/tree";
    if (!QDir(dir + "/.git").exists()) {
        QElapsedTimer g;
        g.start();
        Bench::importHistory(dir, wholeTree(files, folders, lines));
        std::printf("made %d files in %d folders, %d lines each, in %.1f s\n", files, folders, lines,
                    g.elapsed() / 1000.0);
    }
    const QString id = QString::fromUtf8(Bench::git(dir, {"rev-parse", "--short", "main"})).trimmed();
    const QString state = Bench::packState(dir);

    Bench::timedGit(dir, {"show", id});
    QList<double> showRuns;
    for (int i = 0; i < 3; ++i)
        showRuns << Bench::timedGit(dir, {"show", id});
    const double showMs = Bench::median(showRuns);
    Bench::printYardstick("git show " + id + " (median of 3)", showMs, state);

    QTemporaryDir work;
    qputenv("QUILBERN_SETTINGS", (work.path() + "/settings.ini").toUtf8());
    QDir::setCurrent(work.path());
    auto *window = new MainWindow();
    window->resize(1400, 900);
    window->show();
    GitProcess *git = window->gitProcess;
    git->runOpenRepo(dir);
    Bench::waitFor([&] { return git->isIdle(); });
    CommitLayout *pane = window->commitLayout;

    QList<double> stalls, shown, diffs, perFile;
    int listed = 0;
    for (int run = 0; run < 3; ++run) {
        // Read anew each time: the cache would serve the second click.
        git->changes.remove(dir);
        pane->displayClear();
        Bench::runFor(200);
        const long before = settledKb();
        Bench::StallMeter stall;
        QElapsedTimer t;
        t.start();
        git->runCommitLog(dir, id);
        Bench::waitFor([&] {
            return git->isIdle() && pane->changes && !pane->files.isEmpty() && !pane->filesModel->building() &&
                   pane->filesModel->rowCount() > 0 &&
                   pane->messageEdit->document()->characterCount() >= pane->changes->description.size();
        });
        window->repaint();
        shown << t.nsecsElapsed() / 1e6;
        listed = int(pane->files.size());
        t.restart();
        pane->updateDetails(pane->files.first()->filename);
        Bench::waitFor([&] { return !pane->hunkWidget->items.isEmpty() && !pane->hunkWidget->isLoading(); });
        window->repaint();
        QCoreApplication::processEvents();
        diffs << t.nsecsElapsed() / 1e6;
        stalls << stall.stop();
        perFile << double(settledKb() - before) / qMax(1, listed);
    }
    std::printf("commit of %d files (%d listed), %d diff lines\n", files, listed, files * lines);
    std::printf("click to painted details (median of 3): %9.1f ms = %5.2f x git show\n", Bench::median(shown),
                Bench::median(shown) / showMs);
    std::printf("then a file's diff shown (median of 3):  %9.1f ms\n", Bench::median(diffs));
    std::printf("longest stall of the GUI thread (median of 3): %7.1f ms (goal: at most 200 ms)\n",
                Bench::median(stalls));
    std::printf("memory kept with the details shown (median of 3): %.2f KB per file (goal: under 2 KB); peak %ld MB\n",
                Bench::median(perFile), peakKb() / 1024);
    delete window;
    return 0;
}
