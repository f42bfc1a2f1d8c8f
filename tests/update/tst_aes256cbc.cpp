// The text cipher and JSON text helpers, checked against the openssl command line.
#include "aes256cbc.h"
#include "testSupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace TestSupport;

static const QString key = "0123456789ABCDEF0123456789abcdef";
static const QString iv = "fedcba9876543210";

// openssl enc with the same key and IV; base64 on one line.
static QByteArray openssl(bool decrypting, const QByteArray &input, int *code)
{
    QStringList args = {"openssl", "enc", "-aes-256-cbc", "-K", QString::fromLatin1(key.toUtf8().toHex()),
                        "-iv", QString::fromLatin1(iv.toUtf8().toHex()), "-a", "-A"};
    if (decrypting)
        args.insert(2, "-d");
    QTemporaryDir dir;
    return run(dir.path(), args, false, code, input).toUtf8();
}

static QByteArray toStandardBase64(QString url)
{
    url.replace('-', '+').replace('_', '/');
    while (url.size() % 4)
        url.append('=');
    return url.toUtf8();
}

class TstAes256Cbc : public QObject {
    Q_OBJECT
private slots:
    void matchesOpenssl_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<int>("length");
        QTest::newRow("empty") << QString() << 22;
        QTest::newRow("16 bytes") << QString("0123456789abcdef") << 43;
        QTest::newRow("15 bytes") << QString("0123456789abcde") << 22;
        QTest::newRow("non-ASCII") << QString::fromUtf8("Grüße/é/日本/path with +=") << 43;
        QTest::newRow("version json") << QString(R"({"forget_version":2,"version":3})") << 64;
    }

    void matchesOpenssl()
    {
        QFETCH(QString, plain);
        QFETCH(int, length);
        const QString ours = AES256CBC::encrypt(plain, key, iv);
        QCOMPARE(ours.size(), length);
        QVERIFY(!ours.contains('+') && !ours.contains('/') && !ours.contains('='));

        // openssl's cipher text is ours in the other alphabet.
        int code = -1;
        const QByteArray theirs = openssl(false, plain.toUtf8(), &code);
        QCOMPARE(code, 0);
        QCOMPARE(theirs.trimmed(), toStandardBase64(ours));

        // openssl reads ours back, and we read theirs.
        const QByteArray back = openssl(true, toStandardBase64(ours) + "\n", &code);
        QCOMPARE(code, 0);
        QCOMPARE(QString::fromUtf8(back), plain);
        QString theirsUrl = QString::fromLatin1(theirs.trimmed());
        theirsUrl.replace('+', '-').replace('/', '_').remove('=');
        QCOMPARE(AES256CBC::decrypt(theirsUrl, key, iv), plain);
        QCOMPARE(AES256CBC::decrypt(ours, key, iv), plain);
    }

    void refusesWithEmptyResult_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("useKey");
        QTest::addColumn<QString>("useIv");
        const QString good = AES256CBC::encrypt("some secret text", key, iv);
        QTest::newRow("other key") << good << QString("0123456789ABCDEF0123456789abcdeX") << iv;
        QTest::newRow("truncated") << good.left(good.size() - 3) << key << iv;
        QTest::newRow("one block short") << good.left(22) << key << iv;
        QTest::newRow("not base64") << QString("!!!***") << key << iv;
        QTest::newRow("empty text") << QString() << key << iv;
        QTest::newRow("short key") << good << QString("short") << iv;
        QTest::newRow("long key") << good << (key + "x") << iv;
        QTest::newRow("short iv") << good << key << QString("iv");
        QTest::newRow("empty key and iv") << good << QString() << QString();
        // 32 characters but 33 UTF-8 bytes.
        QTest::newRow("non-ASCII key") << good << (QString::fromUtf8("é") + key.mid(1)) << iv;
    }

    void refusesWithEmptyResult()
    {
        QFETCH(QString, text);
        QFETCH(QString, useKey);
        QFETCH(QString, useIv);
        QCOMPARE(AES256CBC::decrypt(text, useKey, useIv), QString());
        if (useKey.toUtf8().size() != 32 || useIv.toUtf8().size() != 16) {
            QCOMPARE(AES256CBC::encrypt("plain", useKey, useIv), QString());
            QVERIFY(!AES256CBC::validKeyAndIv(useKey, useIv));
        }
    }

    void otherIvGarblesTheText()
    {
        // CBC: a wrong IV spoils the first block only; padding may still pass.
        const QString sealed = AES256CBC::encrypt("some secret text, longer than one block", key, iv);
        const QString opened = AES256CBC::decrypt(sealed, key, "fedcba987654321X");
        QVERIFY(opened != "some secret text, longer than one block");
    }

    void rawCipherRefusesShortBuffers()
    {
        // The cipher would read 32 and 16 bytes from these.
        QCOMPARE(AES256CBC::aesEncrypt("data", QByteArray(5, 'k'), QByteArray(16, 'i')), QByteArray());
        QCOMPARE(AES256CBC::aesDecrypt(QByteArray(16, 'x'), QByteArray(32, 'k'), QByteArray(3, 'i')), QByteArray());
        QCOMPARE(AES256CBC::aesEncrypt("data", QByteArray(), QByteArray()), QByteArray());
        const QByteArray sealed = AES256CBC::aesEncrypt("data", QByteArray(32, 'k'), QByteArray(16, 'i'));
        QCOMPARE(sealed.size(), 16);
        QCOMPARE(AES256CBC::aesDecrypt(sealed, QByteArray(32, 'k'), QByteArray(16, 'i')), QByteArray("data"));
    }

    void jsonText()
    {
        QJsonObject object;
        object.insert("version", 3);
        object.insert("forget_version", 2);
        QCOMPARE(json2txt(object), QString(R"({"forget_version":2,"version":3})"));
        QCOMPARE(txt2json(json2txt(object)), object);

        QTest::ignoreMessage(QtWarningMsg, "Failed to create JSON doc.");
        QTest::ignoreMessage(QtWarningMsg, "JSON is not an object.");
        QVERIFY(txt2json("").isEmpty());
        QTest::ignoreMessage(QtWarningMsg, "JSON is not an object.");
        QVERIFY(txt2json("[1,2]").isEmpty());
        QCOMPARE(str2byte(QString::fromUtf8("é")), QByteArray("\xc3\xa9"));
        QCOMPARE(byte2str("\xc3\xa9"), QString::fromUtf8("é"));
    }
};

QTEST_GUILESS_MAIN(TstAes256Cbc)
#include "tst_aes256cbc.moc"
