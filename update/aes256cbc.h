#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// AES-256-CBC with PKCS#7 padding for the small encrypted JSON files that the
// client and the updater share. Every failure gives an empty result.
class AES256CBC {
public:
    AES256CBC() = delete;

    static constexpr int keyLength = 32;
    static constexpr int ivLength = 16;

    static QByteArray aesEncrypt(const QByteArray &data, const QByteArray &key, const QByteArray &iv);
    static QByteArray aesDecrypt(const QByteArray &data, const QByteArray &key, const QByteArray &iv);
    // Texts in and out; the encrypted form is base64url without "=" padding.
    static QString encrypt(const QString &text, const QString &key, const QString &iv);
    static QString decrypt(const QString &text, const QString &key, const QString &iv);
    // True when key and IV reach the cipher as exactly 32 and 16 bytes.
    static bool validKeyAndIv(const QString &key, const QString &iv);
};

QString byte2str(QByteArray bytes);
QByteArray str2byte(QString text);
QString json2txt(QJsonObject object);
QJsonObject txt2json(QString text);
