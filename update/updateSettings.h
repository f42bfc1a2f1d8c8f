#pragma once

#include <QJsonValue>
#include <QString>

// The update keys of the settings file, read the same way by the client and
// by the updater, with the one check of the cipher key and IV.
class UpdateSettings {
public:
    // The settings file: QUILBERN_SETTINGS when set, else "settings.ini"
    // beside the program.
    static QString filePath();
    // Reads the keys from filePath().
    static UpdateSettings read();

    QString host;
    int port = 3001;
    QString key;
    QString iv;
    // Key and IV reach the cipher as 32 and 16 bytes.
    bool keyValid = false;
    // Says what is wrong with the key without showing it; empty when valid.
    QString keyProblem() const;
};

// A whole-number JSON member, 0 when absent or not a whole number.
int jsonWholeNumber(const QJsonValue &value);
// A text JSON member, empty when absent or not a text.
QString jsonText(const QJsonValue &value);
