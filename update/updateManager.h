#pragma once

#include <QObject>

// The update client.
class UpdateManager : public QObject {
    Q_OBJECT
public:
    UpdateManager();
    // Asks the update server, when one is configured; returns at once otherwise.
    void checkForUpdate();
};
