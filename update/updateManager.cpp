/*
 * Keeps an encrypted version file, asks the update server what it offers, and runs an update in
 * three steps: download, MD5 check, and unpacking into an "update" folder. The constructor reads
 * the settings and the version file. checkForUpdate calls getNewRemoteVersion to fill the offer
 * fields, then shows a mandatory dialog, a suggestion or nothing. A dialog's update signal drives
 * update(), which calls download, verify and preinstall in that order; each returns 0 on success,
 * and a pause follows each step. The package lives in m_download with its MD5 in m_downloadMd5
 * until endRun drops both, and m_running refuses a second run while the nested event loops of the
 * waits let clicks through.
 */
#include "updateManager.h"

#include "aes256cbc.h"
#include "updatePaths.h"
#include "updateSettings.h"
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
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <minizip/unzip.h>

// Waits are in milliseconds and sizes in bytes: 15 s for the version query, 5 minutes for the
// whole package transfer, a 2 MiB read buffer, 2 s between steps, 64 KiB for the query reply and
// 512 MiB unpacked.
int UpdateManager::queryTimeoutMs = 15000;
int UpdateManager::downloadTimeoutMs = 300000;
const qint64 UpdateManager::downloadBufferBytes = 2 * 1024 * 1024;
int UpdateManager::stepPauseMs = 2000;
qint64 UpdateManager::maxReplyBytes = 64 * 1024;
qint64 UpdateManager::maxUnpackedBytes = qint64(512) * 1024 * 1024;

// A relative name, so it is resolved against the working directory, like the download and the
// "update" folder.
static const char *versionFileName = "version.bin";

UpdateManager::UpdateManager() : QObject(nullptr)
{
    qDebug() << "UpdateManager::UpdateManager";

    const UpdateSettings settings = UpdateSettings::read();
    updateHost = settings.host;
    updatePort = settings.port;
    m_key = settings.key;
    m_iv = settings.iv;
    m_keyValid = settings.keyValid;

    // Without a usable key the version file is neither read nor created, so localVersion and
    // forgetVersion stay 0.
    if (!m_keyValid) {
        // The key and IV themselves are never shown.
        reportMessage("warning", settings.keyProblem() + ": the version file is not read or written");
        return;
    }

    // A missing file is created holding zeros. An existing file that cannot be opened, or whose
    // text lacks "version", leaves both values at 0 and is not rewritten.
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
            // forget_version is taken only from a file that also holds "version".
            localVersion = jsonWholeNumber(object.value("version"));
            forgetVersion = jsonWholeNumber(object.value("forget_version"));
        }
    } else {
        writeVersionFile(0, 0);
    }
}

UpdateManager::~UpdateManager() = default;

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
    // QSaveFile writes beside the target and replaces version.bin only on commit, so an
    // interrupted write leaves the old contents.
    QSaveFile file(versionFileName);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(str2byte(encrypted));
    file.commit();
}

void UpdateManager::notYetButton()
{
    reportMessage("debug", "UpdateManager::notYetButton()");
    // The offered remoteVersion becomes forget_version, and checkForUpdate then suggests only
    // versions above it.
    writeVersionFile(localVersion, remoteVersion);
}

QNetworkAccessManager *UpdateManager::network()
{
    // Created on first use and parented to this manager, so it is deleted with it.
    if (!networkManager)
        networkManager = new QNetworkAccessManager(this);
    return networkManager;
}

// Runs a nested event loop until the reply finishes or limitMs passes, whichever comes first, and
// returns whether it finished. Other events, dialog clicks included, are delivered meanwhile. A
// negative limit is treated as 0.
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
    // A host starting with '-' is refused even when QUrl accepts it.
    if (!url.isValid() || updateHost.startsWith('-')) {
        reportMessage("warning", "The update host setting is not a valid host name");
        return;
    }

    QNetworkReply *reply = network()->get(QNetworkRequest(url));
    // The reply is a few hundred bytes of JSON: a larger one is cut off
    // before it fills the memory.
    const auto refuseLarge = [] {
        reportMessage("warning", "The update server's reply is larger than " + QString::number(maxReplyBytes)
                                     + " bytes: ignored");
    };
    // One limit for what is announced, what has arrived and what was read.
    const auto overCap = [](qint64 received, qint64 total) {
        return received > maxReplyBytes || total > maxReplyBytes;
    };
    bool tooLarge = false;
    // tooLarge is captured by reference, and the connection is removed right after the wait,
    // before the local goes out of scope.
    connect(reply, &QNetworkReply::downloadProgress, this, [reply, &tooLarge, overCap](qint64 received, qint64 total) {
        if (!tooLarge && overCap(received, total)) {
            tooLarge = true;
            reply->abort();
        }
    });
    const bool finished = waitForReply(reply, queryTimeoutMs);
    disconnect(reply, &QNetworkReply::downloadProgress, this, nullptr);
    if (tooLarge) {
        reply->deleteLater();
        refuseLarge();
        return;
    }
    if (!finished) {
        reply->abort();
        reply->deleteLater();
        return;
    }
    // Reading one byte past the cap tells a body of exactly maxReplyBytes from a longer one: 65537
    // bytes read means refused.
    const QByteArray body = reply->read(maxReplyBytes + 1);
    reply->deleteLater();
    if (overCap(body.size(), -1)) {
        refuseLarge();
        return;
    }
    // The reply may carry addresses with credentials: those never reach the
    // log, and the log gets a short prefix only.
    static const QRegularExpression userInfo(R"(://[^/@\s"]*@)");
    QString shown = QString::fromUtf8(body).replace(userInfo, "://");
    if (shown.size() > 300)
        shown = shown.left(300) + "...";
    reportMessage("debug", shown);

    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QJsonArray files = object.value("files").toArray();
    // Each entry overwrites every offer field, so the last entry of "files" wins. An empty array
    // or an unparsable reply leaves the earlier values in place.
    for (const QJsonValue &entry : files) {
        const QJsonObject offer = entry.toObject().value("file").toObject();
        remoteVersion = jsonWholeNumber(offer.value("version"));
        level = jsonWholeNumber(offer.value("level"));
        downloadUrl = jsonText(offer.value("path"));
        randomFactor = jsonWholeNumber(offer.value("random_factor"));
        expectedMd5 = jsonText(offer.value("md5"));
    }
}

void UpdateManager::checkForUpdate()
{
    getNewRemoteVersion();
    // bounded(99) draws 0 to 98, and the check goes on when the draw is below randomFactor. A
    // factor of 30 passes on draws 0 to 29, about 30 starts in 99; 99 or more always passes; 0 or
    // less never does.
    const int draw = int(QRandomGenerator::global()->bounded(99));
    if (randomFactor <= draw)
        return;
    if (localVersion >= remoteVersion)
        return;
    // Level 2 demands the update even for a declined version. Levels above 2 show nothing. Level 1
    // or below suggests the update only for a version newer than forget_version.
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
    // Only the suggestion records a decline; the mandatory request has no notYet connection.
    connect(dialog, &UpdateDialog::notYet, this, &UpdateManager::notYetButton);
    dialog->show();
    // The button of a newly shown dialog starts a fresh run instead of restarting.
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
    // After a finished run the same button reads "Restart now" and quits instead of running again.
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
    // Leftovers of an earlier run are dropped before the download, so verify cannot compare an old
    // checksum.
    m_download.reset();
    m_downloadMd5.clear();
    downloadFileName.clear();

    emit displayInfo("(1/4) Download");
    const int downloaded = download();
    // The pause comes before the failure check, so a failure message stays up for stepPauseMs
    // before the button is offered again.
    nonBlockingDelay();
    if (downloaded != 0) {
        emit updateButton("Update now");
        endRun();
        return;
    }

    emit displayInfo("(2/4) Check integrity");
    const int verified = verify();
    nonBlockingDelay();
    if (verified != 0) {
        emit updateButton("Update now");
        endRun();
        return;
    }

    emit displayInfo("(3/4) Prepare changes");
    const int prepared = preinstall();
    nonBlockingDelay();
    if (prepared != 0) {
        emit updateButton("Update now");
        endRun();
        return;
    }

    // The unpacked "update" folder stays in place; endRun only drops the package.
    emit displayInfo("(4/4) Restart the app is needed");
    emit updateButton("Restart now");
    restartPending = true;
    endRun();
}

void UpdateManager::endRun()
{
    // The download is the client's own file: it never outlives the run.
    m_download.reset();
    m_downloadMd5.clear();
    m_running = false;
}

void UpdateManager::nonBlockingDelay()
{
    QEventLoop loop;
    QTimer pause;
    pause.setSingleShot(true);
    connect(&pause, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Events keep being delivered during the pause, so the dialog repaints the new status line. A
    // negative value counts as 0.
    pause.start(qMax(0, stepPauseMs));
    loop.exec();
}

bool UpdateManager::isAcceptableFileName(const QString &name)
{
    // Only ASCII letters, digits, dot, underscore and hyphen are allowed; without separators the
    // name cannot point into another folder.
    static const QRegularExpression plain("^[A-Za-z0-9._-]+$");
    if (!plain.match(name).hasMatch())
        return false;
    // Names made only of dots, such as "." or "..", are refused.
    if (name.count('.') == name.size())
        return false;
    // Refused in any letter case, as is the file name of the default settings path below.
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
    // The address must end in a package name, though the file written is
    // the client's own: the server never chooses a name in the working folder.
    const QString offeredName = downloadUrl.split('/').last();
    if (offeredName.isEmpty()) {
        emit displayInfo("Failed to open file for writing");
        return -1;
    }
    // Parsed in StrictMode, and only http or https with a non-empty host is fetched.
    const QUrl url(downloadUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty()) {
        emit displayInfo("Download failed: only http and https addresses are fetched");
        return -1;
    }
    if (!isAcceptableFileName(offeredName)) {
        emit displayInfo("Download failed: the package name is not acceptable");
        return -1;
    }

    // A new file of a name no other file has; it goes when the run ends.
    m_download = std::make_unique<QTemporaryFile>(QDir::current().filePath("quilbern-download-XXXXXX.zip"));
    if (!m_download->open()) {
        m_download.reset();
        emit displayInfo("Failed to open file for writing");
        return -1;
    }
    // The bare name is kept, so verify and preinstall open it relative to the working directory.
    downloadFileName = QFileInfo(m_download->fileName()).fileName();
    reportMessage("debug", url.toDisplayString(QUrl::RemoveUserInfo));

    QNetworkReply *reply = network()->get(QNetworkRequest(url));
    // The package goes to its file as it arrives, hashed on the way. The read
    // buffer limit holds the network back while the file falls behind:
    // without it a fast server piles up whatever this thread has not yet
    // written, a good part of a big package.
    reply->setReadBufferSize(downloadBufferBytes);
    QCryptographicHash hash(QCryptographicHash::Md5);
    bool writeFailed = false;
    // Reads at most 64 KiB at a time and hashes exactly the bytes handed to the file. A short
    // write stops the loop and aborts the reply.
    auto drain = [this, reply, &hash, &writeFailed] {
        while (!writeFailed && reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(qMin<qint64>(reply->bytesAvailable(), 64 * 1024));
            if (chunk.isEmpty())
                break;
            hash.addData(chunk);
            if (m_download->write(chunk) != chunk.size()) {
                writeFailed = true;
                reply->abort();
            }
        }
    };
    connect(reply, &QNetworkReply::readyRead, this, drain);
    qint64 lastShown = 0;
    // Progress shows only when the server sends Content-Length, and only after at least 10 more
    // points. With 1000000 bytes, 105000 received shows 10%, and nothing more shows until 20%.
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

    // The limit covers the whole transfer, not idle time: a slow but steady package still fails
    // after downloadTimeoutMs.
    const bool finished = waitForReply(reply, downloadTimeoutMs);
    disconnect(reply, &QNetworkReply::downloadProgress, this, nullptr);
    if (!finished) {
        disconnect(reply, &QNetworkReply::readyRead, this, nullptr);
        reply->abort();
        reply->deleteLater();
        m_download.reset();
        emit displayInfo("Download failed: Timeout");
        return -1;
    }

    // Picks up bytes that arrived with the finished signal but were not read by a readyRead call.
    drain();
    disconnect(reply, &QNetworkReply::readyRead, this, nullptr);
    // writeFailed also covers the reply that drain itself aborted; flush pushes buffered bytes to
    // disk before the file is hashed or unpacked.
    const bool written = !writeFailed && m_download->flush();
    reply->deleteLater();
    if (!written) {
        m_download.reset();
        emit displayInfo("Failed to open file for writing");
        return -1;
    }
    m_downloadMd5 = QString::fromLatin1(hash.result().toHex());
    reportMessage("debug", "file downloaded");
    return 0;
}

int UpdateManager::verify()
{
    // The checksum of what was written, taken while it arrived; a file not
    // downloaded in this run is read for it.
    QString digest = m_downloadMd5;
    // The checksum is empty when no download ran in this run. The file named by downloadFileName
    // is then hashed from disk, and a file that cannot be read reports the same checksum error.
    if (digest.isEmpty()) {
        QFile file(downloadFileName);
        QCryptographicHash hash(QCryptographicHash::Md5);
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
            m_download.reset();
            emit displayInfo("Error: different MD5 checksum");
            return -1;
        }
        digest = QString::fromLatin1(hash.result().toHex());
    }
    reportMessage("debug", "Checksum calculated: " + digest);
    // The texts are compared exactly, so an expectedMd5 in uppercase hex does not match the
    // lowercase digest.
    if (expectedMd5 != digest) {
        m_download.reset();
        emit displayInfo("Error: different MD5 checksum");
        return -1;
    }
    reportMessage("debug", "MD5 Check: OK");
    return 0;
}

bool UpdateManager::isOwnUpdateFolder(const QString &path)
{
    const QFileInfo folder(path);
    const QFileInfo mark(path + "/" + UpdatePaths::ownMark);
    // A link or junction in place of the folder, or a link as the mark, disqualifies it, so
    // removal never follows one elsewhere.
    return folder.isDir() && !folder.isSymLink() && !folder.isJunction() && mark.isFile() && !mark.isSymLink();
}

int UpdateManager::preinstall()
{
    const QString folder = "update";
    const QFileInfo existing(folder);
    bool ok = true;
    // isSymLink catches a dangling link, which exists() reports as absent.
    if (existing.exists() || existing.isSymLink()) {
        // Only the folder of an earlier run of the client goes; anything
        // else of that name is the user's.
        if (!isOwnUpdateFolder(folder)) {
            emit displayInfo("Error: a folder \"update\" that the client did not make is in the way; it is kept");
            ok = false;
        } else if (!removeDirRecursively(folder)) {
            emit displayInfo("Error: the folder of an earlier update cannot be removed");
            ok = false;
        }
    }
    if (ok) {
        // The mark is created with NewOnly in the folder just made, before unpacking, so
        // isOwnUpdateFolder accepts this folder in a later run.
        QFile mark(folder + "/" + UpdatePaths::ownMark);
        if (!QDir().mkdir(folder) || !mark.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            emit displayInfo("Error: the update package cannot be unpacked");
            ok = false;
        } else {
            mark.close();
            // decompressZipFile returns 1 on success and 0 otherwise.
            if (decompressZipFile(downloadFileName, folder + "/") != 1) {
                // Half an update must never reach the updater.
                removeDirRecursively(folder);
                emit displayInfo("Error: the update package cannot be unpacked");
                ok = false;
            }
        }
    }
    // The package is dropped whether or not unpacking succeeded.
    m_download.reset();
    return ok ? 0 : -1;
}

bool UpdateManager::removeDirRecursively(QString path)
{
    // Hidden files are included, so the dot-named mark goes with the tree.
    return UpdatePaths::removeTree(path, true);
}

int UpdateManager::decompressZipFile(const QString &archive, const QString &target)
{
    // encodeName gives the path in the local 8-bit encoding that minizip opens.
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
    // An absolute, cleaned root for UpdatePaths::unpackDestination to compare entry paths against.
    const QString root = QDir::cleanPath(QDir(target).absolutePath());
    // What the package may write: a sane size, and never most of the free space.
    qint64 budget = maxUnpackedBytes;
    const qint64 available = QStorageInfo(root).bytesAvailable();
    if (available >= 0)
        budget = qMin(budget, available / 2);
    qint64 unpacked = 0;

    unz_global_info64 global;
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
        reportMessage("debug", "Failed to get global info of ZIP file.");
        unzClose(zip);
        return 0;
    }

    int result = 1;
    ZPOS64_T walked = 0;
    int status = unzGoToFirstFile(zip);
    // Exactly number_entry entries are walked; the status of the previous step is checked at the
    // top, so the first bad step ends the loop.
    for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
        if (status != UNZ_OK) {
            reportMessage("debug", "Failed to get file info for entry" + QString::number(i));
            result = 0;
            break;
        }
        unz_file_info64 info;
        char nameBuffer[1500];
        // A name that fills the 1500-byte buffer is refused, since it may have been cut short.
        if (unzGetCurrentFileInfo64(zip, &info, nameBuffer, sizeof(nameBuffer), nullptr, 0, nullptr, 0) != UNZ_OK
            || info.size_filename >= sizeof(nameBuffer)) {
            reportMessage("debug", "Failed to get file info for entry" + QString::number(i));
            result = 0;
            break;
        }
        const QString name = QString::fromUtf8(QByteArray(nameBuffer, int(info.size_filename)));
        // Empty for names that are absolute, contain ':' or "..", or resolve outside root; only a
        // folder entry may name root itself.
        const QString destination = UpdatePaths::unpackDestination(root, name);
        const bool folderEntry = name.endsWith('/') || name.endsWith('\\');
        if (destination.isEmpty()) {
            reportMessage("debug", "Refused entry outside the update folder:" + name);
            result = 0;
            break;
        }
        // The declared size is checked against the budget left: with 100 MiB of budget and 90 MiB
        // unpacked, a 20 MiB entry is refused before it is opened.
        if (info.uncompressed_size > ZPOS64_T(qMax<qint64>(0, budget - unpacked))) {
            reportMessage("debug", "Refused entry beyond the size an update may unpack to:" + name);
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
            // A failure here shows up as the open failure just below.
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
            qint64 entryBytes = 0;
            while ((read = unzReadCurrentFile(zip, buffer, sizeof(buffer))) > 0) {
                // No entry writes more than it declares.
                entryBytes += read;
                // entryBytes counts what the stream produced, so an entry that yields more than it
                // declared stops at the chunk that passes the declaration.
                if (ZPOS64_T(entryBytes) > info.uncompressed_size || out.write(buffer, read) != read) {
                    written = false;
                    break;
                }
            }
            unpacked += entryBytes;
            out.close();
            // unzCloseCurrentFile reports UNZ_CRCERROR when the entry was read to the end and its
            // CRC differs.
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
    // Files written before a failure stay in target; preinstall removes the whole folder.
    return result;
}

void UpdateManager::restartApplication()
{
    // Only ends the Qt event loop; this method starts nothing itself.
    QCoreApplication::quit();
}
