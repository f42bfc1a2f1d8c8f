#pragma once

// Packages and manifests for the update tests: real ZIPs by the zip program
// or Python's zipfile, manifests sealed with the shared cipher, and the real
// updater run as its own process.
#include "aes256cbc.h"
#include "testSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

namespace UpdateFixture {

inline const QString key = "0123456789ABCDEF0123456789abcdef";
inline const QString iv = "fedcba9876543210";

inline QString md5(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

inline QJsonObject entry(const QString &path, const QString &installPath, const QString &sum, const QString &type)
{
    return QJsonObject{{"path", path}, {"install_path", installPath}, {"md5", sum}, {"install_type", type}};
}

inline QByteArray seal(const QJsonObject &object, bool lineBreaks = true)
{
    const QByteArray json = QJsonDocument(object).toJson(lineBreaks ? QJsonDocument::Indented : QJsonDocument::Compact);
    return AES256CBC::encrypt(QString::fromUtf8(json), key, iv).toUtf8();
}

inline QByteArray manifest(int version, const QJsonArray &entries)
{
    return seal(QJsonObject{{"delay", 0}, {"version", version}, {"files", entries}});
}

// The system's interpreter starts faster than a wrapper found first on the path.
inline QString python()
{
    return QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// A ZIP of the given files made by the zip program.
inline QByteArray zipOf(const QMap<QString, QByteArray> &files, const QStringList &extraArgs = {})
{
    QTemporaryDir dir;
    for (auto it = files.begin(); it != files.end(); ++it)
        TestSupport::writeFile(dir.path() + "/" + it.key(), it.value());
    int code = -1;
    TestSupport::run(dir.path(), QStringList{"zip", "-q", "-r"} + extraArgs + QStringList{"pkg.zip", "."}, false,
                     &code);
    return TestSupport::readFile(dir.path() + "/pkg.zip");
}

// A ZIP built by a Python snippet that writes to the ZipFile z.
inline QByteArray zipByPython(const QString &body)
{
    QTemporaryDir dir;
    const QString script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n" + body
        + "\nz.close()\n";
    int code = -1;
    TestSupport::run(dir.path(), {python(), "-c", script, dir.path() + "/pkg.zip"}, false, &code);
    return TestSupport::readFile(dir.path() + "/pkg.zip");
}

// A ZIP with entry names the zip program would not write.
inline QByteArray zipWithNames(const QStringList &names)
{
    QString body;
    for (const QString &name : names) {
        QString quoted = name;
        quoted.replace("\\", "\\\\").replace("'", "\\'");
        body += "z.writestr(zipfile.ZipInfo('" + quoted + "'), b'payload')\n";
    }
    return zipByPython(body);
}

// A stand-in client at path that writes the folder it was started in to started.
inline void writeClientScript(const QString &path, const QString &started)
{
    TestSupport::writeFile(path, ("#!/bin/sh\npwd > '" + started + "'\n").toUtf8());
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
}

// A program folder: the real updater, its settings with the test key and,
// withClient, a stand-in client.
inline void installProgram(const QString &folder, const QString &started, bool withClient = true)
{
    QDir().mkpath(folder);
    const QString binary = qEnvironmentVariable("QUILBERN_BINARY_DIR") + "/updater";
    if (!QFile::copy(binary, folder + "/updater"))
        qFatal("cannot copy %s", qPrintable(binary));
    QSettings settings(folder + "/settings.ini", QSettings::IniFormat);
    settings.setValue("update/key", key);
    settings.setValue("update/iv", iv);
    settings.sync();
    if (withClient)
        writeClientScript(folder + "/Quilbern", started);
}

// Runs the updater at program in the working folder work.
inline int runUpdater(const QString &program, const QString &work, QByteArray *output,
                      const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess updater;
    QProcessEnvironment clean = env;
    clean.insert("QT_QPA_PLATFORM", "offscreen");
    updater.setProcessEnvironment(clean);
    updater.setWorkingDirectory(work);
    updater.start(program, QStringList());
    if (!updater.waitForFinished(30000))
        return -100;
    if (output)
        *output = updater.readAllStandardError();
    return updater.exitCode();
}

// Every entry below root, links as links: "f:" and the bytes, "d:", or "l:"
// and where the link points.
inline QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> all;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString relative = QDir(root).relativeFilePath(path);
        if (info.isSymLink())
            all[relative] = "l:" + info.symLinkTarget().toUtf8();
        else if (info.isDir())
            all[relative] = "d:";
        else
            all[relative] = "f:" + TestSupport::readFile(path);
    }
    return all;
}

// A package of pseudo-random bytes in a folder of its own, served at full
// speed by a server process of its own (Python's http.server, with an honest
// Content-Length): the memory of this process is then the client's alone.
class ServedPackage {
public:
    explicit ServedPackage(qint64 size) : size(size)
    {
        QFile file(dir.path() + "/update.zip");
        if (!file.open(QIODevice::WriteOnly))
            return;
        QCryptographicHash sum(QCryptographicHash::Md5);
        QByteArray piece(1024 * 1024, Qt::Uninitialized);
        quint32 x = 12345;
        for (qint64 done = 0; done < size; done += piece.size()) {
            piece.resize(int(qMin<qint64>(piece.size(), size - done)));
            for (qsizetype i = 0; i < piece.size(); ++i) {
                x = x * 1664525u + 1013904223u;
                piece[i] = char(x >> 24);
            }
            sum.addData(piece);
            if (file.write(piece) != piece.size())
                return;
        }
        file.close();
        md5 = QString::fromLatin1(sum.result().toHex());
        server.start(python(), {"-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", dir.path(), "0"});
        static const QRegularExpression port(" port (\\d+) ");
        QByteArray said;
        while (server.waitForReadyRead(30000)) {
            said += server.readAllStandardOutput();
            const QRegularExpressionMatch m = port.match(QString::fromUtf8(said));
            if (m.hasMatch()) {
                url = "http://127.0.0.1:" + m.captured(1) + "/update.zip";
                break;
            }
        }
    }
    ~ServedPackage()
    {
        server.kill();
        server.waitForFinished(10000);
    }

    const qint64 size;
    QString md5;
    QString url; // empty when the server did not start
private:
    QTemporaryDir dir;
    QProcess server;
};

// This process's resident size ("VmRSS") or its peak since the last
// resetPeakResident ("VmHWM"), in KiB; -1 when unknown.
inline qint64 residentKiB(const QByteArray &field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ":"))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The peak resident size starts again from the present one.
inline bool resetPeakResident()
{
    QFile clear("/proc/self/clear_refs");
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

}
