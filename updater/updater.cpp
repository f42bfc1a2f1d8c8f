// Installs an update that the client has unpacked into "update/", records the
// new version in "version.bin", cleans up and starts the client again.
#include "aes256cbc.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QList>
#include <QProcess>
#include <QProgressBar>
#include <QSaveFile>
#include <QSettings>
#include <QTimer>

#include <climits>

// One entry of the manifest.
struct UpdateFile {
    QString path;
    QString install_path;
    QString md5;
    QString install_type;
};

namespace {

QString settingsPath()
{
    const QString overridden = qEnvironmentVariable("QUILBERN_SETTINGS");
    if (!overridden.isEmpty())
        return overridden;
    return QCoreApplication::applicationDirPath() + "/settings.ini";
}

int wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    if (d != double(qint64(d)) || d > INT_MAX || d < INT_MIN)
        return 0;
    return int(d);
}

QString textMember(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

// The path of a relative name inside base, or empty when the name is absolute,
// climbs out through "..", or names a drive.
QString inside(const QString &base, const QString &relative, bool allowBaseItself)
{
    QString name = relative;
    name.replace('\\', '/');
    if (name.startsWith('/') || name.contains(':') || QDir::isAbsolutePath(name))
        return QString();
    if (name.split('/').contains(".."))
        return QString();
    const QString root = QDir::cleanPath(base);
    const QString full = QDir::cleanPath(root + "/" + name);
    if (full == root)
        return allowBaseItself ? full : QString();
    if (!full.startsWith(root + "/"))
        return QString();
    return full;
}

}

// The progress dialog, which also carries out the installation.
class UpdateDialog : public QDialog {
public:
    explicit UpdateDialog(QWidget *parent);

    QList<UpdateFile *> files;
    int installedCount = 0;
    QProgressBar *progressBar = nullptr;
    int delayMs = 0;
    QLabel *titleLabel = nullptr;
    QLabel *infoLabel = nullptr;
    int newVersion = 0;

    void readJSON();
    int install(UpdateFile *file);
    void finish();
    void updateVersionFile();
    void nonBlockingDelay();
    bool copyFileToDir(const QString &file, const QString &folder);
    bool removeDirectory(const QString &path, bool withHidden = false);
    QString calculateFileMd5(const QString &path);
    bool removeFileIfExists(const QString &path);

    QString key;
    QString iv;
    // Where "install_path" points: the program's own folder.
    QString programDir;
    // The manifest was read and names a version to record.
    bool manifestRead = false;
};

UpdateDialog::UpdateDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle("Update ongoing");
    auto *grid = new QGridLayout(this);
    setMinimumWidth(400);
    setMaximumWidth(400);
    setMaximumHeight(100);
    infoLabel = new QLabel("-", this);
    infoLabel->setStyleSheet("font-style: italic; color: grey");
    titleLabel = new QLabel("Applying update, please wait...", this);
    progressBar = new QProgressBar(this);
    progressBar->setRange(0, 0);
    grid->addWidget(titleLabel, 0, 0);
    grid->addWidget(infoLabel, 1, 0);
    grid->addWidget(progressBar, 2, 0);

    QSettings settings(settingsPath(), QSettings::IniFormat);
    key = settings.value("update/key").toString();
    iv = settings.value("update/iv").toString();
    programDir = QDir::cleanPath(QCoreApplication::applicationDirPath());
}

void UpdateDialog::readJSON()
{
    qDebug() << "readJSON";
    qDeleteAll(files);
    files.clear();
    if (!AES256CBC::validKeyAndIv(key, iv))
        qDebug() << "No valid update cipher key and IV configured: the manifest cannot be read";

    QString text;
    QFile manifest("./update/update.json");
    if (manifest.open(QIODevice::ReadOnly)) {
        text = byte2str(manifest.readAll());
        manifest.close();
    }
    QString plain = AES256CBC::decrypt(text, key, iv);
    plain.remove('\n');
    const QJsonObject object = txt2json(plain);
    delayMs = qMax(0, wholeNumber(object.value("delay")));
    newVersion = wholeNumber(object.value("version"));
    manifestRead = newVersion > 0;
    const QJsonArray entries = object.value("files").toArray();
    qDebug() << "Number of files:" << entries.size();
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        auto *file = new UpdateFile;
        file->path = textMember(entry.value("path"));
        file->install_path = textMember(entry.value("install_path"));
        file->md5 = textMember(entry.value("md5"));
        file->install_type = textMember(entry.value("install_type"));
        files.append(file);
    }
}

int UpdateDialog::install(UpdateFile *file)
{
    qDebug() << "install";
    ++installedCount;
    nonBlockingDelay();
    progressBar->setRange(0, int(files.size()));
    progressBar->setValue(installedCount);
    infoLabel->setText("Installing (" + QString::number(installedCount) + "/" + QString::number(files.size()) + ")");

    const QString updateDir = QDir::cleanPath(QDir::currentPath() + "/update");
    const QString src = inside(updateDir, file->path, false);
    if (src.isEmpty()) {
        qDebug().noquote() << "refused path outside the update folder: " + file->path;
        return -1;
    }
    const QString md5 = calculateFileMd5(src);
    if (md5 != file->md5) {
        qDebug().noquote() << "md5 Error: " + md5;
        return -1;
    }
    const QString name = file->path.split('/').last();

    if (file->install_type == "anyway") {
        // install_path names the target file; the copy goes into its folder.
        const QString target = inside(programDir, file->install_path, true);
        if (target.isEmpty()) {
            qDebug().noquote() << "refused install path outside the program folder: " + file->install_path;
            return -1;
        }
        const QString folder = target == programDir ? programDir : QFileInfo(target).path();
        copyFileToDir(src, folder);
    } else if (file->install_type == "if-not-exist") {
        const QString folder = inside(programDir, file->install_path, true);
        if (folder.isEmpty()) {
            qDebug().noquote() << "refused install path outside the program folder: " + file->install_path;
            return -1;
        }
        if (!QFileInfo::exists(folder + "/" + name))
            copyFileToDir(src, folder);
    } else if (file->install_type == "remove") {
        const QString folder = inside(programDir, file->install_path, true);
        if (folder.isEmpty() || name.isEmpty() || name == "..") {
            qDebug().noquote() << "refused install path outside the program folder: " + file->install_path;
            return -1;
        }
        removeFileIfExists(folder + "/" + name);
    } else if (file->install_type == "remove_folder") {
        // Never the program's folder itself.
        const QString folder = inside(programDir, file->install_path, false);
        if (folder.isEmpty()) {
            qDebug().noquote() << "refused folder outside the program folder: " + file->install_path;
            return -1;
        }
        removeDirectory(folder);
    }
    return 0;
}

void UpdateDialog::finish()
{
    updateVersionFile();
    titleLabel->setText("Update is done!");
    infoLabel->setText("Restarting");
    removeFileIfExists("update.zip");
    // The unpacked update goes entirely, hidden files included.
    removeDirectory("./update", true);
    nonBlockingDelay();
}

void UpdateDialog::updateVersionFile()
{
    // Without a readable manifest there is no version to record, and writing
    // 0 would lose the installed one.
    if (!manifestRead) {
        qDebug() << "No version to record: version.bin is left as it is";
        return;
    }
    QJsonObject object;
    object.insert("version", newVersion);
    object.insert("forget_version", newVersion);
    const QString encrypted = AES256CBC::encrypt(json2txt(object), key, iv);
    if (encrypted.isEmpty())
        return;
    QSaveFile file("version.bin");
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(str2byte(encrypted));
    file.commit();
}

void UpdateDialog::nonBlockingDelay()
{
    QEventLoop loop;
    QTimer pause;
    pause.setSingleShot(true);
    QObject::connect(&pause, &QTimer::timeout, &loop, &QEventLoop::quit);
    pause.start(delayMs);
    loop.exec();
}

bool UpdateDialog::copyFileToDir(const QString &file, const QString &folder)
{
    if (!QFileInfo::exists(file))
        return false;
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        return false;
    return QFile::copy(file, QDir(folder).filePath(QFileInfo(file).fileName()));
}

bool UpdateDialog::removeDirectory(const QString &path, bool withHidden)
{
    const QFileInfo top(path);
    // A link goes as a link; what it points to stays.
    if (top.isSymLink() || top.isJunction()) {
        if (QFile::remove(top.absoluteFilePath()) || QDir().rmdir(top.absoluteFilePath()))
            return true;
        qDebug().noquote() << "error removing folder: " + top.absoluteFilePath();
        return false;
    }
    QDir dir(path);
    if (!dir.exists())
        return false;
    QDir::Filters filters = QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot;
    if (withHidden)
        filters |= QDir::Hidden | QDir::System;
    const QFileInfoList entries = dir.entryInfoList(filters, QDir::DirsFirst | QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() && !entry.isSymLink() && !entry.isJunction()) {
            if (!removeDirectory(entry.absoluteFilePath(), withHidden)) {
                qDebug().noquote() << "error removing folder: " + dir.absolutePath();
                return false;
            }
        } else if (!QFile::remove(entry.absoluteFilePath()) && !QDir().rmdir(entry.absoluteFilePath())) {
            qDebug().noquote() << "error removing file: " + dir.absolutePath();
            return false;
        }
    }
    if (!QDir().rmdir(dir.absolutePath())) {
        qDebug().noquote() << "error removing folder: " + dir.absolutePath();
        return false;
    }
    return true;
}

QString UpdateDialog::calculateFileMd5(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

bool UpdateDialog::removeFileIfExists(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    return QFile::remove(path);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
#ifdef Q_OS_WIN
    const QString client = QCoreApplication::applicationDirPath() + "/Quilbern.exe";
#else
    const QString client = QCoreApplication::applicationDirPath() + "/Quilbern";
#endif
    UpdateDialog dialog(nullptr);
    if (!QFileInfo(QStringLiteral("update")).isDir()) {
        qDebug() << "No update folder: nothing to install";
        return 1;
    }
    dialog.show();
    dialog.readJSON();
    for (UpdateFile *file : std::as_const(dialog.files))
        dialog.install(file);
    dialog.finish();
    // Only the client beside the updater, never one found on the search path.
    if (QFileInfo(client).isFile())
        QProcess::startDetached(client, QStringList(), QDir::currentPath());
    else
        qDebug().noquote() << "Client not found: " + client;
    qDeleteAll(dialog.files);
    dialog.files.clear();
    qDebug() << "Updater exiting.";
    return 0;
}
