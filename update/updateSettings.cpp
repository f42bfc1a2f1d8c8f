/*
 * Reads the update keys from one INI file, falling back to port 3001 when the stored port is
 * missing, not a number or outside 1 to 65535, and turns JSON values into an int or a text, giving
 * 0 or empty for any other kind of value.
 */
#include "updateSettings.h"

#include "aes256cbc.h"

#include <QCoreApplication>
#include <QSettings>

#include <climits>

QString UpdateSettings::filePath()
{
    const QString overridden = qEnvironmentVariable("QUILBERN_SETTINGS");
    if (!overridden.isEmpty())
        return overridden;
    return QCoreApplication::applicationDirPath() + "/settings.ini";
}

UpdateSettings UpdateSettings::read()
{
    UpdateSettings result;
    QSettings settings(filePath(), QSettings::IniFormat);
    result.host = settings.value("update/host").toString().trimmed();
    bool portOk = false;
    const int port = settings.value("update/port", 3001).toInt(&portOk);
    result.port = (portOk && port > 0 && port < 65536) ? port : 3001;
    result.key = settings.value("update/key").toString();
    result.iv = settings.value("update/iv").toString();
    result.keyValid = AES256CBC::validKeyAndIv(result.key, result.iv);
    return result;
}

QString UpdateSettings::keyProblem() const
{
    if (keyValid)
        return QString();
    if (key.isEmpty() && iv.isEmpty())
        return "No update cipher key configured";
    return "The update cipher key or IV is not valid";
}

int jsonWholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    // A fraction fails the round trip: 2.5 becomes qint64 2, which differs from 2.5. A whole value
    // such as 3e9 passes the round trip but is above INT_MAX, so it also gives 0.
    if (d != double(qint64(d)) || d > INT_MAX || d < INT_MIN)
        return 0;
    return int(d);
}

QString jsonText(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}
