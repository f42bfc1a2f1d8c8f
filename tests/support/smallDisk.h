#pragma once
// A small disk of its own (a tmpfs) for a repository that runs out of space.
// Mounting needs the rights to do so; without them mounted() is false.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>

class SmallDisk {
public:
    explicit SmallDisk(int megabytes) : megabytes(megabytes) { mount(); }
    ~SmallDisk() { unmount(); }
    // Unmounted, what was on it is gone; mounted again, it starts empty.
    bool mount()
    {
        if (!ok)
            ok = call({"mount", "-t", "tmpfs", "-o", QString("size=%1m").arg(megabytes), "tmpfs", dir.path()});
        return ok;
    }
    bool unmount()
    {
        if (ok && call({"umount", "-l", dir.path()}))
            ok = false;
        return !ok;
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return ok; }
    QString path() const { return dir.path(); }
    // Takes all but keep bytes of what is free; false when it cannot.
    bool fill(qint64 keep)
    {
        QStorageInfo disk(dir.path());
        disk.refresh();
        const qint64 take = disk.bytesAvailable() - keep;
        QFile filler(dir.filePath("filler"));
        if (take <= 0 || !filler.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const QByteArray block(64 * 1024, '\0');
        for (qint64 left = take; left > 0; left -= block.size())
            if (filler.write(block.constData(), qMin<qint64>(left, block.size())) < 0)
                return false;
        return filler.flush();
    }
    void empty() { QFile::remove(dir.filePath("filler")); }
    // Bytes that git cannot compress, the same in every run.
    static QByteArray incompressible(qsizetype size)
    {
        QByteArray bytes(size, '\0');
        quint32 x = 7;
        for (char &c : bytes)
            c = char((x = x * 1664525u + 1013904223u) >> 24);
        return bytes;
    }

private:
    static bool call(const QStringList &args)
    {
        QProcess p;
        p.start(args.first(), args.mid(1));
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    QTemporaryDir dir;
    int megabytes;
    bool ok = false;
};
