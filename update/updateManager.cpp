#include "updateManager.h"

#include "aes256cbc.h"
#include "mainwindow.h"
#include "updateDialog.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <minizip/unzip.h>

int UpdateManager::queryTimeoutMs = 15000;
int UpdateManager::downloadTimeoutMs = 300000;
int UpdateManager::stepPauseMs = 2000;

static const char *versionFileName = "version.bin";

namespace {

// A whole-number JSON member, 0 when absent or not a whole number.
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

}

UpdateManager::UpdateManager() : QObject(nullptr)
{
    qDebug() << "UpdateManager::UpdateManager";

    QSettings settings(defaultSettingsPath(), QSettings::IniFormat);
    updateHost = settings.value("update/host").toString().trimmed();
    bool portOk = false;
    const int port = settings.value("update/port", 3001).toInt(&portOk);
    updatePort = (portOk && port > 0 && port < 65536) ? port : 3001;
    m_key = settings.value("update/key").toString();
    m_iv = settings.value("update/iv").toString();
    m_keyValid = AES256CBC::validKeyAndIv(m_key, m_iv);

    if (!m_keyValid) {
        // The key and IV themselves are never shown.
        reportMessage("warning", m_key.isEmpty() && m_iv.isEmpty()
                                     ? "No update cipher key configured: the version file is not read or written"
                                     : "The update cipher key or IV is not valid: the version file is not read "
                                       "or written");
        return;
    }

    QFile file(versionFileName);
    if (file.exists()) {
        QJsonObject object;
        if (file.open(QIODevice::ReadOnly)) {
            const QString plain = AES256CBC::decrypt(byte2str(file.readAll()), m_key, m_iv);
            file.close();
            qDebug().noquote() << "version.bin found: " + plain;
            object = txt2json(plain);
        }
        if (object.contains("version")) {
            localVersion = wholeNumber(object.value("version"));
            forgetVersion = wholeNumber(object.value("forget_version"));
        }
    } else {
        writeVersionFile(0, 0);
    }
}

void UpdateManager::writeVersionFile(int version, int forget)
{
    if (!m_keyValid)
        return;
    QJsonObject object;
    object.insert("version", version);
    object.insert("forget_version", forget);
    const QString encrypted = AES256CBC::encrypt(json2txt(object), m_key, m_iv);
    // A failed encryption must not blank the file that is there.
    if (encrypted.isEmpty())
        return;
    QSaveFile file(versionFileName);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(str2byte(encrypted));
    file.commit();
}

void UpdateManager::notYetButton()
{
    reportMessage("debug", "UpdateManager::notYetButton()");
    writeVersionFile(localVersion, remoteVersion);
}

QNetworkAccessManager *UpdateManager::network()
{
    if (!networkManager)
        networkManager = new QNetworkAccessManager(this);
    return networkManager;
}

bool UpdateManager::waitForReply(QNetworkReply *reply, int limitMs)
{
    if (reply->isFinished())
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    limit.start(qMax(0, limitMs));
    loop.exec();
    return reply->isFinished();
}

void UpdateManager::getNewRemoteVersion()
{
    if (updateHost.isEmpty())
        return;
    QUrl url;
    url.setScheme("http");
    url.setHost(updateHost);
    url.setPort(updatePort);
    url.setPath("/versions");
    if (!url.isValid() || updateHost.startsWith('-')) {
        reportMessage("warning", "The update host setting is not a valid host name");
        return;
    }

    QNetworkReply *reply = network()->get(QNetworkRequest(url));
    if (!waitForReply(reply, queryTimeoutMs)) {
        reply->abort();
        reply->deleteLater();
        return;
    }
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    // The reply may carry addresses with credentials: those never reach the log.
    static const QRegularExpression userInfo(R"(://[^/@\s"]*@)");
    reportMessage("debug", QString::fromUtf8(body).replace(userInfo, "://"));

    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QJsonArray files = object.value("files").toArray();
    for (const QJsonValue &entry : files) {
        const QJsonObject offer = entry.toObject().value("file").toObject();
        remoteVersion = wholeNumber(offer.value("version"));
        level = wholeNumber(offer.value("level"));
        downloadUrl = textMember(offer.value("path"));
        randomFactor = wholeNumber(offer.value("random_factor"));
        expectedMd5 = textMember(offer.value("md5"));
    }
}

void UpdateManager::checkForUpdate()
{
    getNewRemoteVersion();
    const int draw = int(QRandomGenerator::global()->bounded(99));
    if (randomFactor <= draw)
        return;
    if (localVersion >= remoteVersion)
        return;
    if (level == 2) {
        displayRequest();
        return;
    }
    if (level > 1)
        return;
    if (remoteVersion > forgetVersion)
        displaySuggestion();
}

void UpdateManager::displaySuggestion()
{
    auto *dialog = new UpdateDialog(false, this);
    connect(dialog, &UpdateDialog::update, this, &UpdateManager::update);
    connect(this, &UpdateManager::displayInfo, dialog, &UpdateDialog::displayInfo);
    connect(this, &UpdateManager::updateButton, dialog, &UpdateDialog::updateButton);
    connect(dialog, &UpdateDialog::notYet, this, &UpdateManager::notYetButton);
    dialog->show();
    restartPending = false;
}

void UpdateManager::displayRequest()
{
    auto *dialog = new UpdateDialog(true, this);
    connect(dialog, &UpdateDialog::update, this, &UpdateManager::update);
    connect(this, &UpdateManager::displayInfo, dialog, &UpdateDialog::displayInfo);
    connect(this, &UpdateManager::updateButton, dialog, &UpdateDialog::updateButton);
    dialog->show();
    restartPending = false;
}

void UpdateManager::update()
{
    if (restartPending) {
        reportMessage("debug", "reboot asked!");
        restartApplication();
        return;
    }
    // The steps wait with events processed: a second press must not start
    // another run inside the first.
    if (m_running)
        return;
    m_running = true;

    emit updateButton("Wait...");
    downloadFileName = downloadUrl.split('/').last();

    emit displayInfo("(1/4) Download");
    const int downloaded = download();
    nonBlockingDelay();
    if (downloaded != 0) {
        emit updateButton("Update now");
        m_running = false;
        return;
    }

    emit displayInfo("(2/4) Check integrity");
    const int verified = verify();
    nonBlockingDelay();
    if (verified != 0) {
        emit updateButton("Update now");
        m_running = false;
        return;
    }

    emit displayInfo("(3/4) Prepare changes");
    const int prepared = preinstall();
    nonBlockingDelay();
    if (prepared != 0) {
        emit updateButton("Update now");
        m_running = false;
        return;
    }

    emit displayInfo("(4/4) Restart the app is needed");
    emit updateButton("Restart now");
    restartPending = true;
    m_running = false;
}

void UpdateManager::nonBlockingDelay()
{
    QEventLoop loop;
    QTimer pause;
    pause.setSingleShot(true);
    connect(&pause, &QTimer::timeout, &loop, &QEventLoop::quit);
    pause.start(qMax(0, stepPauseMs));
    loop.exec();
}

bool UpdateManager::isAcceptableFileName(const QString &name)
{
    static const QRegularExpression plain("^[A-Za-z0-9._-]+$");
    if (!plain.match(name).hasMatch())
        return false;
    if (name.count('.') == name.size())
        return false;
    static const QStringList own = {"version.bin", "settings.ini", "logfile", "update",
                                    "quilbern", "quilbern.exe", "updater", "updater.exe"};
    if (own.contains(name.toLower()))
        return false;
    if (name.compare(QFileInfo(defaultSettingsPath()).fileName(), Qt::CaseInsensitive) == 0)
        return false;
    return true;
}

int UpdateManager::download()
{
    if (downloadFileName.isEmpty()) {
        emit displayInfo("Failed to open file for writing");
        return -1;
    }
    const QUrl url(downloadUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty()) {
        emit displayInfo("Download failed: only http and https addresses are fetched");
        return -1;
    }
    if (!isAcceptableFileName(downloadFileName)) {
        emit displayInfo("Download failed: the package name is not acceptable");
        return -1;
    }

    if (QFile::exists(downloadFileName))
        QFile::remove(downloadFileName);
    reportMessage("debug", url.toDisplayString(QUrl::RemoveUserInfo));

    QNetworkReply *reply = network()->get(QNetworkRequest(url));
    qint64 lastShown = 0;
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply, &lastShown](qint64 received, qint64) {
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (length <= 0)
            return;
        const qint64 percent = received * 100 / length;
        if (percent > lastShown + 9) {
            emit displayInfo("(1/4) Download - " + QString::number(percent) + "%");
            lastShown = percent;
        }
    });

    const bool finished = waitForReply(reply, downloadTimeoutMs);
    disconnect(reply, &QNetworkReply::downloadProgress, this, nullptr);
    if (!finished) {
        reply->abort();
        reply->deleteLater();
        emit displayInfo("Download failed: Timeout");
        return -1;
    }

    QFile file(downloadFileName);
    if (!file.open(QIODevice::WriteOnly)) {
        reply->deleteLater();
        emit displayInfo("Failed to open file for writing");
        return -1;
    }
    const QByteArray body = reply->readAll();
    const bool written = file.write(body) == body.size();
    file.close();
    reply->deleteLater();
    if (!written) {
        QFile::remove(downloadFileName);
        emit displayInfo("Failed to open file for writing");
        return -1;
    }
    reportMessage("debug", "file downloaded");
    return 0;
}

int UpdateManager::verify()
{
    QFile file(downloadFileName);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
        emit displayInfo("Error: different MD5 checksum");
        return -1;
    }
    const QString digest = QString::fromLatin1(hash.result().toHex());
    reportMessage("debug", "Checksum calculated: " + digest);
    if (expectedMd5 != digest) {
        emit displayInfo("Error: different MD5 checksum");
        return -1;
    }
    reportMessage("debug", "MD5 Check: OK");
    return 0;
}

int UpdateManager::preinstall()
{
    bool ok = true;
    if (QFileInfo("update").exists() || QFileInfo("update").isSymLink())
        ok = removeDirRecursively("update");
    if (!ok) {
        emit displayInfo("Error: the folder of an earlier update cannot be removed");
    } else if (decompressZipFile(downloadFileName, "update/") != 1) {
        // Half an update must never reach the updater.
        removeDirRecursively("update");
        emit displayInfo("Error: the update package cannot be unpacked");
        ok = false;
    }
    if (QFile::exists(downloadFileName))
        QFile::remove(downloadFileName);
    return ok ? 0 : -1;
}

bool UpdateManager::removeDirRecursively(QString path)
{
    const QFileInfo top(path);
    // A link goes as a link; what it points to stays.
    if (top.isSymLink() || top.isJunction())
        return QFile::remove(top.absoluteFilePath()) || QDir().rmdir(top.absoluteFilePath());
    QDir dir(path);
    if (!dir.exists())
        return false;
    const QFileInfoList entries = dir.entryInfoList(
        QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System | QDir::Drives, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || entry.isJunction()) {
            if (!QFile::remove(entry.absoluteFilePath()) && !QDir().rmdir(entry.absoluteFilePath()))
                return false;
        } else if (entry.isDir()) {
            if (!removeDirRecursively(entry.absoluteFilePath()))
                return false;
        } else if (!QFile::remove(entry.absoluteFilePath())) {
            return false;
        }
    }
    return QDir().rmdir(dir.absolutePath());
}

bool UpdateManager::isSafeEntryName(const QString &name)
{
    if (name.isEmpty() || name.contains(QChar(0)) || name.contains(':'))
        return false;
    QString path = name;
    path.replace('\\', '/');
    if (path.startsWith('/'))
        return false;
    const QStringList parts = path.split('/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    for (const QString &part : parts) {
        if (part == "..")
            return false;
    }
    return true;
}

int UpdateManager::decompressZipFile(const QString &archive, const QString &target)
{
    unzFile zip = unzOpen64(QFile::encodeName(archive).constData());
    if (!zip) {
        reportMessage("debug", "Error opening ZIP file:" + archive);
        return 0;
    }
    // Entries are written under the target by path; the working directory is
    // never changed, so every return leaves it as it was.
    if (!QDir().mkpath(target)) {
        reportMessage("debug", "Error changing directory to" + target);
        unzClose(zip);
        return 0;
    }
    const QString root = QDir::cleanPath(QDir(target).absolutePath());

    unz_global_info64 global;
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
        reportMessage("debug", "Failed to get global info of ZIP file.");
        unzClose(zip);
        return 0;
    }

    int result = 1;
    ZPOS64_T walked = 0;
    int status = unzGoToFirstFile(zip);
    for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
        if (status != UNZ_OK) {
            reportMessage("debug", "Failed to get file info for entry" + QString::number(i));
            result = 0;
            break;
        }
        unz_file_info64 info;
        char nameBuffer[1500];
        if (unzGetCurrentFileInfo64(zip, &info, nameBuffer, sizeof(nameBuffer), nullptr, 0, nullptr, 0) != UNZ_OK
            || info.size_filename >= sizeof(nameBuffer)) {
            reportMessage("debug", "Failed to get file info for entry" + QString::number(i));
            result = 0;
            break;
        }
        const QByteArray rawName(nameBuffer, int(info.size_filename));
        const QString name = QString::fromUtf8(rawName);
        const QString destination = QDir::cleanPath(root + "/" + QString(name).replace('\\', '/'));
        const bool folderEntry = name.endsWith('/') || name.endsWith('\\');
        const bool inside = destination.startsWith(root + "/") || (folderEntry && destination == root);
        if (rawName.contains('\0') || !isSafeEntryName(name) || !inside) {
            reportMessage("debug", "Refused entry outside the update folder:" + name);
            result = 0;
            break;
        }

        if (folderEntry) {
            if (!QDir().mkpath(destination)) {
                reportMessage("debug", "Failed to create folder:" + name);
                result = 0;
                break;
            }
        } else {
            if (unzOpenCurrentFile(zip) != UNZ_OK) {
                reportMessage("debug", "Failed to open file" + name);
                result = 0;
                break;
            }
            QDir().mkpath(QFileInfo(destination).path());
            QFile out(destination);
            if (!out.open(QIODevice::WriteOnly)) {
                reportMessage("debug", "Failed to create output file:" + name);
                unzCloseCurrentFile(zip);
                result = 0;
                break;
            }
            char buffer[4096];
            int read = 0;
            bool written = true;
            while ((read = unzReadCurrentFile(zip, buffer, sizeof(buffer))) > 0) {
                if (out.write(buffer, read) != read) {
                    written = false;
                    break;
                }
            }
            out.close();
            const int closed = unzCloseCurrentFile(zip);
            if (read < 0 || !written || closed != UNZ_OK) {
                reportMessage("debug",
                              (closed == UNZ_CRCERROR ? "CRC error in entry:" : "Failed to unpack entry:") + name);
                result = 0;
                break;
            }
        }
        ++walked;
        status = unzGoToNextFile(zip);
    }
    // An archive that holds fewer entries than it announces is damaged.
    if (result == 1 && walked != global.number_entry) {
        reportMessage("debug", "Failed to get file info for entry" + QString::number(walked));
        result = 0;
    }
    unzClose(zip);
    return result;
}

void UpdateManager::restartApplication()
{
    QCoreApplication::quit();
}
