/*
 * Encrypts and decrypts with AES-256-CBC through OpenSSL's EVP interface: runCipher does both
 * directions after checking key and IV lengths, the byte functions forward to it, and the text
 * functions wrap it in UTF-8 and base64url conversion. The remaining functions convert between
 * UTF-8 bytes, strings and compact JSON.
 */
#include "aes256cbc.h"

#include <QDebug>
#include <QJsonDocument>

#include <openssl/evp.h>

#include <climits>

namespace {

// The cipher reads exactly 32 key and 16 IV bytes: anything else would make it
// read past the caller's buffer, so it is refused.
bool usableKey(const QByteArray &key, const QByteArray &iv)
{
    return key.size() == AES256CBC::keyLength && iv.size() == AES256CBC::ivLength;
}

QByteArray runCipher(const QByteArray &data, const QByteArray &key, const QByteArray &iv, bool encrypting)
{
    if (!usableKey(key, iv)) {
        qDebug() << "Cipher refused: key must be 32 bytes and IV 16 bytes";
        return QByteArray();
    }
    // Keeps data.size() + 32 and the int handed to OpenSSL within int range.
    if (data.size() > INT_MAX - 32)
        return QByteArray();

    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    if (!context)
        return QByteArray();

    // Padding adds at most one 16-byte block, so 32 spare bytes suffice: 20 bytes encrypt to 32,
    // and 32 bytes to 48, a whole block of padding.
    QByteArray out(data.size() + 32, Qt::Uninitialized);
    auto *key8 = reinterpret_cast<const unsigned char *>(key.constData());
    auto *iv8 = reinterpret_cast<const unsigned char *>(iv.constData());
    auto *in8 = reinterpret_cast<const unsigned char *>(data.constData());
    auto *out8 = reinterpret_cast<unsigned char *>(out.data());
    int written = 0;
    int finalWritten = 0;

    if (encrypting) {
        if (EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key8, iv8) != 1) {
            qDebug() << "Error in EVP_EncryptInit_ex";
            EVP_CIPHER_CTX_free(context);
            return QByteArray();
        }
        if (EVP_EncryptUpdate(context, out8, &written, in8, int(data.size())) != 1) {
            qDebug() << "Error in EVP_EncryptUpdate";
            EVP_CIPHER_CTX_free(context);
            return QByteArray();
        }
        if (EVP_EncryptFinal_ex(context, out8 + written, &finalWritten) != 1) {
            qDebug() << "Error in EVP_EncryptFinal_ex";
            EVP_CIPHER_CTX_free(context);
            return QByteArray();
        }
    } else {
        if (EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key8, iv8) != 1) {
            qDebug() << "Error in EVP_DecryptInit_ex";
            EVP_CIPHER_CTX_free(context);
            return QByteArray();
        }
        if (EVP_DecryptUpdate(context, out8, &written, in8, int(data.size())) != 1) {
            qDebug() << "Error in EVP_DecryptUpdate";
            EVP_CIPHER_CTX_free(context);
            return QByteArray();
        }
        // Another key, damaged data or bad padding: silently empty.
        if (EVP_DecryptFinal_ex(context, out8 + written, &finalWritten) != 1) {
            EVP_CIPHER_CTX_free(context);
            return QByteArray();
        }
    }
    // The context is freed on this path and on each failing one above.
    EVP_CIPHER_CTX_free(context);
    // Shrinks the buffer to what OpenSSL wrote: 16 from the update plus 16 from the final step for
    // a 20-byte text.
    out.truncate(written + finalWritten);
    return out;
}

}

QByteArray AES256CBC::aesEncrypt(const QByteArray &data, const QByteArray &key, const QByteArray &iv)
{
    return runCipher(data, key, iv, true);
}

QByteArray AES256CBC::aesDecrypt(const QByteArray &data, const QByteArray &key, const QByteArray &iv)
{
    return runCipher(data, key, iv, false);
}

bool AES256CBC::validKeyAndIv(const QString &key, const QString &iv)
{
    // Counted in UTF-8 bytes, as the cipher sees them: a 32-character key holding one "é" is 33
    // bytes and refused.
    return usableKey(key.toUtf8(), iv.toUtf8());
}

QString AES256CBC::encrypt(const QString &text, const QString &key, const QString &iv)
{
    const QByteArray cipher = aesEncrypt(text.toUtf8(), key.toUtf8(), iv.toUtf8());
    if (cipher.isEmpty())
        return QString();
    // 32 cipher bytes become 44 base64 characters ending in one "=", which is dropped, leaving 43.
    QByteArray encoded = cipher.toBase64();
    encoded.replace('+', '-').replace('/', '_');
    encoded.replace("=", "");
    return QString::fromLatin1(encoded);
}

QString AES256CBC::decrypt(const QString &text, const QString &key, const QString &iv)
{
    QString padded = text;
    padded.replace('-', '+').replace('_', '/');
    // Restores the dropped "=": 43 characters get one back to reach 44. A failed decryption gives
    // an empty QString.
    while (padded.size() % 4 != 0)
        padded.append('=');
    const QByteArray cipher = QByteArray::fromBase64(padded.toUtf8());
    return QString::fromUtf8(aesDecrypt(cipher, key.toUtf8(), iv.toUtf8()));
}

QString byte2str(QByteArray bytes)
{
    return QString::fromUtf8(bytes);
}

QByteArray str2byte(QString text)
{
    return text.toUtf8();
}

QString json2txt(QJsonObject object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject txt2json(QString text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // A parse error gives a null document, which is also not an object, so both warnings appear;
    // in every failing case the result is an empty object.
    if (document.isNull())
        qWarning() << "Failed to create JSON doc.";
    if (!document.isObject())
        qWarning() << "JSON is not an object.";
    return document.object();
}
