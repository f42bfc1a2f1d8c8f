// Installs an update that the client has unpacked into "update/", records the
// new version in "version.bin", cleans up and starts the client again.
#include "aes256cbc.h"
#include "updatePaths.h"
#include "updateSettings.h"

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
#include <QTimer>

// One entry of the manifest.
struct UpdateFile {
    QString path;
    QString install_path;
    QString md5;
    QString install_type;
};


// The progress dialog, which also carries out the installation.
class UpdateDialog : public QDialog {
public:
    explicit UpdateDialog(QWidget *parent);

    // Owned by the dialog. readJSON deletes and refills the list, and main deletes the entries
    // after the run.
    QList<UpdateFile *> files;
    // Counts entries attempted, not entries installed. install raises it before any check, so
    // refused entries still move the bar.
    int installedCount = 0;
    QProgressBar *progressBar = nullptr;
    // The pause before each entry and after finish, taken from "delay". A missing value gives 0,
    // and a negative one is clamped to 0.
    int delayMs = 0;
    QLabel *titleLabel = nullptr;
    QLabel *infoLabel = nullptr;
    int newVersion = 0;

    // False, with the reason on the console, when no usable manifest was read.
    bool readJSON();
    int install(UpdateFile *file);
    void finish();
    void updateVersionFile();
    void nonBlockingDelay();
    bool copyFileToDir(const QString &file, const QString &folder);
    bool removeDirectory(const QString &path, bool withHidden = false);
    QString calculateFileMd5(const QString &path);
    bool removeFileIfExists(const QString &path);

    // What no entry may remove, each with the name the console gives it: the
    // user's settings, the client's own files and the updater itself.
    QList<QPair<QString, QString>> keptFiles() const;

    UpdateSettings settings;
    // What "install_path" is relative to: the working folder.
    QString workDir;
    QString updateDir;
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
    // A 0..0 range shows a busy bar until the first install call sets the real range.
    progressBar->setRange(0, 0);
    grid->addWidget(titleLabel, 0, 0);
    grid->addWidget(infoLabel, 1, 0);
    grid->addWidget(progressBar, 2, 0);

    settings = UpdateSettings::read();
    // The working folder is fixed when the dialog is built, so every later path refers to the
    // folder current at startup.
    workDir = QDir::cleanPath(QDir::currentPath());
    updateDir = workDir + "/update";
}

bool UpdateDialog::readJSON()
{
    qDebug() << "readJSON";
    // Clears the entries of an earlier call so they are neither duplicated nor leaked. A refusal
    // below leaves the list empty.
    qDeleteAll(files);
    files.clear();
    if (!settings.keyValid) {
        qDebug().noquote() << settings.keyProblem() + ": the manifest cannot be read";
        return false;
    }

    QFile manifest(updateDir + "/update.json");
    const QFileInfo manifestInfo(manifest.fileName());
    // A link named update.json, or anything that is not a regular file, is refused before open is
    // tried.
    if (!manifestInfo.isFile() || manifestInfo.isSymLink() || !manifest.open(QIODevice::ReadOnly)) {
        qDebug() << "No manifest update/update.json can be read";
        return false;
    }
    const QString text = byte2str(manifest.readAll());
    manifest.close();
    QString plain = AES256CBC::decrypt(text, settings.key, settings.iv);
    // Newlines are stripped from the decrypted text before it is parsed.
    plain.remove('\n');
    const QJsonObject object = txt2json(plain);
    delayMs = qMax(0, jsonWholeNumber(object.value("delay")));
    newVersion = jsonWholeNumber(object.value("version"));
    // The version must be a positive whole number, so a manifest whose text gives no such member
    // stops here and nothing is installed.
    if (newVersion <= 0 || !object.value("files").isArray()) {
        qDebug() << "The manifest update/update.json cannot be decrypted or names no version and files";
        return false;
    }
    const QJsonArray entries = object.value("files").toArray();
    qDebug() << "Number of files:" << entries.size();
    // An entry that is not an object becomes an empty object. It is still added with all fields
    // empty, and install then checks it like any other entry.
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        auto *file = new UpdateFile;
        file->path = jsonText(entry.value("path"));
        file->install_path = jsonText(entry.value("install_path"));
        file->md5 = jsonText(entry.value("md5"));
        file->install_type = jsonText(entry.value("install_type"));
        files.append(file);
    }
    return true;
}

int UpdateDialog::install(UpdateFile *file)
{
    qDebug() << "install";
    ++installedCount;
    nonBlockingDelay();
    // The range is set on each call, so the bar reads installedCount out of all entries.
    progressBar->setRange(0, int(files.size()));
    progressBar->setValue(installedCount);
    infoLabel->setText("Installing (" + QString::number(installedCount) + "/" + QString::number(files.size()) + ")");

    const QString &type = file->install_type;
    QString src;
    // The checks run in a fixed order: source path, MD5, target path, then the kept-file check for
    // removals. Any refusal returns -1 before anything on disk changes.
    if (!UpdatePaths::manifestSource(updateDir, type, file->path, &src)) {
        qDebug().noquote() << "refused path outside the update folder: " + file->path;
        return -1;
    }
    // A type that reads no package file may name none: its MD5 is then empty.
    const QString md5 = src.isEmpty() ? QString() : calculateFileMd5(src);
    // A plain string comparison. calculateFileMd5 gives lowercase hex, so the manifest's md5 must
    // be lowercase hex too.
    if (md5 != file->md5) {
        qDebug().noquote() << "md5 Error: " + md5;
        return -1;
    }
    QString target;
    if (!UpdatePaths::manifestTarget(workDir, type, file->path, file->install_path, &target)) {
        qDebug().noquote() << "refused install path outside the working folder: " + file->install_path;
        return -1;
    }

    if (type == "remove" || type == "remove_folder") {
        const QList<QPair<QString, QString>> kept = keptFiles();
        QStringList paths;
        for (const auto &k : kept)
            paths << k.first;
        const QString hit = UpdatePaths::removalHits(target, paths);
        // An empty target comes from a "remove" entry whose path names no file. It skips this
        // check and reaches the message below.
        if (!target.isEmpty() && !hit.isEmpty()) {
            QString what;
            for (const auto &k : kept)
                if (k.first == hit && what.isEmpty())
                    what = k.second;
            qDebug().noquote() << QString("skipped entry %1 (%2 \"%3\" in \"%4\"): it would remove %5")
                                      .arg(installedCount)
                                      .arg(type, file->path, file->install_path, what);
            return -1;
        }
    }

    if (type == "anyway") {
        copyFileToDir(src, target);
    } else if (type == "if-not-exist") {
        // A link already there, even a dangling one, counts as present and is left untouched.
        const QFileInfo present(target + "/" + QFileInfo(src).fileName());
        if (!present.exists() && !present.isSymLink())
            copyFileToDir(src, target);
    } else if (type == "remove") {
        if (target.isEmpty())
            qDebug().noquote() << "nothing to remove: the entry names no file";
        else
            removeFileIfExists(target);
    } else if (type == "remove_folder") {
        removeDirectory(target);
    }
    // A failed copy or removal still returns 0; only refusals return -1. main ignores the result
    // either way.
    return 0;
}

QList<QPair<QString, QString>> UpdateDialog::keptFiles() const
{
    // Both settings paths are listed because QUILBERN_SETTINGS can move the file in use away from
    // the program folder. "activity" is a folder, so removalHits also protects what is inside it.
    return {{UpdateSettings::filePath(), "the settings file"},
            {QCoreApplication::applicationDirPath() + "/settings.ini", "the settings file"},
            {workDir + "/version.bin", "version.bin"},
            {workDir + "/logfile", "logfile"},
            {workDir + "/activity", "activity/"},
            {QCoreApplication::applicationFilePath(), "the updater"}};
}

void UpdateDialog::finish()
{
    // The new version is recorded before the update folder and archive are removed.
    updateVersionFile();
    titleLabel->setText("Update is done!");
    infoLabel->setText("Restarting");
    removeFileIfExists(workDir + "/update.zip");
    // The unpacked update goes entirely, hidden files and the client's mark included.
    removeDirectory(updateDir, true);
    nonBlockingDelay();
}

void UpdateDialog::updateVersionFile()
{
    QJsonObject object;
    object.insert("version", newVersion);
    object.insert("forget_version", newVersion);
    // An empty result from the cipher leaves version.bin as it was.
    const QString encrypted = AES256CBC::encrypt(json2txt(object), settings.key, settings.iv);
    if (encrypted.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces version.bin only on commit, so a failed
    // write keeps the old version.
    QSaveFile file(workDir + "/version.bin");
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(str2byte(encrypted));
    file.commit();
}

void UpdateDialog::nonBlockingDelay()
{
    // A local event loop keeps the dialog painting during the pause. With delayMs 0 the timer
    // fires on the loop's first pass.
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
    // mkpath also creates any missing parent folders.
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        return false;
    // The copy keeps the source's file name inside the target folder.
    return QFile::copy(file, QDir(folder).filePath(QFileInfo(file).fileName()));
}

bool UpdateDialog::removeDirectory(const QString &path, bool withHidden)
{
    QStringList failures;
    const bool removed = UpdatePaths::removeTree(path, withHidden, &failures);
    for (const QString &failure : std::as_const(failures))
        qDebug().noquote() << failure;
    return removed;
}

QString UpdateDialog::calculateFileMd5(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Reads the whole file through the hash. A read error gives an empty result, which then fails
    // the MD5 comparison unless the manifest's md5 is also empty.
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

bool UpdateDialog::removeFileIfExists(const QString &path)
{
    const QFileInfo info(path);
    // A missing path counts as removed. A dangling link does not exist but is a link, so it is
    // still removed.
    if (!info.exists() && !info.isSymLink())
        return true;
    return QFile::remove(path);
}

// Exit codes: 1 when there is no update folder, 2 when no manifest can be read, 0 after an
// install. The first two return before the dialog is shown.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
#ifdef Q_OS_WIN
    const QString client = QCoreApplication::applicationDirPath() + "/Quilbern.exe";
#else
    const QString client = QCoreApplication::applicationDirPath() + "/Quilbern";
#endif
    UpdateDialog dialog(nullptr);
    const QFileInfo folder(dialog.updateDir);
    // An update folder that is a link or a junction is treated as absent.
    if (!folder.isDir() || folder.isSymLink() || folder.isJunction()) {
        qDebug() << "No update folder: nothing to install";
        return 1;
    }
    // Without a manifest the folder is not an unpacked update: nothing is
    // installed or removed, and version.bin stays as it is.
    if (!dialog.readJSON()) {
        qDebug() << "Nothing installed, nothing removed";
        return 2;
    }
    dialog.show();
    // Every entry is attempted in manifest order. A refused entry does not stop the later ones.
    for (UpdateFile *file : std::as_const(dialog.files))
        dialog.install(file);
    dialog.finish();
    // Only the client beside the updater, never one found on the search path.
    if (QFileInfo(client).isFile())
        QProcess::startDetached(client, QStringList(), QDir::currentPath());
    else
        qDebug().noquote() << "Client not found: " + client;
    // The entries are freed only after finish and the client launch.
    qDeleteAll(dialog.files);
    dialog.files.clear();
    qDebug() << "Updater exiting.";
    return 0;
}
