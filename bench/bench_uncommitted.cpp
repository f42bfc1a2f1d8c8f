// Prints how long reading the uncommitted changes of a work tree with many new
// files takes, through the real git layer, against the very commands of its
// requests run by git alone in the same run.
//   bench_uncommitted [new files=2000]
#include "benchSupport.h"
#include "testSupport.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int files = argc > 1 ? atoi(argv[1]) : 2000;
    TestSupport::isolateGit();
    TestSupport::Repo repo;
    repo.git({"config", "gc.auto", "0"});
    repo.commitFile("base.txt", "x\n", "base");
    for (int f = 0; f < files; ++f)
        repo.write(QString("new/d%1/f%2.txt").arg(f % 40).arg(f), "line one\nline two\n");
    repo.write("base.txt", "x\ny\n");
    const QString indexPath = repo.path() + "/.git/index";

    QList<double> client, cpu, alone;
    QList<Request> shapes;
    for (int run = 0; run < 5; ++run) {
        GitProcess git;
        git.workDir = repo.path();
        bool done = false;
        shapes.clear();
        QElapsedTimer t;
        const double cpu0 = Bench::threadCpuMs();
        t.start();
        git.runUncommited(repo.path());
        // Two requests: the listing, whose completion queues the read itself next.
        Request *listing = git.requests.last();
        shapes.append(*listing);
        Bench::onFollowUp(&git, listing, "Uncommited", [&](Request *read) {
            if (read)
                shapes.append(*read);
        }, &done);
        Bench::waitFor([&] { return done; });
        client << t.nsecsElapsed() / 1e6;
        cpu << Bench::threadCpuMs() - cpu0;

        // git alone: the same commands, with the same scratch index where the read used one.
        t.restart();
        for (const Request &shape : std::as_const(shapes)) {
            if (!shape.indexFile.isEmpty()) {
                QFile::remove(shape.indexFile);
                QFile::copy(indexPath, shape.indexFile);
            }
            for (int i = 0; i < shape.commands.size(); ++i) {
                const bool scratch = shape.indexFileFrom >= 0 && i >= shape.indexFileFrom;
                Bench::git(repo.path(), shape.commands.at(i), {}, scratch ? shape.indexFile : QString());
            }
        }
        alone << t.nsecsElapsed() / 1e6;
    }
    int calls = 0;
    for (const Request &shape : std::as_const(shapes))
        calls += int(shape.commands.size());
    const double g = Bench::median(alone);
    std::printf("%d new files and one changed file; %d git calls\n", files, calls);
    std::printf("git alone, the requests' commands (median of 5):  %8.1f ms = 1.00 x git\n", g);
    std::printf("through the git layer to the end of the read:     %8.1f ms = %.2f x git\n", Bench::median(client),
                Bench::median(client) / g);
    std::printf("client's part, its thread's CPU:                  %8.1f ms = %.2f x git\n", Bench::median(cpu),
                Bench::median(cpu) / g);
    return 0;
}
