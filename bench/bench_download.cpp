// Prints what the update download holds in memory while a big package comes
// at full speed from a server process on 127.0.0.1:
//   bench_download [MiB, default 512]
// resident size before the download and at its peak, the time, and whether
// the MD5 taken on the way and the file's own are the package's.
#include "updateFixture.h"
#include "updateManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

using namespace UpdateFixture;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QString(argv[1]).toLongLong() : 512;
    QTemporaryDir work;
    qputenv("QUILBERN_SETTINGS", (work.path() + "/settings.ini").toUtf8());
    QDir::setCurrent(work.path());

    ServedPackage package(mib * 1024 * 1024);
    if (package.url.isEmpty()) {
        std::printf("the package server did not start\n");
        return 1;
    }
    UpdateManager manager;
    manager.downloadUrl = package.url;
    manager.expectedMd5 = package.md5;
    const qint64 before = residentKiB("VmRSS");
    if (!resetPeakResident())
        std::printf("the peak resident size cannot be reset: the peak below may be older\n");
    QElapsedTimer timer;
    timer.start();
    const int result = manager.download();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const qint64 peak = residentKiB("VmHWM");

    QFile file(manager.downloadFileName);
    QCryptographicHash sum(QCryptographicHash::Md5);
    const bool read = file.open(QIODevice::ReadOnly) && sum.addData(&file);
    const bool fileRight = read && QString::fromLatin1(sum.result().toHex()) == package.md5;
    const qint64 size = file.size();
    const bool wayRight = manager.verify() == 0;
    std::printf("package %lld MiB: download %s in %.1f s (%.0f MiB/s)\n", mib, result == 0 ? "ended" : "failed",
                seconds, mib / seconds);
    std::printf("resident %.1f MiB before, peak %.1f MiB: %.1f MiB above\n", before / 1024.0, peak / 1024.0,
                (peak - before) / 1024.0);
    std::printf("MD5 on the way %s, file size %lld of %lld, file MD5 %s\n", wayRight ? "right" : "WRONG", size,
                package.size, fileRight ? "right" : "WRONG");
    file.close();
    QFile::remove(manager.downloadFileName);
    return result == 0 && fileRight && wayRight ? 0 : 1;
}
