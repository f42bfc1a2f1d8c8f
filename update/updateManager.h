#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryFile;

// The client's one update object: the version file, the update check against
// the update server and the update run (download, MD5 check, unpacking).
class UpdateManager : public QObject {
    Q_OBJECT
public:
    UpdateManager();
    ~UpdateManager() override;

    int localVersion = 0;
    int forgetVersion = 0;
    QString downloadFileName;
    int remoteVersion = 0;
    int level = 0;
    QString downloadUrl;
    QString expectedMd5;
    int randomFactor = 0;
    bool restartPending = false;
    QNetworkAccessManager *networkManager = nullptr;

    // Records the offered version as declined.
    void notYetButton();
    // Asks the update server; with no host configured returns at once.
    void getNewRemoteVersion();
    // The start-up check: maybe offers or demands the server's version.
    void checkForUpdate();
    void displaySuggestion();
    void displayRequest();

    // The update run, started by a dialog's action button.
    void update();
    int download();
    int verify();
    int preinstall();
    void nonBlockingDelay();
    bool removeDirRecursively(QString path);
    // 1 when every entry was unpacked into target, 0 otherwise.
    int decompressZipFile(const QString &archive, const QString &target);
    void restartApplication();

    // A plain package name at the end of the download address.
    static bool isAcceptableFileName(const QString &name);
    // A real folder (no link) that holds the client's mark: the only kind
    // of "update" folder the client removes.
    static bool isOwnUpdateFolder(const QString &path);

    // Settings read from the settings file at construction.
    QString updateHost;
    int updatePort = 3001;
    bool hasCipherKey() const { return m_keyValid; }

    // Limits of the waits; tests shorten them.
    static int queryTimeoutMs;
    static int downloadTimeoutMs;
    static int stepPauseMs;
    // Sizes: the update-check reply, and what a package may unpack to (at
    // most half the free space as well).
    static qint64 maxReplyBytes;
    static qint64 maxUnpackedBytes;
    // What the download holds of a package before it is written to its file.
    static const qint64 downloadBufferBytes;

signals:
    void displayInfo(QString info);
    void updateButton(QString text);

private:
    void writeVersionFile(int version, int forget);
    bool waitForReply(QNetworkReply *reply, int limitMs);
    QNetworkAccessManager *network();
    void endRun();

    QString m_key;
    QString m_iv;
    bool m_keyValid = false;
    bool m_running = false;
    // The package being downloaded, under a name of the client's own.
    std::unique_ptr<QTemporaryFile> m_download;
    // The MD5 of the package as it was written, in lowercase hexadecimal.
    QString m_downloadMd5;
};
