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

}
